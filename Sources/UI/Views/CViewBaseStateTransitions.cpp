/*
 * Drives the eased changes a state switch starts. startSimpleTransition sets up one of three
 * records (opacity, width, height) and startMorphTransition queues a cross-fade between looks;
 * each advances once at start and, while still running, subscribes to the window's render events,
 * which the view receives as its timer. onTimer advances both kinds every tick until none runs,
 * then unsubscribes and runs the state-ready commands.
 */
#include <cmath>

#include "Core/App/CConsole.h"
#include "Core/App/CErrorCodeInfo.h"
#include "UI/Views/CViewBaseState.h"
#include "UI/Windows/Renderer/CWindowRenderer.h"
#include "UI/Windows/CWindowEvents.h"
#include "UI/Views/CViewEvents.h"

namespace ziq {

namespace {

constexpr double Pi = 3.141592653589793;
constexpr double HalfPi = 1.5707963267948966;

// Takes a final "%" off; true when there was one.
bool stripPercent(CString& text)
{
    int const n = text.getLength();
    if (n == 0 || text[n - 1] != '%')
        return false;
    text = text.substr(0, n - 1);
    return true;
}

} // namespace

double CViewBaseState::easeAt(double t, double start, double end)
{
    double const span = end - start;
    // A span of 0, negative or NaN counts as finished.
    if (!(span > 0.0))
        return 1.0;
    double x = (t - start) / span;
    x = x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x);
    // sin(xπ − π/2) is −cos(xπ): x = 0.25 gives about 0.146, x = 0.5 gives 0.5.
    return 0.5 * (1.0 + std::sin(x * Pi - HalfPi));
}

void CViewBaseState::listenRender()
{
    CString const window = getWindowName();
    listenObject(window, CWindowEvents::Render, CViewEvents::Timer);
    // An animation needs frames even where nothing is queued yet.
    if (auto* renderer = dynamic_cast<CWindowRenderer*>(findObjectInternal(window)))
        renderer->wakeRenderTimer();
}

void CViewBaseState::unlistenRender()
{
    CString const window = getWindowName();
    unlistenObject(window, CWindowEvents::Render);
}

long CViewBaseState::writeTargetText(CSimpleTransition& record, CString const& target)
{
    record.isDone = true;
    if (long err = setAttribute(record.attrName, target, true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CViewBaseState::startSimpleTransition(CSimpleTransition& record, CString const& attrName, CString const& target,
                                           double duration)
{
    // A restart mid-glide reads the last written frame as its start, so a retarget continues from
    // where the view is.
    double const now = getTime();
    record.attrName = attrName;
    record.isDone = false;
    record.startTime = now;
    record.endTime = now + duration;

    CString fromText = getStringAttribute(attrName);
    CString toText = target;
    // Forms must match: "50%" to "80%" glides, "50%" to "80" is written at once.
    record.isFromPercent = stripPercent(fromText);
    record.isToPercent = stripPercent(toText);
    bool fromOk = false;
    bool toOk = false;
    record.fromValue = fromText.getDouble(0.0, &fromOk);
    record.toValue = toText.getDouble(0.0, &toOk);

    long err = 0;
    if (toOk && !std::isfinite(record.toValue)) {
        // "1e999" would be written as an empty text: the attribute keeps
        // its value and the record ends.
        CConsole::logLine(getFullName(), "Target of '%s' is not finite, left unchanged",
                          attrName.convertToASCII().c_str());
        record.isDone = true;
    } else if (!fromOk || !toOk || record.isFromPercent != record.isToPercent || !std::isfinite(record.fromValue)) {
        // Only numbers of one form glide: a keyword ("compact") or a mixed
        // percent pair read as 0 would collapse the view, so the target
        // text is written as it stands.
        record.fromValue = record.toValue;
        record.isFromPercent = record.isToPercent;
        err = writeTargetText(record, target);
    }
    if (!err) {
        isSimpleTransitionRunning = true;
        // Writes the first frame and rebuilds isSimpleTransitionRunning from all three records.
        err = advanceSimpleTransitions();
    }
    if (err)
        return ZIQ_PASS_OBJECT_ERROR(err);
    // With nothing left running, no tick will come, so state-ready runs now.
    if (!isSimpleTransitionRunning) {
        if (long ready = runCommand(CViewEvents::StateReady, nullptr))
            return ZIQ_PASS_OBJECT_ERROR(ready);
    } else {
        listenRender();
    }
    return 0;
}

long CViewBaseState::advanceSimpleTransitions()
{
    isSimpleTransitionRunning = false;
    for (CSimpleTransition* record : {&simpleTransitions.opacityTransition, &simpleTransitions.widthTransition,
                                      &simpleTransitions.heightTransition}) {
        if (long err = advanceSimpleTransition(*record, isSimpleTransitionRunning))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    return 0;
}

long CViewBaseState::advanceSimpleTransition(CSimpleTransition& record, bool& isRunning)
{
    if (record.isDone)
        return 0;
    double eased = record.toValue;
    // A zero-length record takes its target at once; otherwise 0 to 100 gives 50 at the midpoint,
    // while 100 to 0 gives min(50, 0) = 0 from the start.
    if (record.endTime - record.startTime > 0.0)
        eased = record.fromValue +
                (record.toValue - record.fromValue) * easeAt(getTime(), record.startTime, record.endTime);
    // One-sided cap: a falling value takes its target at once.
    record.value = eased < record.toValue ? eased : record.toValue;
    // A record ends only once getTime() is past endTime, so a zero-length one counts as running
    // until the clock moves.
    if (getTime() > record.endTime) {
        record.value = record.toValue;
        record.isDone = true;
    } else {
        isRunning = true;
    }
    long err = 0;
    if (!record.isFromPercent) {
        err = setAttributePlain<double>(record.attrName, record.value, true);
    } else {
        // Rounded to four decimals before the "%": 33.333333 becomes 33.3333%.
        double const scaled = std::round(record.value * 10000.0);
        CString text = CString::ftos(scaled / 10000.0, 4);
        text += "%";
        err = setAttribute(record.attrName, text, true);
    }
    if (err)
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CViewBaseState::startMorphTransition(CMorphState const& look, double duration)
{
    CMorphTransition& m = morphTransition;
    // A new fade starts only when none is in progress; otherwise the look waits in nextState, and
    // only the latest one waits.
    if (m.fromState.isSameLook(m.toState)) {
        m.toState = look;
        m.startTime = getTime();
        m.endTime = m.startTime + duration;
    }
    m.nextState = look;
    m.nextDuration = duration;
    isMorphTransitionRunning = true;
    advanceMorphTransition();
    if (!isMorphTransitionRunning) {
        if (long err = runCommand(CViewEvents::StateReady, nullptr))
            return ZIQ_PASS_OBJECT_ERROR(err);
    } else {
        listenRender();
    }
    return 0;
}

void CViewBaseState::advanceMorphTransition()
{
    CMorphTransition& m = morphTransition;
    if (!m.fromState.isSameLook(m.toState)) {
        m.factor = easeAt(getTime(), m.startTime, m.endTime);
        // Past 0.95 the step counts as done: toState becomes settled and the waiting look starts
        // its own fade; if that has the settled names, the next tick ends the transition.
        if (m.factor > MorphSettled) {
            m.fromState = m.toState;
            m.toState = m.nextState;
            m.startTime = getTime();
            m.endTime = m.startTime + m.nextDuration;
            m.factor = 0.0;
        }
    } else {
        isMorphTransitionRunning = false;
    }
    // Also redraws on the tick that ends the transition, so the final look is drawn.
    requestRedrawAll();
}

long CViewBaseState::onTimer()
{
    if (isMorphTransitionRunning)
        advanceMorphTransition();
    if (isSimpleTransitionRunning) {
        if (long err = advanceSimpleTransitions())
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    if (isMorphTransitionRunning || isSimpleTransitionRunning)
        return 0;
    // Listening stops before "state-ready" runs, so a failing command is
    // reported once instead of at every tick.
    unlistenRender();
    if (long err = runCommand(CViewEvents::StateReady, nullptr))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

} // namespace ziq
