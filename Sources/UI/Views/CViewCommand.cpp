#include "UI/Views/CViewCommand.h"

#include "Core/App/CErrorCodeInfo.h"
#include "UI/Views/CViewBaseState.h"

namespace ziq {

CObject* CViewCommand::create()
{
    return new CViewCommand;
}

long CViewCommand::init()
{
    if (long err = CObject::init())
        return ZIQ_PASS_OBJECT_ERROR(err);
    parentView = dynamic_cast<CViewBaseState*>(getParent());
    if (!parentView)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CViewCommand_init_InvalidParent Parent object is not a view.");
    registeredEvent = getStringAttribute("on-event");
    parentView->addViewCommand(registeredEvent, this);
    return 0;
}

void CViewCommand::performRelease()
{
    // The name registered under, not the current "on-event": a changed text
    // would leave this object in the old list after it is gone.
    if (parentView) {
        parentView->removeViewCommand(registeredEvent, this);
        parentView = nullptr;
    }
    CObject::performRelease();
}

} // namespace ziq
