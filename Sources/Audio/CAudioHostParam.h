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
};

class CAudioHostParamList {
public:
    virtual ~CAudioHostParamList() = default;

    virtual int getHostParamCount() const = 0;
    // The parameter of host index `index`, or null outside the list.
    virtual CAudioHostParam* getHostParam(int index) const = 0;
};

} // namespace ziq
