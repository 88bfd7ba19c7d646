/*
 * Turns each host-visible core parameter into a host parameter object, and adds one program-change
 * parameter over the registry's programs. The first kind reads its title, units, step count,
 * default, current value and readouts from an optional texts object. It snaps stepped values to
 * the nearest step and passes every change on to the core's parameter. The program parameter keeps
 * its step count one below the registry's program count, rounds normalized values to program
 * indices, and selects that program when changed. showCurrentProgram pulls the core's current
 * program back without selecting it again.
 */
#include "Audio/VST/CAudioWrapperVST3Parameter.h"

#include <cmath>
#include <cstring>

#include "Audio/CAudioHostParam.h"
#include "Audio/Registry/CAudioParamRegistry.h"
#include "Audio/VST/CVST3HostParamTexts.h"
#include "Audio/VST/UString.h"
#include "Core/Basics/CFPUState.h"

namespace ziq {

namespace {

// Shared by both classes' isTypeOf: an exact match on the class's own name, otherwise the base
// Parameter's answer when askBaseClass is set. A null name never matches here.
bool isNamed(char const* name, char const* own, bool askBaseClass, vst::Parameter const& self)
{
    if (name && std::strcmp(name, own) == 0)
        return true;
    return askBaseClass && self.vst::Parameter::isTypeOf(name, true);
}

} // namespace

CAudioWrapperVST3Parameter::CAudioWrapperVST3Parameter(CAudioHostParam& param, int index,
                                                       CVST3HostParamTexts* paramTexts)
    : hostParam(param), texts(paramTexts)
{
    info.id = vst::ParamID(index);
    CString const title = texts ? texts->getTitle(hostParam) : CString();
    vst::UString::assign(info.title, 128, title);
    vst::UString::assign(info.units, 128, texts ? texts->getUnits(hostParam) : CString());
    // Only a title exactly equal to "Bypass" adds kIsBypass; every parameter gets kCanAutomate.
    bool const bypass = title == "Bypass";
    info.stepCount = texts ? texts->getStepCount(hostParam) : 0;
    info.defaultNormalizedValue = texts ? texts->getDefaultValue(hostParam) : 0.0;
    info.unitId = vst::kRootUnitId;
    info.flags = vst::ParameterInfo::kCanAutomate | (bypass ? vst::ParameterInfo::kIsBypass : 0);
    // Without texts the value starts at the default, which is then 0.0 as well.
    valueNormalized = texts ? texts->getValue(hostParam) : info.defaultNormalizedValue;
}

bool CAudioWrapperVST3Parameter::isTypeOf(char const* name, bool askBaseClass) const
{
    return isNamed(name, "CAudioWrapperVST3Parameter", askBaseClass, *this);
}

void CAudioWrapperVST3Parameter::toString(vst::ParamValue value, vst::String128 string) const
{
    CFPUState guard;
    vst::UString::assign(string, 128, texts ? texts->getReadout(hostParam, value) : CString());
}

bool CAudioWrapperVST3Parameter::fromString(vst::TChar const* string, vst::ParamValue& value) const
{
    CFPUState guard;
    // With no texts or no string there is nothing to parse, and value is left untouched.
    if (!texts || !string)
        return false;
    double read = 0.0;
    // Text the parameter cannot read changes nothing (it would otherwise
    // reset the parameter to its default and report success).
    if (!texts->getValueFromText(hostParam, vst::UString::toString(string, 128), read))
        return false;
    value = read;
    return true;
}

bool CAudioWrapperVST3Parameter::setNormalized(vst::ParamValue value)
{
    // A switch or a list takes only its positions: the host reads back what
    // the plug-in uses.
    if (info.stepCount > 0 && std::isfinite(value)) {
        double const steps = double(info.stepCount);
        double const clamped = value < 0.0 ? 0.0 : (value > 1.0 ? 1.0 : value);
        // Clamped to 0..1, then rounded to the nearest step. With stepCount 4 and value 0.6: 0.6 *
        // 4 + 0.5 = 2.9, floor 2, so 2 / 4 = 0.5. Non-finite values skip this and reach the base
        // as they are.
        value = std::floor(clamped * steps + 0.5) / steps;
    }
    return vst::Parameter::setNormalized(value);
}

void CAudioWrapperVST3Parameter::changed(vst::int32 message)
{
    CFPUState guard;
    // The core receives the stored normalized value before the base class's change handling runs.
    hostParam.setAutomationValueFromHost(valueNormalized);
    vst::Parameter::changed(message);
}

CAudioWrapperVST3ProgramParameter::CAudioWrapperVST3ProgramParameter(vst::ParamID id, CAudioParamRegistry* reg,
                                                                     CAudioWrapper* owner)
    : registry(reg), core(owner)
{
    info.id = id;
    vst::UString::assign(info.title, 128, "Program");
    info.defaultNormalizedValue = 0.0;
    info.unitId = vst::kRootUnitId;
    info.flags = vst::ParameterInfo::kIsList | vst::ParameterInfo::kIsProgramChange;
    // Sets programCount and stepCount from the registry first, because toNormalized below divides
    // by that count.
    refreshProgramCount();
    valueNormalized = registry ? toNormalized(registry->getCurrentProgram()) : 0.0;
}

bool CAudioWrapperVST3ProgramParameter::isTypeOf(char const* name, bool askBaseClass) const
{
    return isNamed(name, "CAudioWrapperVST3ProgramParameter", askBaseClass, *this);
}

bool CAudioWrapperVST3ProgramParameter::refreshProgramCount()
{
    int const count = registry ? registry->getProgramCount() : 0;
    if (count == programCount)
        return false;
    programCount = count;
    // Three programs give stepCount 2 (values 0, 0.5 and 1); one program or none gives 0.
    info.stepCount = count > 1 ? count - 1 : 0;
    return true;
}

vst::ParamValue CAudioWrapperVST3ProgramParameter::toPlain(vst::ParamValue value) const
{
    // With five programs, value 0.5 maps to plain 2.0 and plain 2.0 maps back to 0.5.
    return programCount > 1 ? value * double(programCount - 1) : 0.0;
}

vst::ParamValue CAudioWrapperVST3ProgramParameter::toNormalized(vst::ParamValue plain) const
{
    return programCount > 1 ? plain / double(programCount - 1) : 0.0;
}

int CAudioWrapperVST3ProgramParameter::toIndex(vst::ParamValue value) const
{
    // Within 0..1 the index cannot overflow an int.
    double const plain = toPlain(toUnitRange(value));
    // Adding 0.5 before truncating rounds a plain value from 0 upward to the nearest index. With
    // five programs, 0.6 gives plain 2.4, then 2.9, so index 2.
    return int(plain + 0.5);
}

CString CAudioWrapperVST3ProgramParameter::getProgramDisplayName(int index) const
{
    // Checked against the registry's current count, which can differ from the cached programCount
    // until refreshProgramCount runs.
    if (!registry || index < 0 || index >= registry->getProgramCount())
        return CString();
    CString id;
    CString name;
    // The registry's program name carries an id part, and only the name part is shown.
    CAudioParamRegistry::separateIdAndName(registry->getProgramName(index), id, name);
    return name;
}

void CAudioWrapperVST3ProgramParameter::toString(vst::ParamValue value, vst::String128 string) const
{
    CFPUState guard;
    vst::UString::assign(string, 128, getProgramDisplayName(toIndex(value)));
}

bool CAudioWrapperVST3ProgramParameter::fromString(vst::TChar const*, vst::ParamValue&) const
{
    return false;
}

void CAudioWrapperVST3ProgramParameter::changed(vst::int32 message)
{
    CFPUState guard;
    int const index = toIndex(valueNormalized);
    // An index outside the registry's programs selects nothing; this can happen when its count
    // changed and programCount has not followed.
    if (registry && index >= 0 && index < registry->getProgramCount())
        registry->setCurrentProgram(index, core);
    vst::Parameter::changed(message);
}

vst::ParamValue CAudioWrapperVST3ProgramParameter::showCurrentProgram()
{
    refreshProgramCount();
    // Stored silently, so changed does not run: the program is not selected again and the core is
    // not told.
    setNormalizedSilently(registry ? toNormalized(registry->getCurrentProgram()) : 0.0);
    return valueNormalized;
}

} // namespace ziq
