#pragma once
// "ui:view-state": a named state of its parent view: the attributes listed
// in "state-attrs" take this object's values of them while the state is set.
#include "Core/Objects/CObject.h"
#include "Core/Text/CString.h"

namespace ziq {

class CViewBaseState;

class CViewState : public CObject {
public:
    static constexpr char const* Tag = "ui:view-state";

    CString stateName;
    CViewBaseState* parentView = nullptr;

    static CObject* create();

    long initChilds() override;
    void performRelease() override;
};

} // namespace ziq
