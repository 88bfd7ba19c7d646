/*
 * Tests view initialisation: choosing or borrowing a colour table, reading colour slots, ways init
 * can fail and the safe release after each, looking up the root palette, binding scroller bars,
 * the order of ready signals on a root view, hit-test redirects and reacting to palette updates.
 * Views are built through the fixture helpers windowRoot, view, add and build under the ui, holder
 * and palette objects it provides.
 */
#include <gtest/gtest.h>

#include "UI/ViewTestSupport.h"

namespace ziqtest {
namespace {

class CViewInit : public ViewFixture {};

TEST_F(CViewInit, OwnTableHasBasePanelAndRootsTable)
{
    ziq::CView* root = windowRoot("win", {{"shared-color", "^"}});
    ziq::CView* child = view(root, "child", {{"debug-area", "1"}, {"is-auto-ratio", "true"}});
    // A root view takes its own table whatever "shared-color" says.
    ASSERT_NE(root->viewColors, nullptr);
    EXPECT_FALSE(root->isSharedColors);
    ASSERT_NE(child->viewColors, nullptr);
    EXPECT_NE(child->viewColors, root->viewColors);
    // A view that does not share colours starts with "Panel" as its base colour name.
    EXPECT_EQ(narrow(child->viewColors->baseColorName), "Panel");
    EXPECT_EQ(child->viewColors->rootColors, root->viewColors);
    // The root's table points to itself as the root table, so child tables can reach it through
    // rootColors.
    EXPECT_EQ(root->viewColors->rootColors, root->viewColors);
    EXPECT_EQ(root->viewColors->dynamicPalette, palette);
    EXPECT_EQ(child->rootView, root);
    EXPECT_EQ(child->parentView, root);
    EXPECT_EQ(root->parentView, nullptr);
    EXPECT_TRUE(child->isDebugArea);
    EXPECT_TRUE(child->isAutoRatio);
    EXPECT_FALSE(root->isDebugArea);
    // A view that initialised correctly has two clip regions, and index 1 is the total-area
    // region.
    EXPECT_EQ(child->clipRegions.getItemCount(), 2);
    EXPECT_EQ(child->totalClipRegionIndex, 1);
}

TEST_F(CViewInit, SharedColorParentBorrowsTableUnchanged)
{
    ziq::CView* root = windowRoot();
    ziq::CView* owner = view(root, "owner", {{"color-slots", "A|B"}});
    owner->viewColors->setBaseColorName("Knob");
    // Borrowing with "^" ignores the borrower's own color-slots, so the owner's table keeps "A|B".
    ziq::CView* borrower = view(owner, "borrower", {{"shared-color", "^"}, {"color-slots", "X"}});
    EXPECT_TRUE(borrower->isSharedColors);
    EXPECT_EQ(borrower->viewColors, owner->viewColors);
    // The borrower changed nothing of the owner's set-up.
    EXPECT_EQ(narrow(owner->viewColors->baseColorName), "Knob");
    ASSERT_EQ(owner->viewColors->slotColorNames.getItemCount(), 2);
    EXPECT_EQ(narrow(owner->viewColors->slotColorNames[0]), "A");
    // A borrower still gets its own two clip regions.
    EXPECT_EQ(borrower->clipRegions.getItemCount(), 2);

    // Releasing the borrower leaves the owner's table; releasing the owner
    // frees it (the sanitizer build sees a double free or a leak).
    ziq::CViewColors* table = owner->viewColors;
    borrower->release();
    EXPECT_EQ(owner->viewColors, table);
    EXPECT_EQ(narrow(table->baseColorName), "Knob");
    owner->release();
}

TEST_F(CViewInit, ColorSlotsDropEmptyPiecesAndDotIsEmptyName)
{
    struct Row {
        char const* slots;
        std::vector<std::string> expected;
    };
    // Slots are split on '|', empty pieces are dropped and "." stands for an empty name.
    Row const rows[] = {
        {".|Outer|Inner|Text", {"", "Outer", "Inner", "Text"}},
        {"|A||B|", {"A", "B"}},
        {"A|.", {"A", ""}},
        {"", {""}}, // a table starts with one empty slot name
    };
    ziq::CView* root = windowRoot();
    int n = 0;
    for (auto const& row : rows) {
        std::string const name = "v" + std::to_string(n++);
        ziq::CView* v = view(root, name.c_str(), {{"color-slots", row.slots}});
        std::vector<std::string> got;
        for (int i = 0; i < v->viewColors->slotColorNames.getItemCount(); ++i)
            got.push_back(narrow(v->viewColors->slotColorNames[i]));
        EXPECT_EQ(got, row.expected) << row.slots;
    }
}

// Every failing row of init, each followed by a release, which must touch
// nothing the failed view never got (run under the sanitizer build).
TEST_F(CViewInit, FailureRowsAndReleaseAfterEach)
{
    // "plain" is built as a CRecorder rather than a view, so pointing shared-color at it cannot
    // give a colour table.
    ensureClass(CRecorder::Tag, &CRecorder::create, &CRecorder::registerHandlers);
    ziq::CView* root = windowRoot();
    build(root, "plain", CRecorder::Tag);
    // A placement view that is not a CView works as a root with no root view of its own (row f4)
    // and as a parent with no sector map (row f5).
    auto* plainRoot = static_cast<ziq::CObject*>(add(holder, "plainroot", CPlainPlacementView::Tag));
    EXPECT_EQ(plainRoot->setAttribute("is-root-view", "true", false), 0);
    EXPECT_EQ(plainRoot->init(), 0);
    auto* plainParent = add(root, "plainparent", CPlainPlacementView::Tag);
    EXPECT_EQ(plainParent->init(), 0);

    struct Row {
        ziq::CObject* parent;
        char const* name;
        Attrs attrs;
        char const* message;
    };
    Row const rows[] = {
        {root, "f1", {{"shared-color", "^.plain"}}, "Unable to find shared color."},
        {root, "f2", {{"shared-color", "^.nothing"}}, "Unable to find shared color."},
        {root, "f3", {{"shared-color", "^.later"}}, "Shared color view '^.later' is not initialised yet."},
        {plainRoot, "f4", {}, "Unable to find root view."},
        {plainParent, "f5", {}, "Unable to find sector map."},
        {holder, "f6", {}, "Unable to locate parent view."},
    };
    // Made after the rows but before the loop, so row f3 finds a view that has not been
    // initialised yet.
    add(root, "later", ziq::CView::Tag); // made, never initialised
    for (auto const& row : rows) {
        long err = 0;
        ziq::CView* v = view(row.parent, row.name, row.attrs, &err);
        ASSERT_NE(err, 0) << row.name;
        EXPECT_EQ(firstLineOf(err), row.message) << row.name;
        // No clip regions means init stopped before it set them up, and release must cope with
        // that.
        EXPECT_EQ(v->clipRegions.getItemCount(), 0) << row.name;
        v->release();
    }
}

TEST_F(CViewInit, RootPaletteMissingOrForeignFailsCheckedLookup)
{
    long err = 0;
    // Without a "palette" attribute a root view looks up "ui.palette" with a type check.
    palette->release();
    ziq::CView* v = view(holder, "r1", {{"is-root-view", "true"}}, &err);
    EXPECT_NE(firstLineOf(err).find("Unable to find object 'ui.palette'"), std::string::npos) << firstLineOf(err);
    v->release();

    // An object with the right name but the wrong type fails that type check.
    add(ui, "palette"); // a plain object in its place
    v = view(holder, "r2", {{"is-root-view", "true"}}, &err);
    EXPECT_NE(firstLineOf(err).find("Incompatible type of object 'ui.palette'"), std::string::npos) << firstLineOf(err);
    v->release();

    // A root with a "palette" of its own does not need "ui.palette".
    v = view(holder, "r3", {{"is-root-view", "true"}, {"palette", "own"}});
    EXPECT_EQ(v->viewColors->dynamicPalette, nullptr);
    v->release();
}

TEST_F(CViewInit, ScrollableViewBindsItsScrollerBars)
{
    ziq::CView* root = windowRoot();
    ziq::CView* plain = view(root, "plain");
    auto* scroll = static_cast<ziq::CView*>(add(root, "scroll", ziq::CView::Tag));
    EXPECT_EQ(scroll->setAttribute("is-scrollable", "true", false), 0);
    // The scroller views are added after init and initAttrs, so the bars are found only during
    // initChilds.
    EXPECT_EQ(scroll->init(), 0);
    EXPECT_EQ(scroll->initAttrs(), 0);
    view(view(scroll, "scroller-h"), "bar");
    ziq::CView* barV = view(view(scroll, "scroller-v"), "bar");
    EXPECT_EQ(scroll->initChilds(), 0);
    EXPECT_EQ(scroll->scrollerBarV.get(), barV);
    ASSERT_NE(scroll->scrollerBarH.get(), nullptr);
    // Both bars resolve to the "bar" child of their scroller, which gives this full dotted name.
    EXPECT_EQ(narrow(scroll->scrollerBarH.get()->getFullName()), narrow(scroll->getFullName()) + ".scroller-h.bar");
    EXPECT_EQ(plain->scrollerBarV.get(), nullptr);
    // A view that cannot scroll leaves both its bar reference and its name empty.
    EXPECT_TRUE(plain->scrollerBarV.getObjectName().isEmpty());
}

TEST_F(CViewInit, RootLaysOutThenContentReadyThenViewReady)
{
    ensureClass(CRecorder::Tag, &CRecorder::create, &CRecorder::registerHandlers);
    CRecorder* listener = static_cast<CRecorder*>(build(ui, "listener", CRecorder::Tag));
    auto* root = static_cast<ziq::CView*>(add(holder, "win", ziq::CView::Tag));
    EXPECT_EQ(root->setAttribute("is-root-view", "true", false), 0);
    EXPECT_EQ(root->setAttribute("width", "200", false), 0);
    EXPECT_EQ(root->init(), 0);
    EXPECT_EQ(root->initAttrs(), 0);
    listener->listenObject(root->getFullName(), "view-ready", "ping");
    // The renderer is added after initAttrs, which is why content-ready is only sent during
    // initChilds.
    window = static_cast<CTestRenderer*>(build(root, "renderer", CTestRenderer::Tag));
    calls().clear();
    EXPECT_EQ(root->initChilds(), 0);
    EXPECT_EQ(root->viewArea->totalRect.width, 200); // laid out
    // Layout comes first, then the renderer gets content-ready, and only then are the view-ready
    // listeners told.
    EXPECT_EQ(calls(), (std::vector<std::string>{"win.renderer:content-ready", "ui.listener:ping"}));

    // A root view without a window still tells its listeners.
    auto* bare = static_cast<ziq::CView*>(add(holder, "bare", ziq::CView::Tag));
    EXPECT_EQ(bare->setAttribute("is-root-view", "true", false), 0);
    EXPECT_EQ(bare->init(), 0);
    listener->listenObject(bare->getFullName(), "view-ready", "ping");
    calls().clear();
    EXPECT_EQ(bare->initChilds(), 0);
    EXPECT_EQ(calls(), std::vector<std::string>{"ui.listener:ping"});
}

TEST_F(CViewInit, HitTestsFollowTheRedirect)
{
    ziq::CView* root = windowRoot();
    ziq::CView* owner = view(root, "owner");
    // "^" sends hit tests on to the parent; a view with no redirect returns null.
    ziq::CView* part = view(owner, "part", {{"redirect-get-view-at", "^"}});
    EXPECT_EQ(part->getRedirectView(), owner);
    EXPECT_EQ(owner->getRedirectView(), nullptr);
    // Setting the attribute after init takes effect straight away.
    EXPECT_EQ(part->setAttribute("redirect-get-view-at", "^.^", true), 0);
    EXPECT_EQ(part->getRedirectView(), root);
}

TEST_F(CViewInit, PaletteUpdateMarksTableAndRedrawsRoot)
{
    ziq::CView* root = windowRoot("win", {}, ui);
    root->viewColors->isUpdateNeeded = false;
    root->isFullRedraw = false;
    // The palette's update event reaches the root, which marks its colour table for update and
    // asks for a full redraw.
    EXPECT_EQ(palette->sendEvent("dynamic-palette-updated", false), 0);
    EXPECT_TRUE(root->viewColors->isUpdateNeeded);
    EXPECT_TRUE(root->isFullRedraw);
}

} // namespace
} // namespace ziqtest
