// The parameter definitions of the product's shared document.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "Audio/Converters/CAudioParamConverter.h"
#include "Audio/Params/CAudioParamDef.h"
#include "Audio/Processes/CQXReverbNetwork.h"
#include "plugins/Quendralux/ProductStart.h"

using namespace ziq;

namespace {

// Walks the object tree depth first from `object` and records each parameter definition under its
// full name. `emplace` keeps the first definition it meets when two share a name, so a duplicate
// lowers the count checked below instead of replacing an entry.
void collectDefs(CObject* object, std::map<std::string, CAudioParamDef const*>& out)
{
    if (auto const* def = dynamic_cast<CAudioParamDef const*>(object))
        out.emplace(def->getFullName().c_str(), def);
    for (int i = 0; i < object->getChildCount(); ++i)
        collectDefs(object->getChild(i), out);
}

// Starts the product, then gathers every definition under the shared object into `defs`, keyed by
// full name, for the tests to look up.
class ProductParams : public ziqtest::ProductStarted {
protected:
    void SetUp() override
    {
        ProductStarted::SetUp();
        // Runs after the base SetUp, so the walk sees the shared tree as the product start left
        // it.
        collectDefs(CObject::SharedObject, defs);
    }

    // Returns a default-constructed info for an unknown name, so callers can assert on `isDefined`
    // instead of reading a missing entry. The fallback is static, so the returned reference
    // outlives the call.
    CAudioParamInfo const& info(std::string const& name)
    {
        static CAudioParamInfo const none{};
        auto it = defs.find(name);
        return it == defs.end() ? none : it->second->getParamInfo();
    }

    std::map<std::string, CAudioParamDef const*> defs;
};

TEST_F(ProductParams, SixtyDefinitionsAllDescribedWithTheirConverters)
{
    // Pins the number of definitions, so any definition added to or removed from the product fails
    // here until this count is updated.
    EXPECT_EQ(defs.size(), 60u);
    int global = 0;
    for (auto const& [name, def] : defs) {
        CAudioParamInfo const& p = def->getParamInfo();
        EXPECT_TRUE(p.isDefined) << name;
        EXPECT_EQ(p.name, CString(name.c_str()));
        EXPECT_EQ(p.elementSize, 1) << name;
        ASSERT_NE(p.getConverter(0), nullptr) << name;
        // 23 is the length of the "shared::audio.paramcvt." prefix, so every first converter must
        // be named under it.
        EXPECT_EQ(p.converterNames[0].substr(0, 23), CString("shared::audio.paramcvt.")) << name;
        // Only real-valued definitions carry numeric ranges; string definitions skip the range
        // checks.
        if (p.dataType == CAudioParamInfo::DataReal) {
            ASSERT_GT(p.defValues.getItemCount(), 0) << name;
            EXPECT_LE(p.minValues[0], p.maxValues[0]) << name;
            // Every element of the first default group must lie within the first group's bounds;
            // for example, the three per-band defaults of eq-gain are each checked.
            for (int i = 0; i < p.defValues[0].getSize(); ++i) {
                EXPECT_GE(p.defValues[0][i], p.minValues[0]) << name;
                EXPECT_LE(p.defValues[0][i], p.maxValues[0]) << name;
            }
        }
        // Adds 0 or 1 per definition.
        global += p.isGlobal;
    }
    // 32 instance parameters of the product and the shared viz switch.
    EXPECT_EQ(global, 33);
}

// One expected real definition. `converter` is the short name appended to the shared converter
// prefix, and min, max and default are in stored units, so gains are linear factors rather than
// decibels.
struct PinnedReal {
    char const* name;
    char const* converter;
    double min, max, def; // stored units
    bool global, storable, singleGroup, singleElement;
};

TEST_F(ProductParams, PinnedRealParameters)
{
    std::string const q = "audio.modMain.modQuendralux.";
    // Gain bounds convert decibels with 10^(dB/20): -12 dB gives about 0.251, +12 dB about 3.981,
    // -6 dB about 0.501, and -30 dB about 0.0316; the 1e-9 tolerance below compares these factors.
    PinnedReal const table[] = {
        {"audio.modMain.modQuendralux.time", "time", 0.2, 10.0, 3.0, true, true, true, true},
        {"audio.modMain.modQuendralux.predelay", "time", 0.01, 0.15, 0.05, true, true, true, true},
        {"audio.modMain.modQuendralux.space", "time", 0.01, 0.15, 0.07, true, true, true, true},
        {"audio.modMain.modQuendralux.width", "percent", 0.0, 1.0, 0.75, true, true, true, true},
        {"audio.modMain.modQuendralux.damphi", "freq", 2000.0, 21000.0, 7000.0, true, true, true, true},
        {"audio.modMain.modQuendralux.damplo", "freq", 5.0, 1000.0, 20.0, true, true, true, true},
        {"audio.modMain.modQuendralux.eq-band-count", "enum", 1.0, 64.0, 3.0, true, false, true, true},
        {"audio.modMain.modQuendralux.eq-gain", "gain", std::pow(10.0, -12.0 / 20), std::pow(10.0, 12.0 / 20), 1.0,
         true, true, true, false},
        {"audio.modMain.modQuendralux.wetgain", "gain", std::pow(10.0, -30.0 / 20), std::pow(10.0, 12.0 / 20),
         std::pow(10.0, -6.0 / 20), true, true, true, true},
        {"audio.modMain.group-solo-bypass", "enum-enable", 0.0, 1.0, 0.0, true, false, true, true},
        {"audio.modMain.denorm-enable", "enum-enable", 0.0, 1.0, 1.0, true, false, true, true},
        {"audio.modMain.modQuendralux.mode-params.op-count", "enum", 3.0, 60.0, 24.0, true, true, false, true},
        {"audio.modMain.modQuendralux.modQXReverb.time", "time", 0.2, 10.0, 2.5, false, false, false, false},
    };
    for (auto const& row : table) {
        // Tags every failure in this iteration with the row's name, since the assertions
        // themselves carry none.
        SCOPED_TRACE(row.name);
        CAudioParamInfo const& p = info(row.name);
        ASSERT_TRUE(p.isDefined);
        EXPECT_EQ(p.dataType, CAudioParamInfo::DataReal);
        EXPECT_EQ(p.converterNames[0], CString("shared::audio.paramcvt.") + CString(row.converter));
        EXPECT_NEAR(p.minValues[0], row.min, 1e-9);
        EXPECT_NEAR(p.maxValues[0], row.max, 1e-9);
        // Exactly one default group is required before its first element is read.
        ASSERT_EQ(p.defValues.getItemCount(), 1);
        EXPECT_NEAR(p.defValues[0][0], row.def, 1e-9);
        EXPECT_EQ(p.isGlobal, row.global);
        EXPECT_EQ(p.isStorable, row.storable);
        EXPECT_FALSE(p.isPersistent);
        EXPECT_EQ(p.isSingleGroup, row.singleGroup);
        EXPECT_EQ(p.isSingleElement, row.singleElement);
    }
    // One default per EQ band; the band types are Lo-shelf, Peaking, Hi-shelf.
    EXPECT_EQ(info(q + "eq-gain").defValues[0].getSize(), 3);
    CAudioParamInfo const& index = info(q + "modEQ.index");
    ASSERT_EQ(index.defValues[0].getSize(), 3);
    EXPECT_EQ(index.defValues[0][0], 2.0);
    EXPECT_EQ(index.defValues[0][1], 1.0);
    EXPECT_EQ(index.defValues[0][2], 3.0);
    EXPECT_EQ(index.stateNames.getItemCount(), 6);
    EXPECT_EQ(info(q + "mode-params.ramp-type").stateNames.getItemCount(), 2);
}

// String definitions store their default as a real that `idOfValue` turns into an id into
// `defData`, where the text itself is looked up.
TEST_F(ProductParams, StringParametersWithTheirDefaults)
{
    struct Row {
        char const* name;
        char const* def;
        bool persistent, storable;
    } const table[] = {
        {"audio.modMain.instance-name", "Unnamed instance", true, false},
        {"audio.modMain.preset-name", "Default", false, false},
        {"audio.modMain.modQuendralux.mode-params.mode-name", "Default", false, true},
    };
    for (auto const& row : table) {
        SCOPED_TRACE(row.name);
        CAudioParamInfo const& p = info(row.name);
        ASSERT_TRUE(p.isDefined);
        EXPECT_EQ(p.dataType, CAudioParamInfo::DataString);
        EXPECT_TRUE(p.isGlobal);
        EXPECT_EQ(p.isPersistent, row.persistent);
        EXPECT_EQ(p.isStorable, row.storable);
        ASSERT_EQ(p.defValues.getItemCount(), 1);
        ASSERT_EQ(p.defValues[0].getSize(), 1);
        EXPECT_EQ(p.defData.getString(CAudioParamData::idOfValue(p.defValues[0][0])), CString(row.def));
    }
}

} // namespace

// The reverb reserves its operators and rings for the longest delays its
// parameters reach; every definition that feeds those parameters, the
// product's and the module's own, stays within that reach.
TEST_F(ProductParams, ReverbRangesStayWithinWhatTheReverbReserves)
{
    using N = CQXReverbNetwork;
    struct Reach {
        char const* suffix;
        double most;
    };
    // "predelay" and "pre-delay" share one reach, so both spellings of the name are held to the
    // same maximum.
    Reach const reaches[] = {{"predelay", N::MaxPreDelay}, {"pre-delay", N::MaxPreDelay}, {"space", N::MaxSpace},
                             {"delay-ramp", N::MaxRamp},   {"len-ramp", N::MaxRamp},      {"width", N::MaxWidth},
                             {"op-count", N::MaxPairCount}};
    int checked = 0;
    for (auto const& [name, def] : defs) {
        // Only definitions whose names contain "modQuendralux." are checked.
        if (name.find("modQuendralux.") == std::string::npos)
            continue;
        for (Reach const& r : reaches) {
            // The leading dot makes the suffix match only a whole last name segment.
            std::string const tail = std::string(".") + r.suffix;
            // The size test comes first, so the start offset for `compare` cannot underflow on a
            // name shorter than the tail.
            if (name.size() < tail.size() || name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
                continue;
            CAudioParamInfo const& p = def->getParamInfo();
            // There must be a maximum before index 0 is read.
            ASSERT_GT(p.maxValues.getItemCount(), 0) << name;
            EXPECT_LE(p.maxValues[0], r.most) << name;
            ++checked;
        }
    }
    // A lower bound on matches, so renamed definitions that stop matching any suffix fail the test
    // instead of passing with nothing checked.
    EXPECT_GE(checked, 12); // the product's six and the module's own
}
