#pragma once
// The host's parameter objects of one instance: one per host-visible
// parameter of the core, and the program-change parameter over the master
// registry's programs.
#include "Audio/VST/Parameter.h"
#include "Core/Text/CString.h"

namespace ziq {

class CAudioHostParam;
class CAudioParamRegistry;
class CAudioWrapper;
class CVST3HostParamTexts;

class CAudioWrapperVST3Parameter : public vst::Parameter {
public:
    // `index` is the host numbering; `texts` may be null (no texts).
    CAudioWrapperVST3Parameter(CAudioHostParam& param, int index, CVST3HostParamTexts* texts);

    char const* isA() const override { return "CAudioWrapperVST3Parameter"; }
    bool isTypeOf(char const* name, bool askBaseClass = true) const override;

    void toString(vst::ParamValue valueNormalized, vst::String128 string) const override;
    bool fromString(vst::TChar const* string, vst::ParamValue& valueNormalized) const override;
    // A stepped parameter takes the nearest step.
    bool setNormalized(vst::ParamValue value) override;
    // Hands the new value to the core's parameter.
    void changed(vst::int32 message = 1) override;

    // A value from the core: stored as it is, nothing flows back.
    void setValueFromCore(double value) { setNormalizedSilently(value); }

private:
    CAudioHostParam& hostParam;
    CVST3HostParamTexts* texts;
};

class CAudioWrapperVST3ProgramParameter : public vst::Parameter {
public:
    CAudioWrapperVST3ProgramParameter(vst::ParamID id, CAudioParamRegistry* registry, CAudioWrapper* core);

    char const* isA() const override { return "CAudioWrapperVST3ProgramParameter"; }
    bool isTypeOf(char const* name, bool askBaseClass = true) const override;

    void toString(vst::ParamValue valueNormalized, vst::String128 string) const override;
    // Programs are not chosen by text.
    bool fromString(vst::TChar const* string, vst::ParamValue& valueNormalized) const override;
    // One program (or none) maps every value to program 0.
    vst::ParamValue toPlain(vst::ParamValue valueNormalized) const override;
    vst::ParamValue toNormalized(vst::ParamValue plainValue) const override;
    // Selects the program the value stands for, with the core as origin.
    void changed(vst::int32 message = 1) override;

    int getProgramCount() const { return programCount; }
    // Follows the registry's program count (a bank of another size was
    // loaded); true when it changed.
    bool refreshProgramCount();
    // The program the core has now, stored without selecting it again.
    vst::ParamValue showCurrentProgram();
    // The program's display name; empty outside the programs.
    CString getProgramDisplayName(int index) const;
    // Half away from zero.
    int toIndex(vst::ParamValue valueNormalized) const;

private:
    CAudioParamRegistry* registry;
    CAudioWrapper* core;
    int programCount = 0;
};

} // namespace ziq
