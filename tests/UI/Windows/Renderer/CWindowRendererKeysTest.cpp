// Keys reaching the focused view with the editing shortcuts, the guard on
// losing the focus, and the pointer carried across the display's edges.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/MainLoopTestSupport.h"
#include "Platform/CPlatHeadlessWindow.h"
#include "UI/WindowTestSupport.h"

namespace ziqtest {
namespace {

using Calls = std::vector<std::string>;

// Fixture with one 300 x 200 window whose root holds a focusable "field", 100 wide and full
// height, on its left side; each test starts with the field unfocused and nothing recorded.
class RendererKeys : public WindowFixture {
protected:
    // The base SetUp runs first, the window is built and bound to the shared data, and only then
    // is it registered; a nonzero result from registerWindow stops the test here.
    void SetUp() override
    {
        WindowFixture::SetUp();
        recorderWindow("win", 0, 0, 300, 200, {}, [&](CRecorderView* root) {
            recorder(root, "field",
                     {{"placement", "left"}, {"width", "100"}, {"height", "full"}, {"is-focusable", "true"}});
        });
        win = window;
        win->windowSharedData.bindRequired(win, "ui.window-shared-data", ziq::CString(), nullptr, ziq::CString());
        ASSERT_EQ(shared->registerWindow(win), 0);
        // The headless backend is a process-wide instance, so it is reset here and in TearDown to
        // keep one test's state out of the next; the calls recorded while building the window are
        // dropped too.
        ziq::CPlatHeadlessWindowBackend::instance().reset();
        calls().clear();
    }

    void TearDown() override
    {
        ziq::CPlatHeadlessWindowBackend::instance().reset();
        WindowFixture::TearDown();
    }

    // Focuses the field directly, then clears the record so the field's own focus notification is
    // not counted against the key checks that follow.
    void focusField()
    {
        ASSERT_EQ(shared->setFocusedView(win, find<ziq::CView>("win.field"), false), 0);
        calls().clear();
    }

    // special -1 leaves out whether the code is a special key.
    Calls key(char const* event, int code, bool isCtrl, bool isShift, int special = -1)
    {
        ziq::CAttributeMap map;
        map["keycode"] = code;
        if (special >= 0)
            map["is-special-key"] = special;
        map["is-alt"] = 0;
        map["is-ctrl"] = isCtrl ? 1 : 0;
        map["is-shift"] = isShift ? 1 : 0;
        long const err = win->runEvent(event, map);
        EXPECT_EQ(err, 0) << firstLineOf(err);
        return take();
    }

    CTestRenderer* win = nullptr;
};

TEST_F(RendererKeys, CtrlAndShiftMakeTheEditingShortcuts)
{
    focusField();
    // Ctrl with a letter is matched without regard to case ('C' and 'c' give the same code), ctrl
    // with a letter outside the table such as 'Q' delivers nothing, and a zero code delivers
    // nothing; when the event says is-special-key 0, codes in the special range are kept as plain
    // characters, except with ctrl for 0x7F02.
    struct Case {
        int code;
        bool isCtrl, isShift;
        int special;  // -1: the event does not say
        int expected; // 0: nothing delivered
        bool isSpecial;
    } const cases[] = {
        {'C', true, false, -1, 0x7F16, true},
        {'c', true, true, -1, 0x7F16, true},
        {'Z', true, true, -1, 0x7F19, true},
        {'Z', true, false, -1, 0x7F18, true},
        {'y', true, false, -1, 0x7F19, true},
        {'a', true, false, -1, 0x7F14, true},
        {'X', true, false, -1, 0x7F15, true},
        {'v', true, false, 0, 0x7F17, true},
        {'Q', true, false, -1, 0, false},
        {'q', false, false, -1, 'q', false},
        {'Q', false, true, 0, 'Q', false},
        {0x7F02, false, true, -1, 0x7F17, true},
        {0x7F02, true, false, 1, 0x7F16, true},
        {0x7F18, false, true, -1, 0x7F19, true},
        {0x7F06, false, false, -1, 0x7F06, true},
        {0x7F0F, false, false, -1, 0, false},
        {0x7F10, false, true, 1, 0, false},
        {0, false, false, -1, 0, false},
        // Characters that share codes with the special keys stay characters.
        {0x7F06, false, false, 0, 0x7F06, false},
        {0x7F02, false, true, 0, 0x7F02, false},
        {0x7F0F, false, false, 0, 0x7F0F, false},
        {0x7F02, true, false, 0, 0, false},
    };
    for (auto const& c : cases) {
        Calls expected;
        // An empty expected list means the key must be swallowed; std::to_string on a bool
        // promotes it to int, so the expected fields read 0 or 1 like the recorded ones.
        if (c.expected)
            expected.push_back("field:key-press is-alt=0 is-ctrl=" + std::to_string(c.isCtrl) + " is-shift=" +
                               std::to_string(c.isShift) + " is-special-key=" + std::to_string(c.isSpecial) +
                               " keycode=" + std::to_string(c.expected));
        // The streamed code, modifiers and special flag name the failing row, since the loop
        // otherwise gives no hint which case broke.
        EXPECT_EQ(key("key-press", c.code, c.isCtrl, c.isShift, c.special), expected)
            << c.code << (c.isCtrl ? " ctrl" : "") << (c.isShift ? " shift" : "") << " special " << c.special;
    }
    // A release goes through the same mapping as a press: ctrl with 'c' reaches the field with the
    // same special code as the ctrl 'C' press row.
    EXPECT_EQ(
        key("key-release", 'c', true, false),
        (Calls{"field:key-release is-alt=0 is-ctrl=1 is-shift=0 is-special-key=1 keycode=" + std::to_string(0x7F16)}));
    // The modifiers are recorded whatever becomes of the key.
    key("key-press", 'Q', true, true);
    EXPECT_TRUE(shared->hidInfo.isCtrl);
    EXPECT_TRUE(shared->hidInfo.isShift);
}

TEST_F(RendererKeys, NoFocusedViewOrABlockedWindowTakesNoKey)
{
    // Before focusField nothing holds the focus, so even a plain letter reaches no view.
    EXPECT_EQ(key("key-press", 'a', false, false), Calls{});
    focusField();
    ASSERT_EQ(win->setAttribute("is-blocked", "true", true), 0);
    // A blocked window swallows the key, yet the shift modifier from the next press is still
    // written to the shared record.
    EXPECT_EQ(key("key-press", 'a', false, false), Calls{});
    EXPECT_TRUE(key("key-press", 'a', false, true).empty());
    EXPECT_TRUE(shared->hidInfo.isShift);
    ASSERT_EQ(win->setAttribute("is-blocked", "false", true), 0);
    ASSERT_EQ(find("win.field")->setAttribute("is-disabled", "true", true), 0);
    // Drops whatever the attribute changes recorded, so only the key's result is compared.
    calls().clear();
    EXPECT_EQ(key("key-press", 'a', false, false), Calls{});
}

TEST_F(RendererKeys, FocusRequestsMoveTheFocusAndALossWaitsOutTheGuard)
{
    ziq::CAttributeMap request;
    request["key-focus-view"] = "win.field";
    request["is-tab"] = 1;
    ASSERT_EQ(win->runEvent("change-key-focus", request), 0);
    EXPECT_EQ(take(), Calls{"field:focus is-tab=1"});
    // Sending the focus to the window's root, which takes no focus, blurs the field and empties
    // the focused path.
    request["key-focus-view"] = "win"; // a view that takes no focus clears it
    ASSERT_EQ(win->runEvent("change-key-focus", request), 0);
    EXPECT_EQ(take(), Calls{"field:blur"});
    EXPECT_EQ(narrow(shared->focusedViewPath), "");

    // With the manual clock, time moves only through setTime, so the guard's 0.2 s window can be
    // stepped across exactly.
    useManualLoopClock();
    shared->updateTime();
    focusField();
    // A text view taking the focus keeps it for 0.2 s.
    win->focusKeepUntil = shared->time + 0.2;
    struct Step {
        double after; // seconds after the focus was taken
        bool isCleared;
    } const steps[] = {{0.1, false}, {0.3, true}};
    double const start = shared->time;
    for (auto const& s : steps) {
        // Moves the loop clock by the gap between the wanted time and the current shared time; for
        // the 0.3 step after the 0.1 step it adds 0.2, so updateTime lands on start + 0.3.
        mainLoop().setTime(mainLoop().now() + (start + s.after - shared->time));
        shared->updateTime();
        // At 0.1 the loss is ignored because focusKeepUntil is still ahead; at 0.3 it has passed,
        // so the field is blurred and the path cleared.
        ASSERT_EQ(win->onFocusLost(), 0);
        EXPECT_EQ(take(), s.isCleared ? Calls{"field:blur"} : Calls{}) << s.after;
        EXPECT_EQ(narrow(shared->focusedViewPath), s.isCleared ? "" : "win.field") << s.after;
    }
}

// Remembers where the record and the system pointer stood when it heard.
struct KeysTestHandler : ziq::CHIDInfoUpdateHandler {
    // The shared input record whose positions the handler reports.
    ziq::CHIDInfo* hid = nullptr;
    // One log shared by every handler, so the order of the two entries shows the order of the
    // calls.
    std::vector<std::string>* heard = nullptr;
    char const* name = "";
    // Reports the record's position and reference position, cut to int, together with how many
    // warps the headless cursor has taken so far, which shows whether the handler ran before or
    // after the warp.
    void handleMouseMove() override
    {
        auto const& cursor = ziq::CPlatHeadlessCursor::instance();
        heard->push_back(std::string(name) + " pos " + std::to_string(int(hid->pos.x)) + "," +
                         std::to_string(int(hid->pos.y)) + " ref " + std::to_string(int(hid->refPos.x)) + "," +
                         std::to_string(int(hid->refPos.y)) + " warps " + std::to_string(cursor.warpCalls));
    }
};

TEST_F(RendererKeys, PointerMovesTellTheDragsBeforeTheWarp)
{
    std::vector<std::string> heard;
    KeysTestHandler first, second;
    for (auto* h : {&first, &second}) {
        h->hid = &shared->hidInfo;
        h->heard = &heard;
        shared->hidInfo.addUpdateHandler(h);
    }
    first.name = "first";
    second.name = "second";
    ziq::CAttributeMap map;
    map["x"] = 100.0;
    map["y"] = 200.0;
    ASSERT_EQ(win->runEvent("move-mouse-cursor", map), 0);
    // Both entries show warps 0 and come in the order the handlers were added; the single warp to
    // (100, 200) happens only after both have heard.
    EXPECT_EQ(heard, (std::vector<std::string>{"first pos 100,200 ref 100,200 warps 0",
                                               "second pos 100,200 ref 100,200 warps 0"}));
    auto const& cursor = ziq::CPlatHeadlessCursor::instance();
    EXPECT_EQ(cursor.warpCalls, 1);
    EXPECT_EQ(cursor.x, 100.0);
    EXPECT_EQ(cursor.y, 200.0);
    // The handlers live on the stack, so they are taken off the shared record before they go out
    // of scope.
    shared->hidInfo.removeUpdateHandler(&first);
    shared->hidInfo.removeUpdateHandler(&second);
}

TEST_F(RendererKeys, TheWrapCarriesThePointerAcrossTheScreenNearItsEdges)
{
    auto& screens = ziq::CPlatHeadlessWindowBackend::instance().screens;
    // The first screen is wholly usable; the second starts at x 1440 and is 800 x 600, with its
    // usable part running from y 30 for 570.
    screens = {ziq::CPlatScreen{0, 0, 1440, 900, 0, 0, 1440, 900},
               ziq::CPlatScreen{1440, 0, 800, 600, 1440, 30, 800, 570}};
    auto& cursor = ziq::CPlatHeadlessCursor::instance();
    struct Case {
        double x, y;
        double toX, toY; // where the pointer goes; no warp when it stays
    } const cases[] = {
        {1375, 450, 75, 450},
        {65, 450, 1365, 450},
        {700, 835, 700, 75},
        {700, 60, 700, 820},
        {1375, 835, 75, 75},
        {70, 70, 70, 70},
        {1370, 830, 1370, 830},
        // The second screen's usable part starts below its panel.
        {1500, 300, 2160, 300},
        {1600, 99, 1600, 529},
        {3000, 100, 3000, 100}, // on no screen
    };
    for (auto const& c : cases) {
        // Resetting the cursor makes warpCalls count only this case's warp.
        cursor.reset();
        shared->hidInfo.pos = shared->hidInfo.refPos = ziq::CPoint{c.x, c.y};
        ASSERT_EQ(win->runEvent("wrap-around-mouse-cursor"), 0);
        // A case whose target equals its start expects no warp at all.
        bool const isMoved = c.toX != c.x || c.toY != c.y;
        EXPECT_EQ(cursor.warpCalls, isMoved ? 1 : 0) << c.x << "," << c.y;
        EXPECT_EQ(shared->hidInfo.pos.x, c.toX) << c.x << "," << c.y;
        EXPECT_EQ(shared->hidInfo.pos.y, c.toY) << c.x << "," << c.y;
        EXPECT_EQ(shared->hidInfo.refPos.x, c.toX) << c.x << "," << c.y;
        if (isMoved) {
            EXPECT_EQ(cursor.x, c.toX);
            EXPECT_EQ(cursor.y, c.toY);
        }
    }
}

} // namespace
} // namespace ziqtest
