// Window, cursor and scroller services of a view.
#include <cstring>

#include "Core/App/CConsole.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/App/CSystem.h"
#include "Platform/CPlatCursor.h"
#include "UI/Views/CView.h"
#include "UI/Views/CViewEvents.h"
#include "UI/Windows/CWindowEvents.h"

namespace ziq {

// The window is found through the path in the root view's "window" attribute. The result is null
// without a root view, with an empty path, or when the path names an object that is not a
// CWindowRenderer.
CWindowRenderer* CView::findWindow()
{
    if (!rootView)
        return nullptr;
    CString const& path = rootView->getStringAttribute("window");
    if (path.isEmpty())
        return nullptr;
    return dynamic_cast<CWindowRenderer*>(findObject(path));
}

// An error is echoed, not returned, so callers carry on. Whether params is null decides which
// runEvent overload runs.
void CView::runLogged(CObject* target, char const* eventName, CAttributeMap* params)
{
    long err = params ? target->runEvent(eventName, *params) : target->runEvent(eventName);
    if (err)
        CSystem::echoErrorCodeInfo(err);
}

// The shared pointer position minus the window's actual position minus the rectangle's corner
// gives the point. For example, a pointer at x 500, a window at 100 and an area at 40 give 360.
// The result says whether the point lies inside, with 0.01 of slack at each edge. Missing data
// gives (−1, −1) and false.
bool CView::getCursorCoords(CPoint& point, bool isClipArea)
{
    CWindowRenderer* window = findWindow();
    CWindowSharedData* shared = windowSharedData.get();
    if (!window || !window->isWindowCreated || !shared || !viewArea) {
        point.x = point.y = -1.0;
        return false;
    }
    // The origin is refreshed first so that a moved window yields current coordinates. A failure
    // is only echoed, and the old origin is used.
    if (long err = window->updateWindowOrigin())
        CSystem::echoErrorCodeInfo(err);
    CRectangle const& r = isClipArea ? viewArea->clipRect : viewArea->totalRect;
    point.x = shared->hidInfo.pos.x - window->actualX - r.x;
    point.y = shared->hidInfo.pos.y - window->actualY - r.y;
    return point.x > -0.01 && point.y > -0.01 && point.x < r.width + 0.01 && point.y < r.height + 0.01;
}

void CView::moveCursor(CPoint const& point)
{
    CWindowRenderer* window = findWindow();
    if (!window)
        return;
    CAttributeMap params;
    params[CViewEventKeys::X] = point.x;
    params[CViewEventKeys::Y] = point.y;
    runLogged(window, CViewEvents::MoveMouseCursor, &params);
}

// This is the reverse of getCursorCoords on totalRect: the view point plus the area corner plus
// the window position. The origin update runs as an event and is read back through attributes; a
// missing attribute counts as 0.
void CView::moveCursorInView(CPoint const& point)
{
    CWindowRenderer* window = findWindow();
    if (!window || !viewArea)
        return;
    runLogged(window, CWindowEvents::UpdateWindowOrigin, nullptr);
    CAttribute const* ax = window->findAttribute("actual-x");
    CAttribute const* ay = window->findAttribute("actual-y");
    CRectangle const& total = viewArea->totalRect;
    CAttributeMap params;
    params[CViewEventKeys::X] = (ax ? ax->getDouble(0.0) : 0.0) + point.x + total.x;
    params[CViewEventKeys::Y] = (ay ? ay->getDouble(0.0) : 0.0) + point.y + total.y;
    runLogged(window, CViewEvents::MoveMouseCursor, &params);
}

// Hides nest through the shared count. The platform pointer is hidden when the count first rises
// above 0 and shown only when it falls back to 0; for example, hide, hide, show leaves it hidden.
// cursorHides tracks this view's own share and never goes below 0.
void CView::showCursor(bool isShow)
{
    CWindowSharedData* shared = windowSharedData.get();
    if (!shared)
        return;
    if (isShow) {
        // An extra show must not leave a debt that swallows the next hide.
        if (shared->hidInfo.cursorHideCount <= 0) {
            shared->hidInfo.cursorHideCount = 0;
            CConsole::logLine(getFullName(), "ERROR: Number of cursor hide/show calls mismatch");
        } else {
            --shared->hidInfo.cursorHideCount;
        }
        if (cursorHides > 0)
            --cursorHides;
    } else {
        ++shared->hidInfo.cursorHideCount;
        ++cursorHides;
    }
    if (shared->hidInfo.cursorHideCount == 0 && shared->hidInfo.isCursorHidden) {
        CPlatCursor::get()->show();
        shared->hidInfo.isCursorHidden = false;
    } else if (shared->hidInfo.cursorHideCount > 0 && !shared->hidInfo.isCursorHidden) {
        CPlatCursor::get()->hide();
        shared->hidInfo.isCursorHidden = true;
    }
}

// Without shared window data the time reads 0.0, so the gradient phase stays at its start.
double CView::getTime()
{
    CWindowSharedData* shared = windowSharedData.get();
    return shared ? shared->currentTime() : 0.0;
}

// The pointer refers to the shared window data's record, not to a copy.
CHIDInfo* CView::getHIDInfo()
{
    CWindowSharedData* shared = windowSharedData.get();
    return shared ? &shared->hidInfo : nullptr;
}

CWindowOSData* CView::getWindowOSData()
{
    CWindowRenderer* window = findWindow();
    return window ? &window->osData : nullptr;
}

// The result is 0 when this view has no window.
uint64_t CView::getBaseWindow()
{
    CWindowRenderer* window = findWindow();
    return window ? window->osData.window : 0;
}

CView* CView::getMainWindowRootView()
{
    CWindowRenderer* window = findWindow();
    if (!window)
        return nullptr;
    // Returns null when the main window's root is not a CView.
    return dynamic_cast<CView*>(window->getMainWindow()->getRootView());
}

long CView::redrawScrollers()
{
    if (long err = sendEvent(CViewEvents::UpdateScroller, false))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

// Wheel events are forwarded only to the vertical scroller bar. Without one, they are dropped and
// success is returned.
long CView::resendWheelEventToScroller(CAttributeMap& params)
{
    CView* bar = scrollerBarV.get();
    if (!bar)
        return 0;
    if (long err = bar->runEvent(CViewEvents::MouseWheel, params))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

// Logs the tree below object, but not object itself, as nested tags with four spaces per level. At
// level 1, a child a holding b prints "    <a>", "        <b>", "        </b>", "    </a>". The
// first error stops the walk.
long CView::debugObjects(CObject* object, int level)
{
    if (!object)
        return 0;
    std::string indent;
    for (int i = 0; i < level; ++i)
        indent += "    ";
    for (int i = 0; i < object->getChildCount(); ++i) {
        CObject* child = object->getChild(i);
        CString const tag = child->getTag().convertToASCII();
        CConsole::logLine(getFullName(), "%s<%s>    ", indent.c_str(), tag.c_str());
        if (long err = debugObjects(child, level + 1))
            return ZIQ_PASS_OBJECT_ERROR(err);
        CConsole::logLine(getFullName(), "%s</%s>    ", indent.c_str(), tag.c_str());
    }
    return 0;
}

} // namespace ziq
