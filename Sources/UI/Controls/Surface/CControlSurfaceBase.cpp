/*
 * Sets up a control surface view from its document attributes, and keeps one point selection per
 * context name. init reads the flags, binds the required and optional objects, creates an
 * auto-scroll timer child and listens to it and to the surface's own CSV events. initChilds runs
 * after the children exist: it links the sweep, exports read-outs and then announces the surface
 * as ready. updateSelectionContext switches between selections, creating each on first use and
 * carrying points over for parameters shared by every channel group.
 */
#include "UI/Controls/Surface/CControlSurfaceBase.h"

#include "Core/App/CErrorCodeInfo.h"
#include "Core/Objects/CObjectHandlers.h"
#include "UI/Controls/Rulers/CRuler.h"
#include "UI/Controls/Surface/CControlSurfaceSelection.h"
#include "UI/Controls/Surface/CControlSurfaceSweep.h"
#include "UI/Layout/CExpressionSystem.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Text/CTextView.h"
#include "Core/Threads/CTimerEvents.h"
#include "UI/Controls/Surface/CSurfaceEvents.h"

namespace ziq {

// The sweep helper exists from construction, but it is linked to the surface only in initChilds.
CControlSurfaceBase::CControlSurfaceBase() : sweep(new CControlSurfaceSweep) {}

CControlSurfaceBase::~CControlSurfaceBase()
{
    // References stop their listening before the view part goes.
    zoomInLabel.reset();
    updateTimer.reset();
    unholdTimer.reset();
    spectrumContainer.reset();
    scrollerBaseViewYAlt.reset();
    scrollerBaseViewY.reset();
    scrollerBaseViewX.reset();
    colorSwatch.reset();
    layers.clear();
    interfaceClient.reset();
    globalSettings.reset();
    autoScrollTimer.reset();
    // The current-selection pointer is cleared before the selections that own its object.
    selection = nullptr;
    selections.clear();
}

long CControlSurfaceBase::init()
{
    if (long err = CView::init())
        return ZIQ_PASS_OBJECT_ERROR(err);
    // A selection exists for the requested context before any attribute or binding below uses it.
    if (long err = updateSelectionContext())
        return ZIQ_PASS_OBJECT_ERROR(err);
    globalSettings.bindRequired(this, "ui.global-settings", CString(), nullptr, CString());
    interfaceClient.bindRequired(this, CString(), CString(), nullptr, "interface-client");
    colorSwatch.bindRequired(this, CString(), CString(), nullptr, "color-swatch");
    groupUndo.setInterfaceClient(interfaceClient.get());

    CStructArray<CString, 32> rulerNames;
    // The "ruler" attribute lists ruler names separated by spaces, and each name is bound when
    // present.
    getStringAttribute("ruler").split(rulerNames, ' ', true);
    for (int i = 0; i < rulerNames.getItemCount(); ++i)
        rulers.add().bind(this, rulerNames[i], CString(), nullptr, CString());

    freehandRightButtonDelta = getDoubleAttribute("freehand-right-button-delta");
    copyFreqToClipboard = getBoolAttribute("copy-freq-to-clipboard");
    isDblClickAddPoint = getBoolAttribute("is-dblclick-add-point");
    isDrawSegments = getBoolAttribute("is-draw-segments");
    isExportX = getBoolAttribute("is-export-x");
    isExportY = getBoolAttribute("is-export-y");
    isExportBW = getBoolAttribute("is-export-bw");
    isFreehandModeAllowed = getBoolAttribute("is-freehand-mode-allowed");
    isGainShown = getBoolAttribute("is-gain-shown");
    isSelectionAreaEnabled = getBoolAttribute("is-selection-area-enabled");
    isSimpleXYIgnoreMinMax = getBoolAttribute("is-simple-xy-ignore-minmax");
    isSimpleXYParamMode = getBoolAttribute("is-simple-xy-param-mode");
    isSweepingEnabled = getBoolAttribute("is-sweeping-enabled");
    isZoomingEnabled = getBoolAttribute("is-zooming-enabled");
    maxPointNumberShown = getIntAttribute("max-point-number-shown");
    maxPointNumberShownGroups = getIntAttribute("max-point-number-shown-groups");
    // Simple x/y points are drawn freehand whatever the document says.
    if (isSimpleXYParamMode)
        isFreehandModeAllowed = true;
    isHoverChanged = true;

    // Cursor-position defaults are set here, and any failure stops init.
    if (long err = setAttribute("curpos-active-color", "Default", false))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = setAttribute("curpos-alignment", "bottom", false))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = setAttribute("curpos-band-sel", -1, false))
        return ZIQ_PASS_OBJECT_ERROR(err);
    for (char const* name :
         {"curpos-hide-labels", "curpos-hide-spectrum", "curpos-hide-values", "curpos-hide-td-values"}) {
        if (long err = setAttribute(name, 1, false))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }

    // A tiny nonzero area stands until layout gives the real size.
    surfaceArea.width = 0.001;
    surfaceArea.height = 0.001;
    selectionClipRegion = addClipRegion();
    crosshairClipRegionX = addClipRegion();
    crosshairClipRegionY = addClipRegion();
    isCrosshairShown = false;
    // Colour slots 0 to 5 are filled in a fixed order, and the drawing code reads them by slot
    // number.
    if (viewColors) {
        viewColors->setColor(0, "/CSSelectBG");
        viewColors->setColor(1, "/CSSelectLine");
        viewColors->setColor(2, "/CSSegment");
        viewColors->setColor(3, getStringAttribute("segment-underlay-color"));
        viewColors->setColor(4, "/CrosshairLine");
        viewColors->setColor(5, "/GraphCurrentLines");
    }
    readAddBandAutoTypes();

    scrollerBaseViewX.bindByAttr(this, "scroller-base-view-x", CString(), nullptr);
    scrollerBaseViewY.bindByAttr(this, "scroller-base-view-y", CString(), nullptr);
    scrollerBaseViewYAlt.bindByAttr(this, "scroller-base-view-y-alt", CString(), nullptr);
    spectrumContainer.bind(this, CString(), CString(), nullptr, "spectrum-container");

    CAttributeMap timerAttrs;
    timerAttrs["fps"] = 60;
    CObject* timer = nullptr;
    // The timer child must exist before it can be bound by its full name and listened to.
    if (long err = createChild(timer, getStringAttribute("timer-tag"), "auto-scroll-timer", true, &timerAttrs, nullptr))
        return ZIQ_PASS_OBJECT_ERROR(err);
    autoScrollTimer.bindRequired(this, timer->getFullName(), CString(), nullptr, CString());
    autoScrollTimer.listen(CTimerEvents::Tick, CSurfaceEvents::AutoScrollTimer);

    CString const self = getFullName();
    listenObject(self, CSurfaceEvents::OnCSVLoad, CSurfaceEvents::PerformCSVLoad);
    listenObject(self, CSurfaceEvents::OnCSVSave, CSurfaceEvents::PerformCSVSave);
    return 0;
}

void CControlSurfaceBase::readAddBandAutoTypes()
{
    CStructArray<CString, 32> pieces;
    getStringAttribute("add-band-auto-types").split(pieces, ',', true);
    // Rules come from comma-separated triples of from, to and type. Fewer than three pieces give
    // no rules, and pieces left over after the last whole triple are dropped: "1,5,2,6,9,3,7"
    // gives (1,5,2) and (6,9,3). Text that is not a number reads as 0.
    if (pieces.getItemCount() <= 2)
        return;
    for (int i = 0; i + 2 < pieces.getItemCount(); i += 3) {
        CAddBandAutoTypeStruct& rule = addBandAutoTypes.add();
        rule.from = pieces[i].trim().getInt(0);
        rule.to = pieces[i + 1].trim().getInt(0);
        rule.type = pieces[i + 2].trim().getInt(0);
    }
}

long CControlSurfaceBase::initChilds()
{
    if (long err = CView::initChilds())
        return ZIQ_PASS_OBJECT_ERROR(err);
    // The sweep is linked here because it needs the children to have finished initialising.
    if (long err = sweep->setControlSurface(this))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = updateExportedReadouts())
        return ZIQ_PASS_OBJECT_ERROR(err);
    // The zoom label is required only when zooming is enabled.
    if (isZoomingEnabled)
        zoomInLabel.bindRequired(this, CString(), CString(), nullptr, "zoom-in-label");
    // Sent last, so listeners see a surface that is fully set up.
    if (long err = sendEvent(CSurfaceEvents::ControlSurfaceReady, false))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CControlSurfaceBase::clearHoveredPoints()
{
    hoveredPoint = CCSPointIndex();
    hoveredPoints.clear();
    isHoverChanged = true;
    redrawAll();
    return 0;
}

long CControlSurfaceBase::updateSelectionContext()
{
    // Requesting the current context again changes nothing.
    if (selection && currentContextName == requestedContextName)
        return 0;
    // Selections are created on first use and kept for each context name, so returning to a
    // context finds its points as they were.
    auto* node = selections.findNode(requestedContextName);
    if (!node) {
        node = selections.insertNode(requestedContextName);
        node->value = new CControlSurfaceSelection;
        if (long err = node->value.get()->setControlSurface(this))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    CControlSurfaceSelection* previous = selection;
    currentContextName = requestedContextName;
    selection = node->value.get();
    if (previous && previous != selection) {
        // A selection parameter shared by every channel group carries its
        // explicit points into the new context.
        for (int i = 0; i < layers.getItemCount(); ++i) {
            CUIParam* sel = layers[i].uiParamSel;
            // Only active selection parameters whose bridge reports a single group take part.
            if (!sel || !sel->checkActiveState() || !sel->getBridge() || !sel->getBridge()->isSingleGroup())
                continue;
            // Iterates over a copy, because clearing points changes selectedPoints while the loop
            // reads it.
            CControlSurfaceSelection::CIndexArray const current(selection->selectedPoints);
            for (int k = 0; k < current.getItemCount(); ++k) {
                if (current[k].layer == i)
                    selection->clearSelectedPoint(current[k]);
            }
            for (int k = 0; k < previous->explicitPoints.getItemCount(); ++k) {
                if (previous->explicitPoints[k].layer == i)
                    selection->selectPoint(previous->explicitPoints[k], true);
            }
        }
    }
    // Validation runs after every switch, including the first one during init.
    selection->validateSelectedPoints();
    return 0;
}

bool CControlSurfaceBase::canScalePoint(CUIParam* param, int element)
{
    // With no selection, every point may be scaled.
    return !selection || selection->canScalePoint(param, element);
}

void CControlSurfaceBase::requestViewAreaUpdate()
{
    if (!viewArea)
        return;
    // The update is forced, then the expression system reevaluates the area when it has one.
    viewArea->isUpdateForced = true;
    if (viewArea->expressionSystem)
        viewArea->expressionSystem->updateObject(viewArea);
}

} // namespace ziq
