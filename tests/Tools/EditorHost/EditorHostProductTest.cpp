// The product's editor used as a musician uses it, through the editor host on
// the built bundle under the test's own Xvfb: knobs dragged and turned with
// the click rendered through the instance before and after, the history
// buttons, A/B with copy, the preset manager with its file dialogs answered
// by a stand-in zenity, a user bank shared by two instances, the mode
// presets, and the editor closed and opened again.
#include <gtest/gtest.h>

#ifdef QUENDRALUX_EDITOR_HOST_BIN

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Core/FileTestSupport.h"
#include "Platform/X11/X11ServerTestSupport.h"
#include "Support/EnvSupport.h"
#include "Tools/PngReadSupport.h"
#include "Tools/ToolRunSupport.h"

namespace {

// Where today's main window has its controls (992 x 215).
constexpr char const* EditorProductTimeDragUp = "drag 229 85 229 45; wait 300; ";
constexpr char const* EditorProductUndo = "click 255 163; wait 300; ";
constexpr char const* EditorProductRedo = "click 333 163; wait 300; ";
constexpr char const* EditorProductSwitchA = "click 35 163; wait 300; ";
constexpr char const* EditorProductSwitchB = "click 62 163; wait 300; ";
constexpr char const* EditorProductCopyAB = "click 120 163; wait 300; ";
constexpr char const* EditorProductDryMute = "click 490 163; wait 300; ";
constexpr char const* EditorProductReset = "click 634 163; wait 500; ";
constexpr char const* EditorProductPresets = "click 889 202; wait 500; ";
constexpr char const* EditorProductOptions = "click 800 202; wait 500; ";
constexpr char const* EditorProductSettings = "click 953 202; wait 500; ";
// The preset manager's own window (534 x 358): its close box and buttons.
constexpr char const* EditorProductManagerClose = "click-window 1 512 15; wait 300; ";

// A parameter as a "values" line shows it.
struct EditorProductParam {
    double normalized = 0;
    std::string text; // the value's text and unit
};
using EditorProductValues = std::map<int, EditorProductParam>;

// Every "values" block of a run, in order.
std::vector<EditorProductValues> editorProductValues(std::string const& out)
{
    std::vector<EditorProductValues> blocks;
    std::istringstream lines(out);
    bool inBlock = false;
    for (std::string line; std::getline(lines, line);) {
        if (line == "> values") {
            blocks.emplace_back();
            inBlock = true;
            continue;
        }
        if (!inBlock || line.rfind("param ", 0) != 0) {
            inBlock = inBlock && line.rfind("runloop:", 0) == 0;
            continue;
        }
        int id = 0;
        double normalized = 0;
        int used = 0;
        if (std::sscanf(line.c_str(), "param %d %lf %n", &id, &normalized, &used) >= 2 && used > 0) {
            std::string const rest = line.substr(size_t(used));
            blocks.back()[id] = {normalized, rest.substr(0, rest.find(" \""))};
        }
    }
    return blocks;
}

struct EditorProductRender {
    double peak, tail, energy;
};

std::vector<EditorProductRender> editorProductRenders(std::string const& out)
{
    std::vector<EditorProductRender> renders;
    for (size_t at = 0; (at = out.find("\nrender: ", at)) != std::string::npos; ++at) {
        EditorProductRender r{};
        if (std::sscanf(out.c_str() + at, "\nrender: peak %lf dBFS, tail %lf ms, energy %lf dB", &r.peak, &r.tail,
                        &r.energy) == 3)
            renders.push_back(r);
    }
    return renders;
}

// The values the "value ID" lines of a run print, in order.
std::vector<double> editorProductValueLines(std::string const& out, int id)
{
    std::vector<double> values;
    std::string const line = "\nvalue " + std::to_string(id) + " ";
    for (size_t at = 0; (at = out.find(line, at)) != std::string::npos; ++at)
        values.push_back(std::atof(out.c_str() + at + line.size()));
    return values;
}

// The edit lines between the command line `after` and the next command.
std::vector<std::string> editorProductEdits(std::string const& out, std::string const& after)
{
    std::vector<std::string> edits;
    size_t at = out.find("\n> " + after + "\n");
    if (at == std::string::npos)
        return edits;
    std::istringstream lines(out.substr(at + after.size() + 4));
    for (std::string line; std::getline(lines, line) && line.rfind("> ", 0) != 0;)
        if (line.rfind("edit: ", 0) == 0)
            edits.push_back(line.substr(6));
    return edits;
}

class EditorHostProduct : public ziq::test::ToolTest {
protected:
    void SetUp() override
    {
        ToolTest::SetUp();
        // Settings, banks and the default preset stay in the test's folder.
        env.set("XDG_CONFIG_HOME", path("config"));
        // The file dialogs: a stand-in zenity logs its arguments and answers
        // with the path in "answer.txt".
        mkdir(path("bin").c_str(), 0755);
        ziqtest::writeFile(path("bin/zenity"), "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + path("zenity.log") +
                                                   "'\ncat '" + path("answer.txt") + "'\n");
        chmod(path("bin/zenity").c_str(), 0755);
        char const* const system = std::getenv("PATH");
        env.set("PATH", path("bin") + ":" + (system ? system : "/usr/bin:/bin"));
    }

    bool startDisplay()
    {
        if (!server.startXvfb(24, 1024, 768))
            return false;
        env.set("DISPLAY", server.name);
        return true;
    }

    ziq::test::Result run(std::vector<std::string> args)
    {
        args.insert(args.begin(), QUENDRALUX_BUNDLE);
        auto result = runTool(QUENDRALUX_EDITOR_HOST_BIN, std::move(args));
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out.find("FAULT"), std::string::npos) << result.out;
        return result;
    }

    ziqtest::PngPicture picture(std::string const& name)
    {
        std::string const bytes = ziqtest::readFile(path(name));
        ziqtest::PngPicture p;
        EXPECT_TRUE(ziqtest::pngDecode(std::vector<uint8_t>(bytes.begin(), bytes.end()), p)) << name;
        return p;
    }

    // Pixels that differ between two shots in x0..x1-1, y0..y1-1; -1 when a
    // shot is missing or smaller.
    int changed(std::string const& a, std::string const& b, int x0, int y0, int x1, int y1)
    {
        ziqtest::PngPicture const p = picture(a), q = picture(b);
        if (p.width < x1 || q.width < x1 || p.height < y1 || q.height < y1)
            return -1;
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += std::memcmp(p.pixel(x, y), q.pixel(x, y), 3) != 0;
        return n;
    }

    // Pixels brighter than the panels (r + g + b above 450): text and lit marks.
    int bright(std::string const& name, int x0, int y0, int x1, int y1)
    {
        ziqtest::PngPicture const p = picture(name);
        int n = 0;
        for (int y = y0; y < y1 && y < p.height; ++y)
            for (int x = x0; x < x1 && x < p.width; ++x)
                n += p.pixel(x, y)[0] + p.pixel(x, y)[1] + p.pixel(x, y)[2] > 450;
        return n;
    }

    // How red a region looks: the mean of red less the mean of green and
    // blue; -1000 when the shot is missing or smaller.
    double redness(std::string const& name, int x0, int y0, int x1, int y1)
    {
        ziqtest::PngPicture const p = picture(name);
        if (p.width < x1 || p.height < y1)
            return -1000;
        double sum = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                sum += p.pixel(x, y)[0] - (p.pixel(x, y)[1] + p.pixel(x, y)[2]) / 2.0;
        return sum / ((x1 - x0) * (y1 - y0));
    }

    // Where a precision slider's handle stands on its row of the global
    // settings window: the middle of the bright pixels on the track; -1
    // without any.
    double handleAt(std::string const& name, int row)
    {
        ziqtest::PngPicture const p = picture(name);
        double sum = 0;
        int n = 0;
        for (int y = row - 2; y <= row + 2 && y < p.height; ++y)
            for (int x = 170; x < 410 && x < p.width; ++x)
                if (p.pixel(x, y)[0] + p.pixel(x, y)[1] + p.pixel(x, y)[2] > 330) {
                    sum += x;
                    ++n;
                }
        return n ? sum / n : -1;
    }

    // A precision slider's setting (0 to 1) as its handle shows it.
    double sliderX(std::string const& name, int row)
    {
        constexpr double left = 178.5, span = 215; // where the handle stands at 0, and its way to 1
        return (handleAt(name, row) - left) / span;
    }

    std::string shot(std::string const& name) { return "shot " + path(name) + "; "; }
    std::string shotWindow(int n, std::string const& name)
    {
        return "shot-window " + std::to_string(n) + " " + path(name) + "; ";
    }

    ziqtest::X11Server server;
    ziqtest::ScopedEnv env;
};

// The Time knob's read-out below it.
constexpr int EditorProductReadOut[4] = {196, 109, 262, 123};

} // namespace

// The Time knob dragged up: its read-out follows, the click rendered
// through the instance afterwards rings longer and louder, and the host sees
// one gesture. A wheel step up then raises it a little, as one more gesture.
TEST_F(EditorHostProduct, ATimeKnobDragLengthensTheRenderedTailAndAWheelStepTurnsIt)
{
    if (!startDisplay())
        GTEST_SKIP() << "no Xvfb: the editor host's run needs one";
    // Dry muted: the render is the reverb alone.
    auto const result = run({"-c", std::string("wait 1000; ") + EditorProductDryMute + "render 6000; " +
                                       shot("before.png") + EditorProductTimeDragUp + "value 3; render 6000; " +
                                       shot("after.png") + "click 229 85 4; wait 300; value 3; render 6000; values"});
    auto const renders = editorProductRenders(result.out);
    ASSERT_EQ(renders.size(), 3u) << result.out;
    EXPECT_GT(renders[1].tail, renders[0].tail * 1.15) << result.out;
    EXPECT_GT(renders[1].energy, renders[0].energy) << result.out;
    EXPECT_GT(renders[2].tail, renders[1].tail) << result.out;
    auto const time = editorProductValueLines(result.out, 3);
    ASSERT_EQ(time.size(), 2u);
    EXPECT_GT(time[0], 0.55);
    EXPECT_GT(time[1], time[0]);
    EXPECT_LT(time[1], time[0] + 0.05);
    // The read-out drew the new value; the other knobs' did not change.
    EXPECT_GT(changed("before.png", "after.png", EditorProductReadOut[0], EditorProductReadOut[1],
                      EditorProductReadOut[2], EditorProductReadOut[3]),
              20);
    EXPECT_EQ(changed("before.png", "after.png", 280, 109, 350, 123), 0);
    auto const wheel = editorProductEdits(result.out, "click 229 85 4");
    ASSERT_GE(wheel.size(), 3u) << result.out;
    EXPECT_EQ(wheel.front(), "begin 3");
    EXPECT_EQ(wheel.back(), "end 3");
    // The edits handed back to the instance as the host's own changes do
    // not come back to the host.
    std::string const render = "\n> render 6000\n";
    for (size_t at = 0; (at = result.out.find(render, at)) != std::string::npos; ++at) {
        std::string const rest = result.out.substr(at + render.size());
        EXPECT_EQ(rest.substr(0, rest.find("\n> ")).find("edit: "), std::string::npos) << rest;
    }
    auto const values = editorProductValues(result.out);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].at(12).text, "On");
}

// Undo and Redo under the history buttons move the parameter back and
// forth, in the controller and at the host, each as an edit gesture, and
// the read-out goes back to what it showed.
TEST_F(EditorHostProduct, TheHistoryButtonsUndoAndRedoAKnobAsHostGestures)
{
    if (!startDisplay())
        GTEST_SKIP() << "no Xvfb: the editor host's run needs one";
    auto const result = run({"-c", std::string("wait 1000; value 3; ") + shot("start.png") + EditorProductTimeDragUp +
                                       "value 3; " + EditorProductUndo + "value 3; " + shot("undone.png") +
                                       EditorProductRedo + "value 3; " + shot("redone.png")});
    auto const time = editorProductValueLines(result.out, 3);
    ASSERT_EQ(time.size(), 4u) << result.out;
    EXPECT_GT(time[1], time[0] + 0.05);
    EXPECT_EQ(time[2], time[0]);
    EXPECT_EQ(time[3], time[1]);
    auto const asText = [](double v) { return std::to_string(v); };
    EXPECT_EQ(editorProductEdits(result.out, "click 255 163"),
              (std::vector<std::string>{"begin 3", "perform 3 " + asText(time[0]), "end 3"}));
    EXPECT_EQ(editorProductEdits(result.out, "click 333 163"),
              (std::vector<std::string>{"begin 3", "perform 3 " + asText(time[1]), "end 3"}));
    int const* r = EditorProductReadOut;
    EXPECT_EQ(changed("start.png", "undone.png", r[0], r[1], r[2], r[3]), 0);
    EXPECT_GT(changed("start.png", "redone.png", r[0], r[1], r[2], r[3]), 20);
}

// A/B: a setting copied from A to B is there on B; a change made on B is
// gone on A and back on B.
TEST_F(EditorHostProduct, ABWithCopy)
{
    if (!startDisplay())
        GTEST_SKIP() << "no Xvfb: the editor host's run needs one";
    auto const result = run({"-c", std::string("wait 1000; ") + EditorProductTimeDragUp + EditorProductCopyAB +
                                       EditorProductSwitchB + "values; drag 314 85 314 45; wait 300; values; " +
                                       EditorProductSwitchA + "values; " + EditorProductSwitchB + "values"});
    auto const values = editorProductValues(result.out);
    ASSERT_EQ(values.size(), 4u) << result.out;
    EXPECT_GT(values[0].at(3).normalized, 0.6);
    EXPECT_EQ(values[1].at(3).text, values[0].at(3).text);
    EXPECT_NE(values[1].at(4).text, values[0].at(4).text);
    EXPECT_EQ(values[2].at(4).text, values[0].at(4).text) << "A keeps its width";
    EXPECT_EQ(values[2].at(3).text, values[0].at(3).text) << "A keeps its time";
    EXPECT_EQ(values[3].at(4).text, values[1].at(4).text) << "B keeps its width";
}

// A factory preset set as the default in the preset manager (its
// confirmation answered), then a knob changed: Reset brings every parameter
// to that preset's values, and the choice is kept in the settings folder.
TEST_F(EditorHostProduct, ResetGoesToTheDefaultPresetSetInThePresetManager)
{
    if (!startDisplay())
        GTEST_SKIP() << "no Xvfb: the editor host's run needs one";
    // "Warm Hall", the third row, then "Set as Default" and its dialog's button.
    auto const result = run({"-c", std::string("wait 1000; ") + EditorProductPresets +
                                       "click-window 1 220 106; wait 300; click-window 1 440 336; wait 800; windows; "
                                       "click-window 2 66 76; wait 500; " +
                                       EditorProductManagerClose + EditorProductTimeDragUp + "values; " +
                                       EditorProductReset + "values"});
    EXPECT_NE(result.out.find("window 2: 284 x 99 at "), std::string::npos) << result.out;
    auto const values = editorProductValues(result.out);
    ASSERT_EQ(values.size(), 2u) << result.out;
    EXPECT_EQ(values[0].at(3).text, "3991 ms");
    struct Row {
        int id;
        char const* text;
    };
    for (Row const row : {Row{1, "40.0 ms"}, Row{2, "100 ms"}, Row{3, "4500 ms"}, Row{4, "85.0 %"}, Row{7, "2.0 dB"},
                          Row{9, "-4.0 dB"}, Row{10, "-8.0 dB"}, Row{11, "0.0 dB"}})
        EXPECT_EQ(values[1].at(row.id).text, row.text) << row.id;
    struct stat info {};
    EXPECT_EQ(stat(path("config/Quarmel/Audio Plug-Ins/Quendralux/default-preset").c_str(), &info), 0);
}

// A preset saved through the preset manager's Save (the save dialog
// answered), two knobs changed, the file loaded through Load: every
// parameter is as it was saved.
TEST_F(EditorHostProduct, APresetSavedAndLoadedThroughTheFileDialogs)
{
    if (!startDisplay())
        GTEST_SKIP() << "no Xvfb: the editor host's run needs one";
    ziqtest::writeFile(path("answer.txt"), path("mine.cpf") + "\n");
    auto const result =
        run({"-c", std::string("wait 1000; ") + EditorProductTimeDragUp + "values; " + EditorProductPresets +
                       "click-window 1 316 336; wait 1000; " + EditorProductManagerClose +
                       "drag 229 85 229 125; drag 314 85 314 45; wait 300; values; " + EditorProductPresets +
                       "click-window 1 271 336; wait 1000; values"});
    EXPECT_EQ(ziqtest::readFile(path("zenity.log")),
              "--file-selection --title=Save preset --save --confirm-overwrite --filename=Quendralux_Default.cpf "
              "--file-filter=Compressed preset files | *.cpf\n--file-selection --title=Load preset "
              "--file-filter=Compressed preset files | *.cpf\n");
    struct stat info {};
    ASSERT_EQ(stat(path("mine.cpf").c_str(), &info), 0);
    EXPECT_GT(info.st_size, 0);
    auto const values = editorProductValues(result.out);
    ASSERT_EQ(values.size(), 3u) << result.out;
    EXPECT_NE(values[1].at(3).text, values[0].at(3).text);
    EXPECT_NE(values[1].at(4).text, values[0].at(4).text);
    for (auto const& [id, saved] : values[0]) {
        if (id != 999) {
            EXPECT_EQ(values[2].at(id).text, saved.text) << "parameter " << id;
        }
    }
}

// While the file dialog the preset manager opened runs, the manager is off
// the screen (it cannot cover the dialog); it comes back once the dialog
// answered.
TEST_F(EditorHostProduct, ThePresetManagerStepsAsideWhileItsFileDialogRuns)
{
    if (!startDisplay())
        GTEST_SKIP() << "no Xvfb: the editor host's run needs one";
    ziqtest::writeFile(path("bin/zenity"), "#!/bin/sh\nsleep 1\n");
    auto const result = run({"-c", std::string("wait 1000; ") + EditorProductPresets +
                                       "windows; click-window 1 316 336; wait 300; windows; wait 2000; windows"});
    std::string const manager = "window 1: 534 x 358 at ";
    size_t const before = result.out.find("> windows\nwindows: 1\n" + manager);
    ASSERT_NE(before, std::string::npos) << result.out;
    size_t const during = result.out.find("> windows\nwindows: 0\n", before);
    ASSERT_NE(during, std::string::npos) << result.out;
    EXPECT_NE(result.out.find("> windows\nwindows: 1\n" + manager, during), std::string::npos) << result.out;
}

// A bank added in the first instance's preset manager is listed, selected,
// in the second instance's, opened afterwards. The new row opens for
// renaming with the on-screen keyboard (window 3), whose OK keeps "Bank".
TEST_F(EditorHostProduct, AUserBankMadeInOneEditorShowsInTheOthers)
{
    if (!startDisplay())
        GTEST_SKIP() << "no Xvfb: the editor host's run needs one";
    // With two editors the second host window is window 1, the manager 2.
    auto const result =
        run({"--editors", "2", "-c",
             std::string("wait 1000; editor 2; ") + EditorProductPresets + "shot-window 2 " + path("before.png") +
                 "; click-window 2 512 15; wait 300; editor 1; " + EditorProductPresets +
                 "click-window 2 25 336; wait 800; click-window 3 395 67; wait 500; shot-window 2 " + path("made.png") +
                 "; click-window 2 512 15; "
                 "wait 300; editor 2; " +
                 EditorProductPresets + "shot-window 2 " + path("other.png")});
    // The bank list's third row: empty before, the new bank's name after,
    // in the editor that made it and in the other.
    EXPECT_EQ(bright("before.png", 15, 97, 150, 114), 0);
    EXPECT_GT(bright("made.png", 15, 97, 150, 114), 30);
    EXPECT_GT(bright("other.png", 15, 97, 150, 114), 30);
    EXPECT_EQ(bright("other.png", 15, 116, 150, 133), 0);
}

// The mode selector's list holds the six mode presets; each chosen in turn
// shows its name on the selector and makes the rendered click sound
// different from every other. The render follows the choice at once: the
// mode, with the longer delay lines it may need, is in force for the click
// however loaded the machine is; the selector's face is shot once the
// editor's timers had their time.
TEST_F(EditorHostProduct, TheModeSelectorStepsThroughTheSixModePresets)
{
    if (!startDisplay())
        GTEST_SKIP() << "no Xvfb: the editor host's run needs one";
    std::string script = "wait 1000; ";
    for (int i = 0; i < 6; ++i)
        script += "click 896 163; wait 400; popup; popup-click 40 " + std::to_string(8 + 17 * i) +
                  "; render 3000; wait 400; " + shot("mode" + std::to_string(i) + ".png");
    auto const result = run({"-c", script});
    EXPECT_NE(result.out.find("popup: 81 x 102 at "), std::string::npos) << result.out;
    auto const renders = editorProductRenders(result.out);
    ASSERT_EQ(renders.size(), 6u) << result.out;
    std::set<std::string> sounds;
    for (auto const& r : renders)
        sounds.insert(std::to_string(int(r.tail)) + "/" + std::to_string(int(r.energy * 100)));
    EXPECT_EQ(sounds.size(), 6u) << result.out;
    // The selector's face names each preset in turn.
    for (int i = 1; i < 6; ++i)
        EXPECT_GT(
            changed("mode" + std::to_string(i - 1) + ".png", "mode" + std::to_string(i) + ".png", 824, 153, 970, 174),
            10)
            << i;
}

// Settings made in the editor (a knob, Dry mute, B chosen, a mode) are
// there, drawn the same, when the editor is closed and opened again.
TEST_F(EditorHostProduct, TheEditorClosedAndReopenedShowsTheSameState)
{
    if (!startDisplay())
        GTEST_SKIP() << "no Xvfb: the editor host's run needs one";
    auto const result =
        run({"-c", std::string("wait 1000; ") + shot("fresh.png") + EditorProductSwitchB + EditorProductTimeDragUp +
                       EditorProductDryMute + "click 896 163; wait 400; popup-click 40 42; wait 400; " +
                       "click 370 100; wait 300; values; " + shot("set.png") + "close; reopen; wait 1000; values; " +
                       shot("again.png")});
    auto const values = editorProductValues(result.out);
    ASSERT_EQ(values.size(), 2u) << result.out;
    for (auto const& [id, before] : values[0]) {
        EXPECT_EQ(values[1].at(id).text, before.text) << "parameter " << id;
    }
    EXPECT_GT(changed("fresh.png", "set.png", 0, 0, 992, 215), 200);
    EXPECT_EQ(changed("set.png", "again.png", 0, 0, 992, 190), 0);
}

// "Red" chosen in the settings window recolours every open window at
// once: the main window, the preset manager and the global settings turn
// red where they show, and the default scheme brings each back.
TEST_F(EditorHostProduct, RedRecoloursEveryOpenWindowAndTheDefaultSchemeRestoresThem)
{
    if (!startDisplay())
        GTEST_SKIP() << "no Xvfb: the editor host's run needs one";
    // Opened in this order they stack as windows 1, 2 and 3; the settings
    // window on top covers the others down to y 215, so their regions lie
    // below it. A shot of the main window raises it: it comes last.
    std::string const red = "click-window 3 194 86; wait 800; ", plain = "click-window 3 125 86; wait 800; ";
    std::string script =
        std::string("wait 1000; ") + EditorProductPresets + EditorProductOptions + EditorProductSettings + "windows; ";
    for (std::string const step : {"0", "red", "back"}) {
        if (step == "red")
            script += red;
        if (step == "back")
            script += plain;
        script += shotWindow(1, "presets-" + step + ".png") + shotWindow(2, "global-" + step + ".png") +
                  shotWindow(3, "settings-" + step + ".png");
    }
    script += shot("main-0.png") + red + shot("main-red.png") + plain + shot("main-back.png");
    auto const result = run({"-c", script});
    EXPECT_NE(result.out.find("window 1: 534 x 358 at "), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("window 2: 424 x 308 at "), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("window 3: 624 x 222 at "), std::string::npos) << result.out;
    struct Region {
        char const* window;
        int x0, y0, x1, y1;
    };
    for (Region const r : {Region{"main", 0, 0, 992, 190}, Region{"presets", 0, 310, 534, 355},
                           Region{"global", 0, 220, 424, 305}, Region{"settings", 0, 0, 624, 222}}) {
        std::string const name = r.window;
        double const before = redness(name + "-0.png", r.x0, r.y0, r.x1, r.y1);
        double const reddened = redness(name + "-red.png", r.x0, r.y0, r.x1, r.y1);
        double const back = redness(name + "-back.png", r.x0, r.y0, r.x1, r.y1);
        EXPECT_GT(reddened, before + 6) << name;
        EXPECT_NEAR(back, before, 0.5) << name;
    }
}

// The drag-precision slider of the global settings changes how far a knob
// goes for the same drag (the factor 0.05 x 0.02^x of the slider's x): moved
// right, the Time knob moves by less for the same 20 pixels; moved left, by
// more.
TEST_F(EditorHostProduct, TheDragPrecisionSliderChangesKnobDrags)
{
    if (!startDisplay())
        GTEST_SKIP() << "no Xvfb: the editor host's run needs one";
    std::string const knob = "value 3; drag 229 85 229 65; wait 300; value 3; ";
    std::string const script = std::string("wait 1000; ") + knob + EditorProductOptions + shotWindow(1, "plain.png") +
                               "drag-window 1 350 49 390 49; wait 300; " + shotWindow(1, "finer.png") + knob +
                               "drag-window 1 390 49 250 49; wait 300; " + shotWindow(1, "coarser.png") + knob;
    auto const result = run({"-c", script});
    auto const time = editorProductValueLines(result.out, 3);
    ASSERT_EQ(time.size(), 6u) << result.out;
    double const plain = time[1] - time[0], finer = time[3] - time[2], coarser = time[5] - time[4];
    EXPECT_GT(plain, 0.01);
    EXPECT_LT(finer, plain * 0.7);
    EXPECT_GT(coarser, plain * 1.5);
    // Each move scales the drag as the slider's change of x says.
    double const x0 = sliderX("plain.png", 49), x1 = sliderX("finer.png", 49), x2 = sliderX("coarser.png", 49);
    EXPECT_GT(x1, x0 + 0.1);
    EXPECT_LT(x2, x0 - 0.3);
    EXPECT_NEAR(finer / plain, std::pow(0.02, x1 - x0), 0.1 * std::pow(0.02, x1 - x0));
    EXPECT_NEAR(coarser / plain, std::pow(0.02, x2 - x0), 0.1 * std::pow(0.02, x2 - x0));
}

// One wheel step over each precision slider moves it by the wheel factor
// of the moment (0.2 x 0.025^x of the wheel slider's x): the default one
// first, then the one the wheel slider dragged left gives. A new editor of
// the other instance shows every slider where this one left it.
TEST_F(EditorHostProduct, AWheelStepMovesEachPrecisionSliderAndAnotherEditorShowsIt)
{
    if (!startDisplay())
        GTEST_SKIP() << "no Xvfb: the editor host's run needs one";
    auto wheel = [](int row, int button) {
        std::string const at = " 287 " + std::to_string(row);
        return "move-window 1" + at + "; click-window 1" + at + " " + std::to_string(button) + "; wait 300; ";
    };
    // The second instance's editor closes first: it opens again afterwards.
    std::string const script = "editor 2; close; editor 1; wait 1000; " + std::string(EditorProductOptions) +
                               shotWindow(1, "start.png") + wheel(49, 4) + shotWindow(1, "drag.png") +
                               "drag-window 1 287 79 230 79; wait 300; " + shotWindow(1, "coarse.png") + wheel(109, 4) +
                               wheel(79, 5) + shotWindow(1, "end.png") +
                               "click-window 1 404 15; wait 300; editor 2; reopen; wait 1000; " + EditorProductOptions +
                               "windows; " + shotWindow(2, "other.png");
    auto const result = run({"--editors", "2", "-c", script});
    EXPECT_NE(result.out.find("window 2: 424 x 308 at "), std::string::npos) << result.out;
    auto const factor = [](double x) { return 0.2 * std::pow(0.025, x); };
    double const wheelX = sliderX("start.png", 79);
    EXPECT_NEAR(wheelX, 0.5, 0.01);
    EXPECT_NEAR(sliderX("drag.png", 49) - sliderX("start.png", 49), factor(wheelX), 0.01);
    double const coarseX = sliderX("coarse.png", 79);
    ASSERT_LT(coarseX, 0.3);
    EXPECT_NEAR(sliderX("end.png", 109) - sliderX("coarse.png", 109), factor(coarseX), 0.01);
    EXPECT_NEAR(sliderX("end.png", 79) - coarseX, -factor(coarseX), 0.01);
    EXPECT_GT(factor(coarseX), 2.5 * factor(wheelX));
    for (int row : {49, 79, 109})
        EXPECT_EQ(handleAt("other.png", row), handleAt("end.png", row)) << row;
}

#else

TEST(EditorHostProduct, ATimeKnobDragLengthensTheRenderedTailAndAWheelStepTurnsIt)
{
    GTEST_SKIP() << "built without X11: no editor host";
}

#endif
