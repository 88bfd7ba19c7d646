/*
 * Drives a progress window. createProgressBar opens it from its template at the position of the
 * opener's window, and setCurrentProgress writes the bar width, then runs application event passes
 * that wait while paused. The cancel and pause events flip the flags the operation polls. A shared
 * released flag, set in releaseBridges, lets a report notice that the window went away during
 * those passes.
 */
#include "UI/Controls/Dialogs/CProgressBar.h"

#include <cmath>
#include <cstdio>

#include "Core/App/CErrorCodeInfo.h"
#include "Core/Objects/CObjectHandlers.h"
#include "UI/Views/CViewEvents.h"
#include "UI/Windows/CWindowSharedData.h"

namespace ziq {

// The flag lives apart from the window, so that copies handed out by getReleasedFlag or taken in
// setCurrentProgress can outlive it.
CProgressBar::CProgressBar() : releasedFlag(new CRefCountVariable<bool>(false)) {}

CProgressBar::~CProgressBar() = default;

CObject* CProgressBar::create()
{
    return new CProgressBar;
}

void CProgressBar::registerHandlers(CObjectHandlers& handlers)
{
    CView::registerHandlers(handlers);
    handlers.regEvent(CancelEvent, &_onCancel);
    handlers.regEvent(PauseEvent, &_onPause);
}

long CProgressBar::createProgressBar(CView* opener, CProgressBar*& out, CString const& title, bool showPause,
                                     bool showOverall)
{
    CAttributeMap attrs;
    attrs["title"] = title;
    attrs["opener"] = opener->getFullName();
    // Placement comes from the window renderer found from the opener's root view.
    CView* root = opener->rootView ? opener->rootView : opener;
    cptr<CWindowRenderer*> renderer;
    if (long err = root->findObjectByAttr(renderer, "window", true))
        return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, CString());
    attrs["window-x"] = renderer->getDoubleAttribute("actual-x");
    attrs["window-y"] = renderer->getDoubleAttribute("actual-y");
    attrs["do-show-overall-progress"] = showOverall ? 1 : 0;
    attrs["do-show-pause-button"] = showPause ? 1 : 0;
    CProgressBar* made = nullptr;
    if (long err = opener->createChild(made, TemplateTag, "progress-bar", true, &attrs, nullptr))
        return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, CString());
    out = made;
    return 0;
}

long CProgressBar::initChilds()
{
    if (long err = CWinDrag::initChilds())
        return ZIQ_PASS_OBJECT_ERROR(err);
    isCancelled = false;
    isPaused = false;
    currentBarFill.bindRequired(this, CString(), CString(), nullptr, CString("path-current-bar-fill"));
    overallBarFill.bindRequired(this, CString(), CString(), nullptr, CString("path-overall-bar-fill"));
    return 0;
}

void CProgressBar::releaseBridges()
{
    // The flag is set before the base class releases, so a report inside its event passes sees it
    // as soon as the pass returns.
    releasedFlag->set(true);
    CWinDrag::releaseBridges();
}

CString CProgressBar::progressText(double progress)
{
    // Worked example: 0.123456789 gives n = 123457, printed as "12.3457%". -0.5 gives "-50.0000%".
    long long const n = std::llround(progress * 1000000.0);
    unsigned long long const magnitude = n < 0 ? 0ULL - static_cast<unsigned long long>(n) : n;
    char text[48];
    std::snprintf(text, sizeof text, "%s%llu.%04llu%%", n < 0 ? "-" : "", magnitude / 10000, magnitude % 10000);
    return CString(text);
}

long CProgressBar::setCurrentProgress(double progress)
{
    if (CView* fill = currentBarFill.get()) {
        if (long err = fill->setAttribute("width", progressText(progress), true))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    // The window may be released during a pass (closed by the user, or its
    // editor gone): the copy outlives it, and after such a pass nothing of
    // the window is touched. The flag's lock is held only to read it.
    CRefCountVariable<bool> const released(*releasedFlag);
    // Passes that wait for an event while paused, then one that takes only
    // what is queued.
    for (bool isWaiting = isPaused;; isWaiting = isPaused) {
        // A false return means the event loop is no longer live; the report handles this like a
        // cancel.
        bool const isLive = CWindowSharedData::processApplicationEvents(isWaiting, EventsPerPass);
        if (released.get())
            return 0;
        if (!isLive) {
            isCancelled = true;
            isPaused = false;
            return 0;
        }
        // While paused, each pass waits for an event and isPaused is read again. Once the window
        // is unpaused, one pass that takes only queued events runs, and then the report returns.
        if (!isWaiting)
            return 0;
    }
}

long CProgressBar::setOverallProgress(double progress)
{
    if (CView* fill = overallBarFill.get()) {
        if (long err = fill->setAttribute("width", progressText(progress), true))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    return 0;
}

long CProgressBar::setCaption(CString const& text)
{
    if (long err = setAttributeLiteral("current-caption", text, true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CProgressBar::close()
{
    if (long err = runEvent(CViewEvents::CloseWindow))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CProgressBar::onCancel()
{
    // Clearing the pause lets a report waiting in setCurrentProgress leave its loop after the
    // current pass.
    isCancelled = true;
    isPaused = false;
    return 0;
}

long CProgressBar::onPause()
{
    // The same event both pauses and resumes.
    isPaused = !isPaused;
    return 0;
}

long CProgressBar::_onCancel(CObject* object)
{
    if (long err = static_cast<CProgressBar*>(object)->onCancel())
        return ZIQ_PASS_ERROR(err);
    return 0;
}

long CProgressBar::_onPause(CObject* object)
{
    if (long err = static_cast<CProgressBar*>(object)->onPause())
        return ZIQ_PASS_ERROR(err);
    return 0;
}

} // namespace ziq
