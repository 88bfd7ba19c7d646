// A live spectrum view fed by a test instance: the instance's visualisation
// source submits the spectrum of a 1 kHz sine to its real collector, whose
// "viz-data" payload the editor's real exchange hands to the view. The
// curve peaks in the 1 kHz column, and the window renderer's worker threads
// draw the pixels the main thread draws alone. Also built into the
// ThreadSanitizer executable.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Audio/DSP/CDSPRealFFT.h"
#include "Core/App/CLocalSettings.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/Streams/CWriteSeqBuffer.h"
#include "Other/Interface/AudioInterfaceTestSupport.h"
#include "Other/Interface/CVizExchange.h"
#include "UI/Controls/ControlsTestSupport.h"
#include "UI/Controls/Spectrum/CSpectrum.h"
#include "UI/Graphics/CColorSwatch.h"
#include "UI/Params/CMinMax.h"
#include "UI/Params/CParamGroupSelector.h"
#include "UI/Params/CValueList.h"

using namespace ziq;
using namespace ziqtest;

namespace {

// The rendered bitmap is 320 × 120. The view inside it is 300 × 100 at (10, 10), so curve x runs
// from 10 to 309.
constexpr int SpectrumRenderWidth = 320;
constexpr int SpectrumRenderHeight = 120;
// At N 4096 and 48 kHz, 1 kHz falls at bin 1000 × 4096 / 48000 = 85.33.
constexpr int SpectrumRenderN = 4096;
constexpr double SpectrumRenderRate = 48000.0;

class SpectrumRenderThreads : public ControlsFixture {
protected:
    void SetUp() override
    {
        ControlsFixture::SetUp();
        // Every class the window and the test instance use is registered before anything is built.
        // The swatch and the number converter get only the base handlers.
        ensureClass(CSpectrum::Tag, &CSpectrum::create, &CSpectrum::registerHandlers);
        ensureClass(CMinMax::Tag, &CMinMax::create, &CMinMax::registerHandlers);
        ensureClass(CValueList::Tag, &CValueList::create, &CValueList::registerHandlers);
        ensureClass(CParamGroupSelector::Tag, &CParamGroupSelector::create, &CParamGroupSelector::registerHandlers);
        ensureClass(CColorSwatch::Tag, &CColorSwatch::create, &CObject::registerHandlers);
        ensureClass(CVizExchange::Tag, &CVizExchange::create, &CVizExchange::registerHandlers);
        ensureClass(CAudioEnv::Tag, &CAudioEnv::create, &CAudioEnv::registerHandlers);
        ensureClass(CAudioParamCollector::Tag, &CAudioParamCollector::create, &CAudioParamCollector::registerHandlers);
        ensureClass(CAudioVizCollector::Tag, &CAudioVizCollector::create, &CAudioVizCollector::registerHandlers);
        ensureClass(CAudioParamDef::Tag, &CAudioParamDef::create, &CAudioParamDef::registerHandlers);
        ensureClass(CNumConverter::Tag, &CNumConverter::create, &CObject::registerHandlers);
        // The test instance: environment, parameter and visualisation
        // collectors, as the instance's template makes them.
        CObject* audio = add(CObject::SharedObject.get(), "audio");
        build(add(audio, "paramcvt"), "num", CNumConverter::Tag);
        defineEnableViz(audio);
        CObject* plugin = add(makeRoot(), "plugin");
        build(plugin, "audio-env", CAudioEnv::Tag);
        // The environment and parameter collector are placed under "plugin" before the
        // visualisation collector that names them through "^audio-env" and "^param-collector" is
        // initialised.
        made(plugin, "param-collector", CAudioParamCollector::Tag, {{"env", "^audio-env"}});
        collector =
            static_cast<CAudioVizCollector*>(made(plugin, "viz-collector", CAudioVizCollector::Tag,
                                                  {{"env", "^audio-env"}, {"param-collector", "^param-collector"}}));
        exchange = static_cast<CVizExchange*>(add(ui, "viz-exchange", CVizExchange::Tag));
    }

    // Attributes are set without notification. Then init, initAttrs and initChilds run in that
    // order, each expected to return 0, and a failing key is printed with its expectation.
    CObject* made(CObject* parent, char const* name, char const* tag, Attrs const& attrs)
    {
        CObject* o = add(parent, name, tag);
        for (auto const& [key, value] : attrs)
            EXPECT_EQ(o->setAttribute(key, value, false), 0) << key;
        EXPECT_EQ(o->init(), 0);
        EXPECT_EQ(o->initAttrs(), 0);
        EXPECT_EQ(o->initChilds(), 0);
        return o;
    }

    // A window holding the ranges, the group selector, a swatch naming
    // "PanelText" and a live spectrum view of 300 x 100 at (10, 10) showing
    // channel "A" of the selected group.
    CPaintView* spectrumWindow(char const* name, char const* numThreads)
    {
        Recipe recipe;
        recipe.root = {{"rgb", "0"}, {"palette", "Blue"}};
        // The thread count passed to the renderer is the only difference between the two windows
        // the test compares.
        recipe.renderer = {{"num-threads", numThreads}};
        // The lambda stores the built spectrum in `view`, so the caller reads it after makeWindow
        // returns. Each window built overwrites it.
        recipe.fill = [&](CView* root) {
            made(root, "levels", CMinMax::Tag, {{"min", "-200"}, {"max", "40"}});
            made(root, "freqs", CMinMax::Tag, {{"min", "20"}, {"max", "20000"}, {"is-log", "true"}});
            made(root, "groupsel", CParamGroupSelector::Tag, {{"group-index", "0"}});
            // The swatch's entry c0 is added after init and initAttrs. initChilds runs only once
            // its index 0 and "PanelText" colour are set; the view's color-index 0 picks this
            // entry.
            CObject* swatch = add(root, "swatch", CColorSwatch::Tag);
            EXPECT_EQ(swatch->init(), 0);
            EXPECT_EQ(swatch->initAttrs(), 0);
            CObject* c = add(swatch, "c0");
            c->setAttribute("is-color", "true", false);
            c->setAttribute("index", 0, false);
            c->setAttribute("color", "PanelText", false);
            EXPECT_EQ(swatch->initChilds(), 0);
            auto* s = static_cast<CSpectrum*>(add(root, "spectrum", CSpectrum::Tag));
            Attrs const attrs{{"placement", "overlay"},    {"outer-border", "L10 T10"}, {"width", "300"},
                              {"height", "100"},           {"viz-name", "spectrum"},    {"export-slot", "-1"},
                              {"min-max", "^levels"},      {"min-max-freq", "^freqs"},  {"group-selector", "^groupsel"},
                              {"color-swatch", "^swatch"}, {"color-index", "0"}};
            for (auto const& [key, value] : attrs)
                EXPECT_EQ(s->setAttribute(key, value, false), 0) << key;
            EXPECT_EQ(s->init(), 0);
            EXPECT_EQ(s->initAttrs(), 0);
            // The channel list holding only "A" is added before the view's initChilds. The test
            // later expects exactly one enabled channel from it.
            auto* list = static_cast<CValueList*>(made(s, "audio-channel-list", CValueList::Tag, {}));
            CStructArray<CString, 32> letters;
            letters.add(CString("A"));
            EXPECT_EQ(list->setValues(letters), 0);
            EXPECT_EQ(s->initChilds(), 0);
            view = s;
        };
        // A UI scale of 1 keeps the given sizes in pixels, matching the 300 columns the curve must
        // have.
        LocalSettings.uiScale = 1.0;
        CPaintView* root = makeWindow(name, SpectrumRenderWidth, SpectrumRenderHeight, recipe);
        for (int pass = 0; pass < 2; ++pass)
            EXPECT_EQ(root->updateDelayedOperations(), 0);
        return root;
    }

    // The source's spectrum of a 1 kHz sine, through the collector's payload
    // into the exchange.
    void sendSine()
    {
        // The collector's "spectrum" visualisation is attached and the attachments updated before
        // the record is submitted.
        CAudioViz* viz = collector->getViz("spectrum");
        collector->attachViz(viz);
        collector->updateAttachments();
        // 12 pairs with SpectrumRenderN, as 2^12 = 4096.
        CDSPRealFFTKeeper keeper(12);
        ASSERT_NE(keeper.fft, nullptr);
        std::vector<double> work(SpectrumRenderN);
        double const pi = 3.14159265358979323846;
        for (int j = 0; j < SpectrumRenderN; ++j) {
            // A (1 − cos) window scaled by √2 / N, applied to a sine of amplitude 0.5. The
            // transform is done in place in `work`.
            double const w = std::sqrt(2.0) / SpectrumRenderN * (1.0 - std::cos(2.0 * pi * j / SpectrumRenderN));
            work[j] = w * 0.5 * std::sin(2.0 * pi * 1000.0 * j / SpectrumRenderRate);
        }
        keeper.fft->forward(work.data(), work.data());
        auto* record = new CAudioVizDataSpectrum;
        record->channel = 0;
        record->group = 0;
        // The 2049 bins are zeroed, then DSP_specadd adds the transformed frame into them.
        record->setBinCount(SpectrumRenderN / 2 + 1);
        fillArray(record->bins.getData(), record->getBinCount(), 0.0, 1);
        DSP_specadd(work.data(), record->bins.getData(), record->getBinCount());
        // The same fields the other spectrum tests fill: rate, transform length and 2.
        record->real1 = SpectrumRenderRate;
        record->int1 = SpectrumRenderN;
        record->int2 = 2;
        collector->submitVizData(viz, record);
        // The collector's reply is written to a sequential buffer and moved into a message buffer.
        // The exchange then reads it through onVizData, which hands it to the view named
        // "spectrum".
        CWriteSeqBuffer payload(4096);
        ASSERT_EQ(collector->requestVizData(payload), 0);
        CParamMessageBuffer bytes;
        payload.moveToBuffer(bytes);
        CMemoryReader reader(bytes);
        ASSERT_EQ(exchange->onVizData(reader), 0);
    }

    CAudioVizCollector* collector = nullptr;
    CVizExchange* exchange = nullptr;
    CSpectrum* view = nullptr;
};

} // namespace

TEST_F(SpectrumRenderThreads, SineThroughTheExchangePeaksAtOneKilohertzAndWorkersDrawTheSame)
{
    // "0" worker threads: the main thread draws the whole bitmap alone.
    CPaintView* aloneRoot = spectrumWindow("alone", "0");
    CSpectrum* alone = view;
    sendSine();
    ASSERT_EQ(alone->getBuilder()->channelEnabled.getItemCount(), 1);
    ASSERT_TRUE(alone->getBuilder()->channelEnabled[0]);
    auto const alonePixels = renderedPixels(rendererOf(aloneRoot), SpectrumRenderWidth, SpectrumRenderHeight);

    // The highest point of the curve (smallest y) stands in the column of
    // 1 kHz on the logarithmic axis from 20 Hz to 20 kHz.
    auto const& curve = alone->getBuilder()->curve;
    // One curve point per column of the 300-pixel view.
    ASSERT_EQ(curve.getSize(), 300);
    int peak = 0;
    for (int i = 1; i < curve.getSize(); ++i)
        if (curve[i].y < curve[peak].y)
            peak = i;
    // On the 20 Hz to 20 kHz log axis, 1 kHz lies at log(50) / log(1000) × 300 ≈ 1.699 / 3 × 300 ≈
    // 169.9. The peak must fall within 1.5 columns of it.
    double const column = std::log(1000.0 / 20.0) / std::log(1000.0) * 300.0;
    EXPECT_NEAR(peak, column, 1.5);
    // Each point's x is the view's left edge, 10, plus its column index.
    EXPECT_NEAR(curve[peak].x, 10.0 + peak, 1e-9);

    // The line is drawn in the swatch's colour.
    int lit = 0;
    // Counts pixels whose value shifted right by 16 bits equals 70. More than 300 such pixels
    // means the line covers more than one pixel per column on average.
    for (int p : alonePixels)
        lit += (p >> 16) == 70;
    EXPECT_GT(lit, 300);

    // The second window uses two worker threads. The sine is sent again because `view` now names
    // this window's spectrum.
    CPaintView* sharedRoot = spectrumWindow("shared", "2");
    sendSine();
    auto const sharedPixels = renderedPixels(rendererOf(sharedRoot), SpectrumRenderWidth, SpectrumRenderHeight);
    // The whole bitmaps must be equal, pixel for pixel, between the main-thread and worker-thread
    // renders.
    EXPECT_TRUE(alonePixels == sharedPixels);
}
