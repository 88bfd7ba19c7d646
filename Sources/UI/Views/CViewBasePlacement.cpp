/*
 * Builds and tears down each view's layout node and its place in the window's sector map. init
 * makes a root view the owner of a new area tree and sector map. Any other view joins its parent's
 * area, takes the root from the parent, and derives its unclip level, dynamic flag and z-order.
 * Views placed "match" are listed on their root, and updateDelayedOperations looks their matched
 * views up again before it runs the area tree's pending layout work. The destructor leaves the
 * matching list and the root's map before it frees the area.
 */
#include "UI/Views/CViewBasePlacement.h"

#include <cstdint>
#include <limits>

#include "Core/App/CConsole.h"
#include "Core/App/CLocalSettings.h"

namespace ziq {

CViewBasePlacement::CViewBasePlacement() = default;

CViewBasePlacement::~CViewBasePlacement()
{
    // Done first, while rootPlacement still names the root whose list holds this view.
    registerMatching(false);
    // The window's map must not keep a freed view for its next hit test.
    if (viewArea && rootPlacement && rootPlacement != this && rootPlacement->sectorMap)
        SectorMapLink.deleteView(rootPlacement->sectorMap, viewArea->clipRect, this);
    // The area goes only after the map removal, which reads its clip rectangle; the hint and
    // redraw list are emptied with it.
    delete viewArea;
    viewArea = nullptr;
    hint = CString();
    redrawRects.clear();
    // Only a root view has a map to free. A root skips the removal above, since its map goes with
    // it.
    if (sectorMap) {
        SectorMapLink.destroy(sectorMap);
        sectorMap = nullptr;
    }
}

void CViewBasePlacement::registerHandlers(CObjectHandlers& handlers)
{
    CObject::registerHandlers(handlers);
    handlers.regAttribute("alignment-h", &_attrAlignmentH);
    handlers.regAttribute("alignment-v", &_attrAlignmentV);
    handlers.regAttribute("compact-width", &_attrCompactWidth);
    handlers.regAttribute("compact-height", &_attrCompactHeight);
    handlers.regAttribute("draw-opacity", &_attrDrawOpacity);
    handlers.regAttribute("hint", &_attrHint);
    handlers.regAttribute("inline-alignment-h", &_attrInlineAlignmentH);
    handlers.regAttribute("inline-alignment-v", &_attrInlineAlignmentV);
    handlers.regAttribute("inner-border", &_attrInnerBorder);
    handlers.regAttribute("is-disabled", &_attrIsDisabled);
    handlers.regAttribute("is-hidden", &_attrIsHidden);
    handlers.regAttribute("is-inline-vertical", &_attrIsInlineVertical);
    handlers.regAttribute("is-new-inline-row", &_attrIsNewInlineRow);
    handlers.regAttribute("is-visible", &_attrIsVisible);
    handlers.regAttribute("max-width", &_attrMaxWidth);
    handlers.regAttribute("max-height", &_attrMaxHeight);
    handlers.regAttribute("min-ratio-x", &_attrMinRatioX);
    handlers.regAttribute("min-ratio-y", &_attrMinRatioY);
    handlers.regAttribute("min-width", &_attrMinWidth);
    handlers.regAttribute("min-height", &_attrMinHeight);
    handlers.regAttribute("offset-x", &_attrOffsetX);
    handlers.regAttribute("offset-y", &_attrOffsetY);
    handlers.regAttribute("opacity", &_attrOpacity);
    handlers.regAttribute("outer-border", &_attrOuterBorder);
    handlers.regAttribute("placement", &_attrPlacement);
    handlers.regAttribute("ratio-x", &_attrRatioX);
    handlers.regAttribute("ratio-y", &_attrRatioY);
    handlers.regAttribute("scroller-width", &_attrScrollerWidth);
    handlers.regAttribute("scroller-height", &_attrScrollerHeight);
    handlers.regAttribute("spread", &_attrSpread);
    handlers.regAttribute("width", &_attrWidth);
    handlers.regAttribute("height", &_attrHeight);
}

long CViewBasePlacement::init()
{
    if (long err = CObject::init())
        return ZIQ_PASS_OBJECT_ERROR(err);
    // Both branches start from full opacity; the cumulative values are recomputed at the end of
    // init.
    opacity = cumulativeOpacity = drawOpacity = cumulativeDrawOpacity = 1.0;
    isDebug = getBoolAttribute("debug");
    debugName = getFullName();

    if (getBoolAttribute("is-root-view")) {
        CViewArea* area = new CViewArea(this, nullptr, false);
        delete viewArea;
        viewArea = area;
        rootPlacement = this;
        parentPlacement = nullptr;
        isDecorative = getBoolAttribute("is-decorative");
        isDynamic = false;
        zIndex = 0;
        // The new map is made before a map from an earlier init is destroyed.
        CSectorMap* map = SectorMapLink.create();
        if (sectorMap)
            SectorMapLink.destroy(sectorMap);
        sectorMap = map;
    } else {
        // A non-root view needs a placement parent that already has a root; either one missing
        // fails the load with its own message.
        parentPlacement = dynamic_cast<CViewBasePlacement*>(getParent());
        if (!parentPlacement) {
            return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                                   "@ziqstr_CViewBasePlacement_init_NoParentView Unable to locate parent view.");
        }
        rootPlacement = parentPlacement->rootPlacement;
        if (!rootPlacement) {
            return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                                   "@ziqstr_CViewBasePlacement_init_NoRootView Unable to locate root view.");
        }
        isScrollable = getBoolAttribute("is-scrollable");
        // A parent whose own init failed has no area to join.
        if (!parentPlacement->viewArea) {
            return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                                   "@ziqstr_CViewBasePlacement_init_NoParentView Unable to locate parent view.");
        }
        // The old area is freed and the field cleared before the check. A view that fails the
        // check therefore has no area, and its attribute thunks answer with notInitialisedError.
        CViewArea* area = new CViewArea(this, parentPlacement->viewArea, isScrollable);
        delete viewArea;
        viewArea = nullptr;
        // Past the layout's variables the area would get an empty box: the
        // view fails instead, so the document's load reports it.
        if (area->lacksVariables()) {
            delete area;
            return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                                   "@ziqstr_CViewBasePlacement_init_TooManyAreas The window has more views than its "
                                   "layout can place (%1 layout variables).",
                                   CString::itos(CExpressionSystem::MaxVariables));
        }
        viewArea = area;
        // Runs only now that viewArea is set, since it writes to it.
        initUnclipLevel();
        isDecorative = getBoolAttribute("is-decorative");
        // Dynamic comes from the parent or from "is-dynamic". "is-force-non-dynamic" clears it,
        // and so also clears what this view's children inherit.
        isDynamic = parentPlacement->isDynamic || getBoolAttribute("is-dynamic");
        if (getBoolAttribute("is-force-non-dynamic"))
            isDynamic = false;
        // Comes after isDynamic, which chooses the parent's base attribute and step.
        initZIndex();
    }
    updateCumulativeOpacity();
    updateCumulativeDrawOpacity();
    return 0;
}

void CViewBasePlacement::initUnclipLevel()
{
    // A nonzero "unclip-level" is taken as written. Otherwise a parent's positive level grows by
    // one per generation (parent 2, child 3), a negative one is copied, and zero leaves the area's
    // own setting.
    int const level = getIntAttribute("unclip-level");
    if (level != 0) {
        viewArea->setUnclipLevel(level);
        return;
    }
    int const inherited = parentPlacement->viewArea->unclipLevel;
    if (inherited > 0)
        viewArea->setUnclipLevel(inherited + 1);
    else if (inherited < 0)
        viewArea->setUnclipLevel(inherited);
}

namespace {

// Far-off z-orders stay within the field instead of wrapping round.
int32_t clampZ(int64_t z)
{
    if (z > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (z < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return int32_t(z);
}

} // namespace

void CViewBasePlacement::initZIndex()
{
    // A text with a blank reads as an offset, then the path of a target view whose z-order is the
    // base. For example, offset 5 with a target at 2000 gives 2005.
    CString const& text = getStringAttribute("z-index");
    int const blank = text.find(CString(" "));
    if (blank >= 0) {
        CString const path = text.substr(blank + 1);
        auto* target = dynamic_cast<CViewBasePlacement*>(findObjectInternal(path));
        if (target) {
            // The sum is made in 64 bits and then clamped, so a large offset cannot wrap.
            int32_t const z = clampZ(int64_t(target->zIndex) + text.substr(0, blank).getInt(0));
            // -1 stands for "no value" here, so it takes the default rule.
            if (z != -1) {
                zIndex = z;
                return;
            }
        } else {
            CConsole::logLine(getFullName(), "Z-index target not found: %s", path.convertToASCII().c_str());
        }
    }
    // A zero base attribute falls back to the parent's own z-order.
    int64_t base = parentPlacement->getIntAttribute(isDynamic ? "z-index-dynamic-childs" : "z-index-static-childs");
    if (base == 0)
        base = parentPlacement->zIndex;
    int64_t const n = parentPlacement->getChildCount();
    // Worked example: under a root at 0 with no base attribute and 3 children, a static view gets
    // 0 + 3 + 1000 + 3 × 100000 = 301003, and then the text's number is added.
    int64_t z = base + n + (isDynamic ? DynamicZStep : StaticZStep);
    if (parentPlacement == rootPlacement)
        z += n * RootChildZStep;
    zIndex = clampZ(z + text.getInt(0));
}

long CViewBasePlacement::notInitialisedError() const
{
    // The attribute thunks return this for a view without an area.
    return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                           "@ziqstr_CViewBasePlacement_NotInitialised View has no layout node: its initialisation "
                           "failed or has not run.");
}

double CViewBasePlacement::applyScale(double value) const
{
    // The settings read 0 until they are loaded: unscaled until then.
    double const scale = LocalSettings.uiScale > 0 ? LocalSettings.uiScale : 1.0;
    // With uiScale 1.5, 10 design pixels give 15.
    return value * scale;
}

long CViewBasePlacement::updateDelayedOperations()
{
    // Without an area there is no tree to update, and nothing fails.
    if (!viewArea)
        return 0;
    if (CViewBasePlacement* root = rootPlacement) {
        // A refresh may not change the list, but copy it in case one does.
        CArray<CViewBasePlacement*, 32> const matching(root->matchingViews);
        // Matches are refreshed before the layout work, so this pass uses the current matched
        // areas.
        for (int i = 0; i < matching.getItemCount(); ++i)
            matching[i]->refreshMatch();
    }
    if (long err = viewArea->updateDelayedOperations())
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

void CViewBasePlacement::registerMatching(bool on)
{
    CViewBasePlacement* root = rootPlacement;
    // Repeated calls with the same value do nothing. Without a root nothing is recorded, so the
    // flag still reads as unregistered.
    if (on == isMatchRegistered || !root)
        return;
    isMatchRegistered = on;
    if (on) {
        root->matchingViews.add(this);
    } else {
        int const at = root->matchingViews.find(this);
        if (at >= 0)
            root->matchingViews.erase(at);
    }
}

void CViewBasePlacement::refreshMatch()
{
    // Only views whose area is placed "match" take part.
    if (!viewArea || viewArea->placement != CViewArea::PlacementMatch)
        return;
    CViewBasePlacement* matched = matchTarget.get();
    CViewArea* area = matched ? matched->viewArea : nullptr;
    // An unchanged area needs no work.
    if (viewArea->matchArea == area)
        return;
    // A matched view released or made again: follow the view now under the
    // name, or keep the last box while there is none.
    viewArea->setMatchArea(area);
    // The placement is applied again only when there is an area to place over.
    if (area)
        viewArea->setPlacement(CViewArea::PlacementMatch);
}

} // namespace ziq
