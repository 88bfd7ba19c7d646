// The button's options and its pointer input: the pushed and hover looks,
// the commands of the document, the hook, the shadow and the active look.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UI/Controls/ButtonTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

using CButtonTestLines = std::vector<std::string>;

// One row of the pointer table: the attributes the button is made with, the script words fed
// through step(), the lines expected from take() afterwards, and the state expected at the end.
struct CButtonTestScript {
    char const* name;
    std::vector<std::pair<char const*, char const*>> attrs;
    std::vector<char const*> steps;
    CButtonTestLines log;
    bool isPushed;
    // The pushed look can differ from isPushed: after an exit while pressed, isPushed stays true
    // but the look is off.
    bool showsPushed;
    bool showsHover;
    // Held as an int because getIntAttribute reports the attribute; it is 1 only while a press is
    // held and shown.
    int shadowHidden;
};

class ButtonPointer : public ButtonFixture {
protected:
    // Every pointer command writes its name into the log.
    CButtonProbe* scripted(char const* name, Attrs const& attrs)
    {
        CButtonProbe* b = button(name, attrs);
        // Each of these nine commands logs its own name, so the expected logs show which ones ran
        // and in what order; mouse-wheel is not among them.
        for (char const* e : {"mouse-press", "mouse-press-r", "mouse-release", "mouse-release-r", "mouse-cancel",
                              "mouse-cancel-r", "mouse-enter", "mouse-exit", "mouse-xbutton-release"})
            logOn(b, e);
        // Empties the log, so lines written while the button was made never reach a case's
        // expected log.
        b->take();
        return b;
    }

    // Turns a script word into a pointer event and returns that event's code. "wheel-1" runs
    // mouse-wheel with delta "-1", "xbutton7" runs mouse-xbutton-release with xbutton "7", and any
    // other word is prefixed with "mouse-".
    static long step(CButtonProbe* b, std::string const& s)
    {
        CAttributeMap params;
        // rfind with position 0 only matches at the start, so this is a starts-with test.
        if (s.rfind("wheel", 0) == 0) {
            // Drops the five letters of "wheel" and keeps the signed number, so "wheel0" gives
            // delta "0".
            params["delta"] = s.substr(5).c_str();
            return b->runEvent("mouse-wheel", params);
        }
        if (s.rfind("xbutton", 0) == 0) {
            params["xbutton"] = s.substr(7).c_str();
            return b->runEvent("mouse-xbutton-release", params);
        }
        std::string const event = "mouse-" + s;
        // These four run through the overload without parameters; presses and releases get the
        // empty map.
        if (s == "enter" || s == "exit" || s == "cancel" || s == "cancel-r")
            return b->runEvent(CString(event.c_str()));
        return b->runEvent(CString(event.c_str()), params);
    }
};

TEST_F(ButtonPointer, EventScriptsKeepThePressAndRunTheDocumentsCommands)
{
    // Read through the first row: enter logs mouse-enter, press logs mouse-press and "hook 1",
    // exit while pressed gives "hook 0", and re-entering gives "hook 1" again. The release then
    // gives "hook 0" and leaves hover on, because the pointer is inside. Without
    // is-right-click-allowed, the right button logs nothing at all. While disabled, enter and exit
    // log nothing, but a press still logs, counts and shows pushed. In the last row each of the
    // six steps, the wheel steps included, logs one mouse-xbutton-release line and no hook line.
    std::vector<CButtonTestScript> const cases = {
        {"press, leave, re-enter, release",
         {},
         {"enter", "press", "exit", "enter", "release"},
         {"mouse-enter", "mouse-press", "hook 1", "hook 0", "mouse-exit", "hook 1", "mouse-enter", "mouse-release",
          "hook 0"},
         false,
         false,
         true,
         0},
        {"leave while pressed keeps the press",
         {},
         {"enter", "press", "exit"},
         {"mouse-enter", "mouse-press", "hook 1", "hook 0", "mouse-exit"},
         true,
         false,
         false,
         0},
        {"release outside",
         {},
         {"enter", "press", "exit", "release"},
         {"mouse-enter", "mouse-press", "hook 1", "hook 0", "mouse-exit", "mouse-release", "hook 0"},
         false,
         false,
         false,
         0},
        {"cancel ends the press",
         {},
         {"press", "cancel"},
         {"mouse-press", "hook 1", "mouse-cancel", "hook 0"},
         false,
         false,
         false,
         0},
        {"held press hides the shadow", {}, {"press"}, {"mouse-press", "hook 1"}, true, true, false, 1},
        {"release and cancel without a press",
         {},
         {"release", "cancel"},
         {"mouse-release", "hook 0", "mouse-cancel", "hook 0"},
         false,
         false,
         false,
         0},
        {"right button not allowed", {}, {"press-r", "release-r", "press-r", "cancel-r"}, {}, false, false, false, 0},
        {"right button allowed",
         {{"is-right-click-allowed", "true"}},
         {"press-r", "release-r", "press-r", "cancel-r"},
         {"mouse-press-r", "hook 1", "mouse-release-r", "hook 0", "mouse-press-r", "hook 1", "mouse-cancel-r",
          "hook 0"},
         false,
         false,
         false,
         0},
        {"disabled: no hover, the press still counts",
         {{"is-disabled", "true"}},
         {"enter", "press", "exit"},
         {"mouse-press", "hook 1"},
         true,
         true,
         false,
         1},
        {"wheel and side buttons without a list only run the command",
         {{"is-x-button-allowed", "true"}},
         {"wheel1", "wheel-1", "wheel0", "xbutton1", "xbutton2", "xbutton7"},
         {"mouse-xbutton-release", "mouse-xbutton-release", "mouse-xbutton-release", "mouse-xbutton-release",
          "mouse-xbutton-release", "mouse-xbutton-release"},
         false,
         false,
         false,
         0},
    };
    int n = 0;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh name per case ("b0", "b1", …) so that each row builds its own button.
        std::string const name = "b" + std::to_string(n++);
        CButtonProbe* b = scripted(name.c_str(), c.attrs);
        for (char const* s : c.steps)
            EXPECT_EQ(step(b, s), 0) << s;
        EXPECT_EQ(b->take(), c.log);
        EXPECT_EQ(b->isPushed, c.isPushed);
        EXPECT_EQ(b->shows("pushed"), c.showsPushed);
        EXPECT_EQ(b->shows("hover"), c.showsHover);
        EXPECT_EQ(b->getIntAttribute("is-shadow-hidden"), c.shadowHidden);
    }
}

// A failing mouse-press command leaves isPushed set but the pushed look off, and a later cancel
// still clears isPushed.
TEST_F(ButtonPointer, ACommandThatFailsStopsThePressLook)
{
    CButtonProbe* b = button("b");
    // Makes the mouse-press command fail, so runEvent reports a non-zero code.
    runOn(b, "mouse-press", "fail");
    CAttributeMap params;
    long const err = b->runEvent("mouse-press", params);
    EXPECT_NE(err, 0);
    takeLines(err);
    EXPECT_TRUE(b->isPushed); // the next release or cancel clears it
    EXPECT_FALSE(b->shows("pushed"));
    EXPECT_EQ(b->runEvent("mouse-cancel"), 0);
    EXPECT_FALSE(b->isPushed);
}

TEST_F(ButtonPointer, TheActiveLookFollowsTheFlagAndAnInverseButtonShowsItFromTheStart)
{
    struct Case {
        char const* name;
        bool inverse;
        std::vector<char const*> values; // written to "is-active" in turn
        std::vector<bool> shows;         // "active" after each, after the start
    };
    // Traced: in "plain" the look starts off and follows each written value. In "inverse" it
    // starts on and shows the opposite of each value, so "true" turns it off. A value that is not
    // a boolean, such as "maybe", turns it off.
    std::vector<Case> const cases = {
        {"plain", false, {"false", "true", "true", "false"}, {false, false, true, true, false}},
        {"inverse", true, {"false", "true", "false"}, {true, true, false, true}},
        {"unconvertible is off", false, {"true", "maybe"}, {false, true, false}},
    };
    int n = 0;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string const name = "b" + std::to_string(n++);
        CButtonProbe* b = button(name.c_str(), {{"is-inverse", c.inverse ? "true" : "false"}});
        // shows[0] is the look just after creation, before any write, so shows has one entry more
        // than values.
        EXPECT_EQ(b->shows("active"), c.shows[0]);
        for (size_t i = 0; i < c.values.size(); ++i) {
            EXPECT_EQ(b->setAttribute("is-active", c.values[i], true), 0);
            EXPECT_EQ(b->shows("active"), c.shows[i + 1]) << c.values[i];
        }
    }
}

TEST_F(ButtonPointer, TheTemporaryPushFollowsItsAttribute)
{
    CButtonProbe* b = button("b");
    EXPECT_EQ(b->setAttribute("is-temp-pushed", "true", true), 0);
    EXPECT_TRUE(b->shows("temp-pushed"));
    // Writing "true" while already temporarily pushed leaves isTempPushed set.
    EXPECT_EQ(b->setAttribute("is-temp-pushed", "true", true), 0);
    EXPECT_TRUE(b->isTempPushed);
    EXPECT_EQ(b->setAttribute("is-temp-pushed", "false", true), 0);
    EXPECT_FALSE(b->shows("temp-pushed"));
}

TEST_F(ButtonPointer, OptionsAreReadOnceAndAlignmentsOnlyInPictureMode)
{
    struct Case {
        char const* name;
        std::vector<std::pair<char const*, char const*>> attrs;
        int alignH, alignV;
        bool xbutton, picture;
    };
    // Alignment words are read only with is-picture: "right" gives 1 and "center" gives 0.
    // "Center" (a different case) and "down" leave the default -1.
    std::vector<Case> const cases = {
        {"nothing given", {}, -1, -1, false, false},
        {"not a picture: alignments unread",
         {{"pic-alignment-h", "right"}, {"pic-alignment-v", "center"}},
         -1,
         -1,
         false,
         false},
        {"picture, exact words",
         {{"is-picture", "true"}, {"pic-alignment-h", "right"}, {"pic-alignment-v", "center"}},
         1,
         0,
         false,
         true},
        {"picture, other case and words",
         {{"is-picture", "true"}, {"pic-alignment-h", "Center"}, {"pic-alignment-v", "down"}},
         -1,
         -1,
         false,
         true},
        {"side buttons allowed", {{"is-x-button-allowed", "true"}}, -1, -1, true, false},
    };
    int n = 0;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string const name = "b" + std::to_string(n++);
        CButtonProbe* b = button(name.c_str(), c.attrs);
        EXPECT_EQ(b->picAlignmentH, c.alignH);
        EXPECT_EQ(b->picAlignmentV, c.alignV);
        EXPECT_EQ(b->isXButtonAllowed, c.xbutton);
        EXPECT_EQ(b->isPicture, c.picture);
    }
    CButtonProbe* b = button("late");
    EXPECT_EQ(b->setAttribute("is-picture", "true", true), 0);
    // is-picture written after creation is ignored, so isPicture stays false.
    EXPECT_FALSE(b->isPicture);
    // Unlike is-picture, image-set-index is taken after creation, but only as a number: "three"
    // leaves 0 and "3" gives 3.
    EXPECT_EQ(b->setAttribute("image-set-index", "three", true), 0);
    EXPECT_EQ(b->imageSetIndex, 0);
    EXPECT_EQ(b->setAttribute("image-set-index", "3", true), 0);
    EXPECT_EQ(b->imageSetIndex, 3);
}

} // namespace
