// Host-visible parameters on the product's own definitions: the thirteen
// host parameters in list order with their defaults and labels, host writes
// through the parameter's write path, changes made elsewhere reaching the
// host only after the parameter's lock is free, the host's texts, init
// failures and the list's order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <thread>

#include "ExtParamTestSupport.h"

using namespace ziqtest;
using ziq::CAudioExtParam;
using ziq::CString;

namespace {

double dB(double db)
{
    return std::pow(10.0, db / 20.0);
}

struct ProductRow {
    char const* name;
    char const* label;
    double defaultAutomation;
};

// The host's view of the product: ids in list order, the unit labels of
// the converters and the automation values of the document's defaults
// (time: square law over the range; frequency: logarithmic; gain: linear in
// dB; percent: linear).
std::vector<ProductRow> const ProductRows = {
    {"Bypass", "", 0.0},
    {"PreDly", "ms", std::sqrt(40.0 / 140.0)},
    {"Space", "ms", std::sqrt(60.0 / 140.0)},
    {"Time", "ms", std::sqrt(2800.0 / 9800.0)},
    {"Width", "%", 0.75},
    {"DampLo", "Hz", std::log(20.0 / 5.0) / std::log(1000.0 / 5.0)},
    {"DampHi", "Hz", std::log(7000.0 / 2000.0) / std::log(21000.0 / 2000.0)},
    {"EQLo", "dB", 0.5},
    {"EQMid", "dB", 0.5},
    {"EQHi", "dB", 0.5},
    {"RevGain", "dB", 24.0 / 42.0},
    {"DryGain", "dB", 0.5},
    {"DryMute", "", 0.0},
};

} // namespace

TEST_F(ExtParamFixture, ProductListGivesTheHostItsThirteenParametersWithDefaultsAndLabels)
{
    startInstance();
    ASSERT_EQ(list->getExtParamCount(), int(ProductRows.size()));
    for (int id = 0; id < int(ProductRows.size()); ++id) {
        ProductRow const& row = ProductRows[size_t(id)];
        CAudioExtParam* p = ext(id);
        EXPECT_EQ(narrow(p->getExtName()), row.name) << id;
        EXPECT_EQ(narrow(p->getLabel()), row.label) << row.name;
        EXPECT_NEAR(p->getDefAutomationValue(), row.defaultAutomation, 1e-9) << row.name;
        // The description's defaults were reported to the ext param before
        // the host was attached: it holds them, and nothing reached the host.
        EXPECT_NEAR(p->getAutomationValue(), row.defaultAutomation, 1e-9) << row.name;
    }
    EXPECT_EQ(ext(8)->getElementIndex(), 1);
    EXPECT_EQ(ext(9)->getParam(), ext(7)->getParam());
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(ExtParamFixture, ConversionsGoBothWaysThroughTheParametersConverter)
{
    startInstance();
    struct Case {
        int id;
        char const* param;
        int element;
        double automation;
        double real; // in the parameter's units: seconds, fractions, Hz, linear gain
    };
    std::vector<Case> const cases = {
        {1, "modQuendralux.predelay", 0, 1.0, 0.150},
        {1, "modQuendralux.predelay", 0, 0.5, 0.045},
        {3, "modQuendralux.time", 0, 0.25, 0.2 + 9.8 * 0.0625},
        {4, "modQuendralux.width", 0, 0.3, 0.3},
        {5, "modQuendralux.damplo", 0, 0.5, 5.0 * std::sqrt(200.0)},
        {6, "modQuendralux.damphi", 0, 1.0, 21000.0},
        {8, "modQuendralux.eq-gain", 1, 0.25, dB(-6.0)},
        {10, "modQuendralux.wetgain", 0, 0.5, dB(-9.0)},
        {11, "modQuendralux.drygain", 0, 0.0, dB(-12.0)},
        {12, "modQuendralux.drymute", 0, 1.0, 1.0},
        {0, "bypass-enable", 0, 1.0, 1.0},
    };
    for (auto const& k : cases) {
        SCOPED_TRACE(k.param);
        ziq::CAudioParam* p = param(k.param);
        // Host to parameter.
        ext(k.id)->setAutomationValueFromHost(k.automation);
        EXPECT_NEAR(valueOf(p, k.element), k.real, 1e-9 * std::max(1.0, k.real));
        // Parameter to host: the default written back by an editor is
        // reported as the default's automation value, and the case's value
        // written again comes back as the case's automation value.
        double const def = ProductRows[size_t(k.id)].defaultAutomation;
        host.calls.clear();
        write(p, k.element, {p->storage.getDefElement(k.element)[0]});
        write(p, k.element, {k.real});
        ASSERT_EQ(host.calls.size(), 2u);
        EXPECT_EQ(host.calls[0].index, k.id);
        EXPECT_NEAR(host.calls[0].value, def, 1e-9);
        EXPECT_NEAR(host.calls[1].value, k.automation, 1e-9);
    }
}

TEST_F(ExtParamFixture, HostWriteGoesThroughTheWritePathWithoutUndoOrPresetMarkAndIsNotEchoed)
{
    startInstance();
    ziq::test::SpyBridge spy;
    ziq::CAudioParam* eq = param("modQuendralux.eq-gain");
    spy.attach(*collector, eq);
    collector->distributeEvents();
    auto const historyBefore = history();

    ext(8)->setAutomationValueFromHost(0.75); // EQMid: +6 dB

    ASSERT_EQ(spy.seen.size(), 1u);
    auto const& seen = spy.seen[0];
    EXPECT_EQ(seen.sender, ext(8));
    EXPECT_EQ(seen.group, 0);
    EXPECT_EQ(seen.first, 1);
    EXPECT_EQ(seen.count, 1);
    EXPECT_FALSE(seen.setCount);
    EXPECT_NEAR(seen.values[0], dB(6.0), 1e-9);
    // Queued for the audio thread, no undo step, and the host is told
    // nothing: not the writer, not EQLo or EQHi, whose elements stay.
    EXPECT_EQ(collector->pendingEvents ? collector->pendingEvents->getCount() : 0, 1);
    EXPECT_EQ(history(), historyBefore);
    EXPECT_TRUE(host.calls.empty());
    EXPECT_NEAR(ext(8)->getAutomationValue(), 0.75, 0);

    // The same value again changes nothing.
    ext(8)->setAutomationValueFromHost(0.75);
    EXPECT_EQ(spy.seen.size(), 1u);
    spy.setBridgeBase(nullptr, nullptr);
}

TEST_F(ExtParamFixture, HostWriteReachesOtherHostParametersOfTheElementOnlyAfterTheLockIsFree)
{
    startInstance();
    long err = 0;
    CAudioExtParam* twin = makeExt({{"ext-name", "Width2"},
                                    {"param-collector", "plugin.param-collector"},
                                    {"param-name", "plugin.modMain.modQuendralux.width"}},
                                   err);
    ASSERT_EQ(firstLine(err), "");
    twin->setHostIndex(13);
    twin->setHostBridge(&host);
    host.watched = param("modQuendralux.width");

    ext(4)->setAutomationValueFromHost(0.3);
    twin->setAutomationValueFromHost(0.6);
    ASSERT_EQ(host.calls.size(), 2u);
    EXPECT_EQ(host.calls[0].index, 13);
    EXPECT_NEAR(host.calls[0].value, 0.3, 1e-12);
    EXPECT_EQ(host.calls[1].index, 4);
    EXPECT_NEAR(host.calls[1].value, 0.6, 1e-12);
    for (auto const& call : host.calls)
        EXPECT_FALSE(call.wasLocked) << call.index;
}

TEST_F(ExtParamFixture, HostWriteOfAModeParameterLeavesTheModeNameAlone)
{
    startInstance();
    long err = 0;
    CAudioExtParam* cross = makeExt({{"ext-name", "XGain"},
                                     {"param-collector", "plugin.param-collector"},
                                     {"param-name", "plugin.modMain.modQuendralux.mode-params.cross-gain"}},
                                    err);
    ASSERT_EQ(firstLine(err), "");
    EXPECT_EQ(list->getExtParam(13), cross);
    ziq::CAudioParam* modeName = param("modQuendralux.mode-params.mode-name");
    std::string before;
    {
        ziq::CSyncKeeper hold(modeName->sync);
        before = narrow(modeName->getStringElement(0, 0));
    }
    cross->setAutomationValueFromHost(1.0);
    EXPECT_NEAR(valueOf(param("modQuendralux.mode-params.cross-gain")), dB(-1.0), 1e-9);
    ziq::CSyncKeeper hold(modeName->sync);
    EXPECT_EQ(narrow(modeName->getStringElement(0, 0)), before);
    EXPECT_NE(before, "User");
}

TEST_F(ExtParamFixture, HostWriteBeyondTheGroupsEndGrowsItWithDefaultsInOneChange)
{
    startInstance();
    ziq::CAudioParam* eq = param("modQuendralux.eq-gain");
    write(eq, 0, {dB(3.0)}, nullptr, 0, true); // the group shrinks to one element
    ASSERT_EQ(eq->storage.getElementCount(0), 1);
    ziq::test::SpyBridge spy;
    spy.attach(*collector, eq);

    ext(9)->setAutomationValueFromHost(1.0); // EQHi, element 2
    ASSERT_EQ(spy.seen.size(), 1u);
    EXPECT_EQ(spy.seen[0].first, 1);
    EXPECT_EQ(spy.seen[0].count, 2);
    ASSERT_EQ(spy.seen[0].values.size(), 2u);
    EXPECT_NEAR(spy.seen[0].values[0], 1.0, 1e-12); // element 1's default, 0 dB
    EXPECT_NEAR(spy.seen[0].values[1], dB(12.0), 1e-9);
    EXPECT_EQ(eq->storage.getElementCount(0), 3);

    // Element 1 now exists: a write there is a change of that element alone.
    ext(8)->setAutomationValueFromHost(0.0);
    ASSERT_EQ(spy.seen.size(), 2u);
    EXPECT_EQ(spy.seen[1].first, 1);
    EXPECT_EQ(spy.seen[1].count, 1);
    spy.setBridgeBase(nullptr, nullptr);
}

TEST_F(ExtParamFixture, ChangesMadeElsewhereReachTheHostAfterTheLockIsReleased)
{
    startInstance();
    ziq::CAudioParam* eq = param("modQuendralux.eq-gain");
    host.watched = eq;

    // One change of the three bands: one call per band that moved (in the
    // order the collector's bridges ran), none while the parameter is locked.
    write(eq, 0, {dB(-12.0), dB(0.0), dB(12.0)});
    ASSERT_EQ(host.calls.size(), 2u) << "EQMid kept its value and is not told";
    std::map<int, double> told;
    for (auto const& call : host.calls) {
        told[call.index] = call.value;
        EXPECT_FALSE(call.wasLocked) << call.index;
    }
    EXPECT_EQ(told, (std::map<int, double>{{7, 0.0}, {9, 1.0}}));
    write(eq, 0, {dB(12.0), dB(12.0), dB(-12.0)});
    ASSERT_EQ(host.calls.size(), 5u);
    told.clear();
    for (size_t i = 2; i < 5; ++i)
        told[host.calls[i].index] = host.calls[i].value;
    EXPECT_EQ(told, (std::map<int, double>{{7, 1.0}, {8, 1.0}, {9, 0.0}}));

    // Several changes inside one context: one call, with the last value,
    // once the context has closed.
    host.calls.clear();
    {
        ziq::CAudioParamSync context(eq->sync, nullptr);
        write(eq, 1, {dB(6.0)}, &context);
        write(eq, 1, {dB(-6.0)}, &context);
        EXPECT_TRUE(host.calls.empty());
    }
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0].index, 8);
    EXPECT_NEAR(host.calls[0].value, 0.25, 1e-9);
    EXPECT_FALSE(host.calls[0].wasLocked);

    // A change of another group reaches none.
    host.calls.clear();
    write(eq, 0, {dB(9.0)}, nullptr, 1);
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(ExtParamFixture, ElementsCutOffByAShorterGroupReportTheirDefaults)
{
    startInstance();
    ziq::CAudioParam* eq = param("modQuendralux.eq-gain");
    write(eq, 0, {dB(-12.0), dB(0.0), dB(12.0)});
    host.calls.clear();
    // The group ends after element 0: EQHi falls back to its default (0 dB),
    // EQMid was there already and EQLo keeps its value.
    write(eq, 0, {dB(-12.0)}, nullptr, 0, true);
    ASSERT_EQ(eq->storage.getElementCount(0), 1);
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0].index, 9);
    EXPECT_NEAR(host.calls[0].value, 0.5, 1e-12);
    EXPECT_NEAR(ext(9)->getAutomationValue(), 0.5, 1e-12);
    // The same run without setting the count leaves the later elements be.
    write(eq, 0, {dB(-12.0), dB(6.0), dB(6.0)});
    host.calls.clear();
    write(eq, 0, {dB(0.0)});
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0].index, 7);
}

TEST_F(ExtParamFixture, HostCallingBackIntoTheParameterFromItsNotificationIsServed)
{
    startInstance();
    // A host that reads the parameter's texts and writes it again while it
    // is being told, from another thread, as a host's own thread would:
    // possible only when no lock is held any more (probed first, so that a
    // held lock fails the test instead of hanging it).
    struct CallbackHost : ziq::CAudioExtParamHostBridge {
        CAudioExtParam* ext = nullptr;
        std::vector<std::string> readouts;
        void setAutomationValue(int, double value) override
        {
            std::thread other([&] {
                if (!ext->getParam()->sync.tryLock())
                    return;
                ext->getParam()->sync.unlock();
                readouts.push_back(narrow(ext->getParameterReadout()));
                ext->setAutomationValueFromHost(value);
            });
            other.join();
        }
    } callback;
    CAudioExtParam* predelay = ext(1);
    callback.ext = predelay;
    predelay->setHostBridge(&callback);
    write(param("modQuendralux.predelay"), 0, {0.045});
    ASSERT_EQ(callback.readouts.size(), 1u);
    EXPECT_EQ(callback.readouts[0], narrow(predelay->getParameterReadoutVal(0.5)));
}

TEST_F(ExtParamFixture, HostTextsReadOutsAndParsing)
{
    startInstance();
    struct Case {
        int id;
        double automation;
        char const* readout;
    };
    std::vector<Case> const readouts = {
        {1, std::sqrt(40.0 / 140.0), "50.0"}, {4, 0.75, "75.0"}, {10, 0.5, "-9.0"}, {12, 1.0, "On"}, {0, 0.0, "Off"},
    };
    for (auto const& k : readouts)
        EXPECT_EQ(narrow(ext(k.id)->getParameterReadoutVal(k.automation)), k.readout) << k.id;

    // The read-out of the last value follows host writes.
    ext(3)->setAutomationValueFromHost(1.0);
    EXPECT_EQ(narrow(ext(3)->getParameterReadout()), narrow(ext(3)->getParameterReadoutVal(1.0)));

    struct Parse {
        int id;
        char const* text;
        double automation;
        bool ok;
    };
    std::vector<Parse> const parses = {
        {1, "100", std::sqrt(90.0 / 140.0), true},
        {10, "-30", 0.0, true},
        {4, "abc", 0.75, false}, // the default's value
        {1, "", std::sqrt(40.0 / 140.0), false},
    };
    for (auto const& k : parses) {
        bool ok = !k.ok;
        EXPECT_NEAR(ext(k.id)->getAutomationValueFromString(CString(k.text), &ok), k.automation, 1e-9) << k.text;
        EXPECT_EQ(ok, k.ok) << k.text;
    }
}

TEST_F(ExtParamFixture, UndescribedParameterStaysPassiveUntilItsDescriptionArrives)
{
    startInstance();
    long err = 0;
    CAudioExtParam* later = makeExt(
        {{"ext-name", "Later"}, {"param-collector", "plugin.param-collector"}, {"param-name", "plugin.later"}}, err);
    ASSERT_EQ(firstLine(err), "");
    later->setHostIndex(13);
    later->setHostBridge(&host);
    ziq::test::SpyBridge spy;
    spy.attach(*collector, later->getParam());

    EXPECT_EQ(later->getDefAutomationValue(), 0.5);
    bool ok = true;
    EXPECT_EQ(later->getAutomationValueFromString(CString("50"), &ok), 0.5);
    EXPECT_FALSE(ok);
    EXPECT_EQ(narrow(later->getLabel()), "");
    EXPECT_EQ(narrow(later->getParameterReadoutVal(0.3)), "");
    EXPECT_EQ(narrow(later->getParameterReadout()), "");
    later->setAutomationValueFromHost(0.9);
    EXPECT_EQ(later->getAutomationValue(), 0.9);
    EXPECT_TRUE(spy.seen.empty());
    EXPECT_TRUE(host.calls.empty());

    // The description's defaults are a change the host hears of.
    auto* def = dynamic_cast<ziq::CAudioParamDef*>(shared->findObject(CString("audio.modMain.modQuendralux.width")));
    ASSERT_NE(def, nullptr);
    later->getParam()->assignParamInfo(def->getParamInfo(), nullptr, ziq::CAudioParamDist{});
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0].index, 13);
    EXPECT_NEAR(host.calls[0].value, 0.75, 1e-12);
    spy.setBridgeBase(nullptr, nullptr);
}

TEST_F(ExtParamFixture, HostValuesOutsideTheRangeAreClampedAndNaNIgnored)
{
    startInstance();
    ziq::CAudioParam* width = param("modQuendralux.width");
    ext(4)->setAutomationValueFromHost(std::nan(""));
    EXPECT_NEAR(valueOf(width), 0.75, 1e-12);
    ext(4)->setAutomationValueFromHost(7.0);
    EXPECT_NEAR(valueOf(width), 1.0, 1e-12);
    ext(4)->setAutomationValueFromHost(-3.0);
    EXPECT_NEAR(valueOf(width), 0.0, 1e-12);
}

TEST_F(ExtParamFixture, WildHostValuesReadOutAsTheNearerEndAndNaNAsNothing)
{
    startInstance();
    double const inf = std::numeric_limits<double>::infinity();
    // Below 0 reads as 0, above 1 as 1: never a setting beyond the range
    // (a square law would turn -1 into the maximum, a linear one 2 into 200 %).
    struct Case {
        double wild;
        double end;
    };
    std::vector<Case> const cases = {{-1.0, 0.0}, {-1e300, 0.0}, {-inf, 0.0}, {2.0, 1.0}, {1e300, 1.0}, {inf, 1.0}};
    for (int id : {0, 1, 3, 4, 5, 10}) {
        for (auto const& k : cases)
            EXPECT_EQ(narrow(ext(id)->getParameterReadoutVal(k.wild)), narrow(ext(id)->getParameterReadoutVal(k.end)))
                << id << " " << k.wild;
        EXPECT_EQ(narrow(ext(id)->getParameterReadoutVal(std::nan(""))), "") << id;
    }
    EXPECT_EQ(narrow(ext(1)->getParameterReadoutVal(-1.0)), "10.0");
    EXPECT_EQ(narrow(ext(4)->getParameterReadoutVal(2.0)), "100.0");
    EXPECT_EQ(narrow(ext(0)->getParameterReadoutVal(7.0)), "On");
}

TEST_F(ExtParamFixture, InitRefusesBadAttributesWithClearErrors)
{
    loadInstance();
    struct Case {
        ConverterAttrs attrs;
        std::string error; // empty: accepted
    };
    ConverterAttrs const good = {{"param-collector", "plugin.param-collector"},
                                 {"param-name", "plugin.modMain.modQuendralux.drymute"}};
    auto with = [&](ConverterAttrs extra) {
        ConverterAttrs all = good;
        all.insert(all.end(), extra.begin(), extra.end());
        return all;
    };
    std::vector<Case> const cases = {
        {with({{"ext-name", "DryMute"}}), ""},
        {with({{"ext-name", "D"}}), ""},
        {with({{"ext-name", "DryMuteX"}}), "Externalized parameter name 'DryMuteX' is too long"},
        {with({{"ext-name", ""}}), "Externalized parameter name '' is too long"},
        {good, "Externalized parameter name '' is too long"},
        {with({{"ext-name", "Neg"}, {"element-index", "-1"}}),
         "Element index -1 of externalized parameter 'Neg' is out of range (0 to 1048575)."},
        {with({{"ext-name", "Huge"}, {"element-index", "1048576"}}),
         "Element index 1048576 of externalized parameter 'Huge' is out of range (0 to 1048575)."},
        {with({{"ext-name", "Dflt"}, {"group", "9999"}}),
         "Group 9999 of externalized parameter 'Dflt' is out of range (0 to 31)."},
        {{{"ext-name", "NoColl"}, {"param-name", "plugin.x"}},
         "Object name attribute 'param-collector' cannot be empty."},
        {{{"ext-name", "Gone"}, {"param-collector", "plugin.nothing"}},
         "Name attribute 'param-collector' refers to a non-existent object 'plugin.nothing' ('plugin.nothing')"},
        {{{"ext-name", "Wrong"}, {"param-collector", "plugin.audio-env"}},
         "Name attribute 'param-collector' refers to object 'plugin.audio-env' ('plugin.audio-env') of incompatible "
         "type."},
    };
    for (auto const& k : cases) {
        long err = 0;
        makeExt(k.attrs, err);
        EXPECT_EQ(firstLine(err), k.error);
    }
}

TEST_F(ExtParamFixture, ListKeepsExtParamsInOrderAndClosesGapsOnRemoval)
{
    loadInstance();
    int const before = list->getExtParamCount();
    ASSERT_EQ(before, 13);
    add(list, "note", "core:object"); // not a host parameter
    EXPECT_EQ(list->getExtParamCount(), 13);
    EXPECT_EQ(list->getExtParam(13), nullptr);
    EXPECT_EQ(list->getExtParam(-1), nullptr);

    CAudioExtParam* width = ext(4);
    CAudioExtParam* dampLo = ext(5);
    width->release();
    ASSERT_EQ(list->getExtParamCount(), 12);
    EXPECT_EQ(ext(4), dampLo);
    EXPECT_EQ(narrow(ext(11)->getExtName()), "DryMute");
}
