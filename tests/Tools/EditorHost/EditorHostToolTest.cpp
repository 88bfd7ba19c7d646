// quendralux-editor-host run as built: its command line, its script check,
// a probe module's editor, the product's, and the product's module with a
// test editor, alone and twice.
#include <gtest/gtest.h>

#ifdef QUENDRALUX_EDITOR_HOST_BIN

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Core/FileTestSupport.h"
#include "Platform/X11/X11ServerTestSupport.h"
#include "Tools/PngReadSupport.h"
#include "Support/EnvSupport.h"
#include "Tools/ToolRunSupport.h"
#include "Core/Basics/ZiqSanitizers.h"

namespace {

// Mean brightness (r + g + b) of the pixels of x0..x1-1, y0..y1-1.
double EditorHostBrightness(ziqtest::PngPicture const& picture, int x0, int y0, int x1, int y1)
{
    double sum = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            uint8_t const* p = picture.pixel(x, y);
            sum += p[0] + p[1] + p[2];
        }
    return sum / ((x1 - x0) * (y1 - y0));
}

class EditorHostTool : public ziq::test::ToolTest {
protected:
    // The instances keep their settings (colour scheme, banks, window
    // places) in the test's own folder, never in the user's.
    void SetUp() override
    {
        ToolTest::SetUp();
        env.set("XDG_CONFIG_HOME", path("config"));
    }

    ziq::test::Result run(std::vector<std::string> args)
    {
        return runTool(QUENDRALUX_EDITOR_HOST_BIN, std::move(args));
    }

    // The test's own Xvfb as DISPLAY; false without one.
    bool startDisplay()
    {
        if (!server.startXvfb(24, 1024, 768))
            return false;
        env.set("DISPLAY", server.name);
        return true;
    }

    // The same with openbox managing it, as the editor runs in Ardour;
    // false with the reason when either does not start.
    bool startManagedDisplay(std::string& why)
    {
        why = "no Xvfb: the editor host's run needs one";
        return startDisplay() && server.startOpenbox(path(""), why);
    }

    // The shot's pixel as r, g, b; empty when the file is no PNG of that size.
    std::vector<int> colourAt(std::string const& name, int width, int height, int x, int y)
    {
        std::string const bytes = ziqtest::readFile(path(name));
        ziqtest::PngPicture picture;
        if (!ziqtest::pngDecode(std::vector<uint8_t>(bytes.begin(), bytes.end()), picture) || picture.width != width ||
            picture.height != height || picture.channels != 4)
            return {};
        uint8_t const* p = picture.pixel(x, y);
        return {p[0], p[1], p[2]};
    }

    ziqtest::X11Server server;
    ziqtest::ScopedEnv env;
};

// The test editor's colours in the "Default" palette; drawn pixels are
// shades of their ramps, a step or two off.
struct EditorHostToolColour {
    char const* name;
    int r, g, b;
};
constexpr EditorHostToolColour EditorHostToolPanel{"Panel", 0x34, 0x36, 0x3b};
constexpr EditorHostToolColour EditorHostToolBackground{"Background", 0x1c, 0x1d, 0x20};
constexpr EditorHostToolColour EditorHostToolAccent{"Accent", 0x4a, 0xa3, 0xdf};
constexpr EditorHostToolColour EditorHostToolError{"Error", 0xd9, 0x44, 0x2f};

testing::AssertionResult editorHostToolIs(std::vector<int> const& pixel, EditorHostToolColour colour)
{
    if (pixel.size() != 3)
        return testing::AssertionFailure() << "no such shot";
    int const want[3] = {colour.r, colour.g, colour.b};
    for (int i = 0; i < 3; ++i)
        if (std::abs(pixel[size_t(i)] - want[i]) > 2)
            return testing::AssertionFailure()
                   << pixel[0] << "," << pixel[1] << "," << pixel[2] << " is not " << colour.name;
    return testing::AssertionSuccess();
}

} // namespace

TEST_F(EditorHostTool, ChecksScriptsFromFilesAndTheCommandLine)
{
    ziqtest::writeFile(path("script.txt"), "# open, look, leave\nclick 10 20\nkey ctrl+s\n\nclose\nreopen\n");
    auto result = run({"--check", "--script", path("script.txt"), "-c", "wait 100; shot a.png"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "click 10 20\nkey ctrl+s\nclose\nreopen\nwait 100\nshot a.png\n");

    ziqtest::writeFile(path("bad.txt"), "click 1 2\nresize 0 5\n");
    result = run({"--check", "--script", path("bad.txt")});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "quendralux-editor-host: " + path("bad.txt") +
                              ":2: 'resize': '0' is not a whole number from 1 to 16384\n");
    result = run({"--check", "-c", "close", "-c", "click 1 1"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "quendralux-editor-host: -c2:1: 'click' needs an open editor: it was closed at -c1:1\n");
    result = run({"--check", "--script", path("missing.txt")});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "quendralux-editor-host: cannot read the script '" + path("missing.txt") +
                              "': No such file or directory\n");
}

TEST_F(EditorHostTool, UsageAndWrongCommandLines)
{
    auto result = run({"--help"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out.rfind("usage: quendralux-editor-host BUNDLE.vst3", 0), 0u) << result.out;
    struct Case {
        std::vector<std::string> args;
        char const* message;
    };
    for (Case const& c : {Case{{}, "name the bundle whose editor to open"},
                          Case{{"a.vst3", "b.vst3"}, "one bundle only, not also 'b.vst3'"},
                          Case{{"a.vst3", "--display"}, "'--display' is no option or lacks its value"},
                          Case{{"a.vst3", "--editors", "9"}, "'--editors' takes a number from 1 to 8, not '9'"},
                          Case{{"--frobnicate"}, "'--frobnicate' is no option or lacks its value"}}) {
        result = run(c.args);
        EXPECT_EQ(result.status, 2);
        std::string const last = "quendralux-editor-host: " + std::string(c.message) + "\n";
        ASSERT_GE(result.err.size(), last.size());
        EXPECT_EQ(result.err.substr(result.err.size() - last.size()), last);
        EXPECT_EQ(result.err.rfind("usage:", 0), 0u);
    }
    // The help names every command the script takes, as its parser lists them.
    auto const unknown = run({"--check", "-c", "frob"});
    size_t const open = unknown.err.find('('), close = unknown.err.find(')');
    ASSERT_NE(open, std::string::npos) << unknown.err;
    std::string const names = unknown.err.substr(open + 1, close - open - 1);
    auto const help = run({"--help"});
    int listed = 0;
    for (size_t at = 0; at < names.size();) {
        size_t const end = std::min(names.find(", ", at), names.size());
        std::string const name = names.substr(at, end - at);
        EXPECT_NE(help.out.find("\n  " + name + " "), std::string::npos) << name;
        ++listed;
        at = end + 2;
    }
    EXPECT_GE(listed, 22);
    result = run({path("None.vst3")});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "quendralux-editor-host: no VST3 module at '" + path("None.vst3") + "'\n");
}

TEST_F(EditorHostTool, AnEffectWithoutAnEditorSaysSoWithoutADisplay)
{
    // No display is opened before there is an editor to show.
    env.set("DISPLAY", ":9999");
    env.set("ZIQ_EDITOR_PROBE_NO_EDITOR", "1");
    auto const result = run({ZIQ_EDITOR_PROBE_BUNDLE, "-c", "shot never.png"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "quendralux-editor-host: the effect has no editor (createView(\"editor\") answered null)\n");
    EXPECT_EQ(result.out, "");
}

// The product's editor under the test's own Xvfb: the main window of
// 992 x 215, its framed, shadowed, textured and lit panels on the "Background"
// of the "Default" palette, shown in the host's window, closed and opened
// again to the same picture.
TEST_F(EditorHostTool, ShowsTheProductsEditor)
{
    if (!startDisplay())
        GTEST_SKIP() << "no Xvfb: the editor host's run needs one";
    std::vector<std::string> const args = {QUENDRALUX_BUNDLE, "-c",
                                           "wait 1000; shot " + path("first.png") +
                                               "; close; reopen; wait 1000; shot " + path("again.png")};
    auto result = run(args);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out.find("FAULT"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("view: size 992 x 215, fixed size\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("view: attached\nwindow: 992 x 215, mapped\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("shot: again.png, 992 x 215\n"), std::string::npos) << result.out;
    std::vector<ziqtest::PngPicture> pictures(2);
    for (int i = 0; i < 2; ++i) {
        char const* name = i == 0 ? "first.png" : "again.png";
        SCOPED_TRACE(name);
        std::string const bytes = ziqtest::readFile(path(name));
        ziqtest::PngPicture& picture = pictures[size_t(i)];
        ASSERT_TRUE(ziqtest::pngDecode(std::vector<uint8_t>(bytes.begin(), bytes.end()), picture));
        ASSERT_EQ(picture.width, 992);
        ASSERT_EQ(picture.height, 215);
        for (auto [x, y] : {std::pair{0, 0}, std::pair{797, 214}}) {
            uint8_t const* p = picture.pixel(x, y);
            // "Background" of the "Military" palette, a first start's colour scheme.
            EXPECT_TRUE(p[0] == 0x22 && p[1] == 0x24 && p[2] == 0x1c && p[3] == 255)
                << "background at " << x << ", " << y;
        }
        // The left panel (x 8..300, y 7..206): its outline darker than its
        // fill, the light spot brighter, the shadow below it darker than the
        // background.
        auto const at = [&](int x0, int y0, int x1, int y1) { return EditorHostBrightness(picture, x0, y0, x1, y1); };
        double const inside = at(20, 140, 120, 160);
        EXPECT_LT(at(20, 7, 120, 8), inside - 20);
        EXPECT_GT(at(230, 18, 250, 36), inside + 8);
        EXPECT_LT(at(20, 207, 120, 209), 0x22 + 0x24 + 0x1c - 4);
    }
    EXPECT_TRUE(pictures[0].raw == pictures[1].raw) << "the reopened editor draws another picture";
}

// A click on the product's Bypass button under the test's own Xvfb: the
// host gets one edit gesture to 1.0 and the button shows its active look;
// a second click is one gesture back to 0.0.
TEST_F(EditorHostTool, AClickOnBypassIsOneEditGestureAndShowsTheActiveLook)
{
    if (!startDisplay())
        GTEST_SKIP() << "no Xvfb: the editor host's run needs one";
    // The row at the foot of the right panel, above the status line; Bypass
    // is its first button.
    std::vector<std::string> const args = {QUENDRALUX_BUNDLE, "-c",
                                           "wait 1000; shot " + path("off.png") + "; click 418 168; wait 500; shot " +
                                               path("on.png") + "; click 418 168; wait 200"};
    auto result = run(args);
    EXPECT_EQ(result.status, 0) << result.err;
    std::string const gesture = "> click 418 168\nedit: begin 0\nedit: perform 0 1.000000\nedit: end 0\n";
    EXPECT_NE(result.out.find(gesture), std::string::npos) << result.out;
    std::string const back = "> click 418 168\nedit: begin 0\nedit: perform 0 0.000000\nedit: end 0\n";
    EXPECT_NE(result.out.find(back), std::string::npos) << result.out;
    std::vector<ziqtest::PngPicture> pictures(2);
    for (int i = 0; i < 2; ++i) {
        std::string const bytes = ziqtest::readFile(path(i == 0 ? "off.png" : "on.png"));
        ASSERT_TRUE(ziqtest::pngDecode(std::vector<uint8_t>(bytes.begin(), bytes.end()), pictures[size_t(i)]));
        ASSERT_EQ(pictures[size_t(i)].width, 992);
    }
    // The active look is the accent colour: much brighter than the idle one.
    double const off = EditorHostBrightness(pictures[0], 388, 159, 448, 177);
    double const on = EditorHostBrightness(pictures[1], 388, 159, 448, 177);
    EXPECT_GT(on, off + 60) << off << " " << on;
}

// The A/B switch at the foot of the left panel under the test's own Xvfb:
// in B, Dry mute (id 12, the right panel's second button) goes on; a click
// back to A reads it off through the controller, a click to B on again.
TEST_F(EditorHostTool, AClickOnTheABSwitchSwapsTheParameters)
{
    if (!startDisplay())
        GTEST_SKIP() << "no Xvfb: the editor host's run needs one";
    std::string const ab = "click 49 167; wait 300; ";
    std::vector<std::string> const args = {QUENDRALUX_BUNDLE, "-c",
                                           "wait 1000; " + ab + "shot " + path("b1.png") +
                                               "; click 490 167; wait 300; value 12; " + ab + "shot " + path("a.png") +
                                               "; value 12; " + ab + "shot " + path("b2.png") + "; value 12"};
    auto result = run(args);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("edit: perform 12 1.000000\n"), std::string::npos) << result.out;
    std::vector<std::string> values;
    for (size_t at = 0; (at = result.out.find("\nvalue 12 ", at)) != std::string::npos; ++at)
        values.push_back(result.out.substr(at + 10, 8));
    EXPECT_EQ(values, (std::vector<std::string>{"1.000000", "0.000000", "1.000000"})) << result.out;
    // The switch's letters show which state is live: B, A, then B as before.
    std::vector<ziqtest::PngPicture> pictures(3);
    char const* const names[] = {"b1.png", "a.png", "b2.png"};
    for (size_t i = 0; i < 3; ++i) {
        std::string const bytes = ziqtest::readFile(path(names[i]));
        ASSERT_TRUE(ziqtest::pngDecode(std::vector<uint8_t>(bytes.begin(), bytes.end()), pictures[i]));
    }
    auto const changed = [&](ziqtest::PngPicture const& p, ziqtest::PngPicture const& q) {
        int n = 0;
        for (int y = 150; y < 182; ++y)
            for (int x = 20; x < 78; ++x)
                n += std::memcmp(p.pixel(x, y), q.pixel(x, y), 3) != 0;
        return n;
    };
    EXPECT_GT(changed(pictures[0], pictures[1]), 40);
    EXPECT_EQ(changed(pictures[0], pictures[2]), 0);
}

// The operator count's list button, in the mode editor that the main
// window's Mode button (the right panel's row, centred near 562, 168) opens
// as a window of its own (546 x 202; the button centred near 290, 160 in
// it), under the test's own Xvfb: a click opens the list of six counts as
// another window, and a second click on the button closes it; a click on
// the list's fourth row ("32 ops") closes it and changes the caption to
// the count the audio side sends back; the second row ("16 ops") and then
// the third ("24 ops") bring the first caption back. The count is no host
// parameter: the host sees no edit, and the caption is where the written
// value shows.
TEST_F(EditorHostTool, AClickOnTheOperatorCountOpensItsPopupAndARowChoosesTheCount)
{
    if (!startDisplay())
        GTEST_SKIP() << "no Xvfb: the editor host's run needs one";
    std::string const open = "click-window 1 290 160; wait 500; popup; ";
    std::vector<std::string> const args = {QUENDRALUX_BUNDLE, "-c",
                                           "wait 1000; popup; click 562 168; wait 500; popup; " + open +
                                               "click-window 1 290 160; wait 500; popup; " + "shot-window 1 " +
                                               path("24.png") + "; " + open + "popup-shot " + path("list.png") +
                                               "; popup-click 25 60; wait 500; popup; shot-window 1 " + path("32.png") +
                                               "; " + open + "popup-click 25 25; wait 500; " + open +
                                               "popup-click 25 42; wait 500; popup; shot-window 1 " + path("back.png")};
    auto result = run(args);
    EXPECT_EQ(result.status, 0) << result.err;
    std::vector<std::string> popups;
    for (size_t at = 0; (at = result.out.find("\npopup: ", at)) != std::string::npos; ++at)
        popups.push_back(result.out.substr(at + 8, result.out.find('\n', at + 1) - at - 8));
    ASSERT_EQ(popups.size(), 9u) << result.out;
    // No popup before the Mode button, nor while no list is open (the mode
    // editor is a window of its own, not a popup); the list as wide as its
    // button less 9 and six rows high.
    for (size_t i : {0u, 1u, 3u, 5u, 8u})
        EXPECT_EQ(popups[i], "none") << result.out;
    for (size_t i : {2u, 4u, 6u, 7u})
        EXPECT_EQ(popups[i].rfind("63 x 102 at ", 0), 0u) << popups[i];
    EXPECT_EQ(result.out.find("edit: "), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("popup-shot: list.png, 63 x 102\n"), std::string::npos) << result.out;

    std::vector<ziqtest::PngPicture> pictures(3);
    char const* const names[] = {"24.png", "32.png", "back.png"};
    for (size_t i = 0; i < 3; ++i) {
        std::string const bytes = ziqtest::readFile(path(names[i]));
        ASSERT_TRUE(ziqtest::pngDecode(std::vector<uint8_t>(bytes.begin(), bytes.end()), pictures[i]));
        ASSERT_EQ(pictures[i].width, 546);
    }
    auto const changed = [&](ziqtest::PngPicture const& p, ziqtest::PngPicture const& q) {
        int n = 0;
        for (int y = 151; y < 170; ++y)
            for (int x = 262; x < 320; ++x)
                n += std::memcmp(p.pixel(x, y), q.pixel(x, y), 3) != 0;
        return n;
    };
    EXPECT_GT(changed(pictures[0], pictures[1]), 20);
    EXPECT_EQ(changed(pictures[0], pictures[2]), 0);
    // The list draws light text on its dark ground.
    std::string const bytes = ziqtest::readFile(path("list.png"));
    ziqtest::PngPicture list;
    ASSERT_TRUE(ziqtest::pngDecode(std::vector<uint8_t>(bytes.begin(), bytes.end()), list));
    int light = 0;
    for (int y = 0; y < list.height; ++y)
        for (int x = 0; x < list.width; ++x) {
            uint8_t const* p = list.pixel(x, y);
            light += p[0] + p[1] + p[2] > 3 * 0x90 ? 1 : 0;
        }
    EXPECT_GT(light, 60);
}

// An upward drag on the Time knob (id 3, the left panel's third knob,
// centred near 229, 85) under the test's own Xvfb: the host gets one
// gesture of one or more performs, and the knob draws its new value.
TEST_F(EditorHostTool, DraggingTheTimeKnobIsOneEditGestureAndTurnsTheKnob)
{
    if (!startDisplay())
        GTEST_SKIP() << "no Xvfb: the editor host's run needs one";
    // Downward: the editor's window sits at the top of the test's screen,
    // and a drag that nears a screen edge has the pointer carried across the
    // screen, which synthetic moves do not follow.
    std::vector<std::string> const args = {QUENDRALUX_BUNDLE, "-c",
                                           "wait 1000; shot " + path("before.png") +
                                               "; drag 229 85 229 125; wait 300; shot " + path("after.png")};
    auto result = run(args);
    EXPECT_EQ(result.status, 0) << result.err;
    size_t const at = result.out.find("> drag 229 85 229 125\n");
    ASSERT_NE(at, std::string::npos) << result.out;
    std::vector<std::string> edits;
    for (size_t line = at; (line = result.out.find("\nedit: ", line)) != std::string::npos; ++line)
        edits.push_back(result.out.substr(line + 7, result.out.find('\n', line + 1) - line - 7));
    ASSERT_GE(edits.size(), 3u) << result.out;
    EXPECT_EQ(edits.front(), "begin 3");
    EXPECT_EQ(edits.back(), "end 3");
    // Each step turns the knob a little further down, never jumping.
    std::vector<double> values;
    for (size_t i = 1; i + 1 < edits.size(); ++i) {
        ASSERT_EQ(edits[i].rfind("perform 3 ", 0), 0u) << edits[i];
        values.push_back(std::stod(edits[i].substr(10)));
    }
    for (size_t i = 1; i < values.size(); ++i) {
        EXPECT_LT(values[i], values[i - 1]) << result.out;
        EXPECT_GT(values[i], values[i - 1] - 0.1) << result.out;
    }
    std::vector<ziqtest::PngPicture> pictures(2);
    for (int i = 0; i < 2; ++i) {
        std::string const bytes = ziqtest::readFile(path(i == 0 ? "before.png" : "after.png"));
        ASSERT_TRUE(ziqtest::pngDecode(std::vector<uint8_t>(bytes.begin(), bytes.end()), pictures[size_t(i)]));
        ASSERT_EQ(pictures[size_t(i)].width, 992);
    }
    int changed = 0;
    for (int y = 55; y < 115; ++y)
        for (int x = 199; x < 259; ++x)
            changed += std::memcmp(pictures[0].pixel(x, y), pictures[1].pixel(x, y), 3) != 0;
    EXPECT_GT(changed, 20);
}

// An upward drag that nears the screen's top edge: the editor carries the
// pointer across the screen, and the rest of the drag goes on from where it
// put it, so the knob turns on up and the release keeps the last step's value
// (it once jumped to the top of the range at the release).
TEST_F(EditorHostTool, ADragTheEditorWarpsEndsWhereItsStepsReached)
{
    if (!startDisplay())
        GTEST_SKIP() << "no Xvfb: the editor host's run needs one";
    auto const result = run({QUENDRALUX_BUNDLE, "-c", "wait 1000; drag 229 85 229 15 12; wait 300; value 3"});
    EXPECT_EQ(result.status, 0) << result.err;
    size_t const at = result.out.find("> drag 229 85 229 15 12\n");
    ASSERT_NE(at, std::string::npos) << result.out;
    std::vector<double> values;
    bool ended = false;
    for (size_t line = at; (line = result.out.find("\nedit: ", line)) != std::string::npos; ++line) {
        std::string const edit = result.out.substr(line + 7, result.out.find('\n', line + 1) - line - 7);
        if (edit.rfind("perform 3 ", 0) == 0)
            values.push_back(std::stod(edit.substr(10)));
        ended = ended || edit == "end 3";
    }
    EXPECT_TRUE(ended) << result.out;
    ASSERT_GE(values.size(), 3u) << result.out;
    for (size_t i = 1; i < values.size(); ++i) {
        EXPECT_GT(values[i], values[i - 1]) << result.out;
        EXPECT_LT(values[i], values[i - 1] + 0.1) << result.out;
    }
    size_t const shown = result.out.find("\nvalue 3 ");
    ASSERT_NE(shown, std::string::npos) << result.out;
    EXPECT_NEAR(std::stod(result.out.substr(shown + 9)), values.back(), 1e-4) << result.out;
    EXPECT_LT(values.back(), 0.99) << result.out;
}

// --display without DISPLAY: the editor opens on the host's display (it
// once stayed away, leaving a black shot and status 0); "windows" lists the
// host's own window and another host's, not only the editor's.
TEST_F(EditorHostTool, TheEditorUsesTheHostsDisplayAndWindowsListsEveryWindow)
{
    if (!startDisplay())
        GTEST_SKIP() << "no Xvfb: the editor host's run needs one";
    env.unset("DISPLAY");
    auto result = run({QUENDRALUX_BUNDLE, "--display", server.name, "-c", "wait 500; shot " + path("a.png")});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("\nchild: 992 x 215 at 0, 0, mapped\n"), std::string::npos) << result.out;

    result = run({ZIQ_EDITOR_TEST_BUNDLE, "--display", server.name, "--editors", "2", "-c", "wait 300; windows"});
    EXPECT_EQ(result.status, 0) << result.err;
    size_t const at = result.out.find("> windows\n");
    ASSERT_NE(at, std::string::npos) << result.out;
    std::string const listed = result.out.substr(at);
    EXPECT_NE(listed.find("\nwindow 1: 160 x 100 at 0, 0, \"editor host\"\n"), std::string::npos) << listed;
    EXPECT_NE(listed.find("\nhost window: 160 x 100 at 0, 0, \"editor host\"\n"), std::string::npos) << listed;
}

// "1.5" typed into the Time knob's read-out (id 3, below the knob's centre
// near 229, 116; it shows seconds, so 1.5 s) under the test's own Xvfb,
// once as X key events and once by clicks on the on-screen keyboard that
// the click on the read-out opens: each is one host gesture to the same
// value, the keyboard goes with the box, and the read-out shows the same
// text both times, unlike "3".
TEST_F(EditorHostTool, TypingIntoTheTimeReadOutByKeysAndByTheOnScreenKeyboard)
{
    if (!startDisplay())
        GTEST_SKIP() << "no Xvfb: the editor host's run needs one";
    // The keyboard's digit pad ("1", ".", "5") and its OK key, in the
    // keyboard window.
    std::string const pad = "click-window 1 291 66; click-window 1 291 91; click-window 1 318 42; "
                            "click-window 1 403 66";
    std::vector<std::string> const args = {
        QUENDRALUX_BUNDLE, "-c",
        "wait 1000; click 229 116; wait 300; windows; key 1; key period; key 5; key Return; wait 300; value 3; "
        "windows; shot " +
            path("keys.png") +
            "; click 229 116; wait 300; key 3; key Return; "
            "wait 300; shot " +
            path("other.png") + "; click 229 116; wait 300; windows; " + pad + "; wait 300; value 3; windows; shot " +
            path("pad.png")};
    auto result = run(args);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out.find("FAULT"), std::string::npos) << result.out;
    // The keyboard opens with the box below it, of its pinned layout.
    EXPECT_NE(result.out.find("> windows\nwindows: 1\nwindow 1: 451 x 110 at "), std::string::npos) << result.out;
    auto const gestureAfter = [&](std::string const& step) -> std::string {
        size_t const at = result.out.find(step);
        if (at == std::string::npos)
            return "no step " + step;
        size_t const begin = result.out.find("edit: begin 3\nedit: perform 3 ", at);
        if (begin == std::string::npos)
            return "no gesture after " + step;
        size_t const line = begin + std::strlen("edit: begin 3\nedit: perform 3 ");
        std::string const value = result.out.substr(line, result.out.find('\n', line) - line);
        if (result.out.compare(result.out.find('\n', line) + 1, 12, "edit: end 3\n") != 0)
            return "no end after " + step;
        return value;
    };
    std::string const typed = gestureAfter("> key Return\n");
    std::string const clicked = gestureAfter("> click-window 1 403 66\n");
    EXPECT_EQ(typed.size(), 8u) << typed << "\n" << result.out;
    EXPECT_EQ(clicked, typed) << result.out;
    // The controller reads the value back, and the keyboard went with the box.
    std::string const after = "> value 3\nvalue 3 " + typed + "\n> windows\nwindows: 0\n";
    int seen = 0;
    for (size_t at = 0; (at = result.out.find(after, at)) != std::string::npos; ++at)
        ++seen;
    EXPECT_EQ(seen, 2) << result.out;
    // The read-out's pixels: alike for the same text, other for "3".
    std::vector<ziqtest::PngPicture> pictures(3);
    char const* const names[] = {"keys.png", "other.png", "pad.png"};
    for (size_t i = 0; i < 3; ++i) {
        std::string const bytes = ziqtest::readFile(path(names[i]));
        ASSERT_TRUE(ziqtest::pngDecode(std::vector<uint8_t>(bytes.begin(), bytes.end()), pictures[i]));
        ASSERT_EQ(pictures[i].width, 992);
    }
    // Only the rows of the read-out's digits: the pointer left over the knob
    // shows its scale labels and ring just above them.
    auto const changed = [&](ziqtest::PngPicture const& p, ziqtest::PngPicture const& q) {
        int n = 0;
        for (int y = 115; y < 124; ++y)
            for (int x = 203; x < 255; ++x)
                n += std::memcmp(p.pixel(x, y), q.pixel(x, y), 3) != 0;
        return n;
    };
    EXPECT_EQ(changed(pictures[0], pictures[2]), 0);
    EXPECT_GT(changed(pictures[0], pictures[1]), 10);
}

namespace {

// The values the "value ID" lines of a run print, in order.
std::vector<std::string> editorHostToolValues(std::string const& out, int id)
{
    std::vector<std::string> values;
    std::string const line = "\nvalue " + std::to_string(id) + " ";
    for (size_t at = 0; (at = out.find(line, at)) != std::string::npos; ++at)
        values.push_back(out.substr(at + line.size(), out.find('\n', at + 1) - at - line.size()));
    return values;
}

} // namespace

// Time's edit box and the on-screen keyboard open, "55" typed: the host
// hides its window (the box and the keyboard close, the editor lives on and
// opens them again once shown), then hides it and removes the editor with
// both open. The process lives through it, under the sanitizers as well.
TEST_F(EditorHostTool, HidingAndClosingTheWindowWithTheEditBoxOpen)
{
    if (!startDisplay())
        GTEST_SKIP() << "no Xvfb: the editor host's run needs one";
    std::string const open = "click 229 116; wait 300; windows; keys 5 5; wait 100; ";
    auto const result =
        run({QUENDRALUX_BUNDLE, "-c",
             "wait 1000; " + open + "unmap; wait 500; windows; map; wait 300; " + open + "unmap; close; wait 500"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out.find("FAULT"), std::string::npos) << result.out;
    std::vector<std::string> counts;
    for (size_t at = 0; (at = result.out.find("\nwindows: ", at)) != std::string::npos; ++at)
        counts.push_back(result.out.substr(at + 10, 1));
    EXPECT_EQ(counts, (std::vector<std::string>{"1", "0", "1"})) << result.out;
    std::string const tail = "view: closed\n> wait 500\n";
    ASSERT_GE(result.out.size(), tail.size());
    EXPECT_EQ(result.out.substr(result.out.size() - tail.size()), tail) << result.out;
}

// Wheel steps (buttons 4 and 5) over the Time knob: each step up raises
// it and each step down lowers it, every one a gesture of its own; three
// down after three up bring the value back.
TEST_F(EditorHostTool, WheelStepsTurnAKnob)
{
    if (!startDisplay())
        GTEST_SKIP() << "no Xvfb: the editor host's run needs one";
    std::string const up = "click 229 85 4; wait 50; ";
    std::string const down = "click 229 85 5; wait 50; ";
    auto const result =
        run({QUENDRALUX_BUNDLE, "-c",
             "wait 1000; value 3; " + up + "value 3; " + up + up + "value 3; " + down + down + down + "value 3"});
    EXPECT_EQ(result.status, 0) << result.err;
    std::vector<std::string> const values = editorHostToolValues(result.out, 3);
    ASSERT_EQ(values.size(), 4u) << result.out;
    EXPECT_GT(std::stod(values[1]), std::stod(values[0]));
    EXPECT_GT(std::stod(values[2]), std::stod(values[1]));
    EXPECT_EQ(values[3], values[0]);
    size_t begins = 0;
    for (size_t at = 0; (at = result.out.find("edit: begin 3\nedit: perform 3 ", at)) != std::string::npos; ++at)
        ++begins;
    EXPECT_EQ(begins, 6u) << result.out;
}

// "1234" and Return typed into Time's read-out faster than the host turns
// its loop reach the host as 1234 ms, the same value the keys give one by
// one, and not the "1" that is left when keys typed ahead are dropped.
TEST_F(EditorHostTool, KeysTypedAheadAllReachTheEditBox)
{
    if (!startDisplay())
        GTEST_SKIP() << "no Xvfb: the editor host's run needs one";
    std::string const box = "click 229 116; wait 300; ";
    auto const result = run({QUENDRALUX_BUNDLE, "-c",
                             "wait 1000; " + box + "keys 1 2 3 4 Return; wait 300; value 3; " + box +
                                 "key 1; key Return; wait 300; value 3; " + box +
                                 "key 1; key 2; key 3; key 4; key Return; wait 300; value 3"});
    EXPECT_EQ(result.status, 0) << result.err;
    std::vector<std::string> const values = editorHostToolValues(result.out, 3);
    ASSERT_EQ(values.size(), 3u) << result.out;
    EXPECT_EQ(values[0], values[2]) << result.out;
    EXPECT_NE(values[0], values[1]) << result.out;
}

// The keyboard after the edit box: real keys (XTEST) go to the host's
// window, then into the box while it is open, and to the host's window
// again once it closed; a key sent to the editor while no view takes keys
// is passed on to the host's window.
TEST_F(EditorHostTool, TheKeyboardGoesBackToTheHostAfterTheEditBox)
{
    if (!startDisplay())
        GTEST_SKIP() << "no Xvfb: the editor host's run needs one";
    auto const result = run({QUENDRALUX_BUNDLE, "-c",
                             "wait 1000; xkey space; wait 100; click 229 116; wait 300; xkey 1; xkey 5; xkey 0; "
                             "xkey 0; xkey Return; wait 300; value 3; xkey space; wait 100; key space; wait 500"});
    if (result.err.find("XTEST") != std::string::npos)
        GTEST_SKIP() << result.err;
    EXPECT_EQ(result.status, 0) << result.err;
    auto const after = [&](std::string const& step) {
        size_t const at = result.out.find(step);
        if (at == std::string::npos)
            return std::string("no step ") + step;
        size_t const next = result.out.find("\n> ", at + 1);
        return result.out.substr(at + step.size(),
                                 next == std::string::npos ? std::string::npos : next + 1 - at - step.size());
    };
    EXPECT_EQ(after("> xkey space\n"), "host: key space\n") << result.out;
    EXPECT_EQ(result.out.find("host: key 1"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("host: key Return"), std::string::npos) << result.out;
    std::vector<std::string> const values = editorHostToolValues(result.out, 3);
    ASSERT_EQ(values.size(), 1u) << result.out;
    EXPECT_NE(values[0].substr(0, 4), "0.00") << result.out;
    // The second space, after the box closed, reaches the host as well.
    size_t const last = result.out.rfind("> xkey space\n");
    ASSERT_NE(last, std::string::npos);
    std::string const reached = "> xkey space\nhost: key space\n";
    EXPECT_EQ(result.out.compare(last, reached.size(), reached), 0) << result.out;
    // A key no view takes is passed on to the host's window; the host may
    // print it after the script's next step on a loaded machine.
    size_t const typed = result.out.find("> key space\n");
    ASSERT_NE(typed, std::string::npos) << result.out;
    EXPECT_NE(result.out.find("host: key space (passed)\n", typed), std::string::npos) << result.out;
}

// The mode editor and the preset manager open, the host hides the window
// around the editor's (as a host does on its close box): neither is left on
// the screen, and no timer of the editor runs (only the instance's own, four
// times a second, at most); shown again, both come back above the host's
// window. They are the window manager's windows, named for the desktop.
TEST_F(EditorHostTool, TheEditorsWindowsHideAndComeBackWithTheHostsWindow)
{
    if (!startDisplay())
        GTEST_SKIP() << "no Xvfb: the editor host's run needs one";
    auto const result = run({QUENDRALUX_BUNDLE, "-c",
                             "wait 1000; click 562 168; wait 300; click 889 202; wait 500; windows; unmap; wait 300; "
                             "windows; timers; wait 2000; timers; map; wait 300; windows; shot-window 2 " +
                                 path("after-map.png")});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out.find("FAULT"), std::string::npos) << result.out;
    std::string const mode = "546 x 202 at 223, 7, \"Quendralux \xE2\x80\x93 Reverb Mode\"";
    std::string const presets = "534 x 358 at 229, 0, \"Quendralux \xE2\x80\x93 Presets\"";
    std::string const shown =
        "> windows\nwindows: 2\nwindow 1: " + mode + "\nwindow 2: " + presets + "\nhost window: 992 x 215 at 0, 0";
    size_t const first = result.out.find(shown);
    ASSERT_NE(first, std::string::npos) << result.out;
    size_t const hidden = result.out.find("> windows\nwindows: 0\n", first);
    ASSERT_NE(hidden, std::string::npos) << result.out;
    size_t const again = result.out.find(shown, hidden);
    EXPECT_NE(again, std::string::npos) << result.out;
    // Hidden: the instance's catch-up of the host's automation alone, at
    // its idle pace; the editor's own timers would tick it faster.
    size_t const idle = result.out.find("> wait 2000\n> timers\ntimers: ", hidden);
    ASSERT_NE(idle, std::string::npos) << result.out;
    EXPECT_LE(std::stoi(result.out.substr(idle + std::strlen("> wait 2000\n> timers\ntimers: "))), 9) << result.out;
    size_t const mapped = result.out.find("> map\n", hidden);
    ASSERT_NE(mapped, std::string::npos);
    std::string const whileHidden = result.out.substr(hidden, mapped - hidden);
    EXPECT_EQ(whileHidden.find("timer registered ("), whileHidden.find("timer registered (250 ms)")) << whileHidden;
}

// A unit of another kind typed as X keys into a knob's box arrives whole and
// changes nothing: "5 kHz" and "50 %" into Time (id 3), "2.5 s" into High
// damping (id 6, its read-out near 513, 116). A number typed after them is
// taken as before.
TEST_F(EditorHostTool, AUnitOfAnotherKindTypedByKeysChangesNothing)
{
    if (!startDisplay())
        GTEST_SKIP() << "no Xvfb: the editor host's run needs one";
    struct Case {
        char const* keys;
        int x;
        int id;
    } const cases[] = {{"5 space k H z", 229, 3}, {"5 0 space percent", 229, 3}, {"2 period 5 space s", 513, 6}};
    std::string script = "wait 1000";
    for (Case const& c : cases) {
        std::string const id = std::to_string(c.id);
        script += "; value " + id + "; click " + std::to_string(c.x) + " 116; wait 300; keys " + c.keys +
                  " Return; wait 300; value " + id;
    }
    script += "; click 229 116; wait 300; keys 2 Return; wait 300; value 3";
    auto const result = run({QUENDRALUX_BUNDLE, "-c", script});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out.find("FAULT"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("edit: begin 6"), std::string::npos) << result.out;
    std::vector<std::string> const damping = editorHostToolValues(result.out, 6);
    ASSERT_EQ(damping.size(), 2u) << result.out;
    EXPECT_EQ(damping[0], damping[1]);
    std::vector<std::string> const time = editorHostToolValues(result.out, 3);
    ASSERT_EQ(time.size(), 5u) << result.out;
    for (size_t i = 1; i < 4; ++i)
        EXPECT_EQ(time[i], time[0]) << i;
    EXPECT_NE(time[4], time[0]);
    size_t const edit = result.out.find("edit: begin 3");
    EXPECT_GT(edit, result.out.find("> keys 2 Return")) << result.out;
}

// The mode editor's presets window, opened by its button, carries the
// product's name on the desktop as the editor's other windows do.
TEST_F(EditorHostTool, TheModePresetsWindowIsNamedWithTheProduct)
{
    if (!startDisplay())
        GTEST_SKIP() << "no Xvfb: the editor host's run needs one";
    auto const result =
        run({QUENDRALUX_BUNDLE, "-c", "wait 1000; click 562 168; wait 300; click-window 1 478 160; wait 300; windows"});
    EXPECT_EQ(result.status, 0) << result.err;
    std::string const named = ", \"Quendralux \xE2\x80\x93 Reverb Mode Presets\"\n";
    size_t const at = result.out.find(named);
    ASSERT_NE(at, std::string::npos) << result.out;
    size_t const line = result.out.rfind('\n', at) + 1;
    EXPECT_EQ(result.out.compare(line, 10, "window 2: "), 0) << result.out;
}

// Hidden while the host's automation arrives (the render hands the editor's
// drag in as the host's parameter changes, which keeps the instance's
// catch-up busy), the editor wakes its host four times a second, not fifty:
// the host's timer calls are counted against the run's own length, never
// timed. Shown again, its fast timer comes back and it follows a drag.
TEST_F(EditorHostTool, AHiddenEditorWakesItsHostOnlyAtTheIdlePace)
{
    if (!startDisplay())
        GTEST_SKIP() << "no Xvfb: the editor host's run needs one";
    auto const started = std::chrono::steady_clock::now();
    auto const result = run({QUENDRALUX_BUNDLE, "-c",
                             "wait 1000; drag 229 60 229 20; wait 300; unmap; wait 300; render 300; timers; "
                             "wait 3000; timers; map; wait 500; value 3; drag 229 60 229 90; wait 300; value 3"});
    double const elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out.find("FAULT"), std::string::npos) << result.out;
    size_t const hidden = result.out.find("> wait 3000\n");
    ASSERT_NE(hidden, std::string::npos) << result.out;
    std::string const counted = "\ntimers: ";
    size_t const count = result.out.find(counted, hidden);
    ASSERT_NE(count, std::string::npos) << result.out;
    // Four calls a second over a wait no longer than the whole run (about
    // 12 in the three seconds; the busy catch-up's pace gave 100).
    int const calls = std::stoi(result.out.substr(count + counted.size()));
    EXPECT_LE(calls, int(4.0 * elapsed) + 2) << result.out;
    size_t const mapped = result.out.find("> map\n", count);
    ASSERT_NE(mapped, std::string::npos) << result.out;
    std::string const fast = "runloop: timer registered (";
    size_t const at = result.out.find(fast, mapped);
    ASSERT_NE(at, std::string::npos) << result.out;
    EXPECT_LT(std::stoi(result.out.substr(at + fast.size())), 250) << result.out;
    std::vector<std::string> const values = editorHostToolValues(result.out.substr(mapped), 3);
    ASSERT_EQ(values.size(), 2u) << result.out;
    EXPECT_NE(values[0], values[1]) << result.out;
}

// The edit box open, the keyboard given to another of the host's windows,
// then a click into the box: the keys typed (XTEST, where the keyboard is)
// go into it, Return sets the value, and the host's window gets none of them.
TEST_F(EditorHostTool, AClickBackIntoTheEditBoxTakesTheKeyboardBack)
{
    if (!startDisplay())
        GTEST_SKIP() << "no Xvfb: the editor host's run needs one";
    auto const result = run({QUENDRALUX_BUNDLE, "-c",
                             "wait 1000; value 3; click 229 116; wait 300; focus; wait 100; click 229 116; wait 300; "
                             "xkey 1; xkey 5; xkey 0; xkey 0; xkey Return; wait 300; value 3"});
    if (result.err.find("XTEST") != std::string::npos)
        GTEST_SKIP() << result.err;
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out.find("host: key"), std::string::npos) << result.out;
    size_t const typed = result.out.find("> xkey Return\nedit: begin 3\nedit: perform 3 ");
    EXPECT_NE(typed, std::string::npos) << result.out;
    std::vector<std::string> const values = editorHostToolValues(result.out, 3);
    ASSERT_EQ(values.size(), 2u) << result.out;
    EXPECT_NE(values[0], values[1]) << result.out;
}

// The place of the window named `name` in each "windows" list of the run,
// from the bottom; -1 where it is not shown. With its place on the screen.
struct EditorHostToolListed {
    int at = -1;
    int x = 0, y = 0;
};
std::vector<EditorHostToolListed> editorHostToolListed(std::string const& out, std::string const& name)
{
    std::vector<EditorHostToolListed> lists;
    for (size_t at = 0; (at = out.find("> windows\nwindows: ", at)) != std::string::npos; ++at) {
        EditorHostToolListed listed;
        size_t const end = out.find("\nhost window: ", at);
        for (size_t line = out.find("\nwindow ", at); line < end; line = out.find("\nwindow ", line + 1)) {
            std::string const text = out.substr(line + 1, out.find('\n', line + 1) - line - 1);
            if (text.find("\"" + name + "\"") == std::string::npos)
                continue;
            listed.at = std::stoi(text.substr(7));
            size_t const place = text.find(" at ");
            listed.x = std::stoi(text.substr(place + 4));
            listed.y = std::stoi(text.substr(text.find(", ", place) + 2));
        }
        lists.push_back(listed);
    }
    return lists;
}

// Under openbox: the preset manager opened, another program's window put
// over it; a click on Presets brings the covered manager to the front (it
// once closed it, unseen); a click on Presets with it on top closes it, as
// the button toggles it.
TEST_F(EditorHostTool, ThePresetsButtonBringsItsCoveredWindowToTheFront)
{
    std::string why;
    if (!startManagedDisplay(why))
        GTEST_SKIP() << why;
    auto const result = run({QUENDRALUX_BUNDLE, "-c",
                             "wait 1000; click 889 202; wait 500; windows; cover 1; wait 300; windows; click 889 202; "
                             "wait 500; windows; click 889 202; wait 500; windows"});
    EXPECT_EQ(result.status, 0) << result.err;
    auto const managers = editorHostToolListed(result.out, "Quendralux \xE2\x80\x93 Presets");
    auto const covers = editorHostToolListed(result.out, "cover");
    ASSERT_EQ(managers.size(), 4u) << result.out;
    // Shown, covered, in front, closed.
    EXPECT_NE(managers[0].at, -1) << result.out;
    EXPECT_LT(managers[1].at, covers[1].at) << result.out;
    EXPECT_GT(managers[2].at, covers[2].at) << result.out;
    EXPECT_EQ(managers[3].at, -1) << result.out;
}

// Under openbox: the mode editor, which opens over the Mode button, put
// under another program's window. A click on Mode brings it to the front,
// and a drag on the Low knob, where the hidden editor's Cross-feed knob
// lies, turns Low and leaves the mode editor as it was (both once went to
// the hidden editor, as the editor's own order puts it above its main
// window). Moved off the button, the editor closes at a click on Mode.
TEST_F(EditorHostTool, ThePlugInWindowTakesTheClicksWhereItsCoveredModeEditorLies)
{
    std::string why;
    if (!startManagedDisplay(why))
        GTEST_SKIP() << why;
    auto const result =
        run({QUENDRALUX_BUNDLE, "-c",
             "wait 1000; click 562 168; wait 500; shot-window 1 " + path("before.png") +
                 "; cover 1; wait 300; windows; value 7; drag 597 82 597 42; wait 300; value 7; click 562 168; "
                 "wait 500; windows; shot-window 2 " +
                 path("after.png") +
                 "; drag-window 2 150 10 150 190; wait 300; drag-window 2 150 10 150 100; wait 500; windows; "
                 "click 562 168; wait 500; windows"});
    EXPECT_EQ(result.status, 0) << result.err;
    auto const modes = editorHostToolListed(result.out, "Quendralux \xE2\x80\x93 Reverb Mode");
    auto const covers = editorHostToolListed(result.out, "cover");
    ASSERT_EQ(modes.size(), 4u) << result.out;
    // Covered, in front, moved below the host's window, closed.
    EXPECT_LT(modes[0].at, covers[0].at) << result.out;
    EXPECT_GT(modes[1].at, covers[1].at) << result.out;
    EXPECT_GT(modes[2].y, 284 + 215) << result.out;
    EXPECT_EQ(modes[3].at, -1) << result.out;
    std::vector<std::string> const values = editorHostToolValues(result.out, 7);
    ASSERT_EQ(values.size(), 2u) << result.out;
    EXPECT_NE(values[0], values[1]) << result.out;
    ziqtest::PngPicture before, after;
    std::string const first = ziqtest::readFile(path("before.png")), second = ziqtest::readFile(path("after.png"));
    ASSERT_TRUE(ziqtest::pngDecode(std::vector<uint8_t>(first.begin(), first.end()), before)) << result.out;
    ASSERT_TRUE(ziqtest::pngDecode(std::vector<uint8_t>(second.begin(), second.end()), after)) << result.out;
    ASSERT_EQ(before.width, after.width);
    ASSERT_EQ(before.height, after.height);
    ASSERT_EQ(before.channels, after.channels);
    int changed = 0;
    for (int y = 0; y < before.height; ++y)
        for (int x = 0; x < before.width; ++x)
            changed += std::memcmp(before.pixel(x, y), after.pixel(x, y), size_t(before.channels)) != 0;
    EXPECT_EQ(changed, 0);
}

// Under openbox: a drag of the preset manager's caption by the real pointer
// moves it by as much (it once stayed where it was).
TEST_F(EditorHostTool, ACaptionDragMovesThePresetManagerUnderAWindowManager)
{
    std::string why;
    if (!startManagedDisplay(why))
        GTEST_SKIP() << why;
    auto const result = run({QUENDRALUX_BUNDLE, "-c",
                             "wait 1000; click 889 202; wait 500; windows; xdrag-window 1 150 8 300 108 10; wait 500; "
                             "windows"});
    if (result.err.find("XTEST") != std::string::npos)
        GTEST_SKIP() << result.err;
    EXPECT_EQ(result.status, 0) << result.err;
    auto const places = editorHostToolListed(result.out, "Quendralux \xE2\x80\x93 Presets");
    ASSERT_EQ(places.size(), 2u) << result.out;
    ASSERT_NE(places[1].at, -1) << result.out;
    EXPECT_NEAR(places[1].x - places[0].x, 150, 4) << result.out;
    EXPECT_NEAR(places[1].y - places[0].y, 100, 4) << result.out;
}

// Under openbox: Time's edit box open, "7" typed into it, the host's window
// takes the keyboard back (a click on its title bar): the box ends its edit
// then, as a click elsewhere in the editor ends it, so the value is taken
// and no box is left open with its caret while Return goes to the host.
TEST_F(EditorHostTool, TheEditBoxEndsItsEditWhenTheHostTakesTheKeyboard)
{
    std::string why;
    if (!startManagedDisplay(why))
        GTEST_SKIP() << why;
    auto const result =
        run({QUENDRALUX_BUNDLE, "-c",
             "wait 1000; value 3; click 229 116; wait 300; xkey 7; wait 200; focus; wait 300; xkey Return; wait 300; "
             "value 3"});
    if (result.err.find("XTEST") != std::string::npos)
        GTEST_SKIP() << result.err;
    EXPECT_EQ(result.status, 0) << result.err;
    size_t const focus = result.out.find("> focus\n"), enter = result.out.find("> xkey Return\n");
    ASSERT_NE(focus, std::string::npos) << result.out;
    ASSERT_NE(enter, std::string::npos) << result.out;
    std::string const meanwhile = result.out.substr(focus, enter - focus);
    EXPECT_NE(meanwhile.find("edit: begin 3\nedit: perform 3 "), std::string::npos) << result.out;
    EXPECT_NE(meanwhile.find("edit: end 3\n"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("edit: ", enter), std::string::npos) << result.out;
    std::vector<std::string> const values = editorHostToolValues(result.out, 3);
    ASSERT_EQ(values.size(), 2u) << result.out;
    EXPECT_NE(values[0], values[1]) << result.out;
}

// 2,000 clicks on the Mode button (a button that toggles a window of its
// own, as the list buttons do) sent back to back: at most one mode editor
// is shown afterwards and the host's memory stays where it was, give or
// take a few MB.
TEST_F(EditorHostTool, ABurstOfClicksOnAListButtonOpensOnePopupAtMost)
{
    if (!startDisplay())
        GTEST_SKIP() << "no Xvfb: the editor host's run needs one";
    auto const result =
        run({QUENDRALUX_BUNDLE, "-c",
             "wait 1000; click 562 168; wait 300; click 562 168; wait 300; memory; clicks 2000 562 168; wait 2000; "
             "popup; windows; memory"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out.find("FAULT"), std::string::npos) << result.out;
    std::vector<long> memory;
    for (size_t at = 0; (at = result.out.find("\nmemory: ", at)) != std::string::npos; ++at)
        memory.push_back(std::stol(result.out.substr(at + 9)));
    ASSERT_EQ(memory.size(), 2u) << result.out;
#ifndef ZIQ_UNDER_ASAN
    // The sanitizers keep freed memory in quarantine: no figure to hold there.
    EXPECT_LE(memory[1], memory[0] + 8) << result.out;
#endif
    size_t const windows = result.out.find("\nwindows: ");
    ASSERT_NE(windows, std::string::npos);
    EXPECT_LE(std::stoi(result.out.substr(windows + 10)), 1) << result.out;
}

// The probe's editor under the test's own Xvfb: the opening order's lines,
// a click's edit and colour, a key's colour and the size the editor asks
// for, a host resize through the editor's constraint, close and reopen.
TEST_F(EditorHostTool, DrivesAnEditorUnderXvfb)
{
    if (!startDisplay())
        GTEST_SKIP() << "no Xvfb: the editor host's run needs one";
    auto const shot = [&](char const* name) { return path(name); };
    std::vector<std::string> const args = {ZIQ_EDITOR_PROBE_BUNDLE, "-c",
                                           "wait 60; shot " + shot("a.png") + "; click 10 10; wait 60; shot " +
                                               shot("b.png") + "; key a; wait 60; shot " + shot("c.png") +
                                               "; resize 30 200; wait 60; shot " + shot("d.png") +
                                               "; close; reopen; wait 60; shot " + shot("e.png")};
    auto result = run(args);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    std::string const opened = "view: created\n"
                               "view: size 120 x 80, resizable\n"
                               "runloop: event handler registered\n"
                               "runloop: timer registered (20 ms)\n"
                               "view: attached\n"
                               "window: 120 x 80, mapped\n";
    std::string const closed = "runloop: event handler unregistered\n"
                               "runloop: timer unregistered\n"
                               "view: closed\n";
    EXPECT_EQ(result.out, opened + "> wait 60\n> shot " + shot("a.png") +
                              "\nshot: a.png, 120 x 80\n"
                              "child: 120 x 80 at 0, 0, mapped\n"
                              "> click 10 10\nedit: begin 7\nedit: perform 7 0.250000\nedit: end 7\n"
                              "> wait 60\n> shot " +
                              shot("b.png") +
                              "\nshot: b.png, 120 x 80\n"
                              "child: 120 x 80 at 0, 0, mapped\n"
                              "> key a\nframe: resizeView 160 x 100\nview: onSize 160 x 100\nwindow: 160 x 100\n"
                              "> wait 60\n> shot " +
                              shot("c.png") +
                              "\nshot: c.png, 160 x 100\n"
                              "child: 160 x 100 at 0, 0, mapped\n"
                              "> resize 30 200\nview: onSize 50 x 200\nview: getSize 50 x 200\nwindow: 50 x 200\n"
                              "> wait 60\n> shot " +
                              shot("d.png") +
                              "\nshot: d.png, 50 x 200\n"
                              "child: 50 x 200 at 0, 0, mapped\n"
                              "> close\n" +
                              closed + "> reopen\n" + opened + "> wait 60\n> shot " + shot("e.png") +
                              "\nshot: e.png, 120 x 80\n"
                              "child: 120 x 80 at 0, 0, mapped\n" +
                              closed);
    struct Shot {
        char const* name;
        int width, height;
        uint8_t r, g, b;
    };
    for (Shot s :
         {Shot{"a.png", 120, 80, 255, 0, 0}, Shot{"b.png", 120, 80, 0, 255, 0}, Shot{"c.png", 160, 100, 0, 0, 255},
          Shot{"d.png", 50, 200, 0, 0, 255}, Shot{"e.png", 120, 80, 255, 0, 0}}) {
        SCOPED_TRACE(s.name);
        std::string const bytes = ziqtest::readFile(shot(s.name));
        ziqtest::PngPicture picture;
        ASSERT_TRUE(ziqtest::pngDecode(std::vector<uint8_t>(bytes.begin(), bytes.end()), picture));
        ASSERT_EQ(picture.width, s.width);
        ASSERT_EQ(picture.height, s.height);
        ASSERT_EQ(picture.channels, 4);
        // The grown area is drawn too: the far corner has the colour.
        for (auto [x, y] : {std::pair{0, 0}, {s.width - 1, s.height - 1}}) {
            uint8_t const* p = picture.pixel(x, y);
            EXPECT_EQ(std::vector<int>({p[0], p[1], p[2], p[3]}), std::vector<int>({s.r, s.g, s.b, 255}))
                << x << "," << y;
        }
    }

    // Errors at a step end the run with the step's place.
    result = run({ZIQ_EDITOR_PROBE_BUNDLE, "-c", "click 500 500", "-c", "key NoSuchKeyName"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "quendralux-editor-host: -c1:1: no editor window at 500, 500\n");
    result = run({ZIQ_EDITOR_PROBE_BUNDLE, "-c", "key NoSuchKeyName"});
    EXPECT_EQ(result.err, "quendralux-editor-host: -c1:1: cannot send the key 'NoSuchKeyName': no such X key "
                          "name, or no editor window\n");
    result = run({ZIQ_EDITOR_PROBE_BUNDLE, "-c", "resize 2000 300; shot " + shot("wide.png")});
    EXPECT_EQ(result.err, "quendralux-editor-host: -c1:2: cannot take the shot: the window (2000 x 300) does not "
                          "fit on the screen (1024 x 768)\n");
}

// The product's module with a test editor (a 160 x 100 "Panel" window, a
// pad on its left that turns "Accent" at a click and "Error" at a key) and
// the host allowed to resize it: input sent as X events shows in the next
// shot; growing the host's window resizes the editor's own child window
// and draws the new area; the view keeps the size onSize gave it.
TEST_F(EditorHostTool, TheProductsModuleTakesInputAndGrowsWithTheHost)
{
    if (!startDisplay())
        GTEST_SKIP() << "no Xvfb: the editor host's run needs one";
    auto const shot = [&](char const* name) { return "shot " + path(name); };
    auto const result =
        run({ZIQ_EDITOR_TEST_BUNDLE, "-c",
             "wait 300; " + shot("a.png") + "; click 20 20; wait 100; " + shot("b.png") + "; key a; wait 100; " +
                 shot("c.png") + "; resize 240 150; wait 300; " + shot("d.png")});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out.find("FAULT"), std::string::npos) << result.out;
    for (char const* part :
         {"view: size 160 x 100, resizable\n", "shot: a.png, 160 x 100\nchild: 160 x 100 at 0, 0, mapped\n",
          "> resize 240 150\nview: onSize 240 x 150\nview: getSize 240 x 150\nwindow: 240 x 150\n",
          "shot: d.png, 240 x 150\nchild: 240 x 150 at 0, 0, mapped\n"})
        EXPECT_NE(result.out.find(part), std::string::npos) << part << "\nin\n" << result.out;
    struct Case {
        char const* shot;
        int width, height, x, y;
        EditorHostToolColour colour;
    };
    for (Case const& c :
         {Case{"a.png", 160, 100, 10, 10, EditorHostToolBackground},
          Case{"a.png", 160, 100, 159, 99, EditorHostToolPanel}, Case{"b.png", 160, 100, 10, 10, EditorHostToolAccent},
          Case{"c.png", 160, 100, 10, 10, EditorHostToolError}, Case{"c.png", 160, 100, 120, 50, EditorHostToolPanel},
          // The grown area is drawn: the pad down to the new
          // bottom, the panel out to the new corner.
          Case{"d.png", 240, 150, 10, 140, EditorHostToolError}, Case{"d.png", 240, 150, 239, 149, EditorHostToolPanel},
          Case{"d.png", 240, 150, 200, 10, EditorHostToolPanel}}) {
        SCOPED_TRACE(std::string(c.shot) + " at " + std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_TRUE(editorHostToolIs(colourAt(c.shot, c.width, c.height, c.x, c.y), c.colour));
    }
}

// Two instances with an editor each on one display and one run loop:
// either may close first, and the other still draws and takes input.
TEST_F(EditorHostTool, TwoEditorsCloseInEitherOrder)
{
    if (!startDisplay())
        GTEST_SKIP() << "no Xvfb: the editor host's run needs one";
    struct Case {
        int first, second;
    };
    for (Case const& c : {Case{1, 2}, Case{2, 1}}) {
        std::string const first = std::to_string(c.first), second = std::to_string(c.second);
        SCOPED_TRACE("editor " + first + " closed first");
        auto const result = run({ZIQ_EDITOR_TEST_BUNDLE, "--editors", "2", "-c",
                                 "wait 200; editor 1; shot " + path("one.png") + "; editor 2; shot " + path("two.png") +
                                     "; editor " + first + "; close; editor " + second +
                                     "; click 20 20; wait 100; shot " + path("left" + second + ".png") +
                                     "; key a; wait 100; shot " + path("keyed" + second + ".png") + "; close"});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out.find("FAULT"), std::string::npos) << result.out;
        // Each closing ends with the view's line; the last also unregisters.
        size_t closed = 0;
        for (size_t at = 0; (at = result.out.find("view: closed\n", at)) != std::string::npos; ++at)
            ++closed;
        EXPECT_EQ(closed, 2u) << result.out;
        std::string const tail = "runloop: event handler unregistered\nview: closed\n";
        EXPECT_EQ(result.out.substr(result.out.size() - tail.size()), tail);
        EXPECT_TRUE(editorHostToolIs(colourAt("one.png", 160, 100, 10, 10), EditorHostToolBackground));
        EXPECT_TRUE(editorHostToolIs(colourAt("two.png", 160, 100, 10, 10), EditorHostToolBackground));
        EXPECT_TRUE(editorHostToolIs(colourAt("left" + second + ".png", 160, 100, 10, 10), EditorHostToolAccent));
        EXPECT_TRUE(editorHostToolIs(colourAt("keyed" + second + ".png", 160, 100, 10, 10), EditorHostToolError));
        EXPECT_TRUE(editorHostToolIs(colourAt("keyed" + second + ".png", 160, 100, 159, 99), EditorHostToolPanel));
    }
    auto const result = run({ZIQ_EDITOR_TEST_BUNDLE, "--editors", "2", "-c", "editor 3"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "quendralux-editor-host: -c1:1: there is no editor 3 (--editors 2)\n");
}

// A view that leaves its handlers registered: the host says so, forgets
// them (their view is gone) and ends with an error.
TEST_F(EditorHostTool, HandlersLeftRegisteredAreAFault)
{
    if (!startDisplay())
        GTEST_SKIP() << "no Xvfb: the editor host's run needs one";
    env.set("ZIQ_EDITOR_PROBE_LEAVE_HANDLERS", "1");
    auto const result = run({ZIQ_EDITOR_PROBE_BUNDLE, "-c", "wait 30; close; reopen; wait 30"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "quendralux-editor-host: 2 breach(es) of the host's contract\n");
    std::string const fault = "FAULT runloop: 1 event handler(s) and 1 timer(s) still registered after the view was "
                              "released\nview: closed\n";
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), 'F'), 2) << result.out;
    EXPECT_NE(result.out.find("> close\n" + fault + "> reopen\n"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.substr(result.out.size() - fault.size()), fault);
}

TEST_F(EditorHostTool, AnEditorWithoutADisplaySaysSo)
{
    env.set("DISPLAY", ":9999");
    auto const result = run({ZIQ_EDITOR_PROBE_BUNDLE});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "quendralux-editor-host: cannot open the X display ':9999' (set DISPLAY or give --display)\n");
    EXPECT_EQ(result.out, "view: created\nview: size 120 x 80, resizable\nview: closed\n");
}

#else

TEST(EditorHostTool, ChecksScriptsFromFilesAndTheCommandLine)
{
    GTEST_SKIP() << "built without X11: no editor host";
}

#endif
