// Window positions kept relative to the parent window in the application
// data ("winpos-plugin-settings"), in a scratch XDG_CONFIG_HOME.
#include <string>

#include "Core/App/CAppData.h"
#include "Core/AppDataTestSupport.h"
#include "UI/RendererTestSupport.h"

namespace ziqtest {
namespace {

using ziq::AppDataGlobal;
using ziq::AppDataLocal;
using ziq::CString;
using ziq::CView;

// Attaches both application-data stores to a scratch tree, then opens a parent window with
// position id "plugin" at (100, 200); each test opens child "settings" windows from its "opener"
// view and reads what they store under "winpos-plugin-settings".
class CWindowPositionTest : public RendererFixture {
protected:
    void SetUp() override
    {
        RendererFixture::SetUp();
        tree.attach(AppDataLocal);
        tree.attach(AppDataGlobal);
        // The parent window "plugin" at (100, 200), opened from nothing.
        Recipe recipe;
        recipe.root = {{"window-x", "100"}, {"window-y", "200"}, {"window-position-id", "plugin"}};
        recipe.fill = [](CView*) {};
        CView* root = makeWindow("main", 400, 300, recipe);
        opener = view(root, "opener");
    }

    void TearDown() override
    {
        RendererFixture::TearDown();
        // Runs after the base teardown, so the windows are gone before the stores are given back
        // their default folder.
        AppDataLocal.assignBaseFolder();
        AppDataGlobal.assignBaseFolder();
    }

    // The window "settings" opened from the parent's view, asked for (600, 500).
    CProbeRenderer* settings(char const* name, Attrs extra = {})
    {
        Recipe recipe;
        recipe.parent = opener;
        recipe.root = {{"window-x", "600"},
                       {"window-y", "500"},
                       {"window-position-id", "settings"},
                       {"is-window-position-stored", "true"},
                       {"is-window-position-storing-enabled", "true"}};
        // Extra attributes go after the defaults; the disabled-storing test shows a later entry
        // overrides an earlier one of the same name.
        recipe.root.insert(recipe.root.end(), extra.begin(), extra.end());
        // The store timer must exist for tick() to find it; a missing one only matters here, not
        // to window creation.
        recipe.timers = {"render-timer", "winpos-store-timer"};
        return rendererOf(makeWindow(name, 200, 100, recipe));
    }

    static std::string item(ziq::CAppData& store = AppDataLocal)
    {
        return narrow(store.getString(CString("winpos-plugin-settings"), CString("<none>")));
    }

    // Ticks the store timer directly, so a write happens exactly when a test asks instead of on
    // the event loop.
    static void tick(CProbeRenderer* r) { static_cast<ziq::CTimer*>(r->findObject(".winpos-store-timer"))->tick(); }

    AppDataTree tree;
    CView* opener = nullptr;
};

TEST_F(CWindowPositionTest, StoredOffsetIsScaledAndRounded)
{
    struct Case {
        double scale;
        char const* value;
    } const cases[] = {{1.0, "150 -41"}, {2.0, "75 -20"}};
    int index = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.value);
        ziq::LocalSettings.uiScale = c.scale;
        CProbeRenderer* r = settings(("s" + std::to_string(index++)).c_str());
        // The user left it 150 right of and 40.5 above the parent.
        nativeOf(r)->x = 250;
        nativeOf(r)->y = 159.5;
        // Moving the native window alone sets no flag; the tick writes only a flagged window and
        // clears the flag.
        r->isWindowPositionChanged = true;
        tick(r);
        EXPECT_EQ(item(), c.value);
        EXPECT_FALSE(r->isWindowPositionChanged);
        // Each case opens a new window under its own name, so the last one is released first.
        r->getRootView()->release();
    }
}

TEST_F(CWindowPositionTest, RestoredItems)
{
    struct Case {
        double scale;
        char const* value;
        // Restored place is parent plus offset times scale: "75 -20" at scale 2 gives (250, 160).
        // Both parts of "0x10 #10" read as 16; "12.5" reads as 0 while "3" still applies; anything
        // other than two space-separated parts leaves the asked (600, 500).
        double x, y;
    } const cases[] = {
        {2.0, "75 -20", 250, 160},
        {1.0, "150 -41", 250, 159},
        {1.0, "  150   -41 ", 250, 159},
        {1.0, "0x10 #10", 116, 216},
        {1.0, "12.5 3", 100, 203},
        // Not two parts: left where it was asked to be.
        {1.0, "150,-41", 600, 500},
        {1.0, "150", 600, 500},
        {1.0, "1 2 3", 600, 500},
    };
    int index = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.value);
        ziq::LocalSettings.uiScale = c.scale;
        // Written before the window is made, since the position is read while it opens.
        ASSERT_TRUE(AppDataLocal.setString(CString("winpos-plugin-settings"), CString(c.value), nullptr));
        CProbeRenderer* r = settings(("s" + std::to_string(index++)).c_str());
        ASSERT_NE(nativeOf(r), nullptr);
        EXPECT_EQ(nativeOf(r)->x, c.x);
        EXPECT_EQ(nativeOf(r)->y, c.y);
        r->getRootView()->release();
    }
}

TEST_F(CWindowPositionTest, DisabledStoringStillWritesMoves)
{
    ASSERT_TRUE(AppDataLocal.setString(CString("winpos-plugin-settings"), CString("150 -41"), nullptr));
    CProbeRenderer* r = settings("s", {{"is-window-position-storing-enabled", "false"}});
    EXPECT_EQ(nativeOf(r)->x, 600);
    // Two moves before one tick: written once, with the later place.
    ASSERT_EQ(r->setAttribute("x", 130, true), 0);
    ASSERT_EQ(r->setAttribute("x", 140, true), 0);
    tick(r);
    EXPECT_EQ(item(), "40 300");
    ASSERT_TRUE(AppDataLocal.setString(CString("winpos-plugin-settings"), CString("kept"), nullptr));
    tick(r);
    EXPECT_EQ(item(), "kept");
}

TEST_F(CWindowPositionTest, TheGlobalStore)
{
    ASSERT_TRUE(AppDataGlobal.setString(CString("winpos-plugin-settings"), CString("10 20"), nullptr));
    // "10 20" from the global store places it at (110, 220); moving y to 260 stores "10 60" there
    // and nothing locally.
    CProbeRenderer* r = settings("s", {{"is-window-position-stored-globally", "true"}});
    EXPECT_EQ(nativeOf(r)->x, 110);
    EXPECT_EQ(nativeOf(r)->y, 220);
    ASSERT_EQ(r->setAttribute("y", 260, true), 0);
    tick(r);
    EXPECT_EQ(item(AppDataGlobal), "10 60");
    EXPECT_EQ(item(AppDataLocal), "<none>");
}

TEST_F(CWindowPositionTest, IdsAndWindowsWithoutParent)
{
    // No own id: the window is not made.
    long err = 0;
    Recipe recipe;
    recipe.parent = opener;
    recipe.root = {{"window-position-id", ""},
                   {"is-window-position-stored", "true"},
                   {"is-window-position-storing-enabled", "true"}};
    recipe.timers = {"render-timer", "winpos-store-timer"};
    makeWindow("noid", 200, 100, recipe, &err);
    EXPECT_NE(firstLineOf(err).find("Window position ID is empty."), std::string::npos);
    // A window without a parent window keeps nothing.
    recipe.parent = nullptr;
    // Entry 0 is "window-position-id", given a value so only the missing parent differs.
    recipe.root[0].second = "lonely";
    CProbeRenderer* r = rendererOf(makeWindow("top", 200, 100, recipe));
    ASSERT_EQ(r->setAttribute("x", 130, true), 0);
    tick(r);
    EXPECT_TRUE(tree.files().empty());
}

} // namespace
} // namespace ziqtest
