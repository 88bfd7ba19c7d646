/*
 * Drives a UI parameter from scale gestures and from a periodic update timer. updateUIParams finds
 * the parameter, its element-count source and the point-selection filter lazily by attribute. Each
 * write goes through writeValue, which sets one sub-value in the parameter's own group and shifts
 * the same sub-value in every other active audio group by the same amount. startUIParamChange
 * opens the change at most once while isChangeStarted is set, and every timer tick writes and then
 * clears pendingValues.
 */
#include "UI/Controls/Controllers/CUIParamController.h"

#include <cmath>

#include "Audio/Converters/CAudioParamConverter.h"
#include "Core/App/CConsole.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/Objects/CObjectCreate.h"
#include "UI/Params/CValueList.h"
#include "UI/Views/CViewEvents.h"
#include "UI/Windows/CWindowEvents.h"
#include "UI/Controls/CControlEvents.h"
#include "Core/Threads/CTimerEvents.h"

namespace ziq {

namespace {

// An integer of a scale event as text; absent, empty or malformed: -1.
int uiParamControllerIntOf(CAttributeMap& attributes, char const* name)
{
    auto it = attributes.find(CString(name));
    if (it == attributes.end())
        return -1;
    bool ok = false;
    // Example: "3" gives 3, while "" or "x" give -1, the same as a missing key.
    int const value = it->value.getString().getInt(-1, &ok);
    return ok ? value : -1;
}

} // namespace

CUIParamScaleFilter::~CUIParamScaleFilter() = default;

CUIParamController::~CUIParamController()
{
    dragInfo.stop();
    globalSettings.reset();
}

CObject* CUIParamController::create()
{
    return new CUIParamController;
}

void CUIParamController::registerHandlers(CObjectHandlers& handlers)
{
    CView::registerHandlers(handlers);
    handlers.regAttribute("update-fps", &_attrUpdateFPS);
    handlers.regEvent(CControlEvents::AdvanceScale, &_onAdvanceScale);
    handlers.regEvent(CControlEvents::FinishScale, &_onFinishScale);
    handlers.regEvent(CControlEvents::Scale, &_onScale);
    handlers.regEvent(CControlEvents::StartScale, &_onStartScale);
    handlers.regEvent(CWindowEvents::UpdateTimer, &_onUpdateTimer);
}

long CUIParamController::init()
{
    if (long err = CView::init())
        return ZIQ_PASS_OBJECT_ERROR(err);
    isAxisZero = getBoolAttribute("is-axis-zero");
    useFirstElementReset = getBoolAttribute("use-first-element-reset");
    // Without the attribute the control still drags at the user's precision.
    CAttribute const* given = findAttribute("sensitivity");
    sensitivity = given ? given->getDouble(1.0) : 1.0;
    globalSettings.bindRequired(this, "ui.global-settings", CString(), nullptr, CString());
    return 0;
}

void CUIParamController::updateUIParams()
{
    if (!controlSurface) {
        cptr<CObject*> found;
        // These lookups are optional: a failure is logged and dropped, and a member left null is
        // looked up again on the next call.
        logAndDrop(findObjectByAttr(found, "control-surface", false));
        controlSurface = dynamic_cast<CUIParamScaleFilter*>(found.get());
        // An object that exists but is not a CUIParamScaleFilter is reported, and controlSurface
        // stays null, so the lookup and the log line repeat on later calls.
        if (found.get() && !controlSurface)
            CConsole::logLine(getFullName(), "control-surface is not a point selection");
    }
    if (!uiParam) {
        cptr<CUIParam*> found;
        logAndDrop(findObjectByAttr(found, "ui-param", false));
        uiParam = found.get();
        if (uiParam)
            isSecondSubValue = uiParam->getElementSize() == 2;
    }
    if (!uiParamCount) {
        cptr<CUIParam*> found;
        logAndDrop(findObjectByAttr(found, "ui-param-count", false));
        uiParamCount = found.get();
    }
}

int CUIParamController::getUIElementCount()
{
    // The count parameter takes precedence over the parameter's own element count; its first real
    // value is rounded, so 3.6 gives 4.
    if (uiParamCount)
        return static_cast<int>(std::round(uiParamCount->getRealValue(0, -1)[0]));
    if (uiParam)
        return uiParam->getElementCount(-1);
    return 0;
}

double CUIParamController::calcAxis()
{
    if (isAxisZero)
        return 0.5;
    int const n = getUIElementCount();
    // No elements or no parameter falls back to the centre, the same as with is-axis-zero.
    if (n <= 0 || !uiParam)
        return 0.5;
    // Example: automation values 0.2, 0.6 and 0.4 give a low of 0.2, a high of 0.6 and an axis of
    // 0.4.
    double lo = 1.0, hi = 0.0;
    for (int e = 0; e < n; ++e) {
        double const v = getParamAutomation(e);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    return (lo + hi) / 2;
}

void CUIParamController::prepareMultiChange()
{
    // Cleared on every call, so outside multi-change mode writeValue touches no other group.
    activeGroups.clear();
    if (!isMultiChange)
        return;
    CString const& name = getStringAttribute("active-audio-groups");
    if (name.isEmpty())
        return;
    auto* list = dynamic_cast<CValueList*>(findObjectInternal(name));
    if (!list)
        return;
    // Whole entries: "<group name>;<group number from 1>".
    CStructArray<CString, 32> const& values = list->getValues(true);
    CStructArray<CString, 32> parts;
    for (int i = 0; i < values.getItemCount(); ++i) {
        // Example: "Bass;2" adds group 1; an entry that does not split into exactly two parts is
        // skipped.
        values[i].split(parts, ';', false);
        if (parts.getItemCount() != 2)
            continue;
        // A number below 1 names no group; the current one is written anyway.
        int const group = parts[1].getInt(0) - 1;
        if (group >= 0)
            activeGroups.add(group);
    }
}

void CUIParamController::startUIParamChange()
{
    // Guards against opening the change twice; onUpdateTimer calls this before every queued write.
    if (isChangeStarted)
        return;
    prepareMultiChange();
    // A follower on the leader's bridge is covered by the leader's change.
    if (activeGroups.isEmpty() && leader && leader->uiParam && uiParam &&
        leader->uiParam->getBridge() == uiParam->getBridge())
        return;
    // activeGroups is passed so that the change also covers the other groups that writeValue will
    // touch.
    uiParam->startChange(false, -1, &activeGroups);
    isChangeStarted = true;
}

double CUIParamController::getParamAutomation(int element)
{
    return uiParam->getAutomationValue(element, -1)[subIndex()];
}

double CUIParamController::getParamReal(int element)
{
    return uiParam->getRealValue(element, -1)[subIndex()];
}

void CUIParamController::setParamAutomation(int element, double value)
{
    writeValue(element, value);
}

void CUIParamController::writeValue(int element, double value)
{
    int const sub = subIndex();
    CSubDouble current = uiParam->getAutomationValue(element, -1);
    double const old = current[sub];
    // Only the selected sub-value changes; any other sub-value of the element is written back as
    // read.
    current[sub] = value;
    uiParam->setAutomationValue(element, current, -1);
    int const own = uiParam->getGroupIndex();
    for (int i = 0; i < activeGroups.getItemCount(); ++i) {
        int const g = activeGroups[i];
        // The parameter's own group was already written above, so it is skipped when it is also
        // listed as active.
        if (g == own)
            continue;
        CSubDouble other = uiParam->getAutomationValue(element, g);
        // Other groups move by the delta and keep their offsets: if this group goes from 0.3 to
        // 0.5 and another is at 0.6, the other becomes 0.8.
        other[sub] += value - old;
        uiParam->setAutomationValue(element, other, g);
    }
}

bool CUIParamController::isDiscrete()
{
    CParamBridge* bridge = uiParam->getBridge();
    // A parameter without a bridge, or one that is not active, counts as continuous.
    if (!bridge || !uiParam->isActive())
        return false;
    CAudioParamConverter const* converter = bridge->paramInfo.getConverter(subIndex());
    return converter && converter->isDiscrete();
}

double CUIParamController::roundToDiscrete(double value)
{
    CParamBridge* bridge = uiParam->getBridge();
    int const sub = subIndex();
    // Snaps by way of the real value: an automation value that maps to the real value 2.7 becomes
    // the automation value of 3.
    double const real = std::round(bridge->convertAutomationToRealValue(value, sub));
    return bridge->convertRealToAutomationValue(real, sub);
}

long CUIParamController::attrUpdateFPS(CAttribute& value)
{
    // A positive rate creates the timer or changes its rate; zero, a negative number or an
    // unreadable value removes it.
    int const fps = value.getInt(0);
    if (fps > 0) {
        // An existing timer only gets the new rate, and no second child is created.
        if (updateTimer) {
            if (long err = updateTimer->setAttribute("fps", fps, true))
                return ZIQ_PASS_OBJECT_ERROR(err);
            return 0;
        }
        CAttribute const* tagAttribute = findAttribute("timer-tag");
        CString const tag = tagAttribute ? tagAttribute->getString() : CString();
        CAttributeMap creation;
        creation["fps"] = fps;
        CObject* timer = nullptr;
        if (long err = createChild<CObject>(timer, tag, CString("update-timer"), false, &creation, nullptr))
            return ZIQ_PASS_OBJECT_ERROR(err);
        updateTimer = timer;
        // The timer's tick is re-sent as this object's update-timer event, which onUpdateTimer
        // handles.
        listenObject(timer->getFullName(), CTimerEvents::Tick, CWindowEvents::UpdateTimer);
        return 0;
    }
    if (updateTimer) {
        unlistenObject(updateTimer->getFullName(), CTimerEvents::Tick);
        updateTimer->releaseBridged();
        updateTimer = nullptr;
    }
    return 0;
}

long CUIParamController::onUpdateTimer()
{
    // Without a parameter the queued values are dropped rather than kept for later.
    if (!uiParam) {
        pendingValues.clear();
        return 0;
    }
    for (auto it = pendingValues.begin(); it != pendingValues.end(); ++it) {
        // Starting the change inside the loop means that an empty queue never opens one.
        startUIParamChange();
        writeValue(it->key, it->value);
    }
    pendingValues.clear();
    return 0;
}

long CUIParamController::onStartScale(CAttributeMap& attributes)
{
    // An element or count that is missing or malformed arrives as -1.
    startDrag(ChangeModeScale, uiParamControllerIntOf(attributes, CControlEventKeys::Element),
              uiParamControllerIntOf(attributes, CControlEventKeys::ElementCount), nullptr);
    return 0;
}

long CUIParamController::onAdvanceScale(CAttributeMap& attributes)
{
    auto it = attributes.find(CString(CViewEventKeys::IsShift));
    // Shift counts as off when the key is absent.
    move(it != attributes.end() && it->value.getBool(false), false, false);
    return 0;
}

long CUIParamController::onFinishScale()
{
    finish();
    return 0;
}

long CUIParamController::onScale(CAttributeMap& attributes)
{
    auto it = attributes.find(CString(CControlEventKeys::Scale));
    // A missing scale factor reads as 0.
    double const factor = it != attributes.end() ? it->value.getDouble(0.0) : 0.0;
    scale(factor, uiParamControllerIntOf(attributes, CControlEventKeys::Element),
          uiParamControllerIntOf(attributes, CControlEventKeys::ElementCount));
    return 0;
}

long CUIParamController::_attrUpdateFPS(CObject* object, CAttribute& value)
{
    if (long err = static_cast<CUIParamController*>(object)->attrUpdateFPS(value))
        return ZIQ_PASS_ERROR(err);
    return 0;
}

long CUIParamController::_onAdvanceScale(CObject* object, CAttributeMap& attributes)
{
    if (long err = static_cast<CUIParamController*>(object)->onAdvanceScale(attributes))
        return ZIQ_PASS_ERROR(err);
    return 0;
}

long CUIParamController::_onFinishScale(CObject* object)
{
    if (long err = static_cast<CUIParamController*>(object)->onFinishScale())
        return ZIQ_PASS_ERROR(err);
    return 0;
}

long CUIParamController::_onScale(CObject* object, CAttributeMap& attributes)
{
    if (long err = static_cast<CUIParamController*>(object)->onScale(attributes))
        return ZIQ_PASS_ERROR(err);
    return 0;
}

long CUIParamController::_onStartScale(CObject* object, CAttributeMap& attributes)
{
    if (long err = static_cast<CUIParamController*>(object)->onStartScale(attributes))
        return ZIQ_PASS_ERROR(err);
    return 0;
}

long CUIParamController::_onUpdateTimer(CObject* object)
{
    if (long err = static_cast<CUIParamController*>(object)->onUpdateTimer())
        return ZIQ_PASS_ERROR(err);
    return 0;
}

} // namespace ziq
