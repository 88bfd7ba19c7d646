#pragma once
// "ui:scroller-bar": the thumb-and-track bar beside a scrollable view. It
// keeps the visible part of the view's content as an offset and a ratio
// (fractions of the whole content on its axis), writes them into the view's
// "offset-x"/"offset-y" and "ratio-x"/"ratio-y", mirrors them into two
// optional UI parameters and follows the view's "update-scroller". The drawn
// thumb is never shorter than 40 pixels; an enlarged thumb moves at half
// speed and keeps the real range inside it.
//
// The bar's parent frame names the view in "scrolled-view". Geometry,
// drawing, parameters and snapshots live in CScrollerBar.cpp; pointer,
// wheel and timed scrolling in CScrollerBarInput.cpp.
#include "Core/Containers/CMap.h"
#include "Core/Objects/CTarget.h"
#include "UI/Params/CUIParamUpdateHandler.h"
#include "UI/Views/CView.h"
#include "UI/Windows/CDragInfo.h"

namespace ziq {

class CScrollerBar : public CView, public CUIParamUpdateHandler {
public:
    static constexpr char const* Tag = "ui:scroller-bar";
    // Position changes up to this much are dropped before any work.
    static constexpr double ChangeLimit = 2.220446049250313e-16;
    // The shortest thumb drawn, in pixels.
    static constexpr double MinThumbPixels = 40.0;
    // Bars shorter than this compute no geometry.
    static constexpr double MinLength = 0.1;
    static constexpr int ImageCount = 5;

    // Thumb parts, for hoverPart and dragPart.
    enum EPart { PartNone = -1, PartBody = 0, PartEndGrip = 1, PartStartGrip = 2 };
    // Image numbers relative to the bar's image range; image i is drawn in
    // clip region clipRegions[i].
    enum EImage { ImageMiddle = 0, ImageEndCap = 1, ImageStartCap = 2, ImageEndGrip = 3, ImageStartGrip = 4 };

    // The colours of each image in the look of the current frame.
    class CDrawData {
    public:
        CMap<int, CColorList> colors;
        ~CDrawData();
        CColorList const* find(int image) const;
    };

    struct CSnapshot {
        double offset = 0.0;
        double ratio = 1.0;
    };

    int clipRegions[ImageCount] = {};
    CPointInt imageCoords[ImageCount] = {};
    int snapshotIndex = 0;
    CDrawData drawData;
    int panMoveCount = 0;
    int hoverPart = PartNone;
    CDragInfo dragInfo;
    bool isCursorHiddenDrag = false;
    bool isHoverDrag = false;
    bool isPressed = false;
    bool isResizeable = false;
    bool isShowRealRange = false;
    bool isSnapshotsEnabled = false;
    bool isVertical = false;
    int dragPart = PartNone;
    CRectangle partRects[3] = {};
    int realRangeClipRegion = 0;
    CTarget<CView*> scrolledView;
    double offset = 0.0;
    double ratio = 1.0;
    CObject* scrollTimer = nullptr; // the child "scroll-timer"
    double scrollStep = 0.0;
    int scrollDelayTicks = 0;
    CSnapshot snapshots[2];
    double initTime = 0.0;
    int offsetParamId = -1;
    int ratioParamId = -1;
    double displayOffset = 0.0;
    double displayRatio = 1.0;

    CScrollerBar();
    ~CScrollerBar() override;
    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    long init() override;
    void performRelease() override;

    // --- pointer (CScrollerBarInput.cpp) ---
    long onMouseExit() override;
    long onMouseMove(CAttributeMap& params) override;
    long onMousePress(CAttributeMap& params) override;
    long onMousePressR(CAttributeMap& params) override;
    long onMouseRelease(CAttributeMap& params) override;
    long onMouseReleaseR(CAttributeMap& params) override;
    long onMouseWheel(CAttributeMap& params) override;

    long handleViewAreaUpdate(CRectangle const& total, CRectangle const& clip) override;
    void draw(CSector const& sector) const override;
    bool prepareDraw() override;

    // --- the bar's events ---
    virtual long onChangeRatioBy(CAttributeMap& params);
    virtual long onScroll(CAttributeMap& params);
    virtual long onScrollBy(CAttributeMap& params);
    virtual long onScrollStart(CAttributeMap& params);
    virtual long onScrollStop();
    virtual long onScrollTimer();
    virtual long onScrolledViewChanged();
    virtual long onSwitchSnapshot();
    virtual long onUpdateScroller();
    long handleUIParam(CUIParamChangeData const& change) override;

    bool isOwnerView() const override { return true; }
    long setOwnerViewDisabled(bool disable) override { return setIsDisabled(disable); }

    // The bar's length: its area's width, or its height when vertical.
    double getLength() const;
    // The shortest thumb as a fraction of the bar.
    double getMinThumbRatio() const;

    long setScrollOffset(double value, bool isSetView, bool isMoveDisplay);
    // Mode -1 keeps the start, 0 the centre, 1 the end.
    long setScrollRatio(double value, int mode, bool isSetView, bool = false);
    void updateAreas();
    long updateScroller();
    long switchSnapshot();
    long startDrag(double x, double y, bool isRight, bool isPan, bool isTrackClickAllowed);

    static long _onChangeRatioBy(CObject* object, CAttributeMap& params);
    static long _onScroll(CObject* object, CAttributeMap& params);
    static long _onScrollBy(CObject* object, CAttributeMap& params);
    static long _onScrollStart(CObject* object, CAttributeMap& params);
    static long _onScrollStop(CObject* object);
    static long _onScrollTimer(CObject* object);
    static long _onScrolledViewChanged(CObject* object);
    static long _onSwitchSnapshot(CObject* object);
    static long _onUpdateScroller(CObject* object);

private:
    // The scrolled view's (offset, ratio) on the bar's axis; (0, 1) for a
    // view that does not scroll.
    void readViewPosition(CView* view, double& viewOffset, double& viewRatio) const;
    // The view's "offset-x"/"offset-y" or "ratio-x"/"ratio-y", handler run now.
    long writeViewAttribute(CView* view, bool isRatio, double value);
    // Element 0 of a declared UI parameter, when the handler is active.
    void writeParam(int id, double value);
    long updateShownState();
    void endHoverDrag();
    long releaseDrag(bool isPan, bool isAlwaysCenter);
    long dragStep(int part, CAttributeMap& params, bool isPan);
    // Queues a forced area update, so handleViewAreaUpdate runs at the next
    // layout pass even when the rectangles stay.
    void queueAreaUpdate();
};

} // namespace ziq
