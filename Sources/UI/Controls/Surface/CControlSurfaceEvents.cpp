/*
 * Registers this view's handlers on top of CView's and implements the simple ones: four attributes
 * and fifteen events, each reached through a small template that casts the object and wraps a
 * nonzero result into an error code with this file's path and the object's full name. Pointer
 * enter and exit keep isMouseOutside and the hover marks in step with the exported read-outs.
 * Attribute handlers repaint or request a view area update, mostly only when the value really
 * changes. attrUpdateFPS owns the child timer bound in updateTimer, and the timer events forward
 * to the layer update, unhold and frequency notify steps.
 */
#include "UI/Controls/Surface/CControlSurfaceEvents.h"

#include <algorithm>

#include "Core/App/CErrorCodeInfo.h"
#include "Core/Objects/CObjectHandlers.h"
#include "UI/Controls/Surface/CControlSurfaceSelection.h"
#include "UI/Controls/CControlEvents.h"
#include "UI/Controls/Surface/CSurfaceEvents.h"
#include "UI/Params/CParamEvents.h"
#include "UI/Windows/CWindowEvents.h"

namespace ziq {

namespace {

// The static entries of the handler table: each calls the virtual of its
// name and adds this file's line to a failure.
template <long (CControlSurfaceEvents::*Handler)(CAttribute&)>
long controlSurfaceEventsAttr(CObject* object, CAttribute& value)
{
    // A zero result passes straight through. __LINE__ here is the template's own line, so every
    // failure from these handlers reports the same line and is told apart by the object name.
    if (long err = (static_cast<CControlSurfaceEvents*>(object)->*Handler)(value))
        return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, object->getFullName());
    return 0;
}

template <long (CControlSurfaceEvents::*Handler)()>
long controlSurfaceEventsPlain(CObject* object)
{
    if (long err = (static_cast<CControlSurfaceEvents*>(object)->*Handler)())
        return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, object->getFullName());
    return 0;
}

template <long (CControlSurfaceEvents::*Handler)(CAttributeMap&)>
long controlSurfaceEventsArgs(CObject* object, CAttributeMap& params)
{
    if (long err = (static_cast<CControlSurfaceEvents*>(object)->*Handler)(params))
        return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, object->getFullName());
    return 0;
}

} // namespace

CControlSurfaceEvents::~CControlSurfaceEvents()
{
    // Stops its listening before the drags and the model go.
    freqNotifyTimer.reset();
}

void CControlSurfaceEvents::registerHandlers(CObjectHandlers& handlers)
{
    // The base view's entries are registered first, then this class's entries follow.
    CView::registerHandlers(handlers);
    using E = CControlSurfaceEvents;
    handlers.regAttribute("is-crosshair-shown", &controlSurfaceEventsAttr<&E::attrIsCrosshairShown>);
    handlers.regAttribute("is-slider-mode", &controlSurfaceEventsAttr<&E::attrIsSliderMode>);
    handlers.regAttribute("ui-style-shadow-hidden", &controlSurfaceEventsAttr<&E::attrUIStyleShadowHidden>);
    handlers.regAttribute("update-fps", &controlSurfaceEventsAttr<&E::attrUpdateFPS>);
    handlers.regEvent(CSurfaceEvents::AutoScrollTimer, &controlSurfaceEventsPlain<&E::onAutoScrollTimer>);
    handlers.regEvent(CControlEvents::CopyGroup, &controlSurfaceEventsArgs<&E::onCopyGroup>);
    handlers.regEvent(CSurfaceEvents::CSVLoad, &controlSurfaceEventsPlain<&E::onCSVLoad>);
    handlers.regEvent(CSurfaceEvents::CSVSave, &controlSurfaceEventsPlain<&E::onCSVSave>);
    handlers.regEvent(CSurfaceEvents::DisableFreeformDrawing, &controlSurfaceEventsPlain<&E::onDisableFreeformDrawing>);
    handlers.regEvent(CSurfaceEvents::FreqNotifyTimer, &controlSurfaceEventsPlain<&E::onFreqNotifyTimer>);
    handlers.regEvent(CParamEvents::MinMaxUpdate, &controlSurfaceEventsArgs<&E::onMinMaxUpdate>);
    handlers.regEvent(CSurfaceEvents::PerformCSVLoad, &controlSurfaceEventsArgs<&E::onPerformCSVLoad>);
    handlers.regEvent(CSurfaceEvents::PerformCSVSave, &controlSurfaceEventsArgs<&E::onPerformCSVSave>);
    handlers.regEvent(CParamEvents::Reset, &controlSurfaceEventsArgs<&E::onReset>);
    handlers.regEvent(CControlEvents::SelNext, &controlSurfaceEventsPlain<&E::onSelNext>);
    handlers.regEvent(CControlEvents::SelPrev, &controlSurfaceEventsPlain<&E::onSelPrev>);
    handlers.regEvent(CSurfaceEvents::ToggleFreeformDrawing, &controlSurfaceEventsArgs<&E::onToggleFreeformDrawing>);
    handlers.regEvent(CSurfaceEvents::UnholdTimer, &controlSurfaceEventsPlain<&E::onUnholdTimer>);
    handlers.regEvent(CWindowEvents::UpdateTimer, &controlSurfaceEventsPlain<&E::onUpdateTimer>);
}

long CControlSurfaceEvents::onMouseEnter()
{
    // The flag is cleared before the read-outs are rebuilt, so they are computed for a pointer
    // inside the view.
    isMouseOutside = false;
    if (long err = updateExportedReadouts())
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CControlSurfaceEvents::onMouseExit()
{
    // The read-outs must see every hover mark gone and the pointer outside.
    if (long err = clearHoveredPoints())
        return ZIQ_PASS_OBJECT_ERROR(err);
    // -1 marks that no segment is hovered.
    hoveredSegment = -1;
    isMouseOutside = true;
    if (long err = updateExportedReadouts())
        return ZIQ_PASS_OBJECT_ERROR(err);
    // Runs only after the read-outs, so it sees the cleared hover state.
    calcWeakUpdates();
    return 0;
}

long CControlSurfaceEvents::attrIsCrosshairShown(CAttribute& value)
{
    bool const shown = value.getBool(false);
    // An unchanged value costs no repaint.
    if (shown != isCrosshairShown) {
        isCrosshairShown = shown;
        redrawAll();
    }
    return 0;
}

long CControlSurfaceEvents::attrIsSliderMode(CAttribute& value)
{
    bool const on = value.getBool(false);
    if (on != isSliderMode) {
        isSliderMode = on;
        // Slider mode changes more than colours, so it asks for a view area update instead of a
        // plain redraw.
        requestViewAreaUpdate();
    }
    return 0;
}

long CControlSurfaceEvents::attrUIStyleShadowHidden(CAttribute& value)
{
    // Stored and redrawn on every set, even when the value is the same.
    isShadowHidden = value.getBool(false);
    redrawAll();
    return 0;
}

long CControlSurfaceEvents::attrUpdateFPS(CAttribute& value)
{
    int const fps = value.getInt(0);
    // Any fps of zero or below, for example 0 or -5, removes the timer. The binding is reset
    // before the object is released, so updateTimer never refers to a released timer.
    if (fps <= 0) {
        if (CObject* timer = updateTimer.get()) {
            updateTimer.reset();
            timer->releaseBridged();
        }
        return 0;
    }
    CObject* timer = updateTimer.get();
    // With no timer yet, a child "update-timer" is created under the "timer-tag" name with the fps
    // already set, and updateTimer is bound to it by its full name.
    if (!timer) {
        CAttributeMap attrs;
        attrs["fps"] = fps;
        if (long err = createChild(timer, getStringAttribute("timer-tag"), "update-timer", true, &attrs, nullptr))
            return ZIQ_PASS_OBJECT_ERROR(err);
        updateTimer.bindRequired(this, timer->getFullName(), CString(), nullptr, CString());
        return 0;
    }
    // An existing timer is retuned in place rather than recreated.
    if (long err = timer->setAttribute("fps", fps, true))
        return ZIQ_PASS_OBJECT_ERROR(ZIQ_PASS_OBJECT_ERROR(err));
    return 0;
}

long CControlSurfaceEvents::onDisableFreeformDrawing()
{
    if (long err = setFreeformDrawingMode(currentLayer, false))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CControlSurfaceEvents::onToggleFreeformDrawing(CAttributeMap&)
{
    // A currentLayer of -1 or past the end is ignored. onDisableFreeformDrawing passes it
    // unchecked because setFreeformDrawingMode checks the range itself.
    if (currentLayer < 0 || currentLayer >= layers.getItemCount())
        return 0;
    if (long err = setFreeformDrawingMode(currentLayer, !layers[currentLayer].isFreeformDrawing))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CControlSurfaceEvents::onFreqNotifyTimer()
{
    // The binding is dropped, the object is released and the pointer is nulled, so a later tick
    // finds nothing and does nothing.
    if (freqNotifyObject) {
        freqNotifyTimer.reset();
        freqNotifyObject->releaseBridged();
        freqNotifyObject = nullptr;
    }
    return 0;
}

long CControlSurfaceEvents::onSelNext()
{
    // There is nothing to step through in simple XY mode or without a selection. +1 steps forward
    // to the next active point and -1 steps back.
    if (isSimpleXYParamMode || !selection)
        return 0;
    if (long err = selection->selectNextActivePoint(1))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CControlSurfaceEvents::onSelPrev()
{
    if (isSimpleXYParamMode || !selection)
        return 0;
    if (long err = selection->selectNextActivePoint(-1))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CControlSurfaceEvents::onUnholdTimer()
{
    // Each unhold tick releases the layers that holdEditableLayers kept during a press.
    if (long err = doUnholdEditableLayers())
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CControlSurfaceEvents::onUpdateTimer()
{
    // Each tick of the update timer pushes pending layer changes out.
    if (long err = sendLayerUpdates())
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

} // namespace ziq
