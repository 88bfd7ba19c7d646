// Trees of areas changed one setting at a time, drained after each change,
// end where a fresh tree built with the final settings puts them.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "Core/LogCapture.h"
#include "UI/LayoutTestSupport.h"

using namespace ziq;
using namespace ziqtest;
using A = CViewArea;

namespace {

// Builds, for each of 200 seeds, a random tree of 3 to 14 areas from AreaSetting records through
// Tree, and drains its delayed operations. It then makes 25 random single-group changes to the
// records, applies each to the live tree with applyChange, and requires each following drain to
// return 0. loops makes the test redraw or revert any settings where a full-compact size would sit
// beside a percent or balanced sibling on the same axis, and normalize moves inline full-compact
// areas to the top. A fresh tree built from the final records must then match the changed one on
// cumulative visibility and, for shown areas, on total and clip rectangles within 0.001. One
// Generator engine drives both the tree and the change sequence, so a seed reproduces a whole run.
struct AreaSetting {
    int parent = -1; // index of an earlier area; -1 for the root
    bool scrollable = false;
    bool hasChildren = false;
    int placement = A::PlacementInline;
    int alignX = 0, alignY = 0;
    bool newRow = false;
    bool visible = true;
    int modeX = A::SizeModeManual, modeY = A::SizeModeManual;
    double valueX = 50, valueY = 30; // a length, or a fraction for percent
    double compactX = 20, compactY = 10;
    double inner[4] = {}; // left, top, right, bottom
    double outer[4] = {};
    int inlineAlignX = 0, inlineAlignY = 0;
    bool vertical = false;
    double scroller = 0, offset = 0, ratio = 1;
};

// Each value names a group of fields that applyChange pushes to an area in one step; ChangeCount
// ends the list, so Tree applies groups 0 to ChangeCount - 1 and the test draws from the same
// range.
enum EChange {
    ChangePlacement,
    ChangeSize,
    ChangeMode,
    ChangeInner,
    ChangeOuter,
    ChangeVisibility,
    ChangeAlignment,
    ChangeNewRow,
    ChangeCompact,
    ChangeInline,
    ChangeScroll,
    ChangeCount
};

// Every draw comes from one mt19937 engine, so the order of calls fixes every later value for a
// given seed.
class Generator {
public:
    explicit Generator(unsigned seed) : rng(seed) {}
    // Both bounds are inclusive, as with std::uniform_int_distribution.
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
    // pick(1, 100) <= percent holds for exactly percent of the 100 outcomes, e.g. 25 of them for
    // chance(25).
    bool chance(int percent) { return pick(1, 100) <= percent; }

    // Scroll bars only where the parent scrolls.
    int placement(bool parentScrolls)
    {
        // Returns any enum value from PlacementScrollerH through PlacementScrollerP, or from
        // PlacementInline through PlacementOverlay, so the order of those constants decides which
        // placements can be drawn.
        if (parentScrolls && chance(25))
            return pick(A::PlacementScrollerH, A::PlacementScrollerP);
        return pick(A::PlacementInline, A::PlacementOverlay);
    }
    // Lengths run from 0 to 200 in steps of 5; fractions run from 0.05 to 1.0 in steps of 0.05, so
    // a percent size is never zero.
    double length() { return pick(0, 40) * 5; }
    double fraction() { return pick(1, 20) * 0.05; }

    // Areas with children take only manual and percent sizes: a compact
    // or balanced parent would make sizes depend on themselves.
    void size(AreaSetting& s, bool x)
    {
        int const modes[] = {A::SizeModeManual, A::SizeModePercent, A::SizeModeBalanced, A::SizeModeCompact,
                             A::SizeModeFullCompact};
        // Indices 0 and 1 must stay manual and percent, because areas with children draw only from
        // those two entries.
        int const mode = s.hasChildren ? modes[pick(0, 1)] : modes[pick(0, 4)];
        (x ? s.modeX : s.modeY) = mode;
        (x ? s.valueX : s.valueY) = mode == A::SizeModePercent ? fraction() : length();
    }

    // Redraws every field except parent, scrollable and hasChildren, which the test sets from the
    // tree shape; the scroll fields are redrawn only for scrollable areas and otherwise keep their
    // values.
    void fill(AreaSetting& s, bool parentScrolls)
    {
        s.placement = placement(parentScrolls);
        s.alignX = pick(-1, 1);
        s.alignY = pick(-1, 1);
        s.newRow = chance(25);
        s.visible = chance(85);
        size(s, true);
        size(s, false);
        // Compact sizes are even numbers from 0 to 60.
        s.compactX = pick(0, 30) * 2;
        s.compactY = pick(0, 30) * 2;
        // Each border side is 0 half the time, otherwise a whole number from 0 to 6.
        for (double& b : s.inner)
            b = chance(50) ? pick(0, 6) : 0;
        for (double& b : s.outer)
            b = chance(50) ? pick(0, 6) : 0;
        s.inlineAlignX = pick(-1, 1);
        s.inlineAlignY = pick(-1, 1);
        s.vertical = chance(20);
        if (s.scrollable) {
            // Scroller size 0 to 15 in steps of 5, offset 0 to 1 and ratio 0.25 to 1, both in
            // quarters.
            s.scroller = pick(0, 3) * 5;
            s.offset = pick(0, 4) * 0.25;
            s.ratio = pick(1, 4) * 0.25;
        }
    }

    std::mt19937 rng;
};

// True only when the parent is an earlier scrollable area; children of the root never count,
// because Tree creates the root unscrollable.
bool scrolls(const std::vector<AreaSetting>& specs, const AreaSetting& s)
{
    return s.parent >= 0 && specs[size_t(s.parent)].scrollable;
}

// A full-compact size is never inline: its row would count the size that
// follows the row. The "width" and "height" attributes turn such a child into
// a "top" one; so does this.
bool normalize(AreaSetting& s)
{
    // A full-compact mode on either axis is enough; the result is true only when the placement was
    // moved, so the caller knows to push it.
    bool const fullCompact = s.modeX == A::SizeModeFullCompact || s.modeY == A::SizeModeFullCompact;
    if (!fullCompact || s.placement != A::PlacementInline)
        return false;
    s.placement = A::PlacementTop;
    return true;
}

// A full-compact child reads its parent's compact size, which counts the
// marked child by its size; a percent or balanced sibling's size follows the
// full-compact child's. Layouts avoid the loop; so do these trees.
bool loops(const std::vector<AreaSetting>& specs)
{
    // For each parent and axis, one full-compact child together with any percent or balanced child
    // is a loop. Example: two children of area 2 with modeX full-compact and percent return true,
    // but full-compact on X with percent on Y does not.
    for (size_t p = 0; p < specs.size(); ++p) {
        for (bool x : {true, false}) {
            bool fullCompact = false, relative = false;
            for (const AreaSetting& c : specs) {
                if (c.parent != int(p))
                    continue;
                int const mode = x ? c.modeX : c.modeY;
                fullCompact |= mode == A::SizeModeFullCompact;
                relative |= mode == A::SizeModePercent || mode == A::SizeModeBalanced;
            }
            if (fullCompact && relative)
                return true;
        }
    }
    // Children of the root share its parentless slot -1.
    for (bool x : {true, false}) {
        bool fullCompact = false, relative = false;
        for (const AreaSetting& c : specs) {
            if (c.parent != -1)
                continue;
            int const mode = x ? c.modeX : c.modeY;
            fullCompact |= mode == A::SizeModeFullCompact;
            relative |= mode == A::SizeModePercent || mode == A::SizeModeBalanced;
        }
        if (fullCompact && relative)
            return true;
    }
    return false;
}

// The stored value is read only for manual and percent; every mode other than the four named ones
// falls through to full-compact.
void applySize(A& a, const AreaSetting& s, bool x)
{
    int const mode = x ? s.modeX : s.modeY;
    double const v = x ? s.valueX : s.valueY;
    switch (mode) {
    case A::SizeModeManual:
        x ? a.setSizeXManual(v) : a.setSizeYManual(v);
        break;
    case A::SizeModePercent:
        x ? a.setSizeXPercent(v) : a.setSizeYPercent(v);
        break;
    case A::SizeModeBalanced:
        x ? a.setSizeXBalanced() : a.setSizeYBalanced();
        break;
    case A::SizeModeCompact:
        x ? a.setSizeXCompact() : a.setSizeYCompact();
        break;
    default:
        x ? a.setSizeXFullCompact() : a.setSizeYFullCompact();
        break;
    }
}

// ChangeSize and ChangeMode both set both axes, since either one may have changed the value or
// mode that the setters need.
void applyChange(A& a, const AreaSetting& s, int change)
{
    switch (change) {
    case ChangePlacement:
        a.setPlacement(s.placement);
        break;
    case ChangeSize:
    case ChangeMode:
        applySize(a, s, true);
        applySize(a, s, false);
        break;
    case ChangeInner:
        a.setInnerBorderLeft(s.inner[0]);
        a.setInnerBorderTop(s.inner[1]);
        a.setInnerBorderRight(s.inner[2]);
        a.setInnerBorderBottom(s.inner[3]);
        break;
    case ChangeOuter:
        a.setOuterBorderLeft(s.outer[0]);
        a.setOuterBorderTop(s.outer[1]);
        a.setOuterBorderRight(s.outer[2]);
        a.setOuterBorderBottom(s.outer[3]);
        break;
    case ChangeVisibility:
        a.setVisibility(s.visible);
        break;
    case ChangeAlignment:
        a.setAlignmentX(s.alignX);
        a.setAlignmentY(s.alignY);
        break;
    case ChangeNewRow:
        a.setNewInlineRow(s.newRow);
        break;
    case ChangeCompact:
        // Only areas without children get a compact size set here.
        if (!s.hasChildren) {
            a.setCompactSizeX(s.compactX);
            a.setCompactSizeY(s.compactY);
        }
        break;
    case ChangeInline:
        a.setInlineAlignmentX(s.inlineAlignX);
        a.setInlineAlignmentY(s.inlineAlignY);
        a.setInlineChildsVertical(s.vertical);
        break;
    case ChangeScroll:
        // One scroller size, offset and ratio serve both axes.
        a.setScrollerSizeX(s.scroller);
        a.setScrollerSizeY(s.scroller);
        a.setVirtualOffsetX(s.offset);
        a.setVirtualRatioX(s.ratio);
        a.setVirtualOffsetY(s.offset);
        a.setVirtualRatioY(s.ratio);
        break;
    default:
        break;
    }
}

// The handler is declared first, so it is built before and destroyed after every area that points
// at it.
struct Tree {
    CViewAreaUpdateHandler handler;
    std::unique_ptr<A> root{new A(&handler, nullptr, false)};
    std::vector<std::unique_ptr<A>> areas;

    explicit Tree(const std::vector<AreaSetting>& specs)
    {
        // Every area with parent -1 hangs off this fixed 400 by 300 root, which has a 3 inner
        // border on its left side only.
        root->setSizeXManual(400);
        root->setSizeYManual(300);
        root->setInnerBorderLeft(3);
        for (const AreaSetting& s : specs) {
            // A parent's index is always lower than its child's, so the parent is already in
            // areas.
            A* parent = s.parent < 0 ? root.get() : areas[size_t(s.parent)].get();
            areas.emplace_back(new A(&handler, parent, s.scrollable));
            // Applying every group in enum order sets the whole record, through the same calls the
            // test later makes one group at a time.
            for (int c = 0; c < ChangeCount; ++c)
                applyChange(*areas.back(), s, c);
        }
    }
    ~Tree()
    {
        // Popping from the back destroys each child before its parent, because children always
        // follow their parents in areas.
        while (!areas.empty())
            areas.pop_back();
    }
    long drain() { return root->updateDelayedOperations(); }
};

TEST(CViewAreaRandom, ChangedTreesEndWhereFreshTreesStart)
{
    // Captures console output for the whole run; the last check needs it empty.
    test::RecordingConsole log;
    int compared = 0, applied = 0;
    for (unsigned seed = 1; seed <= 200; ++seed) {
        Generator g(seed);
        int const n = g.pick(3, 14);
        std::vector<AreaSetting> specs(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            AreaSetting& s = specs[size_t(i)];
            // The parent is the root or any earlier area, so each index follows its parent's.
            s.parent = i == 0 ? -1 : g.pick(-1, i - 1);
            if (s.parent >= 0)
                specs[size_t(s.parent)].hasChildren = true;
        }
        for (int i = 0; i < n; ++i) {
            AreaSetting& s = specs[size_t(i)];
            // Only areas with children can scroll, 30 percent of the time.
            s.scrollable = s.hasChildren && g.chance(30);
            // Redraws until no loop remains; later areas still hold the default manual sizes,
            // which cannot form a loop.
            do {
                g.fill(s, scrolls(specs, s));
                normalize(s);
            } while (loops(specs));
        }

        Tree changed(specs);
        ASSERT_EQ(changed.drain(), 0) << seed;
        for (int step = 0; step < 25; ++step) {
            int const i = g.pick(0, n - 1);
            AreaSetting& s = specs[size_t(i)];
            // Kept so that a change which creates a loop can be undone without touching the tree.
            AreaSetting const before = s;
            int const change = g.pick(0, ChangeCount - 1);
            switch (change) {
            case ChangePlacement:
                s.placement = g.placement(scrolls(specs, s));
                break;
            case ChangeSize:
                // Only the X value changes; applySize ignores it for balanced and compact modes,
                // and the step then reapplies both axes unchanged.
                if (s.modeX == A::SizeModePercent)
                    s.valueX = g.fraction();
                else
                    s.valueX = g.length();
                break;
            case ChangeMode:
                // Redraws the mode and value of one randomly chosen axis.
                g.size(s, g.chance(50));
                break;
            case ChangeVisibility:
                s.visible = !s.visible;
                break;
            default: {
                // New values for the fields this change applies.
                AreaSetting fresh = s;
                // fill draws a whole new record, but only the fields of this change are copied
                // back.
                g.fill(fresh, scrolls(specs, s));
                switch (change) {
                case ChangeInner:
                    std::copy(fresh.inner, fresh.inner + 4, s.inner);
                    break;
                case ChangeOuter:
                    std::copy(fresh.outer, fresh.outer + 4, s.outer);
                    break;
                case ChangeAlignment:
                    s.alignX = fresh.alignX;
                    s.alignY = fresh.alignY;
                    break;
                case ChangeNewRow:
                    // The flag is toggled rather than taken from fresh, so this change always
                    // alters it.
                    s.newRow = !s.newRow;
                    break;
                case ChangeCompact:
                    s.compactX = fresh.compactX;
                    s.compactY = fresh.compactY;
                    break;
                case ChangeInline:
                    s.inlineAlignX = fresh.inlineAlignX;
                    s.inlineAlignY = fresh.inlineAlignY;
                    s.vertical = fresh.vertical;
                    break;
                default:
                    s.scroller = fresh.scroller;
                    s.offset = fresh.offset;
                    s.ratio = fresh.ratio;
                    break;
                }
                break;
            }
            }
            // A reverted step skips applyChange and does not count toward applied.
            if (loops(specs)) {
                s = before;
                continue;
            }
            applyChange(*changed.areas[size_t(i)], s, change);
            ++applied;
            // The record keeps the normalized placement, so the fresh tree is built with the top
            // placement that is pushed here.
            if (normalize(s))
                applyChange(*changed.areas[size_t(i)], s, ChangePlacement);
            ASSERT_EQ(changed.drain(), 0) << seed << " step " << step;
        }

        // Built from the final records in one go, as the reference the changed tree must match.
        Tree fresh(specs);
        ASSERT_EQ(fresh.drain(), 0) << seed;
        for (int i = 0; i < n; ++i) {
            A const& a = *changed.areas[size_t(i)];
            A const& b = *fresh.areas[size_t(i)];
            ASSERT_EQ(a.isVisibleCumulative, b.isVisibleCumulative) << seed << " area " << i;
            // Hidden areas are skipped, but both trees must agree on which ones are hidden.
            if (!b.isVisibleCumulative)
                continue;
            ++compared;
            EXPECT_TRUE(a.totalRect.isNear(b.totalRect, 0.001))
                << "seed " << seed << " area " << i << ": " << text(a.totalRect) << " vs " << text(b.totalRect);
            EXPECT_TRUE(a.clipRect.isNear(b.clipRect, 0.001))
                << "seed " << seed << " area " << i << ": " << text(a.clipRect) << " vs " << text(b.clipRect);
        }
    }
    // The trees were really changed and mostly shown.
    EXPECT_GT(applied, 200 * 20);
    EXPECT_GT(compared, 200 * 3);
    // No propagation ran away and no expression was refused.
    EXPECT_TRUE(log.lines.empty()) << log.lines.front();
}

} // namespace
