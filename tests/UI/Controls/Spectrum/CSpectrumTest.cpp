// The spectrum view: what init reads and refuses, its parameters and the
// builder's geometry; live records finding their slots, expiry, freezing
// and group changes; stored spectra between WAVE files, files and a raw
// data parameter.
#include "UI/Controls/Spectrum/CSpectrum.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "Audio/Visualization/CSpectrumData.h"
#include "Core/App/CConsole.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/FileTestSupport.h"
#include "Core/LogCapture.h"
#include "Core/Objects/DocumentBytes.h"
#include "Core/StreamTestSupport.h"
#include "Core/Streams/CCompressedBlock.h"
#include "Core/Streams/CFileWriter.h"
#include "Core/Streams/CResourceReader.h"
#include "Core/Threads/CTimer.h"
#include "Other/Interface/CVizExchange.h"
#include "Other/Wave/CWaveFile.h"
#include "Support/ProcessSupport.h"
#include "UI/Controls/Buttons/CButton.h"
#include "UI/Controls/ParamControllerTestSupport.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Params/CMinMax.h"
#include "UI/Params/CParamGroupSelector.h"

using namespace ziq;
using namespace ziqtest;

namespace {

using SpectrumAttrs = std::vector<std::pair<std::string, std::string>>;

// A spectrum record of `bins` bins of value 1 for a channel.
void spectrumTestRecord(CAudioVizDataSpectrum& r, int channel, int group, int slot, int bins = 5)
{
    // Fills a record the live-data cases send: every bin is 1.0, the transform length is 2 × (bins
    // − 1), so the default 5 bins give 8, and the rate is 48 kHz.
    r.channel = channel;
    r.group = group;
    r.exportSlot = slot;
    r.setBinCount(bins);
    for (int i = 0; i < bins; ++i)
        r.bins[i] = 1.0;
    r.real1 = 48000.0;
    r.int1 = 2 * (bins - 1);
    r.int2 = 2;
}

// Flattens the builder's enabled flags into 0 and 1 per slot, so a case can compare the whole slot
// state with a single vector.
std::vector<int> spectrumTestEnabled(CSpectrum* s)
{
    std::vector<int> out;
    for (int i = 0; i < s->getBuilder()->channelEnabled.getItemCount(); ++i)
        out.push_back(s->getBuilder()->channelEnabled[i] ? 1 : 0);
    return out;
}

// Each case builds its views in a window that holds two level ranges, two frequency ranges, a
// group selector at group 0, a freeze button and a plain view that is no button.
class SpectrumTest : public ParamControllerFixture {
protected:
    void SetUp() override
    {
        ParamControllerFixture::SetUp();
        ensureClass(CSpectrum::Tag, &CSpectrum::create, &CSpectrum::registerHandlers);
        ensureClass(CMinMax::Tag, &CMinMax::create, &CMinMax::registerHandlers);
        ensureClass(CParamGroupSelector::Tag, &CParamGroupSelector::create, &CParamGroupSelector::registerHandlers);
        ensureClass(CTimer::Tag, &CTimer::create, &CTimer::registerHandlers);
        ensureClass(CButton::Tag, &CButton::create, &CButton::registerHandlers);
        ensureClass(CVizExchange::Tag, &CVizExchange::create, &CVizExchange::registerHandlers);
        // Builds a document with a "core:timer" template that has fps and interval attributes, and
        // loads it into the shared object from an in-memory resource. The resource is removed
        // again once loaded. Views name this template through "timer-tag", and it makes their
        // update timer.
        DocBytes d;
        d.node({}).children(1);
        d.templateLeaf("core:timer", "core:timer", {{"fps", ""}, {"interval", ""}});
        doc = d.bytes();
        CString const name("spectrum-test.xml");
        CResourceReader::MemoryResList[name] = {doc.data(), int(doc.size())};
        EXPECT_EQ(CObject::SharedObject.get()->loadXMLData(name, true), 0);
        CResourceReader::MemoryResList.erase(name);
        exchange = static_cast<CVizExchange*>(add(owner, "viz-exchange", CVizExchange::Tag));
        load(add(win, "levels", CMinMax::Tag), {{"min", "-120"}, {"max", "0"}});
        load(add(win, "freqs", CMinMax::Tag), {{"min", "20"}, {"max", "20000"}, {"is-log", "true"}});
        // A logarithmic range that starts at 0 Hz, used by the case that expects both frequency
        // edges to collapse to 0.
        load(add(win, "logzero", CMinMax::Tag), {{"min", "0"}, {"max", "20000"}, {"is-log", "true"}});
        selector = load<CObject>(add(win, "groupsel", CParamGroupSelector::Tag), {{"group-index", "0"}});
        load(add(win, "freeze", CButton::Tag), {{"placement", "overlay"}, {"width", "10"}, {"height", "10"}});
        // A plain view, not a button. The freeze cases point at it to get the incompatible-type
        // refusal.
        load(add(win, "plain", CView::Tag), {{"placement", "overlay"}, {"width", "10"}, {"height", "10"}});
    }

    void TearDown() override
    {
        // Every view made through spectrum() is released here. A case that releases a view itself
        // must first take it out of `made`.
        for (CSpectrum* s : made)
            s->release();
        ParamControllerFixture::TearDown();
    }

    // A spectrum view of 200 x 100 under the window as the loader makes one,
    // with a channel list of `letters` for a live view; init's code in `err`.
    CSpectrum* spectrum(SpectrumAttrs attrs, std::vector<char const*> letters = {}, long* err = nullptr)
    {
        // The static counter gives each view a new name (spectrum1, spectrum2, ...) across all
        // cases, so views in the same window never clash.
        static int count = 0;
        std::string const name = "spectrum" + std::to_string(++count);
        auto* s = static_cast<CSpectrum*>(add(win, name.c_str(), CSpectrum::Tag));
        SpectrumAttrs all{{"placement", "overlay"},   {"width", "200"},           {"height", "100"},
                          {"min-max", "^levels"},     {"min-max-freq", "^freqs"}, {"group-selector", "^groupsel"},
                          {"timer-tag", "core:timer"}};
        // The case's attributes are appended after the defaults and set later. A case's "min-max"
        // or "min-max-freq" therefore overrides the default reference.
        all.insert(all.end(), attrs.begin(), attrs.end());
        for (auto const& [k, v] : all)
            EXPECT_EQ(s->setAttribute(CString(k.c_str()), CString(v.c_str()), false), 0) << k;
        long const code = s->init();
        // With `err` given, a failing init is handed back to the case and not treated as a test
        // failure. Either way the view is returned right after a failure, without initAttrs or a
        // channel list.
        if (err)
            *err = code;
        else
            EXPECT_EQ(code, 0);
        made.push_back(s);
        if (code)
            return s;
        EXPECT_EQ(s->initAttrs(), 0);
        // The channel list is added as a child before initChilds. Its letters decide which
        // incoming channels a slot with export-slot -1 accepts.
        auto* list = static_cast<CValueList*>(load<CObject>(add(s, "audio-channel-list", CValueList::Tag), {}));
        CStructArray<CString, 32> values;
        for (char const* l : letters)
            values.add(CString(l));
        EXPECT_EQ(list->setValues(values), 0);
        EXPECT_EQ(s->initChilds(), 0);
        return s;
    }

    CSpectrum* live(SpectrumAttrs attrs = {}, std::vector<char const*> letters = {"A", "B"})
    {
        // Every live view is named "spectrum", matching the name in the records' onData calls.
        // Records under any other name are ignored.
        attrs.emplace_back("viz-name", "spectrum");
        return spectrum(attrs, letters);
    }

    static std::string firstLineOf(long code)
    {
        // Gives the first line of the message registered for an error code, or an empty string
        // when there is none. Cases compare only that line.
        auto lines = takeLines(code);
        return lines.empty() ? std::string() : lines[0];
    }

    static long freeze(CSpectrum* s, char const* source, char const* state)
    {
        CAttributeMap args;
        args["source"] = source;
        // With no state the argument is left out. In these cases state "false" leaves the view
        // frozen, "true" thaws it, and a missing state freezes.
        if (state)
            args["state"] = state;
        return s->onFreeze(args);
    }

    std::vector<uint8_t> doc;
    CVizExchange* exchange = nullptr;
    CObject* selector = nullptr;
    std::vector<CSpectrum*> made;
};

} // namespace

// --- set-up, parameters and geometry ---

TEST_F(SpectrumTest, InitParametersAndGeometry)
{
    struct Case {
        char const* what;
        std::function<void()> run;
    };
    std::vector<Case> const cases = {
        {"a live view without viz-name is refused",
         [&] {
             long err = 0;
             spectrum({}, {}, &err);
             EXPECT_EQ(firstLineOf(err), "Visual object name is not defined.");
         }},
        {"a static view with viz-name is refused",
         [&] {
             long err = 0;
             spectrum({{"is-static", "true"}, {"viz-name", "spectrum"}}, {}, &err);
             EXPECT_EQ(firstLineOf(err), "Visual object name is defined for static spectrum.");
         }},
        {"an inactive-timeout of 0.01 makes no timer, 0.02 one of that interval",
         [&] {
             CSpectrum* s = live({{"inactive-timeout", "0.01"}});
             // 0.01 makes neither the member timer nor a child object named ".update-timer". 0.02
             // makes a timer whose interval equals the timeout.
             EXPECT_EQ(s->updateTimer.get(), nullptr);
             EXPECT_EQ(s->findObject(".update-timer"), nullptr);
             CSpectrum* t = live({{"inactive-timeout", "0.02"}});
             ASSERT_NE(t->updateTimer.get(), nullptr);
             EXPECT_DOUBLE_EQ(t->updateTimer->getDoubleAttribute("interval"), 0.02);
         }},
        {"the filled switch redraws without a rebuild; a static switch reaches only a static view",
         [&] {
             CSpectrum* s = live();
             CUIParam* filled = handle("ui-param-filled-display", {{"is-simple-attr", "true"}}, s);
             CUIParam* staticFilled = handle("ui-param-static-filled-display", {{"is-simple-attr", "true"}}, s);
             // prepareDraw clears isGraphDirty, so each later check shows whether a parameter
             // change alone set it again.
             s->prepareDraw();
             ASSERT_FALSE(s->isGraphDirty);
             EXPECT_EQ(filled->setAttribute("shared-attribute-value", "1", true), 0);
             EXPECT_TRUE(s->isFilledDisplay);
             EXPECT_FALSE(s->isGraphDirty);
             // The static filled switch is set to 1 on a live view, and its flag stays false.
             EXPECT_EQ(staticFilled->setAttribute("shared-attribute-value", "1", true), 0);
             EXPECT_FALSE(s->isStaticFilledDisplay);
         }},
        {"a slope change within the smallest step is no change",
         [&] {
             CSpectrum* s = live();
             CUIParam* slope = handle("ui-param-slope", {{"is-simple-attr", "true"}}, s);
             s->prepareDraw();
             // The 5.0 is a marker. It survives the tiny slope change, and the 4.5 change resets
             // it to −1, so a real slope change also invalidates the builder's frequency table.
             s->getBuilder()->tableMinFreq = 5.0;
             EXPECT_EQ(slope->setAttribute("shared-attribute-value", "0.00000000000000001", true), 0);
             EXPECT_EQ(s->getBuilder()->slope, 0.0);
             EXPECT_FALSE(s->isGraphDirty);
             EXPECT_EQ(slope->setAttribute("shared-attribute-value", "4.5", true), 0);
             EXPECT_EQ(s->getBuilder()->slope, 4.5);
             EXPECT_EQ(s->getBuilder()->tableMinFreq, -1.0);
             EXPECT_TRUE(s->isGraphDirty);
         }},
        {"smoothing rounds half away from zero and stays within the rows",
         [&] {
             CSpectrum* s = live();
             CUIParam* smoothing = handle("ui-param-smoothing", {{"is-simple-attr", "true"}}, s);
             // Worked values: 2.5 rounds to 3; −2.5 rounds to −3 and is held at 0; 20 and 13.4 are
             // held at the top row, 13; 0.4 rounds to 0.
             for (auto [text, expected] : std::vector<std::pair<char const*, int>>{
                      {"2.5", 3}, {"-2.5", 0}, {"20", 13}, {"13.4", 13}, {"0.4", 0}}) {
                 EXPECT_EQ(smoothing->setAttribute("shared-attribute-value", text, true), 0);
                 EXPECT_EQ(s->getBuilder()->smoothing, expected) << text;
             }
         }},
        {"an area under a pixel gives no frequencies and no width",
         [&] {
             CSpectrum* s = live();
             // A width of 0.5 is less than one pixel, so the builder gets width 0 and no frequency
             // span. The y edges still follow the rectangle: top 5, bottom 5 + 100 − 1 = 104.
             s->viewArea->totalRect = CRectangle{10, 5, 0.5, 100};
             s->viewArea->clipRect = CRectangle{10, 5, 0.5, 100};
             CSpectrumBuilder b;
             // The builder's fields are preset to 7 so the checks prove initSpecBuilder writes
             // them, not just keeps defaults.
             b.minFreq = b.maxFreq = 7;
             b.width = 7;
             s->initSpecBuilder(b);
             EXPECT_EQ(b.minFreq, 0.0);
             EXPECT_EQ(b.maxFreq, 0.0);
             EXPECT_EQ(b.width, 0);
             EXPECT_EQ(b.topY, 5.0);
             EXPECT_EQ(b.bottomY, 104.0);
         }},
        {"a clip left of the view clamps to the range's start; the right half ends at its top",
         [&] {
             CSpectrum* s = live();
             s->viewArea->totalRect = CRectangle{100, 0, 200, 100};
             // The view spans x 100 to 300; the clip spans 50 to 200.4. Its left edge lies left of
             // the view, so minFreq is the range's 20 Hz. Its right edge is at view column 100.4
             // of 200, a fraction of 0.502, so maxFreq is 20 × 1000^0.502 on the 20 Hz to 20 kHz
             // log axis. The width is the clip's 150.4 cut to 150.
             s->viewArea->clipRect = CRectangle{50, 0, 150.4, 100};
             CSpectrumBuilder b;
             s->initSpecBuilder(b);
             EXPECT_DOUBLE_EQ(b.minFreq, 20.0);
             EXPECT_NEAR(b.maxFreq, 20.0 * std::pow(1000.0, 0.502), 1e-9);
             EXPECT_EQ(b.width, 150);
             EXPECT_EQ(b.minDB, -120.0);
             EXPECT_EQ(b.maxDB, 0.0);
         }},
        {"a logarithmic range from 0 gives both edges its minimum",
         [&] {
             CSpectrum* s = live({{"min-max-freq", "^logzero"}});
             s->viewArea->totalRect = CRectangle{0, 0, 200, 100};
             s->viewArea->clipRect = CRectangle{0, 0, 200, 100};
             CSpectrumBuilder b;
             s->initSpecBuilder(b);
             EXPECT_EQ(b.minFreq, 0.0);
             EXPECT_EQ(b.maxFreq, 0.0);
         }},
        {"a range that does not resolve draws nothing and is logged once",
         [&] {
             // The global console is saved before a recording console takes over for this scope,
             // and put back afterwards, so later cases log to the usual console.
             CConsole* const before = CConsole::Console.load();
             {
                 ziq::test::RecordingConsole capture;
                 CSpectrum* s = live({{"min-max", "^no-such-range"}, {"export-slot", "0"}});
                 CAudioVizDataSpectrum r;
                 spectrumTestRecord(r, 0, 0, 0);
                 s->onData("spectrum", &r);
                 // The unresolved range makes prepareDraw fail both before and after
                 // updateSpectrum, and no curve is built. The count below shows the reference
                 // error was logged only once over these repeated attempts.
                 EXPECT_FALSE(s->prepareDraw());
                 s->updateSpectrum();
                 EXPECT_FALSE(s->prepareDraw());
                 EXPECT_EQ(s->getBuilder()->curve.getSize(), 0);
                 int n = 0;
                 for (auto const& l : capture.lines)
                     n += l.find("reference not found: ^no-such-range") != std::string::npos;
                 EXPECT_EQ(n, 1);
             }
             CConsole::Console = before;
         }},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        c.run();
    }
}

// --- live data ---

TEST_F(SpectrumTest, LiveRecordsSlotsExpiryAndFreezing)
{
    // This is the window's shared data. Its time field is the clock the expiry case sets by hand.
    auto* shared = windowData;
    struct Case {
        char const* what;
        std::function<void()> run;
    };
    std::vector<Case> const cases = {
        {"slot -1 with channels \"B\": channel 1 fills slot 0, channel 0 and other groups are dropped",
         [&] {
             // Only the letter "B" is listed. Channel 0 is dropped, as is channel 1 of group 1,
             // since the selector stands at group 0. Records under the name "other" are ignored
             // whatever they hold. Only channel 1 of group 0 under "spectrum" fills the single
             // slot.
             CSpectrum* s = live({{"export-slot", "-1"}}, {"B"});
             CAudioVizDataSpectrum r;
             spectrumTestRecord(r, 0, 0, -1);
             s->onData("spectrum", &r);
             EXPECT_EQ(spectrumTestEnabled(s), (std::vector<int>{0}));
             spectrumTestRecord(r, 1, 1, -1);
             s->onData("spectrum", &r);
             EXPECT_EQ(spectrumTestEnabled(s), (std::vector<int>{0}));
             s->onData("other", &r);
             spectrumTestRecord(r, 1, 0, -1);
             s->onData("other", &r);
             EXPECT_EQ(spectrumTestEnabled(s), (std::vector<int>{0}));
             s->onData("spectrum", &r);
             EXPECT_EQ(spectrumTestEnabled(s), (std::vector<int>{1}));
             EXPECT_EQ(s->getBuilder()->channelSpectra[0].getBinCount(), 5);
         }},
        {"slot 2, channel 3 grows to four slots; a channel past a port's is dropped",
         [&] {
             // A view with export-slot 2 takes only records of slot 2, so the slot-1 record leaves
             // no slot. Channel 3 then grows the view to four slots with only the last one
             // enabled.
             CSpectrum* s = live({{"export-slot", "2"}});
             EXPECT_EQ(s->getChannelCount(), 0);
             CAudioVizDataSpectrum r;
             spectrumTestRecord(r, 3, 5, 1);
             s->onData("spectrum", &r);
             EXPECT_EQ(s->getChannelCount(), 0);
             spectrumTestRecord(r, 3, 5, 2);
             s->onData("spectrum", &r);
             EXPECT_EQ(spectrumTestEnabled(s), (std::vector<int>{0, 0, 0, 1}));
             // A channel number of MaxChannelSlots is dropped, and so is 0x7FFFFFFF. The slot
             // count stays 4 rather than growing toward either value.
             spectrumTestRecord(r, CSpectrum::MaxChannelSlots, 0, 2);
             s->onData("spectrum", &r);
             EXPECT_EQ(s->getChannelCount(), 4);
             spectrumTestRecord(r, 0x7FFFFFFF, 0, 2);
             s->onData("spectrum", &r);
             EXPECT_EQ(s->getChannelCount(), 4);
         }},
        {"frozen: records are dropped, a clear waits for the thaw",
         [&] {
             CSpectrum* s = live({{"export-slot", "0"}});
             CAudioVizDataSpectrum r;
             spectrumTestRecord(r, 0, 0, 0);
             s->onData("spectrum", &r);
             EXPECT_EQ(freeze(s, "^freeze", "false"), 0);
             EXPECT_TRUE(s->isFrozen);
             spectrumTestRecord(r, 1, 0, 0);
             // While the view is frozen, the channel-1 record is dropped; it would otherwise add a
             // second slot. onClear does not clear the slot until the thaw, which then leaves it
             // disabled.
             s->onData("spectrum", &r);
             EXPECT_EQ(s->getChannelCount(), 1);
             s->onClear();
             EXPECT_EQ(spectrumTestEnabled(s), (std::vector<int>{1}));
             EXPECT_EQ(freeze(s, "^freeze", "true"), 0);
             EXPECT_FALSE(s->isFrozen);
             EXPECT_EQ(spectrumTestEnabled(s), (std::vector<int>{0}));
         }},
        {"expiry takes only data strictly older than the timeout; the last slot clears the view",
         [&] {
             // Worked expiry with a timeout of 0.5. The records arrive at 10 and 10.25. At 10.5
             // the first one is exactly 0.5 old and is kept. At 10.625 it is 0.625 old and
             // expires, while the second is 0.375 old and stays.
             CSpectrum* s = live({{"export-slot", "0"}, {"inactive-timeout", "0.5"}});
             exchange->active = true;
             CAudioVizDataSpectrum r;
             shared->time = 10.0;
             spectrumTestRecord(r, 0, 0, 0);
             s->onData("spectrum", &r);
             shared->time = 10.25;
             spectrumTestRecord(r, 1, 0, 0);
             s->onData("spectrum", &r);
             shared->time = 10.5;
             EXPECT_EQ(s->onUpdateTimer(), 0);
             EXPECT_EQ(spectrumTestEnabled(s), (std::vector<int>{1, 1}));
             shared->time = 10.625;
             // prepareDraw clears the dirty flag first, so the isGraphDirty check below shows the
             // expiry itself marked the graph for a rebuild.
             s->prepareDraw();
             EXPECT_EQ(s->onUpdateTimer(), 0);
             EXPECT_EQ(spectrumTestEnabled(s), (std::vector<int>{0, 1}));
             EXPECT_TRUE(s->isGraphDirty);
             // With the exchange inactive, nothing expires even 10 s later. Expiry only runs again
             // once the exchange is active. Then both slots go, and with them the sum.
             exchange->active = false;
             shared->time = 20.0;
             EXPECT_EQ(s->onUpdateTimer(), 0);
             EXPECT_EQ(spectrumTestEnabled(s), (std::vector<int>{0, 1}));
             exchange->active = true;
             EXPECT_EQ(s->onUpdateTimer(), 0);
             EXPECT_EQ(spectrumTestEnabled(s), (std::vector<int>{0, 0}));
             EXPECT_FALSE(s->isSpectrumSumAvailable());
         }},
        {"\"freeze\" from no button is refused and changes nothing; only another class forgets the button",
         [&] {
             CSpectrum* s = live();
             EXPECT_EQ(freeze(s, "^freeze", "true"), 0);
             CButton* button = s->freezeButton;
             ASSERT_NE(button, nullptr);
             // A source that resolves to nothing is an error. The frozen state and the button kept
             // from "^freeze" stay as they were.
             EXPECT_TRUE(isError(freeze(s, "^nothing", "false")));
             EXPECT_FALSE(s->isFrozen);
             EXPECT_EQ(s->freezeButton, button);
             // The kept button is still switched off by a group change.
             EXPECT_EQ(button->setAttribute("is-active", 1, true), 0);
             EXPECT_EQ(s->onGroupChange(), 0);
             EXPECT_EQ(button->getIntAttribute("is-active"), 0);
             // "^plain" resolves to a view of another class. The message names the reference and
             // its full path. This refusal does clear the kept button, unlike the unresolved one
             // above.
             EXPECT_EQ(firstLineOf(freeze(s, "^plain", "false")),
                       "Incompatible type of object '^plain' ('" + narrow(win->getFullName()) + ".plain')");
             EXPECT_FALSE(s->isFrozen);
             EXPECT_EQ(s->freezeButton, nullptr);
             // A missing state freezes.
             EXPECT_EQ(freeze(s, "^freeze", nullptr), 0);
             EXPECT_TRUE(s->isFrozen);
         }},
        {"a freeze button released before the view is forgotten",
         [&] {
             CSpectrum* s = live();
             CObject* button = load(add(win, "freeze-gone", CButton::Tag),
                                    {{"placement", "overlay"}, {"width", "10"}, {"height", "10"}});
             // The freeze button is released while the view still holds it. The next group change
             // finds it gone and drops the reference instead of using it.
             EXPECT_EQ(freeze(s, "^freeze-gone", "false"), 0);
             EXPECT_EQ(s->freezeButton, button);
             button->release();
             EXPECT_EQ(s->onGroupChange(), 0);
             EXPECT_EQ(s->freezeButton, nullptr);
             EXPECT_FALSE(s->isFrozen);
             // Released first again, then the view itself.
             CObject* again = load(add(win, "freeze-gone", CButton::Tag),
                                   {{"placement", "overlay"}, {"width", "10"}, {"height", "10"}});
             EXPECT_EQ(freeze(s, "^freeze-gone", "false"), 0);
             again->release();
             made.erase(std::find(made.begin(), made.end(), s));
             s->release();
         }},
        {"a group change thaws, clears and switches the freeze button off",
         [&] {
             CSpectrum* s = live({{"export-slot", "0"}});
             CAudioVizDataSpectrum r;
             spectrumTestRecord(r, 0, 0, 0);
             s->onData("spectrum", &r);
             EXPECT_EQ(freeze(s, "^freeze", "false"), 0);
             CButton* button = s->freezeButton;
             ASSERT_NE(button, nullptr);
             EXPECT_EQ(button->setAttribute("is-active", 1, true), 0);
             // The group change thaws the view, turns the button's is-active back to 0 and
             // disables the filled slot.
             EXPECT_EQ(s->onGroupChange(), 0);
             EXPECT_FALSE(s->isFrozen);
             EXPECT_EQ(button->getIntAttribute("is-active"), 0);
             EXPECT_EQ(spectrumTestEnabled(s), (std::vector<int>{0}));
             // Also with no button known.
             CSpectrum* t = live({{"export-slot", "0"}});
             // setIsFrozen freezes the second view directly, with no freeze button known, to show
             // a group change also thaws it then.
             t->setIsFrozen(true);
             EXPECT_EQ(t->onGroupChange(), 0);
             EXPECT_FALSE(t->isFrozen);
         }},
        {"no enabled slot: no sum to use, even when one was built",
         [&] {
             CSpectrum* s = live({{"export-slot", "0"}});
             CAudioVizDataSpectrum r;
             spectrumTestRecord(r, 0, 0, 0);
             s->onData("spectrum", &r);
             // prepareDraw builds the sum from the one enabled slot. After onClear the sum is
             // reported unavailable even though its storage was built.
             s->prepareDraw();
             EXPECT_TRUE(s->isSpectrumSumAvailable());
             s->onClear();
             EXPECT_FALSE(s->isSpectrumSumAvailable());
         }},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        c.run();
    }
}

// --- stored spectra ---

namespace {

// A float WAVE file of a sine of `hz` at 48 kHz in every channel.
void spectrumTestSine(std::string const& path, int channels, int frames, double hz)
{
    // Writes a 32-bit float WAVE file at 48 kHz whose block size is four bytes per channel. Every
    // channel's pointer refers to the same sample buffer, so all channels carry the identical sine
    // of amplitude 0.5.
    CWaveFile wave;
    wave.isFloat = true;
    wave.channelCount = channels;
    wave.physicalBits = 32;
    wave.realBits = 32;
    wave.blockAlign = channels * 4;
    wave.sampleRate = 48000.0;
    ASSERT_EQ(wave.saveFile(path.c_str()), 0);
    std::vector<double> samples(frames);
    for (int i = 0; i < frames; ++i)
        samples[i] = 0.5 * std::sin(2.0 * 3.14159265358979323846 * hz * i / 48000.0);
    std::vector<double const*> pointers(channels, samples.data());
    ASSERT_EQ(wave.writeData(pointers.data(), frames), 0);
    ASSERT_EQ(wave.finalize(), 0);
}

// A compressed "aspc" block by hand: the header claims `claimed` bytes, the
// zlib stream holds `record` and then `zeros` zero bytes, made a chunk at a
// time.
std::string spectrumTestBlock(std::string const& record, long long zeros, unsigned claimed)
{
    std::string out;
    // Appends an unsigned value as four little-endian bytes.
    auto le32 = [&out](unsigned v) {
        for (int k = 0; k < 4; ++k)
            out += static_cast<char>(v >> (8 * k) & 0xFF);
    };
    // The 12-byte header is the block id, the claimed size, and the Adler-32 of the four size
    // bytes. The zlib stream follows it.
    le32(static_cast<unsigned>(BlockIdSpectrum));
    le32(claimed);
    unsigned char const size[4] = {static_cast<unsigned char>(claimed), static_cast<unsigned char>(claimed >> 8),
                                   static_cast<unsigned char>(claimed >> 16),
                                   static_cast<unsigned char>(claimed >> 24)};
    le32(static_cast<unsigned>(adler32(adler32(0, nullptr, 0), size, 4)));
    z_stream zs{};
    EXPECT_EQ(deflateInit(&zs, Z_BEST_COMPRESSION), Z_OK);
    std::vector<unsigned char> room(1 << 16);
    // Deflate is repeated while it fills the whole 64 KB output buffer. A pass that leaves room
    // means all input given so far has been consumed.
    auto feed = [&](unsigned char const* data, size_t n, int flush) {
        zs.next_in = const_cast<unsigned char*>(data);
        zs.avail_in = static_cast<unsigned>(n);
        do {
            zs.next_out = room.data();
            zs.avail_out = static_cast<unsigned>(room.size());
            deflate(&zs, flush);
            out.append(reinterpret_cast<char const*>(room.data()), room.size() - zs.avail_out);
        } while (zs.avail_out == 0);
    };
    feed(reinterpret_cast<unsigned char const*>(record.data()), record.size(), Z_NO_FLUSH);
    std::vector<unsigned char> const chunk(1 << 20, 0);
    // The zeros are fed from one 1 MB chunk of zeros, repeatedly, so 200 MB never has to sit in
    // memory. The last pass feeds only what is left.
    for (long long left = zeros; left > 0; left -= static_cast<long long>(chunk.size()))
        feed(chunk.data(), static_cast<size_t>(std::min<long long>(left, chunk.size())), Z_NO_FLUSH);
    feed(nullptr, 0, Z_FINISH);
    deflateEnd(&zs);
    return out;
}

// The bin of the largest level.
int spectrumTestPeak(CAudioVizDataSpectrum const& r)
{
    // On equal levels the first bin wins, since only a strictly larger level replaces the best.
    int best = 0;
    for (int i = 1; i < r.getBinCount(); ++i)
        if (r.bins[i] > r.bins[best])
            best = i;
    return best;
}

} // namespace

class SpectrumStoredTest : public SpectrumTest {
protected:
    void SetUp() override
    {
        SpectrumTest::SetUp();
        raw = makeBridge("raw", "plugin.raw");
        // The raw-data parameter's default holds one raw item id. The update below gives it two
        // ids, so the parameter has two elements: 0 is written by analyse, 1 is used by the store
        // and load cases.
        CAudioParamInfo info =
            bridgeInfo("plugin.raw", "Raw", 0, CAudioParamInfo::ItemIdMax, {}, true, CAudioParamInfo::DataRaw);
        CAudioRawData empty;
        info.defValues[0].reset(1);
        info.defValues[0][0] = info.defData.addRawData(empty);
        describe(raw, info, {});
        CAudioParamData items;
        std::vector<double> ids{double(items.addRawData(empty)), double(items.addRawData(empty))};
        update(raw, info, 0, 0, ids, true, &items);
        param = handle("ui-param-store", {{"bridge", "ui.raw"}}, knob);
        ASSERT_EQ(param->getElementCount(-1), 2);
    }

    std::string bytesOf(int element)
    {
        CAudioRawData const* b = param->getRawDataValue(element, 0);
        return b ? std::string(reinterpret_cast<char const*>(b->getData()), b->getSize()) : std::string("<none>");
    }

    void setBytes(int element, std::string const& text)
    {
        CAudioRawData b;
        b.reset(int(text.size()));
        std::memcpy(b.getData(), text.data(), text.size());
        param->setRawDataValue(element, 0, b);
    }

    // The stored spectrum of an element.
    long stored(int element, CAudioVizDataSpectrum& r, CString& group, CString& channels)
    {
        // Decodes an element the way a load would: loadSet parses the bytes, and get fills the
        // record, group name and channel names only when parsing succeeded. An element without
        // data gives −1.
        CSpectrumData data;
        CAudioRawData const* b = param->getRawDataValue(element, 0);
        if (!b)
            return -1;
        long const err = data.loadSet(*b);
        if (!err)
            data.get(r, group, channels);
        return err;
    }

    // Analyses a file into element 0; the error's first line, "" on success.
    std::string analyse(std::string const& path, int mode, int n, double overlap, bool cancelled = false)
    {
        CSpectrum* s = spectrum({{"is-static", "true"}});
        CWaveFile wave;
        EXPECT_EQ(wave.loadFile(path.c_str()), 0);
        // A cancel flag already set before the call shows what the analysis does when cancelled.
        // Each call uses a new static view and always writes to element 0.
        CRefCountVariable<bool> cancel(cancelled);
        long const err = s->readFromWaveFile(wave, nullptr, mode, n, overlap, param, 0, cancel);
        return err ? firstLineOf(err) : std::string();
    }

    TempDir dir;
    CParamBridge* raw = nullptr;
    CUIParam* param = nullptr;
};

TEST_F(SpectrumStoredTest, WaveAnalysisFilesAndParameters)
{
    std::string const mono = dir.path("mono.wav"), stereo = dir.path("stereo.wav"), three = dir.path("three.wav");
    std::string const longer = dir.path("long.wav");
    spectrumTestSine(mono, 1, 100, 1000.0);
    spectrumTestSine(stereo, 2, 100, 1000.0);
    spectrumTestSine(three, 3, 100, 1000.0);
    spectrumTestSine(longer, 1, 20000, 1000.0);
    struct Case {
        char const* what;
        std::function<void()> run;
    };
    std::vector<Case> const cases = {
        {"channel names by the channel count",
         [&] {
             for (auto [path, group, channels] : std::vector<std::tuple<std::string, char const*, char const*>>{
                      {mono, "Mono", "L"}, {stereo, "Stereo", "L,R"}, {three, "Multi", "L,R,3"}}) {
                 // The channel count picks the names: 1 channel gives "Mono" and "L", 2 give
                 // "Stereo" and "L,R", 3 give "Multi" and "L,R,3". At N 8 there are 5 bins. real2
                 // is 100 frames / 48000 Hz, the file's length in seconds.
                 EXPECT_EQ(analyse(path, 2, 8, 0.5), "");
                 CAudioVizDataSpectrum r;
                 CString g, c;
                 ASSERT_EQ(stored(0, r, g, c), 0);
                 EXPECT_EQ(narrow(g), group);
                 EXPECT_EQ(narrow(c), channels);
                 EXPECT_EQ(r.getBinCount(), 5);
                 EXPECT_EQ(r.int1, 8);
                 EXPECT_DOUBLE_EQ(r.real1, 48000.0);
                 EXPECT_DOUBLE_EQ(r.real2, 100.0 / 48000.0);
             }
         }},
        {"modes 0 and 3 store the mean's 2 and the maximum's 1",
         [&] {
             // The modes are checked through the record's int2 alone: modes 0 and 2 store 2, modes
             // 1 and 3 store 1.
             for (auto [mode, stored_] : std::vector<std::pair<int, int>>{{0, 2}, {3, 1}, {1, 1}, {2, 2}}) {
                 EXPECT_EQ(analyse(mono, mode, 8, 0.5), "");
                 CAudioVizDataSpectrum r;
                 CString g, c;
                 ASSERT_EQ(stored(0, r, g, c), 0);
                 EXPECT_EQ(r.int2, stored_) << mode;
             }
         }},
        {"hops at N 8",
         [&] {
             // Hop is N × (1 − overlap): 8 × 0.5 = 4, and 8 × 0.7 = 5.6 rounded to 6. An overlap
             // of 1 or NaN gives 0, which the analysis refuses.
             EXPECT_EQ(CSpectrum::getHop(8, 0.5), 4);
             EXPECT_EQ(CSpectrum::getHop(8, 0.3), 6);
             EXPECT_EQ(CSpectrum::getHop(8, 1.0), 0);
             EXPECT_EQ(CSpectrum::getHop(8, std::nan("")), 0);
         }},
        {"lengths that are no power of two from 2 to 2^21, and a hop under one frame, are refused",
         [&] {
             // "keep" in element 0 shows every refused setting leaves the element untouched.
             setBytes(0, "keep");
             std::string const badLength = "Invalid FFT length %1: a power of two from 2 to 2097152 is required.";
             // 6 is not a power of two; 1, 0 and −8 are below 2; int(0x80000000u) is the most
             // negative int; 1 << 22 and 1 << 30 are above 2^21. Each message repeats the length
             // as given.
             for (int n : {6, 1, 0, -8, int(0x80000000u), 1 << 22, 1 << 30}) {
                 std::string expected = badLength;
                 expected.replace(expected.find("%1"), 2, std::to_string(n));
                 EXPECT_EQ(analyse(mono, 2, n, 0.5), expected) << n;
             }
             EXPECT_EQ(analyse(mono, 2, 8, 1.0),
                       "Invalid overlap 1: the step between frames must be at least one sample.");
             // An overlap of 0.95 at N 8 gives a hop of 0.4, which rounds below one sample and is
             // refused like an overlap of 1 and −infinity.
             EXPECT_EQ(analyse(mono, 2, 8, 0.95),
                       "Invalid overlap 0.95: the step between frames must be at least one sample.");
             EXPECT_EQ(analyse(mono, 2, 8, -std::numeric_limits<double>::infinity()),
                       "Invalid overlap -inf: the step between frames must be at least one sample.");
             EXPECT_EQ(bytesOf(0), "keep");
             // The largest length passes the checks.
             EXPECT_EQ(CSpectrum::checkAnalysisSettings(1 << 21, 0.5, CString()), 0);
         }},
        {"a length whose buffers would take more than the analysis may is refused",
         [&] {
             setBytes(0, "keep");
             std::string const many = dir.path("many.wav");
             spectrumTestSine(many, 256, 10, 1000.0);
             // 256 channels at 2^20 need an estimated 2096 MB against a 256 MB limit. At 2^14 the
             // same file passes, and the element still reads "keep" after the refusal.
             EXPECT_EQ(analyse(many, 2, 1 << 20, 0.5),
                       "The analysis of 256 channels at FFT length 1048576 would need 2096 MB (at most 256 MB).");
             EXPECT_EQ(bytesOf(0), "keep");
             EXPECT_EQ(analyse(many, 2, 1 << 14, 0.5), "");
         }},
        {"a hop past the file and a transform length analyses one frame of zeros",
         [&] {
             // 100 frames at N 8: overlap -12.5 is a hop of 108, the last
             // that reaches the file at all.
             EXPECT_EQ(analyse(mono, 2, 8, -12.5), "");
             std::string const reach = bytesOf(0);
             CAudioVizDataSpectrum r;
             CString g, c;
             ASSERT_EQ(stored(0, r, g, c), 0);
             for (int i = 0; i < r.getBinCount(); ++i)
                 EXPECT_EQ(r.bins[i], CSpectrumData::codeToLevel(0)) << i;
             // Ever larger hops, up to −1e300, must neither fail nor overflow the hop arithmetic.
             // They store exactly the same bytes as the hop of 108.
             for (double overlap : {-1e12, -1e300, -12.5 - 1e-9}) {
                 setBytes(0, "keep");
                 EXPECT_EQ(analyse(mono, 2, 8, overlap), "") << overlap;
                 EXPECT_EQ(bytesOf(0), reach) << overlap;
             }
         }},
        {"a cancel keeps the element and succeeds",
         [&] {
             setBytes(0, "keep");
             // The long file (20000 frames) gives a cancel something to interrupt. Cancelled, the
             // call succeeds and keeps "keep"; uncancelled, it replaces it.
             EXPECT_EQ(analyse(longer, 2, 8, 0.5, true), "");
             EXPECT_EQ(bytesOf(0), "keep");
             EXPECT_EQ(analyse(longer, 2, 8, 0.5, false), "");
             EXPECT_NE(bytesOf(0), "keep");
         }},
        {"no sum stores nothing",
         [&] {
             setBytes(1, "keep");
             CSpectrum* s = live({{"export-slot", "0"}});
             // A live view that never received data has no sum. The store still returns 0 but
             // leaves element 1 as it was.
             EXPECT_EQ(s->storeToUIParam(param, 1), 0);
             EXPECT_EQ(bytesOf(1), "keep");
         }},
        {"a sum is stored in the unit it holds, also when its build stopped before the columns",
         [&] {
             // Width 200 builds the columns. Width 1 makes a build that stops before them, yet the
             // sum is still there to store.
             for (int width : {200, 1}) {
                 SCOPED_TRACE(width);
                 CSpectrum* s = live({{"export-slot", "0"}});
                 CAudioVizDataSpectrum r;
                 spectrumTestRecord(r, 0, 0, 0, 65);
                 // 65 bins at 0.01, an N 128 record; 20 × log10(0.01) is −40 dB. The 0.03 dB
                 // allowance takes up the rounding of stored levels.
                 for (int i = 0; i < 65; ++i)
                     r.bins[i] = 0.01;
                 s->onData("spectrum", &r);
                 CSpectrumBuilder* builder = s->getBuilder();
                 builder->minFreq = 20;
                 builder->maxFreq = 20000;
                 builder->width = width;
                 // The builder's frequency span and width are set by hand so buildSpectrum can run
                 // without a laid-out view.
                 builder->buildSpectrum(true, true);
                 ASSERT_TRUE(s->hasSumToStore());
                 ASSERT_EQ(s->storeToUIParam(param, 1), 0);
                 CAudioVizDataSpectrum back;
                 CString g, c;
                 ASSERT_EQ(stored(1, back, g, c), 0);
                 ASSERT_EQ(back.getBinCount(), 65);
                 EXPECT_NEAR(20.0 * std::log10(back.bins[7]), -40.0, 0.03);
             }
         }},
        {"a failed load: the parameter's bytes and a file that is no spectrum are refused",
         [&] {
             CSpectrum* s = spectrum({{"is-static", "true"}});
             // Version 1, cut short in its first field.
             std::string const garbage = std::string("\x01\0\0\0", 4) + "garbage";
             setBytes(1, garbage);
             // The refused load keeps the view's one slot and its static data, with the slot
             // disabled.
             EXPECT_TRUE(isError(s->readFromUIParam(param, 1)));
             EXPECT_EQ(s->getChannelCount(), 1);
             EXPECT_NE(s->getStaticSpectrumData(), nullptr);
             EXPECT_EQ(spectrumTestEnabled(s), (std::vector<int>{0}));
             std::string const bad = dir.path("bad.aspc");
             {
                 CAudioRawData payload;
                 payload.reset(3);
                 CFileWriter w;
                 ASSERT_EQ(w.openReplace(bad.c_str()), 0);
                 ASSERT_EQ(w.writeCompressedData(payload, BlockIdSpectrum), 0);
                 ASSERT_EQ(w.close(), 0);
             }
             EXPECT_TRUE(isError(s->readFromFile(bad.c_str(), param, 1)));
             EXPECT_TRUE(isError(s->readFromFile(dir.path("missing.aspc").c_str(), param, 1)));
             EXPECT_EQ(bytesOf(1), garbage);
             // An empty element switches the only slot off.
             setBytes(1, "");
             EXPECT_EQ(s->readFromUIParam(param, 1), 0);
             EXPECT_EQ(spectrumTestEnabled(s), (std::vector<int>{0}));
         }},
        {"file to parameter to file is byte-identical",
         [&] {
             // The chain analyses to element 0, loads it into a view, stores it to the first file,
             // reads that file into element 1, loads that into a second view and stores the second
             // file. Both the files and the two elements must match byte for byte.
             EXPECT_EQ(analyse(mono, 2, 16, 0.5), "");
             CSpectrum* s = spectrum({{"is-static", "true"}});
             ASSERT_EQ(s->readFromUIParam(param, 0), 0);
             EXPECT_EQ(spectrumTestEnabled(s), (std::vector<int>{1}));
             EXPECT_EQ(narrow(s->groupName), "Mono");
             std::string const first = dir.path("first.aspc"), second = dir.path("second.aspc");
             ASSERT_EQ(s->storeToFile(first.c_str()), 0);
             ASSERT_EQ(s->readFromFile(first.c_str(), param, 1), 0);
             CSpectrum* t = spectrum({{"is-static", "true"}});
             ASSERT_EQ(t->readFromUIParam(param, 1), 0);
             ASSERT_EQ(t->storeToFile(second.c_str()), 0);
             EXPECT_FALSE(readFile(first).empty());
             EXPECT_EQ(readFile(first), readFile(second));
             EXPECT_EQ(bytesOf(0), bytesOf(1));
         }},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        c.run();
    }
}

// A spectrum file is one record and nothing after it: 200 MB of zeros behind
// a valid record (a 204 KB file) is refused by the block's size before any
// of it is inflated, and a header that understates them stops at the first
// byte past the record.
TEST_F(SpectrumStoredTest, SpectrumFilesHoldOneRecordAndNothingMore)
{
    // A five-level record serialized into 57 bytes. Its bytes are what a successful read must
    // leave in element 1.
    CAudioVizDataSpectrum levels;
    levels.setBinCount(5);
    for (int i = 0; i < 5; ++i)
        levels.bins[i] = 0.001 * (i + 1);
    levels.real1 = 48000.0;
    levels.int1 = 8;
    levels.int2 = 2;
    levels.real2 = 1.0;
    CSpectrumData data;
    data.set(levels, "Stereo", "L,R", true);
    CAudioRawData bytes;
    ASSERT_EQ(data.storeSet(bytes), 0);
    std::string const record(reinterpret_cast<char const*>(bytes.getData()), bytes.getSize());
    ASSERT_EQ(record.size(), 57u);
    EXPECT_EQ(CSpectrumData::MaxRecordBytes, 1695786);

    // 200 << 20 is 209715200 zeros. Together with the 57-byte record the header claims 209715257
    // bytes, which exceeds MaxRecordBytes, so the size is refused before inflation starts.
    long long const zeros = 200LL << 20;
    std::string const padded = spectrumTestBlock(record, zeros, unsigned(record.size() + zeros));
    // The zeros compress so well that the whole 200 MB block stays below 250 KB on disk.
    EXPECT_LT(padded.size(), 250000u);
    std::string understated = padded;
    // Only the 12-byte header is swapped for one that claims the record's 57 bytes. The zlib
    // stream still holds the 200 MB of zeros after it.
    understated.replace(0, 12, spectrumTestBlock(record, 0, 57).substr(0, 12));
    struct Case {
        char const* what;
        std::string file;
        std::string message; // "" when the record is taken
    } const cases[] = {
        {"200 MB of zeros after the record", padded,
         "Invalid size 209715257 encountered when reading compressed data (limit 1695786)."},
        {"the same stream under a header claiming only the record", understated,
         "Compressed data is longer than stated."},
        {"three bytes after the record", spectrumTestBlock(record + std::string(3, '\0'), 0, 60),
         "The spectrum file holds 3 bytes after its record."},
        {"a record of another version", spectrumTestBlock("\x02" + record.substr(1), 0, 57),
         "The spectrum file holds a record of data set version 2, which this version does not read."},
        {"the record alone", spectrumTestBlock(record, 0, 57), ""},
    };
    CSpectrum* s = spectrum({{"is-static", "true"}});
    std::string const path = dir.path("in.aspc");
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(path, c.file);
        // "keep" goes into element 1 before each read, so after a refusal it must still be there,
        // and only the last case replaces it with the record.
        setBytes(1, "keep");
        long const err = s->readFromFile(path.c_str(), param, 1);
        EXPECT_EQ(err ? firstLineOf(err) : std::string(), c.message);
        EXPECT_EQ(bytesOf(1), c.message.empty() ? record : std::string("keep"));
    }
}

TEST_F(SpectrumStoredTest, SoxSinePeaksWithinOneBin)
{
    std::string const path = dir.path("sox-1k.wav");
    // sox writes one second of a 1 kHz sine at half volume: 16-bit, stereo, 48 kHz. Its output
    // goes to /dev/null and its errors to a file in the temporary directory.
    auto const exit = runProgram(
        {"sox", "-n", "-r", "48000", "-c", "2", "-b", "16", path, "synth", "1", "sine", "1000", "vol", "0.5"},
        "/dev/null", dir.path("err"), true);
    // A failed or missing sox skips the test rather than failing it.
    if (!exit.exited || exit.status != 0)
        GTEST_SKIP() << "sox is not installed: the sox-made WAVE file case is skipped";
    EXPECT_EQ(analyse(path, 2, 4096, 0.5), "");
    CAudioVizDataSpectrum r;
    CString g, c;
    ASSERT_EQ(stored(0, r, g, c), 0);
    // N 4096 gives 4096 / 2 + 1 = 2049 bins.
    ASSERT_EQ(r.getBinCount(), 2049);
    // 1000 Hz is bin 85.33 at N 4096 and 48 kHz.
    EXPECT_NEAR(spectrumTestPeak(r), 1000.0 * 4096 / 48000.0, 1.0);
    // Two channels give the stereo channel names.
    EXPECT_EQ(narrow(c), "L,R");
    // The mean level of the sine's bin stands far above the level an
    // octave away.
    EXPECT_GT(r.bins[85], 1000.0 * r.bins[170]);
}
