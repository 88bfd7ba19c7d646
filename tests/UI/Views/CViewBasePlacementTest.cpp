// The placement layer's life: links into the view tree, the root view's
// area and sector map, unclip and dynamic inheritance, z-order, scaling,
// the rectangle text and the attribute table.
#include "UI/PlacementTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

using Placement = PlacementFixture;

// A view whose init cannot find a parent view reports it, yet stays in the tree. Attribute changes
// on it then fail with a message instead of touching an area it does not have. A child under a
// view whose init never ran reports that no root view was found, and the last line of the error
// names the placement source.
TEST_F(Placement, ViewsWithoutParentOrRootViewFailInit)
{
    long err = 0;
    CTestView* orphan = view(holder, "orphan", {}, &err);
    EXPECT_EQ(firstLineOf(err), "Unable to locate parent view.");
    // Such a view stays in the tree; a later attribute change is refused
    // rather than reaching for an area it does not have.
    EXPECT_EQ(set(orphan, "width", "10"), "View has no layout node: its initialisation failed or has not run.");
    EXPECT_EQ(set(orphan, "is-visible", "false"), "View has no layout node: its initialisation failed or has not run.");

    // A view whose own init never ran has no root view to pass on.
    auto* uninitialised = static_cast<CTestView*>(add(holder, "raw", CTestView::Tag));
    view(uninitialised, "child", {}, &err);
    auto lines = takeLines(err);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Unable to locate root view.");
    EXPECT_NE(lines.back().find("Sources/UI/Views/CViewBasePlacement"), std::string::npos) << lines.back();
}

// A window with more views than the layout's 65536 variables hold: the
// first view without room fails its init (its load fails with it) instead
// of getting an empty box, the shortage is logged once, and the views
// placed before keep working.
TEST_F(Placement, ViewsPastTheLayoutVariablesFailInitAndLogOnce)
{
    // Views are added under one root until the first failure, at most 3000.
    CTestView* root = rootView();
    long err = 0;
    int placed = 0;
    std::string message;
    for (int i = 0; i < 3000 && !err; ++i) {
        std::string const name = "v" + std::to_string(i);
        view(root, name.c_str(), {}, &err);
        if (!err)
            ++placed;
        else
            message = firstLineOf(err);
    }
    ASSERT_NE(err, 0);
    // The first failure carries the capacity message, and more than 2000 views were placed before
    // it.
    EXPECT_EQ(message, "The window has more views than its layout can place (65536 layout variables).");
    EXPECT_GT(placed, 2000);
    view(root, "one-more", {}, &err);
    // Every later view fails the same way.
    EXPECT_EQ(firstLineOf(err), message);
    int logged = 0;
    for (auto const& line : console.lines)
        logged += line.find("Too many expression variables") != std::string::npos;
    // The shortage appears once in the console, however many views fail.
    EXPECT_EQ(logged, 1);
    // The delayed operations of the views already placed still run, returning 0.
    EXPECT_EQ(root->viewArea->updateDelayedOperations(), 0);
}

// The root view ignores scrollable, unclip-level, dynamic, z-index and placement. It is its own
// rootPlacement, has no parent and is placed full. It is the only view that owns a sector map, and
// that map lives until the root is initialised again or released.
TEST_F(Placement, RootViewIgnoresItsChildAttributesAndOwnsTheSectorMap)
{
    SectorMapCounter maps;
    CTestView* root = rootView({{"is-scrollable", "true"},
                                {"unclip-level", "3"},
                                {"is-dynamic", "true"},
                                {"z-index", "77"},
                                {"placement", "left"}});
    EXPECT_EQ(root->rootPlacement, root);
    EXPECT_EQ(root->parentPlacement, nullptr);
    ASSERT_NE(root->viewArea, nullptr);
    EXPECT_FALSE(root->viewArea->isScrollable);
    EXPECT_EQ(root->viewArea->unclipLevel, 0);
    EXPECT_EQ(root->viewArea->placement, CViewArea::PlacementFull);
    EXPECT_FALSE(root->isDynamic);
    EXPECT_EQ(root->zIndex, 0);
    EXPECT_NE(root->getSectorMap(), nullptr);

    // Only a root view owns (and so frees) a sector map.
    CTestView* child = view(root, "child");
    EXPECT_EQ(child->getSectorMap(), nullptr);
    EXPECT_EQ(child->rootPlacement, root);
    CSectorMap* map = root->getSectorMap();
    // Releasing a child leaves the root's map untouched, and only one map has been created.
    child->release();
    EXPECT_EQ(root->getSectorMap(), map);
    EXPECT_EQ(maps.created, 1);
    EXPECT_EQ(maps.destroyed, 0);
    // Initialising the root again replaces its map.
    ASSERT_EQ(root->init(), 0);
    EXPECT_NE(root->getSectorMap(), nullptr);
    EXPECT_EQ(maps.created, 2);
    EXPECT_EQ(maps.destroyed, 1);
    view(root, "again");
    // Releasing the root destroys its current map, for two destructions in all.
    root->release();
    EXPECT_EQ(maps.destroyed, 2);
}

// An unclip level of 0 or empty is derived from the parent: under 1 it becomes 2, under -1 it
// stays -1, under 0 it stays 0. A nonzero level ("-2", "5") is kept as written.
TEST_F(Placement, UnclipLevelAndDynamicFlagAreInherited)
{
    CTestView* root = rootView();
    CTestView* one = view(root, "one", {{"unclip-level", "1"}, {"is-dynamic", "true"}});
    CTestView* minus = view(root, "minus", {{"unclip-level", "-1"}});
    CTestView* zero = view(root, "zero");
    struct Case {
        CTestView* parent;
        char const* level;
        int expected;
    };
    for (Case c : {Case{one, "0", 2}, Case{one, "", 2}, Case{minus, "0", -1}, Case{zero, "0", 0}, Case{one, "-2", -2},
                   Case{zero, "5", 5}}) {
        CTestView* v = view(c.parent, "v", {{"unclip-level", c.level}});
        EXPECT_EQ(v->viewArea->unclipLevel, c.expected) << c.level;
    }

    // A dynamic parent makes every descendant dynamic unless one opts out.
    CTestView* inherited = view(one, "inherited");
    CTestView* forced = view(one, "forced", {{"is-force-non-dynamic", "true"}});
    CTestView* below = view(forced, "below");
    CTestView* free = view(zero, "free", {{"is-dynamic", "true"}});
    EXPECT_TRUE(inherited->isDynamic);
    EXPECT_FALSE(forced->isDynamic);
    EXPECT_FALSE(below->isDynamic);
    EXPECT_TRUE(free->isDynamic);
    EXPECT_FALSE(zero->isDynamic);
}

// The default z-index is the parent's z, plus the child's position, plus 1000, plus position times
// 100000. The third root child is 0+3+1000+300000. An explicit value replaces the
// position-times-100000 term. A dynamic child uses 1500 in place of 1000.
TEST_F(Placement, ZIndexFollowsTheDefaultRuleAndRelativeTargets)
{
    CTestView* root = rootView();
    CTestView* first = view(root, "first");
    CTestView* second = view(root, "second");
    CTestView* third = view(root, "third");
    EXPECT_EQ(first->zIndex, 0 + 1 + 1000 + 1 * 100000);
    EXPECT_EQ(second->zIndex, 0 + 2 + 1000 + 2 * 100000);
    EXPECT_EQ(third->zIndex, 0 + 3 + 1000 + 3 * 100000);

    CTestView* panel = view(third, "panel", {{"z-index", "200000000"}});
    EXPECT_EQ(panel->zIndex, third->zIndex + 1 + 1000 + 200000000);

    // A dynamic first child of a view at 2000 that is not the root view.
    CTestView* holderView = view(first, "holder");
    // Setting zIndex 2000 directly gives a parent that is not the root view and sits at 2000.
    holderView->zIndex = 2000;
    EXPECT_EQ(view(holderView, "dyn", {{"is-dynamic", "true"}})->zIndex, 2000 + 1 + 1500);
    EXPECT_EQ(view(holderView, "five", {{"z-index", "5"}})->zIndex, 2000 + 2 + 1000 + 5);

    // "-1 ^" is the parent's z minus one. From "deeper", "-1 ^^" reaches past "under" to "panel",
    // giving the same panel.z - 1.
    CTestView* under = view(panel, "under", {{"z-index", "-1 ^"}});
    EXPECT_EQ(under->zIndex, panel->zIndex - 1);
    CTestView* deeper = view(under, "deeper", {{"z-index", "-1 ^^"}});
    EXPECT_EQ(deeper->zIndex, panel->zIndex - 1);

    // Under the root (z 0) "-1 ^" gives -1, which takes the default rule
    // with nothing added.
    CTestView* fourth = view(root, "fourth", {{"z-index", "-1 ^"}});
    EXPECT_EQ(fourth->zIndex, 4 + 1000 + 4 * 100000);

    console.lines.clear();
    // An unresolved target logs one line naming the target and the view. The view then takes the
    // default rule for position 5: 5+1000+500000.
    CTestView* lost = view(root, "lost", {{"z-index", "5 ^nothing"}});
    EXPECT_EQ(lost->zIndex, 5 + 1000 + 5 * 100000);
    ASSERT_EQ(console.lines.size(), 1u);
    EXPECT_EQ(console.lines[0], "Z-index target not found: ^nothing // " + narrow(lost->getFullName()));

    // Dynamic children take the parent's dynamic base, static ones keep
    // the parent's z-order as theirs.
    CTestView* layer = view(first, "layer", {{"z-index-dynamic-childs", "110000000"}});
    // A dynamic child of "layer" starts from layer's z-index-dynamic-childs base:
    // 110000000+1+1500+3. The static child "s" starts from layer's own z: layer.z+2+1000.
    EXPECT_EQ(view(layer, "d", {{"is-dynamic", "true"}, {"z-index", "3"}})->zIndex, 110000000 + 1 + 1500 + 3);
    EXPECT_EQ(view(layer, "s")->zIndex, layer->zIndex + 2 + 1000);
}

TEST_F(Placement, ScaleAndRectangleText)
{
    CTestView* root = rootView();
    {
        ScaleScope scale(1.5);
        // At scale 1.5, applyScale(10) returns 15.
        EXPECT_DOUBLE_EQ(root->applyScale(10), 15);
    }
    struct Case {
        CRectangle r;
        char const* text;
    };
    // Rectangles print as "(x y; w x h)" with two decimals each: 7.125 prints as 7.13, and -0.004
    // prints as 0.00.
    for (Case c : {Case{{10, 20.5, 100, 0.25}, "(10.00 20.50; 100.00 x 0.25)"},
                   Case{{-3.5, 0, 0, 0}, "(-3.50 0.00; 0.00 x 0.00)"}, Case{{0, 0, 0, 0}, "(0.00 0.00; 0.00 x 0.00)"},
                   Case{{0.05, -0.004, 12, 7.125}, "(0.05 0.00; 12.00 x 7.13)"}})
        EXPECT_EQ(text(c.r), c.text);
}

// A view class that takes "width" for itself.
class CWideView : public CTestView {
public:
    // A test view class that registers the base test handlers and then a handler of its own for
    // "width".
    static constexpr char const* Tag = "test:wide-view";
    int widths = 0;
    static CObject* create() { return new CWideView; }
    static void registerHandlers(CObjectHandlers& h)
    {
        CTestView::registerHandlers(h);
        h.regAttribute("width", &_attrOwnWidth);
    }
    // Only counts its calls and returns 0, so an area written by "width" would show that the
    // placement handler ran instead.
    static long _attrOwnWidth(CObject* o, CAttribute&)
    {
        ++static_cast<CWideView*>(o)->widths;
        return 0;
    }
};

// Registering the placement handlers twice still leaves exactly 32 attribute entries more than a
// plain CObject, and no extra event handlers. Each name maps to the handler at the same index in
// the second array.
TEST_F(Placement, AttributeTableHoldsThe32NamesInOrder)
{
    char const* const names[] = {"alignment-h",
                                 "alignment-v",
                                 "compact-width",
                                 "compact-height",
                                 "draw-opacity",
                                 "hint",
                                 "inline-alignment-h",
                                 "inline-alignment-v",
                                 "inner-border",
                                 "is-disabled",
                                 "is-hidden",
                                 "is-inline-vertical",
                                 "is-new-inline-row",
                                 "is-visible",
                                 "max-width",
                                 "max-height",
                                 "min-ratio-x",
                                 "min-ratio-y",
                                 "min-width",
                                 "min-height",
                                 "offset-x",
                                 "offset-y",
                                 "opacity",
                                 "outer-border",
                                 "placement",
                                 "ratio-x",
                                 "ratio-y",
                                 "scroller-width",
                                 "scroller-height",
                                 "spread",
                                 "width",
                                 "height"};
    // The handlers are listed in the same order as the names.
    CAttributeHandler const functions[] = {&CViewBasePlacement::_attrAlignmentH,
                                           &CViewBasePlacement::_attrAlignmentV,
                                           &CViewBasePlacement::_attrCompactWidth,
                                           &CViewBasePlacement::_attrCompactHeight,
                                           &CViewBasePlacement::_attrDrawOpacity,
                                           &CViewBasePlacement::_attrHint,
                                           &CViewBasePlacement::_attrInlineAlignmentH,
                                           &CViewBasePlacement::_attrInlineAlignmentV,
                                           &CViewBasePlacement::_attrInnerBorder,
                                           &CViewBasePlacement::_attrIsDisabled,
                                           &CViewBasePlacement::_attrIsHidden,
                                           &CViewBasePlacement::_attrIsInlineVertical,
                                           &CViewBasePlacement::_attrIsNewInlineRow,
                                           &CViewBasePlacement::_attrIsVisible,
                                           &CViewBasePlacement::_attrMaxWidth,
                                           &CViewBasePlacement::_attrMaxHeight,
                                           &CViewBasePlacement::_attrMinRatioX,
                                           &CViewBasePlacement::_attrMinRatioY,
                                           &CViewBasePlacement::_attrMinWidth,
                                           &CViewBasePlacement::_attrMinHeight,
                                           &CViewBasePlacement::_attrOffsetX,
                                           &CViewBasePlacement::_attrOffsetY,
                                           &CViewBasePlacement::_attrOpacity,
                                           &CViewBasePlacement::_attrOuterBorder,
                                           &CViewBasePlacement::_attrPlacement,
                                           &CViewBasePlacement::_attrRatioX,
                                           &CViewBasePlacement::_attrRatioY,
                                           &CViewBasePlacement::_attrScrollerWidth,
                                           &CViewBasePlacement::_attrScrollerHeight,
                                           &CViewBasePlacement::_attrSpread,
                                           &CViewBasePlacement::_attrWidth,
                                           &CViewBasePlacement::_attrHeight};
    CObjectHandlers plain;
    CObject::registerHandlers(plain);
    CObjectHandlers table;
    CViewBasePlacement::registerHandlers(table);
    // The second registration does not add duplicate entries.
    CViewBasePlacement::registerHandlers(table);
    EXPECT_EQ(table.attributeHandlers.getItemCount(), plain.attributeHandlers.getItemCount() + 32);
    EXPECT_EQ(table.eventHandlers.getItemCount(), plain.eventHandlers.getItemCount());
    for (int i = 0; i < 32; ++i) {
        auto* node = table.attributeHandlers.findNode(names[i]);
        ASSERT_NE(node, nullptr) << names[i];
        EXPECT_EQ(node->value, functions[i]) << names[i];
    }

    // A derived class that registers "width" again gets it; other names stay.
    ensureClass(CWideView::Tag, &CWideView::create, &CWideView::registerHandlers);
    CTestView* root = rootView();
    auto* wide = static_cast<CWideView*>(add(root, "wide", CWideView::Tag));
    ASSERT_EQ(wide->init(), 0);
    EXPECT_EQ(set(wide, "width", "26"), "");
    EXPECT_EQ(wide->widths, 1);
    // "width" went to the class's own handler, so sizeModeX stays None. "height" still reaches the
    // placement handler and becomes Manual.
    EXPECT_EQ(wide->viewArea->sizeModeX, CViewArea::SizeModeNone);
    EXPECT_EQ(set(wide, "height", "26"), "");
    EXPECT_EQ(wide->viewArea->sizeModeY, CViewArea::SizeModeManual);

    // The entry passes a failure on with one line more; success makes no record.
    CTestView* plainView = view(root, "plain");
    ScaleScope scale(1.5);
    CAttribute ok;
    ok.assignOptimal("26");
    // Calling the handler directly at scale 1.5 returns 0 and stores 26 as 39.
    EXPECT_EQ(CViewBasePlacement::_attrWidth(plainView, ok), 0);
    EXPECT_FLOAT_EQ(var(plainView, CViewArea::sizeX), 39);
    CAttribute bad;
    bad.assignOptimal("sideways");
    // A failing handler returns an error with three lines: the message first, and a third line
    // that names the placement header without the " // " view-name suffix.
    auto lines = takeLines(CViewBasePlacement::_attrAlignmentH(plainView, bad));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Invalid alignment-h 'sideways'.");
    EXPECT_NE(lines[2].find("Sources/UI/Views/CViewBasePlacement.h"), std::string::npos) << lines[2];
    EXPECT_EQ(lines[2].find(" // "), std::string::npos) << lines[2];
}

} // namespace
