// X events into framework maps, without a display.
#include <gtest/gtest.h>

#if ZIQ_HAVE_X11

#include "Platform/X11/CPlatX11EventTranslate.h"

#include <X11/keysym.h>

#include <map>
#include <string>

using ziq::CPlatEventParams;
using ziq::CPlatX11EventTranslate;

namespace {

using X11TranslateMap = std::map<std::string, double>;

// Flattens event params into a map, so a whole result compares at once and any extra or missing
// key fails the comparison.
X11TranslateMap x11TranslateMapOf(CPlatEventParams const& params)
{
    X11TranslateMap map;
    for (int i = 0; i < params.getCount(); ++i)
        map[params.get(i).key] = params.get(i).value;
    return map;
}

// Builds a button event at root point (x, y); window coordinates are set 10 less, so a result of
// 50,60 shows the root position is the one reported.
XButtonEvent x11TranslateButton(int type, unsigned int button, unsigned int state = 0, Time time = 1000, int x = 50,
                                int y = 60)
{
    XButtonEvent e{};
    e.type = type;
    e.button = button;
    e.state = state;
    e.time = time;
    e.x = x - 10; // window coordinates are not what is reported
    e.y = y - 10;
    e.x_root = x;
    e.y_root = y;
    return e;
}

// The seven keys every button and motion result carries: buttons held, modifiers, and the root
// position 50,60.
X11TranslateMap x11TranslateCommon(bool l, bool r, bool alt, bool ctrl, bool shift)
{
    return {{"is-button-l", l},  {"is-button-r", r}, {"is-alt", alt}, {"is-ctrl", ctrl},
            {"is-shift", shift}, {"x", 50},          {"y", 60}};
}

// Returns a copy of map with the entries of more added or overwriting.
X11TranslateMap x11TranslateWith(X11TranslateMap map, X11TranslateMap const& more)
{
    for (auto const& [key, value] : more)
        map[key] = value;
    return map;
}

} // namespace

TEST(CPlatX11EventTranslate, ButtonsWheelAndModifiers)
{
    struct Case {
        int type;
        unsigned int button;
        unsigned int state;
        char const* name; // null: nothing raised
        X11TranslateMap map;
    };
    auto const none = x11TranslateCommon(false, false, false, false, false);
    auto const press = [](int code) {
        return X11TranslateMap{{"button", code}, {"is-button-down", 1}, {"is-double-click", 0}};
    };
    auto const release = [](int code) {
        return X11TranslateMap{{"button", code}, {"is-button-down", 0}, {"is-double-click", 0}};
    };
    // X gives the state from before the event: a press of button 1 reports is-button-l although
    // state lacks Button1Mask, and its release reports it up. Buttons 8 and 9 become codes 3 and 4
    // under mouse-xbutton with xbutton 2 and 1. Wheel presses carry only delta, +1 for button 4
    // and -1 for button 5; wheel releases and buttons 6, 7 and 12 raise nothing.
    Case const cases[] = {
        // Control held: still the left button, Ctrl reported as such.
        {ButtonPress, Button1, ControlMask, "mouse-button",
         x11TranslateWith(x11TranslateCommon(true, false, false, true, false), press(76))},
        {ButtonRelease, Button1, ControlMask, "mouse-button",
         x11TranslateWith(x11TranslateCommon(false, false, false, true, false), release(76))},
        {ButtonPress, Button3, ShiftMask, "mouse-button",
         x11TranslateWith(x11TranslateCommon(false, true, false, false, true), press(82))},
        {ButtonRelease, Button3, Mod1Mask, "mouse-button",
         x11TranslateWith(x11TranslateCommon(false, false, true, false, false), release(82))},
        {ButtonPress, Button2, 0, "mouse-button", x11TranslateWith(none, press(2))},
        {ButtonRelease, Button2, 0, "mouse-button", x11TranslateWith(none, release(2))},
        {ButtonPress, 8, 0, "mouse-xbutton", x11TranslateWith(none, x11TranslateWith(press(3), {{"xbutton", 2}}))},
        {ButtonPress, 9, 0, "mouse-xbutton", x11TranslateWith(none, x11TranslateWith(press(4), {{"xbutton", 1}}))},
        {ButtonRelease, 9, 0, "mouse-xbutton", x11TranslateWith(none, x11TranslateWith(release(4), {{"xbutton", 1}}))},
        {ButtonPress, Button4, 0, "mouse-wheel", x11TranslateWith(none, {{"delta", 1}})},
        {ButtonPress, Button5, ShiftMask, "mouse-wheel",
         x11TranslateWith(x11TranslateCommon(false, false, false, false, true), {{"delta", -1}})},
        {ButtonRelease, Button4, 0, nullptr, {}},
        {ButtonRelease, Button5, 0, nullptr, {}},
        {ButtonPress, 6, 0, nullptr, {}},
        {ButtonPress, 7, 0, nullptr, {}},
        {ButtonRelease, 7, 0, nullptr, {}},
        {ButtonPress, 12, 0, nullptr, {}},
    };
    CPlatX11EventTranslate translate;
    Time time = 1000;
    for (Case const& c : cases) {
        // 1000 between presses is far wider than the gaps that pair in the click-count test, so
        // is-double-click stays 0.
        time += 1000; // far apart: every press a single click
        CPlatX11EventTranslate::CResult out;
        XButtonEvent const e = x11TranslateButton(c.type, c.button, c.state, time);
        bool const raised = translate.button(e, out);
        SCOPED_TRACE("button " + std::to_string(c.button) + (c.type == ButtonPress ? " press" : " release"));
        // A null name expects nothing raised, and out is then not checked.
        ASSERT_EQ(raised, c.name != nullptr);
        if (!raised)
            continue;
        EXPECT_STREQ(out.name, c.name);
        EXPECT_TRUE(out.hasParams);
        EXPECT_EQ(x11TranslateMapOf(out.params), c.map);
    }
}

TEST(CPlatX11EventTranslate, DragsCarryTheButtonsSeenAndNoButtonKeys)
{
    CPlatX11EventTranslate translate;
    CPlatX11EventTranslate::CResult out;
    XMotionEvent move{};
    move.type = MotionNotify;
    move.x_root = 50;
    move.y_root = 60;
    // A move with no buttons or modifiers gives all the common keys false, and the map comparison
    // shows there are no button keys.
    ASSERT_TRUE(translate.motion(move, out));
    EXPECT_STREQ(out.name, "mouse-move");
    EXPECT_EQ(x11TranslateMapOf(out.params), x11TranslateCommon(false, false, false, false, false));

    CPlatX11EventTranslate::CResult pressed;
    // Button 1 is pressed through the translator before the drag; its result is not checked.
    translate.button(x11TranslateButton(ButtonPress, Button1), pressed);
    move.state = Button1Mask | ShiftMask;
    CPlatX11EventTranslate::CResult drag;
    ASSERT_TRUE(translate.motion(move, drag));
    EXPECT_STREQ(drag.name, "mouse-move");
    EXPECT_EQ(x11TranslateMapOf(drag.params), x11TranslateCommon(true, false, false, false, true));
    // Button 3 pressed while button 1 is already down, as its state says.
    translate.button(x11TranslateButton(ButtonPress, Button3, Button1Mask, 5000), pressed);
    move.state = Button1Mask | Button3Mask;
    CPlatX11EventTranslate::CResult both;
    translate.motion(move, both);
    EXPECT_EQ(x11TranslateMapOf(both.params), x11TranslateCommon(true, true, false, false, false));
}

TEST(CPlatX11EventTranslate, ClickCountsFromQuickNearPressesOfOneButton)
{
    struct Press {
        unsigned int button;
        Time time;
        int x, y;
        int isDouble;
    };
    struct Case {
        char const* what;
        std::vector<Press> presses;
    };
    // Presses 200 apart at most 2 px off pair up: the second completes a pair, the third starts a
    // new one and the fourth pairs with it. 401 after the first is too late, but 400 after the
    // second pairs. 5 px off in x breaks a pair; 4 px off in y from the previous press still
    // pairs. A press of another button breaks the pair.
    Case const cases[] = {
        {"four quick presses",
         {{1, 1000, 50, 60, 0}, {1, 1200, 51, 60, 1}, {1, 1400, 50, 62, 0}, {1, 1600, 50, 60, 1}}},
        {"a slow second press", {{1, 1000, 50, 60, 0}, {1, 1401, 50, 60, 0}, {1, 1801, 50, 60, 1}}},
        {"a distant second press", {{1, 1000, 50, 60, 0}, {1, 1100, 55, 60, 0}, {1, 1200, 55, 56, 1}}},
        {"another button between", {{1, 1000, 50, 60, 0}, {3, 1100, 50, 60, 0}, {1, 1200, 50, 60, 0}}},
        {"the server clock wraps", {{1, 0xFFFFFF00, 50, 60, 0}, {1, 0x20, 50, 60, 1}}},
    };
    // Each case starts from a fresh translator; in the wrap case 0x20 comes 0x120, that is 288,
    // after 0xFFFFFF00 modulo 2^32, so the two presses pair.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        CPlatX11EventTranslate translate;
        for (Press const& p : c.presses) {
            CPlatX11EventTranslate::CResult down, up;
            ASSERT_TRUE(translate.button(x11TranslateButton(ButtonPress, p.button, 0, p.time, p.x, p.y), down));
            // find returns the given -1 when the key is missing, so a missing key fails against
            // both 0 and 1.
            EXPECT_EQ(down.params.find("is-double-click", -1), p.isDouble);
            // The release tells the count of its press.
            ASSERT_TRUE(translate.button(x11TranslateButton(ButtonRelease, p.button, 0, p.time + 10, p.x, p.y), up));
            EXPECT_EQ(up.params.find("is-double-click", -1), p.isDouble);
        }
    }
    // The wheel between two clicks does not break the pair.
    CPlatX11EventTranslate translate;
    CPlatX11EventTranslate::CResult out;
    translate.button(x11TranslateButton(ButtonPress, Button1, 0, 1000), out);
    // A wheel press between the two clicks; the next press of button 1 is still expected to pair.
    translate.button(x11TranslateButton(ButtonPress, Button4, 0, 1050), out);
    CPlatX11EventTranslate::CResult second;
    translate.button(x11TranslateButton(ButtonPress, Button1, 0, 1100), second);
    EXPECT_EQ(second.params.find("is-double-click", -1), 1);
}

TEST(CPlatX11EventTranslate, KeysAndTheirCodes)
{
    struct Case {
        KeySym keysym;
        char const* text;
        unsigned int state;
        int code; // 0: dropped
    };
    // A Unicode keysym is 0x01000000 plus the code point and reports that code point; even one
    // equal to a special code is not flagged special. ISO_Left_Tab with no text still gives Tab's
    // code, and Control+c gives 'c' itself. Keys that type nothing and have no code of their own
    // are dropped.
    Case const cases[] = {
        {XK_BackSpace, "\b", 0, 0x7F04},
        {XK_Tab, "\t", 0, 0x7F05},
        {XK_ISO_Left_Tab, "", ShiftMask, 0x7F05},
        {XK_Return, "\r", 0, 0x7F06},
        {XK_KP_Enter, "\r", 0, 0x7F06},
        {XK_Escape, "\x1b", 0, 0x7F01},
        {XK_Delete, "\x7f", 0, 0x7F03},
        {XK_Home, "", 0, 0x7F07},
        {XK_End, "", 0, 0x7F08},
        {XK_Prior, "", 0, 0x7F09},
        {XK_Next, "", 0, 0x7F0A},
        {XK_Left, "", 0, 0x7F0B},
        {XK_Right, "", 0, 0x7F0C},
        {XK_Up, "", 0, 0x7F0D},
        {XK_Down, "", 0, 0x7F0E},
        {XK_Insert, "", ShiftMask, 0x7F02},
        {XK_KP_Insert, "", 0, 0x7F02},
        {XK_a, "a", 0, 97},
        {XK_A, "A", ShiftMask, 65},
        {XK_c, "c", ControlMask, 'c'},
        {XK_eacute, "\xe9", Mod1Mask, 0xE9},
        {0x010020AC, "", 0, 0x20AC}, // the euro sign as a Unicode keysym
        {0x0101F600, "", 0, 0xD83D}, // past the basic plane: the high surrogate
        {0x01007F04, "", 0, 0x7F04}, // a character that shares Backspace's code
        {XK_dead_acute, "", 0, 0},   // types nothing: dropped
        {XK_Shift_L, "", ShiftMask, 0},
        {XK_F1, "", 0, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE("keysym " + std::to_string(c.keysym));
        CPlatX11EventTranslate::CResult out;
        // key is static and takes the keysym and the text it typed with its length.
        bool const raised = CPlatX11EventTranslate::key(c.state, c.keysym, c.text, int(std::strlen(c.text)), out);
        ASSERT_EQ(raised, c.code != 0);
        if (!raised)
            continue;
        EXPECT_STREQ(out.name, "key-press");
        // is-special-key is expected only for keysyms below the Unicode range whose code is at
        // least 0x7F00.
        EXPECT_EQ(x11TranslateMapOf(out.params),
                  (X11TranslateMap{{"is-alt", (c.state & Mod1Mask) != 0},
                                   {"is-ctrl", (c.state & ControlMask) != 0},
                                   {"is-shift", (c.state & ShiftMask) != 0},
                                   {"keycode", c.code},
                                   {"is-special-key", c.keysym < 0x01000000 && c.code >= 0x7F00}}));
    }
}

TEST(CPlatX11EventTranslate, LeavingAndExposures)
{
    CPlatX11EventTranslate translate;
    struct Leave {
        int mode, detail;
        bool isExit;
    };
    // A leave counts as an exit only in normal mode and not towards an inferior window; crossings
    // from a grab or ungrab are not exits.
    for (Leave const& c : {Leave{NotifyNormal, NotifyAncestor, true}, Leave{NotifyNormal, NotifyNonlinear, true},
                           Leave{NotifyNormal, NotifyInferior, false}, Leave{NotifyGrab, NotifyAncestor, false},
                           Leave{NotifyUngrab, NotifyAncestor, false}}) {
        XCrossingEvent e{};
        e.type = LeaveNotify;
        e.mode = c.mode;
        e.detail = c.detail;
        CPlatX11EventTranslate::CResult out;
        EXPECT_EQ(translate.leave(e, out), c.isExit) << c.mode << " " << c.detail;
        if (c.isExit) {
            EXPECT_STREQ(out.name, "mouse-exit");
            // An exit carries no params.
            EXPECT_FALSE(out.hasParams);
        }
    }

    // The join gathers a run of expose rectangles and yields their union once an event with count
    // 0 ends the run.
    ziq::CPlatX11ExposeJoin join;
    auto expose = [](int x, int y, int w, int h, int count) {
        XExposeEvent e{};
        e.type = Expose;
        e.x = x;
        e.y = y;
        e.width = w;
        e.height = h;
        e.count = count;
        return e;
    };
    CPlatEventParams paint;
    // Counts 2 and 1 say more are to come, so nothing is yielded yet.
    EXPECT_FALSE(join.add(expose(10, 20, 30, 40, 2), paint));
    EXPECT_FALSE(join.add(expose(100, 5, 10, 10, 1), paint));
    ASSERT_TRUE(join.add(expose(0, 50, 5, 5, 0), paint));
    // The union spans x 0 to 110 and y 5 to 60, giving width 110 and height 55.
    EXPECT_EQ(x11TranslateMapOf(paint), (X11TranslateMap{{"x", 0}, {"y", 5}, {"width", 110}, {"height", 55}}));
    // A run of one, in window coordinates as they came (no flip).
    CPlatEventParams single;
    // After a finished run the join starts afresh, so a lone rectangle comes back unchanged.
    ASSERT_TRUE(join.add(expose(10, 20, 30, 40, 0), single));
    EXPECT_EQ(x11TranslateMapOf(single), (X11TranslateMap{{"x", 10}, {"y", 20}, {"width", 30}, {"height", 40}}));
}

#else

TEST(CPlatX11EventTranslate, BuiltWithoutX11)
{
    GTEST_SKIP() << "built without X11";
}

#endif
