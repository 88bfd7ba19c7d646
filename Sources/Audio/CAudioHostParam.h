#pragma once
// What the plug-in core needs of the host-visible parameters and of their
// list (objects of the editor protocol's area): the element each one binds,
// its host numbering, and the road of host automation into it.
#include "Audio/Params/CAudioParamSync.h"

namespace ziq {

class CAudioParam;

class CAudioHostParam {
public:
    virtual ~CAudioHostParam() = default;

    // The bound parameter; null before the object was initialised.
    virtual CAudioParam* getParam() const = 0;
    virtual int getGroup() const = 0;
    virtual int getElementIndex() const = 0;
    virtual void setHostIndex(int index) = 0;
    // Changes of the element are reported to it; null reports nothing.
    virtual void setHostBridge(CAudioExtParamHostBridge* bridge) = 0;
    // A host automation value from 0 to 1.
    virtual void setAutomationValueFromHost(double value) = 0;

    // Host automation split between the threads. The audio thread's half:
    // the real value a host value stands for; false when it stands for none
    // (NaN, the parameter not described or wider than one number). Takes no
    // lock and reads only the description.
    virtual bool automationToReal(double value, double& real) const
    {
        (void)value;
        (void)real;
        return false;
    }
    // The main thread's half: a host value whose change the audio processes
    // already have reaches the parameter and whoever follows it, and is not
    // handed to the audio processes again.
    virtual void setAutomationValueFromAudio(double value) { setAutomationValueFromHost(value); }
};

class CAudioHostParamList {
public:
    virtual ~CAudioHostParamList() = default;

    virtual int getHostParamCount() const = 0;
    // The parameter of host index `index`, or null outside the list.
    virtual CAudioHostParam* getHostParam(int index) const = 0;
};

} // namespace ziq
