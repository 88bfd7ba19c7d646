#pragma once
// Stand-in for the state layer while it is built beside this one: the state
// names a view holds, commands that run nothing and no clock. The input
// layer derives from it through CViewBaseCtlEventsBase; once the state layer
// exists that alias names it and this file goes.
#include "Core/CAttribute.h"
#include "Core/CMap.h"
#include "Core/CString.h"
#include "UI/CViewBasePlacement.h"

namespace ziq {

class CViewStateSeam : public CViewBasePlacement {
public:
    struct CMorphState {
        CString stateNames;
        CString colorState;
        CString imageSetRange;
    };

    CMap<CString, bool> activeStates;
    CMorphState morphState;

    virtual double getTime() { return 0.0; }

    using CObject::setState;
    // Blank-separated names.
    long setState(CString const& names, bool isImmediate);
    long unsetState(CString const& names, bool isImmediate);
    long runCommand(CString const& eventName, CAttributeMap const* params);
};

} // namespace ziq
