#pragma once
// What the VST3 adapter needs of a host parameter beyond the core's view of
// it: its title, unit, default and texts. The objects that know them belong
// to the editor protocol, above the audio area; the module supplies them.
#include "Audio/CAudioHostParam.h"
#include "Core/Text/CString.h"

namespace ziq {

class CVST3HostParamTexts {
public:
    virtual ~CVST3HostParamTexts() = default;

    virtual CString getTitle(CAudioHostParam& param) = 0;
    virtual CString getUnits(CAudioHostParam& param) = 0;
    virtual double getDefaultValue(CAudioHostParam& param) = 0;
    // The automation value last received from or reported to the host.
    virtual double getValue(CAudioHostParam& param) = 0;
    // Positions less one of a discrete parameter; 0 for a continuous one.
    virtual int getStepCount(CAudioHostParam& param) = 0;
    virtual CString getReadout(CAudioHostParam& param, double value) = 0;
    // False when the text does not read as a value of the parameter.
    virtual bool getValueFromText(CAudioHostParam& param, CString const& text, double& value) = 0;
};

} // namespace ziq
