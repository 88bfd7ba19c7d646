// Values typed into the knobs' read-outs, key by key through their edit
// boxes, on the headless window backend and the manual clock: a bare number
// is read in the unit the read-out shows for the value ("3.00 s" seconds,
// "750 ms" milliseconds, "7.00 kHz" kilohertz), a typed unit of the knob's
// kind is taken as written, and a value past a limit is held to it, the
// read-out showing what was set.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/StringTestSupport.h"
#include "UI/Controls/Dialogs/CWinDrag.h"
#include "UI/Controls/Display/CReadOut.h"
#include "plugins/Quendralux/ProductEditorFixture.h"

using namespace ziq;
using namespace ziq::vst;
using namespace ziqtest;

namespace {

constexpr uintptr_t TypedValuesHostWindow = 0x4a00017;

// One knob's read-out: below the main window (`inModeEditor` false) or the
// mode editor's window, and what typing does to it, in order.
struct TypedValuesKnob {
    char const* name;
    char const* path;
    bool inModeEditor;
    std::vector<std::pair<char const*, char const*>> typedShown;
};

std::vector<TypedValuesKnob> const TypedValuesKnobs = {
    {"Pre-delay",
     "ui.main-window.panel-left-cell.panel-left.knobs.knob",
     false,
     {{"100 ms", "100 ms"},
      {"75", "75.0 ms"},
      {"0.12 s", "120 ms"},
      {"0,02S", "20.0 ms"},
      {"1 s", "150 ms"},
      {"3", "10.0 ms"}}},
    {"Space",
     "ui.main-window.panel-left-cell.panel-left.knobs.knob#1",
     false,
     {{"0.1 s", "100 ms"}, {"88.6", "88.6 ms"}, {"45MS", "45.0 ms"}, {"200 ms", "150 ms"}, {"0 s", "10.0 ms"}}},
    {"Time",
     "ui.main-window.panel-left-cell.panel-left.knobs.knob#2",
     false,
     {{"3 s", "3.00 s"},
      {"2.5", "2.50 s"},
      {"750 ms", "750 ms"},
      {"900", "900 ms"},
      {"1500ms", "1.50 s"},
      {"6", "6.00 s"},
      {"20 s", "10.0 s"},
      {"5 ms", "200 ms"},
      {"50", "200 ms"}}},
    {"Width",
     "ui.main-window.panel-left-cell.panel-left.knobs.knob#3",
     false,
     {{"50", "50.0 %"}, {"25 %", "25.0 %"}, {"30%", "30.0 %"}, {"150", "100.0 %"}, {"-5 %", "0.0 %"}}},
    {"Low damp",
     "ui.main-window.panel-right-cell.panel-right.knobs.damping.knob",
     false,
     {{"100 Hz", "100 Hz"},
      {"40", "40.0 Hz"},
      {"0.5 kHz", "500 Hz"},
      {"1k", "1.00 kHz"},
      {"0.2", "200 Hz"},
      {"2 KHZ", "1.00 kHz"},
      {"1 hz", "5.0 Hz"}}},
    {"High damp",
     "ui.main-window.panel-right-cell.panel-right.knobs.damping.knob#1",
     false,
     {{"9 kHz", "9.00 kHz"}, {"12", "12.0 kHz"}, {"15000 Hz", "15.0 kHz"}, {"500", "21.0 kHz"}, {"100hz", "2.00 kHz"}}},
    {"Low",
     "ui.main-window.panel-right-cell.panel-right.knobs.eq.knob",
     false,
     {{"3", "3.0 dB"}, {"-4.5 dB", "-4.5 dB"}, {"2DB", "2.0 dB"}, {"20", "12.0 dB"}, {"-20 dB", "-12.0 dB"}}},
    {"Mid",
     "ui.main-window.panel-right-cell.panel-right.knobs.eq.knob#1",
     false,
     {{"-2", "-2.0 dB"}, {"1.5 dB", "1.5 dB"}, {"13 dB", "12.0 dB"}}},
    {"High",
     "ui.main-window.panel-right-cell.panel-right.knobs.eq.knob#2",
     false,
     {{"6", "6.0 dB"}, {"-1 db", "-1.0 dB"}, {"-13", "-12.0 dB"}}},
    {"Reverb",
     "ui.main-window.panel-right-cell.panel-right.knobs.output.knob",
     false,
     {{"-10", "-10.0 dB"}, {"3 dB", "3.0 dB"}, {"-40 dB", "-30.0 dB"}}},
    {"Dry",
     "ui.main-window.panel-right-cell.panel-right.knobs.output.knob#1",
     false,
     {{"-3", "-3.0 dB"}, {"6 dB", "6.0 dB"}, {"-99", "-12.0 dB"}}},
    {"Operators", ".c.knobs.row.knob", true, {{"30", "30"}, {"100", "60"}, {"1", "3"}}},
    {"Volume ramp", ".c.knobs.row.knob#1", true, {{"-3", "-3.0 dB"}, {"6 dB", "6.0 dB"}, {"30 dB", "18.0 dB"}}},
    {"Delay ramp", ".c.knobs.row.knob#2", true, {{"2.5", "2.50"}, {"9", "5.00"}, {"1", "1.10"}}},
    {"Length ramp", ".c.knobs.row.knob#3", true, {{"4", "4.00"}, {"0,5", "1.10"}}},
    {"Cross-feed", ".c.knobs.row.knob#4", true, {{"-20", "-20.0 dB"}, {"0 dB", "-1.0 dB"}, {"-50dB", "-36.0 dB"}}},
    {"Makeup", ".c.knobs.row.knob#5", true, {{"2", "2.0 dB"}, {"-3 dB", "-3.0 dB"}, {"15", "12.0 dB"}}},
};

class ProductTypedValues : public ProductEditor {
protected:
    ProductTypedValues() : ProductEditor(TypedValuesHostWindow) {}

    // The mode editor's window, opened from the main window's button.
    CWinDrag* modeEditor()
    {
        CObject* button =
            view->getEditorRoot()->findObject(CString("ui.main-window.panel-right-cell.panel-right.button-row.mode"));
        if (!button)
            return nullptr;
        for (int pass = 0; pass < 2; ++pass) {
            for (int i = 0; i < button->getChildCount(); ++i)
                if (auto* w = dynamic_cast<CWinDrag*>(button->getChild(i)))
                    return w;
            if (pass == 0) {
                click(button);
                runLoopFor(0.2);
                showFrame();
            }
        }
        return nullptr;
    }
    CReadOut* readOutOf(TypedValuesKnob const& k)
    {
        CObject* base = k.inModeEditor ? static_cast<CObject*>(modeEditor()) : view->getEditorRoot();
        if (!base)
            return nullptr;
        return dynamic_cast<CReadOut*>(base->findObject(CString(k.path) + ".knob-base.readout"));
    }
    // Clicks the read-out, types `text` key by key into its edit box and
    // presses Return; false when no box opened. `inBox` gets what the box
    // held before Return.
    static bool typeInto(CReadOut* readout, char const* text, std::string* inBox = nullptr)
    {
        click(readout);
        if (readout->editBoxPopupName.isEmpty())
            return false;
        auto* box = dynamic_cast<CReadOut*>(readout->findObject(readout->editBoxPopupName + ".readout"));
        if (!box)
            return false;
        for (char const* c = text; *c; ++c)
            pressKey(box, *c);
        if (inBox && box->editor && box->editor->getParagraphCount() > 0)
            *inBox = narrow(box->editor->getParagraph(0)->text);
        pressKey(box, KeyEnter);
        runLoopFor(0.1);
        showFrame();
        return readout->editBoxPopupName.isEmpty();
    }
};

} // namespace

TEST_F(ProductTypedValues, EachKnobReadsABareNumberInTheUnitShownAndATypedUnitAsWritten)
{
    for (TypedValuesKnob const& k : TypedValuesKnobs) {
        SCOPED_TRACE(k.name);
        CReadOut* readout = readOutOf(k);
        ASSERT_NE(readout, nullptr);
        for (auto const& [typed, shown] : k.typedShown) {
            SCOPED_TRACE(typed);
            ASSERT_TRUE(typeInto(readout, typed));
            EXPECT_EQ(narrow(readout->getStringAttribute("title")), shown);
        }
    }
}

TEST_F(ProductTypedValues, TimesTypedValuesReachTheHostAndAUnitOfAnotherKindChangesNothing)
{
    TypedValuesKnob const& time = TypedValuesKnobs[2];
    CReadOut* readout = readOutOf(time);
    ASSERT_NE(readout, nullptr);
    char const* const path = "plugin.modMain.modQuendralux.time";
    ASSERT_EQ(narrow(readout->getStringAttribute("title")), "3.00 s");

    // The case of the report: "2.5" over "3.00 s" is 2.5 s (the core keeps
    // seconds), for the host too.
    handler.calls.clear();
    ASSERT_TRUE(typeInto(readout, "2.5"));
    EXPECT_DOUBLE_EQ(value(*effect, path), 2.5);
    String128 text{};
    ASSERT_EQ(effect->getParamStringByValue(3, effect->getParamNormalized(3), text), kResultTrue);
    EXPECT_EQ(UString::toASCII(text, 128).c_str(), std::string("2500"));
    ASSERT_EQ(handler.calls.size(), 3u);
    EXPECT_EQ(handler.calls.front(), "begin 3");

    // Past the limit: held to it, and once there nothing more is written.
    ASSERT_TRUE(typeInto(readout, "12 s"));
    EXPECT_DOUBLE_EQ(value(*effect, path), 10.0);
    handler.calls.clear();
    ASSERT_TRUE(typeInto(readout, "30"));
    EXPECT_EQ(narrow(readout->getStringAttribute("title")), "10.0 s");
    EXPECT_TRUE(handler.calls.empty()) << handler.calls.front();

    // Pasted or typed past the box's characters: a unit of another kind
    // writes nothing and the read-out keeps its value.
    for (char const* other : {"5 dB", "5 kHz", "5 %", "5 h"}) {
        SCOPED_TRACE(other);
        readout->editor->changeParagraph(0, CString(other));
        ASSERT_EQ(readout->handleTextChange(), 0);
        showFrame();
        EXPECT_DOUBLE_EQ(value(*effect, path), 10.0);
        EXPECT_EQ(narrow(readout->getStringAttribute("title")), "10.0 s");
    }
    EXPECT_TRUE(handler.calls.empty()) << handler.calls.front();

    // Pasted: a number past what a double holds once in the knob's unit is
    // past the limit as well; a text that reads as no value writes nothing,
    // not even an empty edit.
    auto const paste = [&](char const* text) {
        readout->editor->changeParagraph(0, CString(text));
        ASSERT_EQ(readout->handleTextChange(), 0);
        showFrame();
    };
    for (auto const& [typed, shown] : std::vector<std::pair<char const*, char const*>>{
             {"3", "3.00 s"}, {"1e308 s", "10.0 s"}, {"3", "3.00 s"}, {"-1e308 s", "200 ms"}}) {
        SCOPED_TRACE(typed);
        paste(typed);
        EXPECT_EQ(narrow(readout->getStringAttribute("title")), shown);
    }
    handler.calls.clear();
    for (char const* none : {"ms", "s", "nan", "inf", "-", "."}) {
        SCOPED_TRACE(none);
        paste(none);
        EXPECT_EQ(narrow(readout->getStringAttribute("title")), "200 ms");
    }
    EXPECT_TRUE(handler.calls.empty()) << handler.calls.front();
}

TEST_F(ProductTypedValues, AUnitOfAnotherKindTypedKeyByKeyArrivesWholeAndChangesNothing)
{
    // Each knob's box takes the letters of every unit, so the text reaches
    // the parsing whole and is refused there, not cut to a number of the
    // knob's own unit ("5 kHz" into Time was 5.00 s).
    std::vector<std::pair<int, char const*>> const typedOtherKind = {
        {0, "5 kHz"},  {1, "2 dB"}, {2, "5 kHz"}, {2, "50 %"},  {2, "5 dB"},       {3, "3 ms"}, {4, "2.5 s"},
        {5, "2.5 s"},  {5, "5 %"},  {6, "5 Hz"},  {7, "50 %"},  {8, "1 k"},        {9, "2 s"},  {10, "10 MS"},
        {11, "5 kHz"}, {12, "3 %"}, {13, "2 s"},  {14, "2 Hz"}, {15, "-12.5 kHz"}, {16, "2 ms"}};
    int const count = effect->getParameterCount();
    auto const hostValues = [&] {
        std::vector<double> values;
        for (int i = 0; i < count; ++i) {
            ParameterInfo info{};
            effect->getParameterInfo(i, info);
            values.push_back(effect->getParamNormalized(info.id));
        }
        return values;
    };
    for (auto const& [index, typed] : typedOtherKind) {
        TypedValuesKnob const& k = TypedValuesKnobs[size_t(index)];
        SCOPED_TRACE(std::string(k.name) + ": " + typed);
        CReadOut* readout = readOutOf(k);
        ASSERT_NE(readout, nullptr);
        std::string const before = narrow(readout->getStringAttribute("title"));
        std::vector<double> const hostBefore = hostValues();
        handler.calls.clear();
        std::string inBox;
        ASSERT_TRUE(typeInto(readout, typed, &inBox));
        EXPECT_EQ(inBox, typed);
        EXPECT_EQ(narrow(readout->getStringAttribute("title")), before);
        EXPECT_EQ(hostValues(), hostBefore);
        EXPECT_TRUE(handler.calls.empty()) << handler.calls.front();
    }
}
