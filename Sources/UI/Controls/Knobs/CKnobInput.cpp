// The knob's input: where a press lands decides the gesture; moves, the
// wheel, releases and hover.
#include <cmath>
#include <numbers>

#include "Core/App/CErrorCodeInfo.h"
#include "Core/Objects/CAttributeReader.h"
#include "UI/Controls/Knobs/CKnob.h"
#include "UI/Views/CViewEvents.h"
#include "UI/Controls/CControlEvents.h"

namespace ziq {

namespace {

// Button codes as character values, compared with the event's Button entry to tell which button is
// dragging.
constexpr int KnobButtonL = 'L';
constexpr int KnobButtonR = 'R';

} // namespace

double CKnob::getRadialValue(double x, double y) const
{
    // atan2 spans -pi to pi, so a runs from 0 to 1: 0.5 is the point directly right of the centre
    // and both ends are directly left. The live scale runs from zoneStart through the wrap at 1/0
    // to zoneEnd. Example: zoneStart 0.625 and zoneEnd 0.375 give a span of 0.75, so a = 0.625
    // gives 0, a = 1 gives 0.5 and a = 0.375 gives 1.
    double const a = std::atan2(y - centerYPixels, x - centerXPixels) / (2 * std::numbers::pi) + 0.5;
    double const zs = zoneStart, ze = zoneEnd;
    if (zs > a && a > ze)
        return a > (zs + ze) * 0.5 ? 0.0 : 1.0;
    // Below zoneEnd the angle has wrapped past 1, so one full turn is added before measuring from
    // zoneStart.
    if (a < ze)
        return (a + 1 - zs) / (1 - zs + ze);
    return (a - zs) / (1 - zs + ze);
}

void CKnob::startDrag(bool isLinearOnly, double x, double y, bool isReset, CKnob* leader)
{
    // A disabled knob, a negative element or a missing controller starts nothing and leaves the
    // link state as it was.
    if (getIsDisabled() || element < 0 || !controller)
        return;
    CGlobalSettings* settings = globalSettings.get();
    // A double-click resets the element through the controller instead of starting a drag;
    // dragMode is left unchanged here.
    if (isReset) {
        controller->reset(element, 1);
    } else if (settings && settings->isRadialKnobMode && !isLinearOnly) {
        // A radial drag jumps to the pressed angle at once and then follows the pointer through
        // setValueManually.
        dragMode = DragRadial;
        controller->startDrag(CUIParamController::ChangeModeManual, element, 1, nullptr);
        controller->setValueManually(getRadialValue(x, y));
    } else {
        dragMode = DragLinear;
        controller->startDrag(CUIParamController::ChangeModeLinear, element, 1, leader ? leader->controller : nullptr);
    }
    // Each new gesture starts with the followers released and uninverted; checkLinkedKnob, called
    // from press afterwards, decides whether they are driven.
    linkInversion = false;
    isLinkedDragActive = false;
    updateLinkedKnob();
}

void CKnob::stopDrag()
{
    dragMode = DragNone;
    if (controller)
        controller->finish();
    // After finish, the shown value is read back so that the knob displays where the gesture
    // ended.
    logAndDrop(updateParamState(uiParam, 0, 0));
    // Followers are stopped only when this knob drove them, so one knob's release ends the whole
    // linked gesture.
    if (isLinkedDragActive) {
        for (int i = 0; i < linkedKnobs.getItemCount(); ++i) {
            if (CKnob* k = linkedKnobs[i]->get())
                k->stopDrag();
        }
    }
    isLinkedDragActive = false;
    linkInversion = false;
}

void CKnob::setOuterValue(double x, double y)
{
    if (controller)
        controller->setValueManually(getRadialValue(x, y));
}

long CKnob::press(CAttributeMap& params, bool isRight)
{
    if (getIsDisabled())
        return 0;
    double const x = CAttributeReader::number(params, CViewEventKeys::X),
                 y = CAttributeReader::number(params, CViewEventKeys::Y);
    bool const isDoubleClick = CAttributeReader::flag(params, CViewEventKeys::IsDoubleClick);
    // Squared distances avoid a square root: with an inner radius of 10 pixels, a press at dx 6,
    // dy 8 gives 100, which is not below 100, so it falls in the ring.
    double const dx = x - centerXPixels, dy = y - centerYPixels;
    double const d2 = dx * dx + dy * dy;
    bool started = true;
    // A press flagged as coming from a level meter always drags linearly, wherever it lands.
    if (d2 < innerRadiusPixels * innerRadiusPixels ||
        CAttributeReader::flag(params, CControlEventKeys::IsFromLevelMeter))
        startDrag(true, x, y, isDoubleClick, nullptr);
    else if (d2 < outerRadiusPixels * outerRadiusPixels)
        startDrag(false, x, y, isDoubleClick, nullptr);
    else
        started = false;
    if (started)
        checkLinkedKnob(isRight || CAttributeReader::flag(params, CViewEventKeys::IsCtrl), x, y, isDoubleClick);
    if (long err = updateMultiChangeVisibility(CAttributeReader::flag(params, CViewEventKeys::IsAlt)))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = updateMultiChange())
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CKnob::onMousePress(CAttributeMap& params)
{
    if (long err = press(params, false))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CKnob::onMousePressR(CAttributeMap& params)
{
    if (long err = press(params, true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CKnob::onMouseMove(CAttributeMap& params)
{
    if (getIsDisabled() || dragMode == DragNone)
        return 0;
    int const button = CAttributeReader::integer(params, CViewEventKeys::Button);
    // Fine steps come from Shift, or from the other button being held as well: dragging with the
    // left button while the right one is down counts as fine.
    bool const isFine = CAttributeReader::flag(params, CViewEventKeys::IsShift) ||
                        (button == KnobButtonL && CAttributeReader::flag(params, CViewEventKeys::IsButtonR)) ||
                        (button == KnobButtonR && CAttributeReader::flag(params, CViewEventKeys::IsButtonL));
    // Runs before the move so that the followers' drive and direction match this event's buttons
    // and keys.
    if (long err = driveLinkedKnobs(params, isFine))
        return ZIQ_PASS_OBJECT_ERROR(err);
    double const x = CAttributeReader::number(params, CViewEventKeys::X),
                 y = CAttributeReader::number(params, CViewEventKeys::Y);
    if (dragMode == DragLinear) {
        // The level-meter inverse flag reverses this knob's own linear move; the followers move
        // with linkInversion instead.
        controller->move(isFine, CAttributeReader::flag(params, CControlEventKeys::IsFromLevelMeterAndInverse),
                         !isLinkedDragActive);
        if (isLinkedDragActive) {
            for (int i = 0; i < linkedKnobs.getItemCount(); ++i) {
                CKnob* k = linkedKnobs[i]->get();
                if (k && k->controller)
                    k->controller->move(isFine, linkInversion, false);
            }
        }
    } else {
        controller->setValueManually(getRadialValue(x, y));
        if (isLinkedDragActive) {
            for (int i = 0; i < linkedKnobs.getItemCount(); ++i) {
                CKnob* k = linkedKnobs[i]->get();
                if (k && k->controller)
                    k->controller->setValueManually(k->getRadialValue(x, y));
            }
        }
    }
    if (long err = updateMultiChange())
        return ZIQ_PASS_OBJECT_ERROR(err);
    // The followers refresh their own popups too, because their values changed along with this
    // one.
    for (int i = 0; i < linkedKnobs.getItemCount(); ++i) {
        if (CKnob* k = linkedKnobs[i]->get()) {
            if (long err = k->updateMultiChange())
                return ZIQ_PASS_OBJECT_ERROR(err);
        }
    }
    return 0;
}

long CKnob::driveLinkedKnobs(CAttributeMap& params, bool)
{
    // Drive comes from the right button or Ctrl. Only a right-button drag can invert, and there
    // Ctrl flips isLinkInversed; the level-meter inverse flag then flips the result. Example: the
    // right button without Ctrl and isLinkInversed true give inversion, and adding Ctrl cancels
    // it.
    bool const isRight = CAttributeReader::integer(params, CViewEventKeys::Button) == KnobButtonR;
    bool const isCtrl = CAttributeReader::flag(params, CViewEventKeys::IsCtrl);
    bool const drive = isRight || isCtrl;
    bool inversion = isRight ? (isCtrl != isLinkInversed) : false;
    inversion = inversion != CAttributeReader::flag(params, CControlEventKeys::IsFromLevelMeterAndInverse);
    double const x = CAttributeReader::number(params, CViewEventKeys::X),
                 y = CAttributeReader::number(params, CViewEventKeys::Y);
    // When the direction changes mid-drag, checkLinkedKnob is run off and then on at the current
    // point, before the regular call below.
    if (inversion != linkInversion) {
        linkInversion = inversion;
        checkLinkedKnob(false, x, y, false);
        checkLinkedKnob(true, x, y, false);
    }
    checkLinkedKnob(drive, x, y, false);
    for (int i = 0; i < linkedKnobs.getItemCount(); ++i) {
        if (CKnob* k = linkedKnobs[i]->get()) {
            // A follower shows its popup only while this knob shows its own and is driving the
            // followers.
            if (long err = k->updateMultiChangeVisibility(isMultiChangeShown && isLinkedDragActive))
                return ZIQ_PASS_OBJECT_ERROR(err);
        }
    }
    return 0;
}

long CKnob::release()
{
    if (getIsDisabled())
        return 0;
    // Stopping first finishes the controller gesture; then the popups of this knob and of every
    // follower are hidden.
    stopDrag();
    if (long err = updateMultiChangeVisibility(false))
        return ZIQ_PASS_OBJECT_ERROR(err);
    for (int i = 0; i < linkedKnobs.getItemCount(); ++i) {
        if (CKnob* k = linkedKnobs[i]->get()) {
            if (long err = k->updateMultiChangeVisibility(false))
                return ZIQ_PASS_OBJECT_ERROR(err);
        }
    }
    return 0;
}

long CKnob::onMouseRelease(CAttributeMap&)
{
    if (long err = release())
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CKnob::onMouseReleaseR(CAttributeMap&)
{
    if (long err = release())
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CKnob::onMouseWheel(CAttributeMap& params)
{
    if (getIsDisabled() || element < 0 || !controller)
        return 0;
    double const delta = CAttributeReader::number(params, CViewEventKeys::Delta);
    bool const isFine = CAttributeReader::flag(params, CViewEventKeys::IsShift);
    // The wheel steps this knob's element by delta, and Shift makes the step fine.
    controller->shift(delta, element, 1, isFine);
    updateLinkedKnob();
    // The followers join only while Ctrl is held; without it the wheel moves this knob alone.
    if (!CAttributeReader::flag(params, CViewEventKeys::IsCtrl))
        return 0;
    // Each linked knob steps the element it shows.
    for (int i = 0; i < linkedKnobs.getItemCount(); ++i) {
        CKnob* k = linkedKnobs[i]->get();
        // Followers with a negative element or no controller are skipped.
        if (k && k->controller && k->element >= 0)
            k->controller->shift(delta, k->element, 1, isFine);
    }
    return 0;
}

long CKnob::onMouseEnter()
{
    if (getIsDisabled())
        return 0;
    updateLinkedKnob();
    CKnobLabels* shown = labels.get();
    CGlobalSettings* settings = globalSettings.get();
    // Labels appear only when the user setting allows them, but onMouseExit unsets "show"
    // regardless, so labels shown before the setting changed still hide.
    if (shown && settings && settings->isShowKnobLabels) {
        if (long err = shown->setState("show", false))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    return 0;
}

long CKnob::onMouseExit()
{
    if (getIsDisabled())
        return 0;
    updateLinkedKnob();
    if (CKnobLabels* shown = labels.get()) {
        if (long err = shown->unsetState("show", false))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    return 0;
}

} // namespace ziq
