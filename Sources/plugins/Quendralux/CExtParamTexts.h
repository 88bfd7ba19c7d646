/*
 * Adapts the host's parameter text queries to CAudioExtParam: each override downcasts the
 * parameter and forwards to the matching getter. A parameter of any other type gets an empty
 * string, 0.0 or zero steps instead of a forwarded call, and text parsing reports failure. The
 * class has no fields, so one shared instance can answer for every parameter.
 */
#pragma once
// The texts of the host parameters for the VST3 adapter, read from the
// editor protocol's host parameter objects.
#include "Audio/VST/CVST3HostParamTexts.h"
#include "Other/Interface/CAudioExtParam.h"

namespace ziq {

class CExtParamTexts : public CVST3HostParamTexts {
public:
    CString getTitle(CAudioHostParam& param) override
    {
        CAudioExtParam* ext = dynamic_cast<CAudioExtParam*>(&param);
        return ext ? ext->getExtName() : CString();
    }
    CString getUnits(CAudioHostParam& param) override
    {
        CAudioExtParam* ext = dynamic_cast<CAudioExtParam*>(&param);
        return ext ? ext->getLabel() : CString();
    }
    double getDefaultValue(CAudioHostParam& param) override
    {
        CAudioExtParam* ext = dynamic_cast<CAudioExtParam*>(&param);
        return ext ? ext->getDefAutomationValue() : 0.0;
    }
    double getValue(CAudioHostParam& param) override
    {
        CAudioExtParam* ext = dynamic_cast<CAudioExtParam*>(&param);
        return ext ? ext->getAutomationValue() : 0.0;
    }
    int getStepCount(CAudioHostParam& param) override
    {
        CAudioExtParam* ext = dynamic_cast<CAudioExtParam*>(&param);
        return ext ? ext->getStepCount() : 0;
    }
    CString getReadout(CAudioHostParam& param, double value) override
    {
        CAudioExtParam* ext = dynamic_cast<CAudioExtParam*>(&param);
        return ext ? ext->getParameterReadoutVal(value) : CString();
    }
    bool getValueFromText(CAudioHostParam& param, CString const& text, double& value) override
    {
        CAudioExtParam* ext = dynamic_cast<CAudioExtParam*>(&param);
        if (!ext)
            return false;
        // On a failed parse, value keeps whatever the caller passed in; only a successful read
        // overwrites it.
        bool success = false;
        double const read = ext->getAutomationValueFromString(text, &success);
        if (success)
            value = read;
        return success;
    }

    // The module's one set of texts, handed to every instance it makes.
    static CExtParamTexts& get()
    {
        // A function-local static, built on the first call (initialisation is thread-safe since
        // C++11) and kept until static destruction.
        static CExtParamTexts texts;
        return texts;
    }
};

} // namespace ziq
