/*
 * A named state object registers with its parent view once its children are initialised, and
 * unregisters when it is released. initChilds requires a CViewBaseState parent and a non-empty
 * "state-name". parentView is set only after addViewState succeeds, and performRelease unregisters
 * only when parentView is set.
 */
#include "UI/Views/CViewState.h"

#include "Core/App/CErrorCodeInfo.h"
#include "UI/Views/CViewBaseState.h"

namespace ziq {

CObject* CViewState::create()
{
    return new CViewState;
}

long CViewState::initChilds()
{
    if (long err = CObject::initChilds())
        return ZIQ_PASS_OBJECT_ERROR(err);
    auto* view = dynamic_cast<CViewBaseState*>(getParent());
    if (!view)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CViewState_initChilds_InvalidParent Parent object is not a view.");
    // The name is kept so that removal uses the same key the state was added under.
    stateName = getStringAttribute("state-name");
    if (stateName.isEmpty())
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CViewState_initChilds_NoStateName State name is empty.");
    if (long err = view->addViewState(stateName, this))
        return ZIQ_PASS_OBJECT_ERROR(err);
    // Registered only now: a refused state leaves nothing to unregister.
    parentView = view;
    return 0;
}

void CViewState::performRelease()
{
    if (parentView) {
        parentView->removeViewState(stateName, this);
        parentView = nullptr;
    }
    CObject::performRelease();
}

} // namespace ziq
