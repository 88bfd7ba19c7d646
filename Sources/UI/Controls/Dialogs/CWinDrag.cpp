#include "UI/Controls/Dialogs/CWinDrag.h"

#include "Core/App/CErrorCodeInfo.h"
#include "UI/Windows/CWindowEvents.h"
#include "UI/Windows/Renderer/CWindowRenderer.h"

namespace ziq {

CWinDrag::~CWinDrag() = default;

CObject* CWinDrag::create()
{
    return new CWinDrag;
}

long CWinDrag::init()
{
    if (long err = CFrame::init())
        return ZIQ_PASS_OBJECT_ERROR(err);
    CView* root = rootView ? rootView : this;
    window.bindRequired(root, CString(), CString(), nullptr, CString("window"));
    isWindowDraggable = root->CView::isWindowDraggable;
    return 0;
}

void CWinDrag::performRelease()
{
    // Ended while the view still finds its window group, whose pointer
    // record the drag leaves.
    dragInfo.stop();
    isDragging = false;
    CFrame::performRelease();
}

long CWinDrag::onMousePress(CAttributeMap& params)
{
    if (long err = CFrame::onMousePress(params))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (!isWindowDraggable)
        return 0;
    CObject* win = window.get();
    if (!win)
        return 0;
    isDragging = true;
    isDesktopMoveAsked = true;
    // Every move of the drag is the body's, also one that reaches a view
    // inside it before the window has followed the pointer.
    if (CWindowSharedData* shared = windowSharedData.get())
        shared->setInterceptingView(this);
    windowStartX = win->getDoubleAttribute("actual-x");
    windowStartY = win->getDoubleAttribute("actual-y");
    // No axis, no hidden pointer, no return: the pointer stays on the body.
    if (long err = dragInfo.start(this, nullptr, false, false, false))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CWinDrag::onMouseMove(CAttributeMap& params)
{
    if (!isDragging || !isWindowDraggable)
        return 0;
    if (long err = CFrame::onMouseMove(params))
        return ZIQ_PASS_OBJECT_ERROR(err);
    CObject* win = window.get();
    if (!win)
        return 0;
    // Under a window manager the window is the manager's to move: it takes
    // the drag over at the first move (the button is surely held then).
    auto* renderer = dynamic_cast<CWindowRenderer*>(win);
    if (isDesktopMoveAsked) {
        isDesktopMoveAsked = false;
        if (renderer && renderer->beginDesktopMove()) {
            isDragging = false;
            dragInfo.stop();
            return 0;
        }
    }
    // Shift changes nothing: the window follows the pointer one to one.
    dragInfo.update(false);
    // One origin handler serves both: "y" moves the window to both.
    long err = win->setAttribute("x", windowStartX + dragInfo.dragPos.x, false);
    if (!err)
        err = win->setAttribute("y", windowStartY + dragInfo.dragPos.y, true);
    if (err) {
        err = createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, win->getFullName());
        return ZIQ_PASS_OBJECT_ERROR(err);
    }
    return 0;
}

long CWinDrag::onMouseRelease(CAttributeMap& params)
{
    if (long err = CFrame::onMouseRelease(params))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (!isWindowDraggable)
        return 0;
    isDragging = false;
    dragInfo.stop();
    CObject* win = window.get();
    if (!win)
        return 0;
    if (long err = win->runEvent(CWindowEvents::ConstrainWindow))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

} // namespace ziq
