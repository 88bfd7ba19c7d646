/*
 * Implements the base parameter: setNormalized clamps the value and announces a real change
 * through changed(). toString and fromString go through toPlain and toNormalized, which are the
 * identity here, so a subclass that overrides those conversions changes its texts as well.
 */
#include "Audio/VST/Parameter.h"

#include <cstring>

#include "Audio/VST/UString.h"

namespace ziq::vst {

Parameter::Parameter()
{
    // Zero-fills the description: id 0, step count 0 and a default of 0.
    std::memset(&info, 0, sizeof(info));
}

Parameter::Parameter(ParameterInfo const& description) : info(description)
{
    valueNormalized = info.defaultNormalizedValue;
}

bool Parameter::isTypeOf(char const* name, bool askBaseClass) const
{
    if (name && std::strcmp(name, "Parameter") == 0)
        return true;
    return askBaseClass && FObject::isTypeOf(name, true);
}

bool Parameter::setNormalized(ParamValue value)
{
    // NaN compares false both ways and would be stored: keep the old value.
    if (!(value >= 0.0))
        value = value < 0.0 ? 0.0 : valueNormalized;
    if (value > 1.0)
        value = 1.0;
    // An unchanged value triggers no changed(), so observers only hear about real changes.
    if (value == valueNormalized)
        return false;
    valueNormalized = value;
    changed();
    return true;
}

void Parameter::toString(ParamValue value, String128 string) const
{
    // A one-step parameter is a switch: for example, 0.7 reads "On" and 0.5 reads "Off".
    if (info.stepCount == 1) {
        UString::assign(string, 128, value > 0.5 ? "On" : "Off");
        return;
    }
    UString::assign(string, 128, CString::ftos(toPlain(value), 4));
}

bool Parameter::fromString(TChar const* string, ParamValue& value) const
{
    bool ok = false;
    double const plain = UString::toASCII(string, 128).getDouble(0.0, &ok);
    // On text that does not parse, value is left untouched.
    if (!ok)
        return false;
    value = toNormalized(plain);
    return true;
}

ParamValue Parameter::toPlain(ParamValue value) const
{
    return value;
}

ParamValue Parameter::toNormalized(ParamValue plainValue) const
{
    return plainValue;
}

} // namespace ziq::vst
