// Where a window stands: placed by its alignment relative to the view that
// opened it or to the pointer, a popup or helper window flipped above its
// opener when there is no room below, kept on the visible part of its
// screen, and its true position read back from the desktop. Global top-left
// coordinates only.
#include <cmath>

#include "Core/App/CErrorCodeInfo.h"
#include "Core/App/CSystem.h"
#include "UI/Graphics/CSectorMap.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Views/CView.h"
#include "UI/Windows/Renderer/CWindowRenderer.h"
#include "UI/Windows/CWindowEvents.h"

namespace ziq {

namespace {

// Differences up to this count as no difference.
constexpr double Epsilon = 2.220446049250313e-16;
// A flipped popup keeps this far from the visible area's top and bottom.
constexpr double PopupMargin = 50.0;

// A null view, or one without a view area, gives a default rectangle, so callers can read sizes
// without checks.
CRectangle totalRectOf(CView const* view)
{
    return view && view->viewArea ? view->viewArea->totalRect : CRectangle{};
}

} // namespace

// Reads the native frame and finds its screen through the backend. The frame is returned with the
// screen's visible area, and false comes back without a native window or without a matching
// screen.
bool CWindowRenderer::getWindowAndDesktopRect(CRectangle& desktop, CRectangle& window) const
{
    if (!nativeWindow)
        return false;
    CRectangle frame;
    nativeWindow->getFrame(frame.x, frame.y, frame.width, frame.height);
    CPlatScreen screen;
    if (!CPlatWindowBackend::get()->getScreenOf(frame.x, frame.y, frame.width, frame.height, screen))
        return false;
    desktop = CRectangle{screen.visibleX, screen.visibleY, screen.visibleWidth, screen.visibleHeight};
    window = frame;
    return true;
}

// With a native window, both the actual and the requested origin take the frame's position.
// Without one, the stored values are written back unchanged.
long CWindowRenderer::updateWindowOrigin()
{
    if (nativeWindow) {
        double width = 0.0, height = 0.0;
        nativeWindow->getFrame(actualX, actualY, width, height);
        windowX = actualX;
        windowY = actualY;
    }
    if (long err = setAttribute("actual-x", actualX, false))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = setAttribute("actual-y", actualY, false))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = setAttribute("x", windowX, false))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = setAttribute("y", windowY, false))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

// An error is echoed rather than returned, so the caller may get the last stored origin.
CPoint CWindowRenderer::getWindowActualOrigin()
{
    long err = updateWindowOrigin();
    if (err)
        CSystem::echoErrorCodeInfo(err);
    return CPoint{actualX, actualY};
}

long CWindowRenderer::attrOrigin(CAttribute&)
{
    // Both read fresh: whole points, halves away from zero.
    windowY = findAttribute("y") ? getIntAttribute("y") : 0;
    // A missing attribute gives 0; bounds are recomputed and sent to the native window at once.
    windowX = findAttribute("x") ? getIntAttribute("x") : 0;
    if (long err = updateWindowBounds(true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    isWindowPositionChanged = true;
    return 0;
}

long CWindowRenderer::_attrOrigin(CObject* object, CAttribute& value)
{
    return static_cast<CWindowRenderer*>(object)->attrOrigin(value);
}

// Nothing happens until the children are done, a root view exists and the size is at least 1 by 1;
// the negated test also rejects NaN. The sector map is resized before any placement.
long CWindowRenderer::updateWindowBounds(bool isReal)
{
    if (getState() < StateChildsDone || !rootView)
        return 0;
    double width = 0.0, height = 0.0;
    getWindowSize(width, height);
    if (!(width >= 1.0) || !(height >= 1.0))
        return 0;
    if (long err = sectorMap->resize(rootView, width, height))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (isEmbedded) {
        // The host places the view; only its size goes to it, at once.
        isBoundsChanged = true;
        wakeRenderTimer();
        // An embedded window sends its bounds even when isReal is false.
        if (long err = updateWindowBoundsReal())
            return ZIQ_PASS_OBJECT_ERROR(err);
        return 0;
    }
    // The vertical flip runs before the auto alignment, which can run it again after moving the
    // window.
    if (long err = updateWindowAlignmentVertical())
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (rootView->getBoolAttribute("is-window-alignment-auto")) {
        if (long err = updateWindowAlignment())
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    isBoundsChanged = true;
    wakeRenderTimer();
    // Only a real update passes the new bounds to the native window here; otherwise the render
    // timer does it later.
    if (isReal) {
        if (long err = updateWindowBoundsReal())
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    return 0;
}

long CWindowRenderer::setOriginAttribute(char const* name, double value, bool callNow)
{
    if (long err = setAttribute(CString(name), value, callNow))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

// Starts each time from requestedX and requestedY, so repeated calls do not accumulate offsets. An
// unknown alignment fails with an error that names it.
long CWindowRenderer::updateWindowAlignment()
{
    if (!rootView)
        return 0;
    double width = 0.0, height = 0.0;
    getWindowSize(width, height);
    if (!(width >= 1.0) || !(height >= 1.0))
        return 0;
    CString const alignment = rootView->getStringAttribute("window-alignment");
    static char const* const known[] = {
        "bottom", "bottom-center", "bottom-local-center", "center", "center-overlay", "left", "right", "cursor"};
    bool isKnown = false;
    for (char const* name : known)
        isKnown = isKnown || alignment == name;
    if (!isKnown)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CWindow_createWindow_InvalidWinAlign Invalid window alignment '%1'", alignment);
    windowX = requestedX;
    windowY = requestedY;

    if (alignment == "cursor") {
        CWindowSharedData* shared = windowSharedData.get();
        CPoint const pointer = shared ? shared->hidInfo.pos : CPoint{};
        windowX = pointer.x + 5.0;
        // The window sits 5 right and 3 below the pointer, or at (5, 3) without shared data, and
        // skips the vertical flip.
        windowY = pointer.y + 3.0;
        if (long err = setOriginAttribute("x", windowX, false))
            return err;
        return setOriginAttribute("y", windowY, false);
    }

    // The "bottom" alignment uses no opener and keeps the requested position for the vertical
    // pass.
    auto* opener = alignment == "bottom"
                       ? nullptr
                       : dynamic_cast<CView*>(findObjectInternal(rootView->getStringAttribute("opener")));
    if (opener) {
        CRectangle const own = totalRectOf(rootView);
        CRectangle const box = totalRectOf(opener);
        CRectangle const root = totalRectOf(opener->rootView);
        double const bx = requestedX, by = requestedY;
        bool hasY = true;
        double x = bx, y = by;
        if (alignment == "bottom-center") {
            // Centres the window on the opener's root width, offset by the opener box. For
            // example, bx 100, root width 800, box x 300 and own width 200 give 100.
            x = bx + root.width * 0.5 - box.x - own.width * 0.5;
            // The bottom variants set only x; y is left to updateWindowAlignmentVertical.
            hasY = false;
        } else if (alignment == "bottom-local-center") {
            // For example, bx 100, box width 120 and own width 200 give 60.
            x = bx + box.width * 0.5 - own.width * 0.5;
            hasY = false;
        } else if (alignment == "center") {
            x = bx + root.width * 0.5 - box.x - own.width * 0.5;
            y = by + root.height * 0.5 - box.y - box.height - own.height * 0.5;
        } else if (alignment == "center-overlay") {
            x = bx + box.width * 0.5 - own.width * 0.5;
            y = by + box.height * 0.5 - own.height * 0.5;
        } else if (alignment == "left") {
            x = bx - box.x - own.width;
            y = by - box.y - box.height;
        } else { // "right"
            x = bx + root.width - box.x;
            y = by - box.y - box.height;
        }
        windowX = x;
        if (long err = setOriginAttribute("x", x, false))
            return err;
        if (hasY) {
            windowY = y;
            if (long err = setOriginAttribute("y", y, false))
                return err;
        }
    }

    if (long err = updateWindowAlignmentVertical())
        return ZIQ_PASS_OBJECT_ERROR(err);
    // A main window outside a host writes both coordinates again, after the vertical pass may have
    // changed windowY.
    if (isMainWindow && !isEmbedded) {
        if (long err = setOriginAttribute("x", windowX, false))
            return err;
        if (long err = setOriginAttribute("y", windowY, false))
            return err;
    }
    return 0;
}

// Works only for popup and helper windows aligned "bottom" or "bottom-local-center". The opener's
// window supplies the screen area that the flip is tested against.
long CWindowRenderer::updateWindowAlignmentVertical()
{
    // Helper windows (the on-screen keyboard) flip too: they must not cover
    // the field they serve.
    if (!(isPopupWindow || isHelperWindow) || !rootView)
        return 0;
    CString const& alignment = rootView->getStringAttribute("window-alignment");
    if (!(alignment == "bottom") && !(alignment == "bottom-local-center"))
        return 0;
    double width = 0.0, height = 0.0;
    getWindowSize(width, height);
    if (!(width >= 1.0) || !(height >= 1.0))
        return 0;
    auto* opener = dynamic_cast<CView*>(findObjectInternal(rootView->getStringAttribute("opener")));
    if (!opener || !opener->rootView)
        return 0;
    auto* openerWindow =
        dynamic_cast<CWindowRenderer*>(findObjectInternal(opener->rootView->getStringAttribute("window")));
    if (!openerWindow)
        return 0;
    CRectangle desktop, frame;
    if (!openerWindow->getWindowAndDesktopRect(desktop, frame))
        return 0;
    // For example, a desktop at y 0 with height 1080 gives a limit of 1030.
    double const bottomLimit = desktop.y + desktop.height - PopupMargin;
    double newY;
    if (rootView->getBoolAttribute("is-manual-coords")) {
        if (requestedY + height <= bottomLimit)
            return 0;
        // With manual coordinates, requestedY 900 and height 300 end at 1200, past 1030, so the
        // window moves to 600, above the requested point.
        newY = requestedY - height;
    } else {
        CRectangle const box = totalRectOf(opener);
        CRectangle const root = totalRectOf(opener->rootView);
        // The popup's bottom edge on the opener's top edge.
        newY = frame.y + box.y - height;
        // A popup of the window's lower half opens upwards; a helper window
        // stays below its field while it fits there.
        bool const isLowerHalf = !isHelperWindow && box.y + box.height * 0.5 > root.height * 0.5;
        // The fit test uses the current windowY, not requestedY.
        if (!isLowerHalf && !(height + windowY > bottomLimit))
            return 0;
    }
    // If the flipped window would come within the margin of the top, it stays where it was; the
    // negated test also rejects NaN.
    if (!(newY >= desktop.y + PopupMargin))
        return 0;
    windowY = newY;
    return setOriginAttribute("y", newY, false);
}

// Does nothing for embedded windows or when there is no native window or screen.
long CWindowRenderer::constrainWindowToScreen()
{
    CRectangle desktop, frame;
    if (isEmbedded || !getWindowAndDesktopRect(desktop, frame))
        return 0;
    double const maxX = desktop.x + desktop.width - frame.width;
    double const maxY = desktop.y + desktop.height - frame.height;
    // Too wide or too tall: aligned to the left or top edge.
    double const newX = std::max(desktop.x, std::min(frame.x, maxX));
    double const newY = std::max(desktop.y, std::min(frame.y, maxY));
    // Only a coordinate that actually moved is written.
    if (std::fabs(frame.x - newX) > Epsilon) {
        if (long err = setOriginAttribute("x", newX, true))
            return err;
    }
    if (std::fabs(frame.y - newY) > Epsilon) {
        if (long err = setOriginAttribute("y", newY, true))
            return err;
    }
    return 0;
}

// Always recomputes bounds without sending them. Only an event flagged IsWinSize also renders,
// sends the bounds and pulls the window back onto its screen, in that order.
long CWindowRenderer::onUpdateWindowBounds(CAttributeMap& params)
{
    if (long err = updateWindowBounds(false))
        return ZIQ_PASS_OBJECT_ERROR(err);
    auto* winSize = params.findNode(CWindowEventKeys::IsWinSize);
    if (!winSize || !winSize->value.getBool(false))
        return 0;
    isBoundsChanged = true;
    wakeRenderTimer();
    if (long err = render())
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = updateWindowBoundsReal())
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = constrainWindowToScreen())
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

// The static entry for the constrain event casts the object and wraps any error without a name.
long CWindowRenderer::_onConstrainWindow(CObject* object)
{
    if (long err = static_cast<CWindowRenderer*>(object)->constrainWindowToScreen())
        return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, CString());
    return 0;
}

} // namespace ziq
