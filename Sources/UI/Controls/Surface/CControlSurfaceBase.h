#pragma once
// The point-curve editor "ui:control-surface" and its class chain:
//   CControlSurface : CControlSurfaceVisual : CControlSurfaceEvents
//     : CControlSurfaceBase : CControlSurfaceStructs : CView
// CControlSurfaceStructs holds the records the model and the interaction and
// drawing layers share; CControlSurfaceBase is the model: the layers (curves
// of points whose values live in UI parameters), the view's configuration,
// read once by init, and the mapping between parameter values and positions
// on the plot area. The events layer (CControlSurfaceEvents.h) and the
// drawing layer with the view itself (CControlSurfaceVisual.h) sit on top.
// Everything runs on the editor's main thread.
#include <cstdint>

#include "Core/Containers/CArray.h"
#include "Core/Containers/CMap.h"
#include "Core/Memory/CBuffer.h"
#include "Core/Memory/CPtrKeeper.h"
#include "Core/Objects/CTarget.h"
#include "Core/Text/CString.h"
#include "UI/Controls/Controllers/CUIParamController.h"
#include "UI/Graphics/CColorSwatch.h"
#include "UI/Graphics/CRectangle.h"
#include "UI/Params/CMinMax.h"
#include "UI/Params/CUIParam.h"
#include "UI/Params/CUIParamGroupUndo.h"
#include "UI/Views/CView.h"
#include "UI/Windows/CDragInfo.h"
#include "UI/Windows/CGlobalSettings.h"

namespace ziq {

class CColor;
class CControlSurfaceSelection;
class CRuler;
class CTextView;

class CControlSurfaceStructs : public CView {
public:
    // Pixels of the view: how far from a segment the pointer still hovers
    // it, and how near its ends the pointer is not on it (when asked).
    static constexpr double MaxDistToSegment = 6.0;
    static constexpr double MinDistToSegmentVertex = 12.0;

    struct CCSPointIndex {
        int32_t layer = -1;
        int32_t point = -1;

        bool operator==(CCSPointIndex const& other) const { return layer == other.layer && point == other.point; }
        bool operator!=(CCSPointIndex const& other) const { return !(*this == other); }
        // Only -1 means "no point"; whether the point exists is the view's
        // checkPointIndex.
        bool isDefined() const { return layer != -1 && point != -1; }
    };

    // The model's copy of one point; positions are 0 to 1 across the plot
    // area, y from the bottom.
    struct CCSPointStruct {
        double bandwidth = 0.0;
        int32_t basePointNum = '1';
        int32_t color = 0;
        double dynamics = 0.0;
        int32_t filterMode = -1;
        int32_t kind = 0; // 0 point, 3 anchor
        bool isFixedX = false;
        bool isFixedY = false;
        double x = 0.0;
        double y = 0.0;
    };

    struct CCSLayerStruct {
        CTarget<CColorSwatch*> colorSwatch;
        CCSPointStruct defaultPoint;
        CString filterTypeTextSource;
        double freeformDrawingDistanceThreshold = 0.05;
        int32_t freeformDrawingPointCount = 60;
        bool isInactive = false;
        bool isDragSegments = false;
        bool isEditable = false;
        bool isFreeformDrawing = false;
        bool isPointsHidden = false;
        bool isSorted = false;
        bool isVertical = false;
        bool isVisible = true;
        CString linkedLayer;
        double minDistance = -1.0;
        CTarget<CMinMax*> minMaxX;
        CTarget<CMinMax*> minMaxY;
        CTarget<CMinMax*> minMaxYAlt;
        CString name;
        int32_t pointCount = 0;
        CArray<int, 32> pointOrder;
        // Not owned: the layer object's "ui:ui-param" children.
        CUIParam* uiParamCount = nullptr;
        CUIParam* uiParamXY = nullptr;
        CUIParam* uiParamX = nullptr;
        CUIParam* uiParamY = nullptr;
        CUIParam* uiParamBW = nullptr;
        CUIParam* uiParamDyn = nullptr;
        CUIParam* uiParamFilterMode = nullptr;
        CUIParam* uiParamPrevFilterMode = nullptr;
        CUIParam* uiParamSel = nullptr;
        CUIParam* uiParamReset = nullptr;
        CUIParam* uiParamFreeformDrawing = nullptr;
        CUIParam* uiParamHidePoints = nullptr;
        // May hold more records than pointCount; grows on demand.
        CInitArray<CCSPointStruct, 32> points;

        // The record of point `index` (>= 0), adding slots up to it as
        // copies of defaultPoint; pointCount stays.
        CCSPointStruct* getPoint(int index);
        // The parameters back to their defaults (-1: every point, the
        // freeform flag and the count too), within undo record undoId (-1:
        // each parameter records its own).
        void resetPoint(int point, int undoId);
    };

    struct CCSSegmentStruct {
        CColor const* color = nullptr;
        CCSPointIndex from;
        CCSPointIndex to;
        CBuffer<CPoint, 48, CZiqMemAllocator> points; // window pixels
    };

    struct CCSDrawPoint {
        CPoint visualPosition; // view pixels
        CString colorName;
        CPointInt pixelPosition;
        bool isAnchorLine = false;
        int32_t imageIndex = 0;
        bool isInRange = false;
        CCSPointIndex index;
        CRectangle hitBox;
    };

    struct CCSDrawPointLast {
        double x = 0.0;
        double y = 0.0;
        CCSPointIndex index;
        bool isHovered = false;
        bool isSelected = false;
    };

    // One rule of "add-band-auto-types": a band added with its rounded real
    // x in [from, to] gets filter mode `type`.
    struct CAddBandAutoTypeStruct {
        int32_t type = 0;
        int32_t from = 0;
        int32_t to = 0;
    };

    struct CCSLinkedChangeStruct {
        double dx = 0.0;
        double dy = 0.0;
        bool isChangedX = false;
        bool isChangedY = false;
        CCSPointIndex index;
    };

    CControlSurfaceStructs() = default;
    ~CControlSurfaceStructs() override = default;

    // A parameter's value as a count, a point number or a filter mode:
    // halves away from zero, NaN as 0, held within +-1e9.
    static int roundToInt(double value);
};

class CControlSurfaceSweep;

// The surface is the point selection its knobs' controllers ask before a
// scale drag changes an element.
class CControlSurfaceBase : public CControlSurfaceStructs, public CUIParamScaleFilter {
public:
    // One point of a simple x/y layer while its parameter is sorted; index
    // -1 for a point being added. Automation values.
    struct CPointSortMapItem {
        int32_t index = -1;
        double x = 0.0;
        double y = 0.0;
    };
    // Per UI parameter, per element, the value to write.
    using CParamValues = CMap<CUIParam*, CMap<int, CSubDouble>>;
    // One axis range in display units, as a "ui:min-max" gives it.
    struct CAxisRange {
        double min = 0.0;
        double max = 0.0;
        bool isLog = false;
        double scalePower = 1.0;
    };
    // Differences up to this much count as none.
    static constexpr double Epsilon = 2.220446049250313e-16;
    static constexpr int MaxSliders = 30;
    // No layer has more points than this, whatever its count parameter or
    // "point-count" says.
    static constexpr int MaxPointCount = 4096;
    // Stands for no distance at all in the searches.
    static constexpr double FarDistance = 1e10;
    // Segments shorter than this (pixels) have no position on them.
    static constexpr double MinSegmentLength = 0.001;
    // A rubber band is widened by this on each side once it spans anything.
    static constexpr double SelectionAreaMargin = 7.0;
    static constexpr double MinSelectionArea = 1e-5;
    // The read-out labels change sides this near the visible edges.
    static constexpr double ReadoutAlignMargin = 30.0;
    // An anchor's horizontal crosshair stands this far above the bottom
    // (design pixels).
    static constexpr double AnchorCrosshairOffset = 15.0;
    // The level of a column outside a spectrum's curve.
    static constexpr double NoLevelDB = -400.0;

    // --- selection state ---
    CCSPointIndex activePointBeforeSweep;
    CCSPointIndex activePoint;
    CCSPointIndex nextActivePoint;

    // --- geometry ---
    CRectangle surfaceArea{0.0, 0.0, 0.001, 0.001}; // the plot area, view pixels
    CStructArray<CAddBandAutoTypeStruct, 32> addBandAutoTypes;
    // Where the point popup's add command inserts: where it opened.
    double popupInsertX = 0.0;
    double popupInsertY = 0.0;
    int32_t popupInsertLayer = 0;
    CArray<int, 32> anchorLineClipRegions;
    CPoint scrollTargetOffset;
    CTarget<CObject*> autoScrollTimer;
    int32_t crosshairClipRegionX = 0;
    int32_t crosshairClipRegionY = 0;

    // --- gesture state ---
    CDragInfo pointDrag;
    CCSPointIndex dragPoint;
    int32_t dragSegment = -1;
    double dragSegmentPosition = 0.0;
    CPoint dragGrabOffset;
    CInitArray<CPoint, 32> dragStartPositions;
    CStructArray<CCSDrawPoint, 32> drawPoints;
    CStructArray<CCSDrawPointLast, 32> lastDrawPoints;
    // Never changed: passed where an operation is given no point.
    CCSPointIndex const undefinedPoint{};
    CPoint freehandLastPosition;
    double freehandRightButtonDelta = 0.0; // pointer distance between freehand steps
    double freehandAccumulated = 0.0;
    CTarget<CGlobalSettings*> globalSettings;
    CStructArray<CTarget<CView*>, 32> hairlineViews;

    // --- hover ---
    CCSPointIndex hoveredPoint;
    CInitArray<CCSPointIndex, 32> hoveredPoints;
    int32_t hoveredSegment = -1;
    CCSPointIndex hoveredSlider;
    CTarget<CAudioInterfaceClient*> interfaceClient;

    // --- flags ---
    bool isBandwidthMode = false;
    bool copyFreqToClipboard = false;
    bool isCrosshairShown = false;
    bool isReleaseHandled = false;
    bool isDblClickAddPoint = false;
    bool isSimpleXYReordered = false;
    bool isDragStarted = false;
    bool isDrawSegments = false;
    bool isDynamicsMode = false;
    bool isExportX = false;
    bool isExportY = false;
    bool isExportBW = false;
    bool isFreehandButtonDown = false;
    bool isFreehandModeAllowed = false;
    bool isGainShown = false;
    bool isMouseOutside = true;
    bool isPointerCaptured = false;
    bool isSelectionAreaEnabled = false;
    bool isShadowHidden = true;
    bool isSimpleXYDefaultsShown = false;
    bool isPopupOneShot = false;
    bool isSimpleXYIgnoreMinMax = false;
    bool isSimpleXYParamMode = false;
    bool isSliderMode = false;
    bool isSweepingEnabled = false;
    bool isSelectionAreaShown = false;
    bool isZoomingEnabled = false;
    bool isRightButtonDrag = false;

    // --- layers and points ---
    CCSPointIndex insertedPoint; // made by the last insertion
    CStructArray<CCSLayerStruct, 32> layers;
    CInitArray<CCSLinkedChangeStruct, 32> linkedChanges;
    CTarget<CColorSwatch*> colorSwatch;
    int32_t currentLayer = 0;
    int32_t maxPointNumberShown = 0;
    int32_t maxPointNumberShownGroups = 0;
    bool isScrollToPointPending = false;
    bool isHoverChanged = false; // "current-graph-point" is refreshed next
    bool isReleasePending = false;
    bool isSurfaceUpdatePending = false; // the drawing is rebuilt next
    CUIParamGroupUndo groupUndo;
    CStructArray<CTarget<CView*>, 32> pointNumberLabels;

    // --- slider mode ---
    int32_t sliderCount = 0;
    CRectangle sliderRects[MaxSliders];
    CCSPointIndex sliderPoints[MaxSliders];
    CPointInt sliderPositions[MaxSliders];
    bool isSliderVertical = false;

    CStructArray<CTarget<CRuler*>, 32> rulers;
    CTarget<CView*> scrollerBaseViewX;
    CTarget<CView*> scrollerBaseViewY;
    CTarget<CView*> scrollerBaseViewYAlt;
    CStructArray<CCSSegmentStruct, 32> drawSegments;

    // --- selection ---
    CControlSurfaceSelection* selection = nullptr; // the entry of `selections` in force
    // One selection per context "Group=..,Bridge=..", made on first use.
    CMap<CString, CPtrKeeper<CControlSurfaceSelection*>> selections;
    CRectangle selectionArea;
    int32_t selectionClipRegion = 0;
    CString currentContextName;
    CString requestedContextName;
    CRectangle selectionAreaDrawing;

    // The spectrum container named by "spectrum-container".
    CTarget<CObject*> spectrumContainer;
    CMap<int, bool> layersToSend;
    CMap<int, CMap<int, bool>> pointsToSend;
    CTarget<CObject*> unholdTimer;
    CTarget<CObject*> updateTimer;
    CPtrKeeper<CControlSurfaceSweep*> sweep; // always made
    bool isZoomed = false;
    CPoint zoomOffset;
    CTarget<CTextView*> zoomInLabel;

    CControlSurfaceBase();
    ~CControlSurfaceBase() override;

    long init() override;
    long initChilds() override;

    // Subsystem above overrides: start scrolling towards a point; rebuild
    // the drawing.
    virtual void scrollToPointStart() {}
    virtual long updateControlSurface() { return 0; }

    bool getIsMouseOutside() const { return isMouseOutside || isRightButtonDrag; }
    long clearHoveredPoints();

    // --- records ---
    bool checkPointIndex(CCSPointIndex const& index) const;
    // Null unless checkPointIndex holds.
    CCSPointStruct* getPointStruct(CCSPointIndex const& index);
    // The channel group of the layer's x, else y, else x/y parameter; -1.
    int getAudioGroup(int layer) const;

    // --- layer registry; the setters trust their index ---
    int addLayer(CString const& name);
    int getLayerByName(CString const& name) const;
    void setLayerColorSwatch(int layer, CColorSwatch* swatch);
    void setLayerFreeformDrawingDistanceThreshold(int layer, double value);
    void setLayerFreeformDrawingPointCount(int layer, int value);
    void setLayerIsDragSegments(int layer, bool value);
    void setLayerIsEditable(int layer, bool value);
    void setLayerIsSorted(int layer, bool value);
    void setLayerIsVertical(int layer, bool value);
    void setLayerIsVisible(int layer, bool value);
    void setLayerUIParamFilterTypeTextSource(int layer, CString const& text);

    // --- value-to-position mapping (not clamped) ---
    double convertAutomationToNormVisualPos(double value, bool isY, int layer);
    double convertNormVisualPosToAutomation(double position, bool isY, int layer);
    // The two directions for display range dmin..dmax over `range`. A
    // degenerate range gives 0, and never NaN.
    static double automationToPosition(double value, double dmin, double dmax, CAxisRange const& range);
    static double positionToAutomation(double position, double dmin, double dmax, CAxisRange const& range);

    // --- parameters to points; the layer index must be valid unless said ---
    // A parameter of the layer turned active or inactive.
    void activateParam(int layer, CUIParam* param);
    void deactivateParam(int layer, CUIParam* param);
    // Elements first .. first + count - 1 of param changed (count < 1: all).
    long updateParamState(int layer, CUIParam* param, int first, int count);
    // The number of points and its limit, in `group` (-1: each parameter's
    // own); any layer index.
    long getPointCount(int layer, int& count, int& maxCount, int group);
    // Any layer index; reads the values of points that appear. The count
    // is held to 0..MaxPointCount.
    long setLayerPointCount(int layer, int count);
    // A count parameter's value as a number of points: rounded, from 0 to
    // the parameter's maximum and at most MaxPointCount (NaN: 0).
    static int boundPointCount(CUIParam* countParam, double value);
    // Re-reads every bound parameter; errors are logged.
    void updateLayerPointsFromParams(int layer);
    // The layer's display order: by position when sorted.
    void reorderLayerPoints(int layer);
    // New records from the layer object; free coordinates and filter modes
    // of existing points stay.
    void setLayerPoints(int layer, CInitArray<CCSPointStruct, 32> const& points);
    // Marks the whole layer for the next sendLayerUpdates.
    void updateLayer(int layer);
    // Simple x/y mode: keeps the x/y parameter sorted by x, optionally with
    // one more point (automation values), renumbering every reference.
    // addedIndex, when given, receives where the added point went (-1: none).
    long sortSimpleXYPoints(int layer, bool isEnabled, int group, CPoint const* addedPoint, int* addedIndex = nullptr);

    // --- points to parameters ---
    void updateLayerPoint(CCSPointIndex const& index);
    // Writes what is marked, one change per run of elements.
    long sendLayerUpdates();
    void sendLayerUpdatesSinglePoint(int layer, int point, CParamValues& values, CMap<int, bool>& layersToSort);
    // The per-point parameters of editable layers keep their echo from the
    // press until shortly after the release.
    void holdEditableLayers();
    long unholdEditableLayers();
    long doUnholdEditableLayers();

    // --- hit testing: pointer and draw points in view pixels, segment
    // lines in window pixels ---
    // a = b gives the distance to that point.
    static double getDistancePointToLine(CPoint const& p, CPoint const& a, CPoint const& b);
    // With guardEnds a pointer near either end is on no segment (far).
    static double getDistancePointToSegment(CPoint const& p, CPoint const& a, CPoint const& b, CPoint* foot,
                                            bool guardEnds);
    // 0 to 1 along the drawn segment; the foot in view pixels when it falls
    // inside.
    double getPositionOnSegment(double x, double y, CCSSegmentStruct const& segment, CPoint& foot) const;
    // Indices into drawPoints and drawSegments, -1 when none.
    int getNearestDrawPoint(double x, double y, bool onlyEditing, bool xOnly) const;
    int getNearestSegment(double x, double y, bool onlyEditing) const;
    void hoverAt(double x, double y);
    bool isInsideSelectionArea(double x, double y) const;
    // View pixels of the dragged point or segment position; false (and the
    // plot area's bottom-left) when nothing is dragged.
    bool getDragElementCoords(CPoint& coords);
    // Slider mode: redraws the strips whose look changed; otherwise asks for
    // the whole surface to be rebuilt.
    void calcWeakUpdates();
    // Editable, active and showing its points.
    bool isLayerEditing(int layer) const;

    // --- selection ---
    // Switches to the selection of the requested context.
    long updateSelectionContext();
    bool canScalePoint(CUIParam* param, int element) override;

    // --- read-outs ---
    // The "curpos-" attributes and the crosshair regions.
    long updateExportedReadouts();
    // "curpos-db-delta" between the two spectra of "spectrum-container".
    long updateExportedDBDelta();

    // --- point numbers ---
    // The label of a point; empty where none is shown.
    CString getPointNumber(CCSPointIndex const& point);
    // "current-graph-point" from the hovered or active point.
    long updateCurrentGraphPointAttr(bool force);

    // Marks the view's area changed and queues it once with the layout.
    void requestViewAreaUpdate();

    // --- point edits, filter modes and freeform drawing; x, y in view
    // pixels, group -1: each parameter's own ---
    // One undo step "Control point add" (simple x/y mode: only registered);
    // insertedPoint names the new point, else stays undefined.
    long insertPointAt(int layer, double x, double y, bool isTemporary, int group);
    // One undo step "Control point remove"; the ends of a simple x/y curve
    // only return to their default height.
    long deletePoint(CCSPointIndex const& index, bool isTemporary, int group);
    // Simple x/y mode: the point's y back to its default, sent at once.
    long restoreDefValue(CCSPointIndex const& index);
    // Every per-point element of the point back to its default.
    void resetLayerPoint(CCSPointIndex const& index);
    // Slider mode: resets the slider's point under the pointer (and the
    // linked layer's point of that number).
    void resetSliderAt(double x, double y, bool isLinked);
    // Off remembers the type; on takes the remembered or automatic type.
    void togglePointFilterType(CCSPointIndex const& point, bool isOnlyEnable, bool isSubmit);
    // The type of a new band at automation value x of the layer's x axis.
    double getFilterAutoType(int layer, double x);
    // The filter-type list of the point under the pointer, as a popup.
    long showPopupForPointAt(double x, double y);
    // Dense spline points on, thinned points off; one undo step.
    long setFreeformDrawingMode(int layer, bool isOn);

private:
    // Simple x/y defaults still only shown are written before a change.
    long flushShownDefaults(int layer);
    // Every per-point element n of the layer back to its default.
    void resetPointElements(int layer, int n);

public:

private:
    // The range and the parameter of one axis; false: map unchanged.
    bool getAxis(bool isY, int layer, CAxisRange& range, double& dmin, double& dmax);
    // "add-band-auto-types": from, to, type, in groups of three.
    void readAddBandAutoTypes();
    // Window pixels of the view's top-left corner.
    CPoint getViewOrigin() const;
    // Whether an inactive parameter or range hides the read-outs of layer
    // l for the reference point r.
    bool isReadoutParamInactive(int l, CCSPointIndex const& r);
};

} // namespace ziq
