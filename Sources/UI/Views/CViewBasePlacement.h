#pragma once
// The lowest layer of every view: its place in the window's view tree, its
// layout node and the placement attributes that configure that node, the
// opacity, visibility and disabled state, and the redraw requests the
// window's renderer collects once per frame. A root view ("is-root-view")
// also owns the window's sector map.
#include <cstdint>

#include "Core/Containers/CArray.h"
#include "Core/Objects/CAttribute.h"
#include "Core/Objects/CObject.h"
#include "Core/Objects/CTarget.h"
#include "Core/Text/CString.h"
#include "UI/Graphics/CRectangle.h"
#include "UI/Graphics/CSectorMapView.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Layout/CViewAreaUpdateHandler.h"

namespace ziq {

class CSectorMap;
class CViewBasePlacement;

// The sector map as this layer needs it: a root view makes one in init and
// frees it when it goes; hiding a static view drops the map's stored
// pictures of it; a view leaves the map at the latest when it is destroyed.
// Tests may put stand-ins in place.
struct CSectorMapLink {
    CSectorMap* (*create)();
    void (*destroy)(CSectorMap* map);
    void (*clearSnapshot)(CSectorMap* map, CRectangle const& area, CViewBasePlacement* view);
    void (*deleteView)(CSectorMap* map, CRectangle const& area, CViewBasePlacement* view);
};
extern CSectorMapLink SectorMapLink;

// The third base is what the window's sector map reads of a view.
class CViewBasePlacement : public CObject, public CViewAreaUpdateHandler, public CSectorMapView {
public:
    // Two opacities closer than this are the same.
    static constexpr double SameValue = 2.220446049250313e-16;
    // Default z-order steps above the parent's base.
    static constexpr int32_t StaticZStep = 1000;
    static constexpr int32_t DynamicZStep = 1500;
    static constexpr int32_t RootChildZStep = 100000;

    int32_t preparedFrame = 0;
    CStructArray<CRectangle, 32> redrawRects; // window coordinates
    double drawOpacity = 1.0;
    double cumulativeDrawOpacity = 1.0;
    CString hint;
    bool isDecorative = false;
    bool isDisabled = false;
    bool isDynamic = false;
    bool isFullRedraw = false;
    bool isScrollable = false;
    double opacity = 1.0;
    double cumulativeOpacity = 1.0;
    CViewBasePlacement* parentPlacement = nullptr;
    CViewBasePlacement* rootPlacement = nullptr;
    CViewArea* viewArea = nullptr; // owned
    int32_t zIndex = 0;

    CViewBasePlacement();
    ~CViewBasePlacement() override;

    static void registerHandlers(CObjectHandlers& handlers);

    long init() override;

    // The window's sector map; only a root view has one.
    CSectorMap* getSectorMap() const { return sectorMap; }

    // Runs the pending layout work of the view's area tree now. The views
    // placed "match" find their matched views again first.
    long updateDelayedOperations();
    // A length in design pixels in window pixels.
    double applyScale(double value) const;

    // --- redraw requests ---
    // A rectangle of the view, in view coordinates.
    void redrawArea(CRectangle const& rect);
    void redrawAll();
    // Every descendant view, depth first; not the view itself.
    void redrawAllChilds();

    // --- opacity ---
    void setOpacity(double value);
    void setDrawOpacity(double value);
    void updateCumulativeOpacity();
    void updateCumulativeDrawOpacity();

    // --- disabled state ---
    virtual long setIsDisabled(bool value);
    // Set on this view or on any ancestor view.
    bool getIsDisabled() const;

    // --- border texts ---
    // Reads "L10 T8 R10 B12"-style texts into the four sides.
    void convertStringToBorders(CString const& text, double& left, double& top, double& right, double& bottom,
                                bool isRounded, bool isScaled) const;
    // Whether an inner border shrinks: "inner-border" then sets the right
    // (bottom) side before the left (top) one instead of after it.
    static bool isShrinking(double next, double current);

    // --- attribute handlers, in registration order ---
    virtual long attrAlignmentH(CAttribute& value);
    virtual long attrAlignmentV(CAttribute& value);
    virtual long attrCompactWidth(CAttribute& value);
    virtual long attrCompactHeight(CAttribute& value);
    virtual long attrDrawOpacity(CAttribute& value);
    virtual long attrHint(CAttribute& value);
    virtual long attrInlineAlignmentH(CAttribute& value);
    virtual long attrInlineAlignmentV(CAttribute& value);
    virtual long attrInnerBorder(CAttribute& value);
    virtual long attrIsDisabled(CAttribute& value);
    virtual long attrIsHidden(CAttribute& value);
    virtual long attrIsInlineVertical(CAttribute& value);
    virtual long attrIsNewInlineRow(CAttribute& value);
    virtual long attrIsVisible(CAttribute& value);
    virtual long attrMaxWidth(CAttribute& value);
    virtual long attrMaxHeight(CAttribute& value);
    virtual long attrMinRatioX(CAttribute& value);
    virtual long attrMinRatioY(CAttribute& value);
    virtual long attrMinWidth(CAttribute& value);
    virtual long attrMinHeight(CAttribute& value);
    virtual long attrOffsetX(CAttribute& value);
    virtual long attrOffsetY(CAttribute& value);
    virtual long attrOpacity(CAttribute& value);
    virtual long attrOuterBorder(CAttribute& value);
    virtual long attrPlacement(CAttribute& value);
    virtual long attrRatioX(CAttribute& value);
    virtual long attrRatioY(CAttribute& value);
    virtual long attrScrollerWidth(CAttribute& value);
    virtual long attrScrollerHeight(CAttribute& value);
    virtual long attrSpread(CAttribute& value);
    virtual long attrWidth(CAttribute& value);
    virtual long attrHeight(CAttribute& value);
    // The view's reaction to a change of its area's visibility.
    virtual long handleVisibilityUpdate() = 0;
    // Children that follow an ancestor's disabled state override this.
    virtual long updateCumulativeDisabledState();

    // A view whose init failed has no area: its handlers refuse to run.
#define ZIQ_PLACEMENT_THUNK(name) \
    static long _##name(CObject* object, CAttribute& value) \
    { \
        auto* view = static_cast<CViewBasePlacement*>(object); \
        long err = view->viewArea ? view->name(value) : view->notInitialisedError(); \
        if (err) \
            return ZIQ_PASS_ERROR(err); \
        return 0; \
    }
    ZIQ_PLACEMENT_THUNK(attrAlignmentH)
    ZIQ_PLACEMENT_THUNK(attrAlignmentV)
    ZIQ_PLACEMENT_THUNK(attrCompactWidth)
    ZIQ_PLACEMENT_THUNK(attrCompactHeight)
    ZIQ_PLACEMENT_THUNK(attrDrawOpacity)
    ZIQ_PLACEMENT_THUNK(attrHint)
    ZIQ_PLACEMENT_THUNK(attrInlineAlignmentH)
    ZIQ_PLACEMENT_THUNK(attrInlineAlignmentV)
    ZIQ_PLACEMENT_THUNK(attrInnerBorder)
    ZIQ_PLACEMENT_THUNK(attrIsDisabled)
    ZIQ_PLACEMENT_THUNK(attrIsHidden)
    ZIQ_PLACEMENT_THUNK(attrIsInlineVertical)
    ZIQ_PLACEMENT_THUNK(attrIsNewInlineRow)
    ZIQ_PLACEMENT_THUNK(attrIsVisible)
    ZIQ_PLACEMENT_THUNK(attrMaxWidth)
    ZIQ_PLACEMENT_THUNK(attrMaxHeight)
    ZIQ_PLACEMENT_THUNK(attrMinRatioX)
    ZIQ_PLACEMENT_THUNK(attrMinRatioY)
    ZIQ_PLACEMENT_THUNK(attrMinWidth)
    ZIQ_PLACEMENT_THUNK(attrMinHeight)
    ZIQ_PLACEMENT_THUNK(attrOffsetX)
    ZIQ_PLACEMENT_THUNK(attrOffsetY)
    ZIQ_PLACEMENT_THUNK(attrOpacity)
    ZIQ_PLACEMENT_THUNK(attrOuterBorder)
    ZIQ_PLACEMENT_THUNK(attrPlacement)
    ZIQ_PLACEMENT_THUNK(attrRatioX)
    ZIQ_PLACEMENT_THUNK(attrRatioY)
    ZIQ_PLACEMENT_THUNK(attrScrollerWidth)
    ZIQ_PLACEMENT_THUNK(attrScrollerHeight)
    ZIQ_PLACEMENT_THUNK(attrSpread)
    ZIQ_PLACEMENT_THUNK(attrWidth)
    ZIQ_PLACEMENT_THUNK(attrHeight)
#undef ZIQ_PLACEMENT_THUNK

    long notInitialisedError() const;

    // --- what the sector map reads ---
    bool getIsAreaVisible() const override
    {
        return viewArea && viewArea->isVisibleCumulative;
    }
    CRectangle getClipRect() const override
    {
        return viewArea ? viewArea->clipRect : CRectangle{};
    }
    int32_t getZIndex() const override
    {
        return zIndex;
    }
    bool getIsDynamic() const override
    {
        return isDynamic;
    }
    bool getIsDecorative() const override
    {
        return isDecorative;
    }
    bool getHasHint() const override
    {
        return !hint.isEmpty();
    }
    CSectorMapView* getParentView() const override
    {
        return parentPlacement;
    }
    // This layer redirects nothing; the view layer does.
    CSectorMapView* getRedirectView() const override
    {
        return nullptr;
    }
    int getChildCount() const override
    {
        return CObject::getChildCount();
    }
    CSectorMapView* getChildView(int index) const override
    {
        return dynamic_cast<CViewBasePlacement*>(getChild(index));
    }

    // The view this one is placed over by "match", as the latest lookup found it.
    CViewBasePlacement* getMatchedView()
    {
        return matchTarget.get();
    }

private:
    // The child's z-order from its "z-index" text and its place among the
    // parent's children.
    void initZIndex();
    void initUnclipLevel();
    // A size text that is no keyword: a percent form (where allowed) or a
    // length. False, with a log line, when it is neither; `number` is then 0.
    bool readSize(CAttribute& value, char const* attrName, bool allowPercent, bool& isPercent, double& number) const;
    // The views placed "match" under this root: their matched views are
    // looked up again before each layout pass.
    void registerMatching(bool on);
    void refreshMatch();
    long applySizeText(CAttribute& value, bool horizontal);

    CSectorMap* sectorMap = nullptr; // owned; root views only
    // The matched view by its "placement-match" path: it may be released
    // and made again while this view lives.
    CTarget<CViewBasePlacement*> matchTarget;
    CArray<CViewBasePlacement*, 32> matchingViews; // root views only; not owned
    bool isMatchRegistered = false;
};

} // namespace ziq
