#pragma once
// "ui:view-command": attaches the actions in its attributes to an event
// name of its parent view (the command language of CViewBaseState).
#include "Core/Objects/CObject.h"
#include "Core/Text/CString.h"

namespace ziq {

class CViewBaseState;

class CViewCommand : public CObject {
public:
    static constexpr char const* Tag = "ui:view-command";

    CViewBaseState* parentView = nullptr;

    static CObject* create();

    long init() override;
    void performRelease() override;

    // The event name the command registered under; a later change of
    // "on-event" does not move it.
    CString const& getRegisteredEvent() const { return registeredEvent; }

private:
    CString registeredEvent;
};

} // namespace ziq
