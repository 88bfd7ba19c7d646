// Stored spectra in raw-data parameters of a product instance: a spectrum
// view (or a container's snapshot) of an editor writes one through the
// editor's real bridge and interface client, the instance's host state (or
// a preset of it) carries it, and a fresh instance restored from it hands
// its editor the same bytes, from which a static view draws the same curve.
// The product declares no such parameter; the test instance adds three to
// its collector as a document's definitions would.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Audio/ParamWriteTestSupport.h"
#include "Audio/Visualization/CAudioVizData.h"
#include "Core/Threads/CNotifyServer.h"
#include "Core/MainLoopTestSupport.h"
#include "Core/StreamTestSupport.h"
#include "Other/Interface/CAudioInterfaceClient.h"
#include "Other/Interface/CParamInterfaceClientConnectorUni.h"
#include "Other/Interface/CVizExchange.h"
#include "plugins/Quendralux/ProductCoreFixture.h"
#include "Core/Streams/CResourceReader.h"
#include "Core/Objects/DocumentBytes.h"
#include "UI/Controls/Spectrum/CSpectrum.h"
#include "UI/Controls/Spectrum/CSpectrumContainer.h"
#include "UI/Params/CMinMax.h"
#include "UI/Params/CParamBridge.h"
#include "UI/Params/CParamGroupSelector.h"
#include "UI/Params/CUIParam.h"
#include "UI/Params/CValueList.h"
#include "UI/Graphics/CDynamicPalette.h"
#include "UI/ViewTestSupport.h"
#include "UI/Windows/CGlobalSettings.h"
#include "UI/Windows/CStdEventBridge.h"

using namespace ziq;
using namespace ziqtest;

namespace {

// The stored spectrum: one storable raw-data element, empty by default.
constexpr char const* ProductSpectrumParam = "plugin.modMain.test-spectrum";

// The switch and colour of a snapshot's entry beside it.
constexpr char const* ProductSpectrumEnableParam = "plugin.modMain.test-spectrum-enable";
// Name of the entry's colour parameter.
constexpr char const* ProductSpectrumColorParam = "plugin.modMain.test-spectrum-color";

// Gives the collector's three test parameters their descriptions: two real-valued single elements
// for the switch and colour, and the raw-data parameter that holds the spectrum bytes.
void productSpectrumDefine(CAudioWrapper& core)
{
    for (char const* name : {ProductSpectrumEnableParam, ProductSpectrumColorParam}) {
        // name + 7 skips "plugin.", which is 7 characters, so "plugin.modMain.test-spectrum-color"
        // is described as "modMain.test-spectrum-color".
        CAudioParamInfo real = ziq::test::describe(name + 7, {{0}}, true);
        real.isSingleGroup = true;
        real.isSingleElement = true;
        real.maxValues[0] = 10;
        real.converterNames.add(CString("shared::audio.paramcvt.real"));
        // The converter names must parse before the description is assigned.
        ASSERT_EQ(real.parseConverterNames(), 0);
        core.getParamCollector()
            ->getParam(CString(name))
            ->assignParamInfo(real, nullptr, CAudioParamDist{nullptr, nullptr, true});
    }
    CAudioParamInfo info = ziq::test::describe("audio.modMain.test-spectrum", {}, true, CAudioParamInfo::DataRaw);
    info.visualName = "Stored spectrum";
    info.isSingleGroup = true;
    info.isSingleElement = true;
    info.converterNames.add(CString("shared::audio.paramcvt.text"));
    ASSERT_EQ(info.parseConverterNames(), 0);
    CAudioRawData empty;
    info.defValues.add().reset(1);
    info.defValues[0][0] = info.defData.addRawData(empty);
    core.getParamCollector()
        ->getParam(CString(ProductSpectrumParam))
        ->assignParamInfo(info, nullptr, CAudioParamDist{nullptr, nullptr, true});
}

// The audio side's bytes of the parameter's element 0.
std::string productSpectrumStored(CAudioWrapper& core)
{
    CAudioParam* p = core.getParamCollector()->getParam(CString(ProductSpectrumParam));
    // Holds the parameter's sync for the whole read, so the index and its bytes come from the same
    // state.
    CSyncKeeper hold(p->sync);
    // The element's value is an index into the parameter's raw data; a negative value means no
    // data.
    double const id = p->storage.getElementValue(0, 0, -1);
    if (id < 0)
        return "<none>";
    CAudioRawData const& b = p->storage.data.getRawData(int(id));
    // The bytes are returned as a string so they can be compared with the UI side.
    return std::string(reinterpret_cast<char const*>(b.getData()), size_t(b.getSize()));
}

std::string productSpectrumBytes(CUIParam* param)
{
    CAudioRawData const* b = param->getRawDataValue(0, 0);
    return b ? std::string(reinterpret_cast<char const*>(b->getData()), size_t(b->getSize())) : std::string("<none>");
}

class ProductSpectrumState : public ProductCore {
protected:
    // One editor on an instance: its tree as the editor document makes it
    // (thread owner, connector, interface client, bridges on the three
    // parameters), a window with the ranges, a live view and a static one
    // owning a UI parameter on the stored spectrum's bridge.
    struct Editor {
        // Its address is handed to the tree as BaseConnectorRootPtr, so the connector can find the
        // instance.
        CObject* instanceRoot = nullptr;
        CObject* root = nullptr;
        CSpectrum* live = nullptr;
        CSpectrum* shown = nullptr;
        // The UI parameter under the static view, bound to the stored spectrum's bridge.
        CUIParam* param = nullptr;
        CView* win = nullptr;
    };

    void SetUp() override
    {
        ProductCore::SetUp();
        // The window layer's stand-ins, and what the product's tables do
        // not hold: the palette (the product's editor window brings its
        // own) and the ranges.
        ensure({CTestRenderer::Tag, &CTestRenderer::create, &CTestRenderer::registerHandlers});
        ensure({CTestSharedData::Tag, &CTestSharedData::create, &CWindowSharedData::registerHandlers});
        ensure({CDynamicPalette::Tag, &CDynamicPalette::create, &CDynamicPalette::registerHandlers});
        ensure({CMinMax::Tag, &CMinMax::create, &CMinMax::registerHandlers});
        ensure({CParamGroupSelector::Tag, &CParamGroupSelector::create, &CParamGroupSelector::registerHandlers});
        // Forces scale 1.0 so the views use the sizes given in their attributes; TearDown puts
        // back the saved value.
        savedScale = LocalSettings.uiScale;
        LocalSettings.uiScale = 1.0;
        mainLoop().setMainThread();
        drainLoop();
    }
    void TearDown() override
    {
        // Releasing each root takes down the editor tree under it.
        for (auto& e : editors)
            e->root->release();
        editors.clear();
        drainLoop();
        LocalSettings.uiScale = savedScale;
        ProductCore::TearDown();
    }

    static void ensure(CApplication::CCreatorRow const& info)
    {
        if (!CObject::Creators.findNode(CString(info.tag))) {
            ASSERT_EQ(CApplication::registerClass(info), 0);
        }
    }

    // The child is added without init, its attributes are set, and then init and initAttrs run.
    // Passing initChilds false lets the caller add children first and call initChilds later.
    static CObject* made(CObject* parent, char const* tag, char const* name,
                         std::vector<std::pair<char const*, char const*>> const& attrs = {}, bool initChilds = true)
    {
        CObject* child = nullptr;
        EXPECT_EQ(parent->addChild(child, CString(tag), CString(name), false), 0) << name;
        for (auto const& [k, v] : attrs)
            EXPECT_EQ(child->setAttribute(CString(k), CString(v), false), 0) << k;
        // message turns the init result into text; an empty string means success.
        EXPECT_EQ(message(child->init()), "") << name;
        EXPECT_EQ(child->initAttrs(), 0) << name;
        if (initChilds) {
            EXPECT_EQ(child->initChilds(), 0) << name;
        }
        return child;
    }

    // Both kinds share the size and the "^" references to the window's ranges and group selector.
    // Static views get is-static; live ones get the visualisation name and export slot -1.
    CSpectrum* view(CObject* win, char const* name, bool isStatic)
    {
        std::vector<std::pair<char const*, char const*>> attrs{
            {"placement", "overlay"}, {"width", "200"},           {"height", "100"},
            {"min-max", "^levels"},   {"min-max-freq", "^freqs"}, {"group-selector", "^groupsel"}};
        if (isStatic)
            attrs.emplace_back("is-static", "true");
        else
            attrs.insert(attrs.end(), {{"viz-name", "spectrum"}, {"export-slot", "-1"}});
        // initChilds waits until the channel list exists and holds its single channel "A".
        auto* s = static_cast<CSpectrum*>(made(win, CSpectrum::Tag, name, attrs, false));
        auto* list = static_cast<CValueList*>(made(s, CValueList::Tag, "audio-channel-list"));
        CStructArray<CString, 32> letters;
        letters.add(CString("A"));
        EXPECT_EQ(list->setValues(letters), 0);
        EXPECT_EQ(s->initChilds(), 0);
        return s;
    }

    Editor& open(CAudioWrapper& core)
    {
        // Each Editor lives on the heap, so the pointers into it, such as the address of
        // instanceRoot, stay valid when the vector grows.
        auto e = std::make_unique<Editor>();
        e->instanceRoot = core.getRootObject();
        e->root = new CObject;
        e->root->initRoot();
        e->root->setNotifyServer(new CNotifyServer);
        e->root->setAttributePlain<void*>("BaseConnectorRootPtr", static_cast<void*>(&e->instanceRoot), false);
        CObject* ui = nullptr;
        // The bridges and the client are found from the ui object through "^" paths.
        EXPECT_EQ(e->root->addChild(ui, CString(CStdEventBridge::Tag), CString("ui"), false), 0);
        made(ui, CParamInterfaceClientConnectorUni::Tag, "interface-client-connector",
             {{"base-connector", "plugin.interface-base-connector"}});
        made(ui, CAudioInterfaceClient::Tag, "interface-client", {{"client-connector", "^interface-client-connector"}});
        made(ui, CParamBridge::Tag, "spectrum-bridge",
             {{"interface-client", "^interface-client"}, {"param", ProductSpectrumParam}});
        made(ui, CParamBridge::Tag, "enable-bridge",
             {{"interface-client", "^interface-client"}, {"param", ProductSpectrumEnableParam}});
        made(ui, CParamBridge::Tag, "color-bridge",
             {{"interface-client", "^interface-client"}, {"param", ProductSpectrumColorParam}});
        // The window layer's shared objects the views look up.
        CObject* palette = nullptr;
        EXPECT_EQ(ui->addChild(palette, CString(CDynamicPalette::Tag), CString("palette"), false), 0);
        made(ui, CTestSharedData::Tag, "window-shared-data");
        made(ui, CGlobalSettings::Tag, "global-settings");
        // Where the live views subscribe. Its polling is not needed here:
        // the test hands the live views their record.
        CObject* exchange = nullptr;
        EXPECT_EQ(ui->addChild(exchange, CString(CVizExchange::Tag), CString("viz-exchange"), false), 0);
        // The window is made without its children so the renderer can be added before initChilds
        // runs.
        CObject* win =
            made(ui, CView::Tag, "win", {{"is-root-view", "true"}, {"width", "400"}, {"height", "300"}}, false);
        made(win, CTestRenderer::Tag, "renderer");
        EXPECT_EQ(win->initChilds(), 0);
        // Level range -120 to 0, frequency range 20 to 20000 on a log scale.
        made(win, CMinMax::Tag, "levels", {{"min", "-120"}, {"max", "0"}});
        made(win, CMinMax::Tag, "freqs", {{"min", "20"}, {"max", "20000"}, {"is-log", "true"}});
        made(win, CParamGroupSelector::Tag, "groupsel", {{"group-index", "0"}});
        e->win = static_cast<CView*>(win);
        e->live = view(win, "live", false);
        e->shown = view(win, "shown", true);
        // The static view's stored spectrum passes through this UI parameter.
        e->param =
            static_cast<CUIParam*>(made(e->shown, CUIParam::Tag, "ui-param-store", {{"bridge", "ui.spectrum-bridge"}}));
        // Runs the layout and other work that adding the views deferred.
        EXPECT_EQ(static_cast<CView*>(win)->updateDelayedOperations(), 0);
        drainLoop();
        editors.push_back(std::move(e));
        return *editors.back();
    }

    // A container of one static entry on the stored spectrum and its switch
    // and colour, its main view live, made from the template loaded below.
    CSpectrumContainer* container(Editor& e)
    {
        // Built once and kept for every later call, also across tests.
        static std::vector<uint8_t> doc;
        if (doc.empty()) {
            DocBytes d;
            // A root node with one child: the template the container creates its views from.
            d.node({}).children(1);
            d.templateLeaf("product-spectrum-view", CSpectrum::Tag,
                           {{"placement", "overlay"},
                            {"width", "200"},
                            {"height", "100"},
                            {"min-max", "ui.win.levels"},
                            {"min-max-freq", "ui.win.freqs"},
                            {"group-selector", "ui.win.groupsel"},
                            {"viz-name", "spectrum"}});
            doc = d.bytes();
        }
        CString const name("product-spectrum-state.xml");
        // The bytes are visible as a resource only while loadXMLData reads them and are removed
        // right after.
        CResourceReader::MemoryResList[name] = {doc.data(), int(doc.size())};
        EXPECT_EQ(CObject::SharedObject.get()->loadXMLData(name, true), 0);
        CResourceReader::MemoryResList.erase(name);
        // spectrum-tag names the template loaded above, and static-spectrum-count-max allows one
        // static entry. initChilds waits for the UI parameters below.
        auto* c = static_cast<CSpectrumContainer*>(made(e.win, CSpectrumContainer::Tag, "spectra",
                                                        {{"placement", "overlay"},
                                                         {"width", "200"},
                                                         {"height", "100"},
                                                         {"spectrum-tag", "product-spectrum-view"},
                                                         {"static-spectrum-count-max", "1"}},
                                                        false));
        // Data, switch and colour go through the three bridges; name and shift are plain shared
        // attributes.
        made(c, CUIParam::Tag, "ui-param-static-data", {{"bridge", "ui.spectrum-bridge"}});
        made(c, CUIParam::Tag, "ui-param-static-enable", {{"bridge", "ui.enable-bridge"}});
        made(c, CUIParam::Tag, "ui-param-static-color", {{"bridge", "ui.color-bridge"}});
        made(c, CUIParam::Tag, "ui-param-static-name",
             {{"is-simple-attr", "true"}, {"shared-attribute-value", "Snap"}});
        made(c, CUIParam::Tag, "ui-param-static-shift", {{"is-simple-attr", "true"}, {"shared-attribute-value", "0"}});
        // With the parameters in place, the container builds its entries.
        EXPECT_EQ(c->initChilds(), 0);
        EXPECT_EQ(e.win->updateDelayedOperations(), 0);
        drainLoop();
        return c;
    }

    std::vector<std::unique_ptr<Editor>> editors;
    // Scale to restore in TearDown.
    double savedScale = 1.0;
};

} // namespace

TEST_F(ProductSpectrumState, StoredSpectrumSurvivesTheHostStateIntoAFreshInstance)
{
    CAudioWrapperOffline first;
    ASSERT_EQ(message(first.build()), "");
    // Defined after build, on parameters the build made.
    productSpectrumDefine(first);
    Editor& a = open(first);
    ASSERT_EQ(a.param->getElementCount(-1), 1);

    // A live record of nine falling bins, stored into the element.
    CAudioVizDataSpectrum r;
    r.channel = 0;
    r.group = 0;
    r.exportSlot = -1;
    r.setBinCount(9);
    for (int i = 0; i < 9; ++i)
        r.bins[i] = 0.5 / (i + 1);
    r.real1 = 48000.0;
    r.int1 = 16;
    r.int2 = 2;
    r.real2 = 1.0;
    // The record is handed straight to the live view, without the exchange.
    a.live->onData("spectrum", &r);
    drainLoop();
    a.live->prepareDraw();
    // A sum to store exists only after prepareDraw has taken in the record.
    ASSERT_TRUE(a.live->hasSumToStore());
    ASSERT_EQ(a.live->storeToUIParam(a.param, 0), 0);
    drainLoop();
    std::string const bytes = productSpectrumBytes(a.param);
    // More than 16 bytes, so more than an empty or header-only block was stored.
    ASSERT_GT(bytes.size(), 16u);
    EXPECT_EQ(productSpectrumStored(first), bytes) << "the edit reached the audio side";
    ASSERT_EQ(a.shown->readFromUIParam(a.param, 0), 0);
    // Builds the reference curve from the stored bytes.
    a.shown->prepareDraw();

    // The host saves the state and loads it into a fresh instance.
    ziq::test::VectorOutput state;
    ASSERT_EQ(message(first.storePresetData(state)), "");
    CAudioWrapperOffline second;
    ASSERT_EQ(message(second.build()), "");
    productSpectrumDefine(second);
    // The fresh instance starts at the empty default.
    EXPECT_EQ(productSpectrumStored(second), "");
    ziq::test::VectorInput in(state.bytes);
    ASSERT_EQ(message(second.loadPresetData(in)), "");
    EXPECT_EQ(productSpectrumStored(second), bytes);

    Editor& b = open(second);
    EXPECT_EQ(productSpectrumBytes(b.param), bytes);
    ASSERT_EQ(b.shown->readFromUIParam(b.param, 0), 0);
    b.shown->prepareDraw();
    // The two curves must match exactly, point for point.
    auto const& before = a.shown->getBuilder()->curve;
    auto const& after = b.shown->getBuilder()->curve;
    ASSERT_GT(before.getSize(), 0);
    ASSERT_EQ(after.getSize(), before.getSize());
    for (int i = 0; i < before.getSize(); ++i) {
        EXPECT_EQ(after[i].x, before[i].x) << i;
        EXPECT_EQ(after[i].y, before[i].y) << i;
    }
}

TEST_F(ProductSpectrumState, SnapshotInAPresetDrawsTheSameAfterAReload)
{
    CAudioWrapperOffline first;
    ASSERT_EQ(message(first.build()), "");
    productSpectrumDefine(first);
    Editor& a = open(first);
    // The container's views are made from the template loaded in container.
    CSpectrumContainer* before = container(a);
    CSpectrum* main = before->mainEntry.spectrum.get();
    ASSERT_NE(main, nullptr);
    // The main entry gets the channel list the template does not carry.
    auto* list = static_cast<CValueList*>(made(main, CValueList::Tag, "audio-channel-list"));
    CStructArray<CString, 32> letters;
    letters.add(CString("A"));
    EXPECT_EQ(list->setValues(letters), 0);
    CAudioVizDataSpectrum r;
    r.channel = 0;
    r.group = 0;
    r.exportSlot = -1;
    r.setBinCount(9);
    for (int i = 0; i < 9; ++i)
        r.bins[i] = 0.02 * (i + 1);
    r.real1 = 48000.0;
    r.int1 = 16;
    r.int2 = 2;
    r.real2 = 1.0;
    main->onData("spectrum", &r);
    drainLoop();
    main->prepareDraw();
    // A snapshot needs data the main view has already prepared.
    ASSERT_TRUE(before->isReadyToTakeSnapshot(false));

    // The snapshot goes to the audio side: the bytes and the switch.
    ASSERT_EQ(before->takeSnapshot(0, false), 0);
    drainLoop();
    std::string const bytes = productSpectrumStored(first);
    ASSERT_GT(bytes.size(), 16u);
    // The snapshot also turned the entry's switch on.
    EXPECT_EQ(value(first, ProductSpectrumEnableParam), 1.0);
    CSpectrum* shown = before->getStaticSpectrum(0);
    ASSERT_NE(shown, nullptr);
    shown->prepareDraw();

    // Stored as a preset, loaded into a fresh instance.
    CAudioRawData preset;
    ASSERT_EQ(message(first.storePresetData(preset, true, 0)), "");
    CAudioWrapperOffline second;
    ASSERT_EQ(message(second.build()), "");
    productSpectrumDefine(second);
    ASSERT_EQ(message(second.loadPresetData(preset.getData(), preset.getSize(), true, false)), "");
    // The preset carried both the bytes and the switch.
    EXPECT_EQ(productSpectrumStored(second), bytes);
    EXPECT_EQ(value(second, ProductSpectrumEnableParam), 1.0);

    Editor& b = open(second);
    // Built from the same template and bound to the restored parameters.
    CSpectrumContainer* after = container(b);
    CSpectrum* restored = after->getStaticSpectrum(0);
    ASSERT_NE(restored, nullptr);
    restored->prepareDraw();
    // The snapshot from the first instance is compared with the restored entry, point for point.
    auto const& was = shown->getBuilder()->curve;
    auto const& is = restored->getBuilder()->curve;
    ASSERT_GT(was.getSize(), 0);
    ASSERT_EQ(is.getSize(), was.getSize());
    for (int i = 0; i < was.getSize(); ++i) {
        EXPECT_EQ(is[i].x, was[i].x) << i;
        EXPECT_EQ(is[i].y, was[i].y) << i;
    }
}
