// Preset compatibility: identifiers before the first ":", and the routing
// features (mid-side pairs, side chain) a routing preset's items rely on.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "Audio/Registry/CAudioParamRegistry.h"
#include "Audio/ParamStorageTestSupport.h"

using namespace ziq;
using namespace ziq::test;

namespace {

using ItemBytes = CBuffer<unsigned char, 48, CZiqMemAllocator>;

// Copies the byte vector element by element into the buffer type that preset items use, after
// sizing it to match.
ItemBytes toItem(Bytes const& b)
{
    ItemBytes out;
    out.reset(static_cast<int>(b.size()));
    for (size_t i = 0; i < b.size(); ++i)
        out[static_cast<int>(i)] = b[i];
    return out;
}

// A preset item: the definition's name, then a storage record of element
// size `size`, data type `type` and one group per list.
Bytes itemOf(std::vector<std::vector<double>> const& groups, int size = 1, int type = 0)
{
    Bytes b;
    putString(b, "audio.modMain.io-params.x");
    // 1, then the element size, the data type and the number of groups, ahead of each group's
    // values.
    b = b + ints({1, size, type, static_cast<int>(groups.size())});
    for (auto const& g : groups) {
        // Each group stores its element count, which is the number of values divided by size. With
        // size 2, {1, 1} is one element.
        put32(b, static_cast<int>(g.size()) / size);
        for (double v : g)
            putDouble(b, v);
    }
    return b;
}

// The first `n` bytes (n < 0: all but the last -n).
Bytes cut(Bytes const& b, int n)
{
    // The name "audio.modMain.io-params.x" has 25 characters, so cut(…, 29) keeps the name and the
    // 4 bytes written before it, with nothing of the record. cut(…, -1) drops only the last byte.
    size_t const keep = n >= 0 ? size_t(n) : b.size() - size_t(-n);
    return Bytes(b.begin(), b.begin() + static_cast<long>(keep));
}

bool used(Bytes const& item, int feature)
{
    return CAudioParamRegistry::isPresetFeatureUsed(toItem(item), feature);
}

TEST(RegistryCompat, IdentifierBeforeTheFirstColonMustMatch)
{
    struct Case {
        char const* registryId;
        char const* presetName;
        bool compatible;
    } const cases[] = {
        {"25r3", "25r3:Warm Hall", true},
        {"25r3", "25r3:", true},
        {"25r3", "25r3:A:B", true},
        {"25r3", "25r3A:Plus", false},      // the mode registry's id extends the master's
        {"25r3A", "25r3:Warm Hall", false}, // and the master's is a prefix of it
        {"25r3", "25R3:Warm Hall", false},
        {"25r3", " 25r3:Warm Hall", false},
        {"25r3", "Warm Hall", false},
        {"", "Warm Hall", true}, // no colon: only the empty id
        {"", ":Warm Hall", true},
        {"", "", true},
        {"QMIO", "", false},
    };
    for (auto const& c : cases) {
        CAudioParamRegistry registry;
        registry.registryId = CString(c.registryId);
        CAudioPreset preset;
        preset.name = CString(c.presetName);
        // The identifier before the first colon must equal the registry id exactly, with matching
        // case and no leading space. A name with no colon counts as having an empty identifier.
        EXPECT_EQ(registry.isPresetCompatible(preset), c.compatible) << c.registryId << " / " << c.presetName;
    }
}

// Only group 0 is read, and values round to the nearest whole number with halves going away from
// zero. Mid-side counts as used when any value is nonzero. Side chain counts as used when element
// i isn't i, so 0.2, 1.4, 1.6 rounds to 0, 1, 2 and reads as unused.
TEST(RegistryCompat, FeatureUseFromGroupZeroOfTheStoredValues)
{
    using R = CAudioParamRegistry;
    double const nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        char const* what;
        Bytes item;
        int feature;
        bool used;
    } const cases[] = {
        {"ms zeros", itemOf({{0, 0, 0}}), R::FeatureMidSide, false},
        {"ms one pair", itemOf({{0, 1}}), R::FeatureMidSide, true},
        {"ms 0.49 rounds to 0", itemOf({{0.49, -0.49}}), R::FeatureMidSide, false},
        {"ms 0.5 rounds to 1", itemOf({{0.5}}), R::FeatureMidSide, true},
        {"ms -0.5 rounds to -1", itemOf({{-0.5}}), R::FeatureMidSide, true},
        {"ms only group 0 counts", itemOf({{0}, {1}}), R::FeatureMidSide, false},
        {"sc identity", itemOf({{0, 1, 2, 3}}), R::FeatureSidechain, false},
        {"sc 1 from 0", itemOf({{0, 0}}), R::FeatureSidechain, true},
        {"sc near identity", itemOf({{0.2, 1.4, 1.6}}), R::FeatureSidechain, false},
        {"sc mute", itemOf({{0, 0, 1}}), R::FeatureSidechainMute, true},
        {"sc mute zeros", itemOf({{0, 0}}), R::FeatureSidechainMute, false},
        {"unknown feature", itemOf({{1}}), 3, false},
        {"element size 2", itemOf({{1, 1}}, 2), R::FeatureMidSide, false},
        {"string data", itemOf({{1}}, 1, 1), R::FeatureMidSide, false},
        {"empty group 0", itemOf({{}}), R::FeatureMidSide, false},
        {"no group", itemOf({}), R::FeatureMidSide, false},
        {"not a number", itemOf({{nan}}), R::FeatureMidSide, true},
        {"too large for a whole number", itemOf({{0, 1e300}}), R::FeatureSidechain, true},
        {"no bytes", Bytes{}, R::FeatureMidSide, false},
        {"name only", cut(itemOf({{1}}), 29), R::FeatureMidSide, false},
        {"truncated record", cut(itemOf({{1}}), -1), R::FeatureMidSide, false},
    };
    for (auto const& c : cases)
        EXPECT_EQ(used(c.item, c.feature), c.used) << c.what;
}

TEST(RegistryCompat, RoutingPresetNeedsOnlyWhatIsAvailable)
{
    auto presetWith = [](std::vector<std::pair<std::string, Bytes>> const& items) {
        CAudioParamRegistry::CPresetItems map;
        for (auto const& [key, bytes] : items)
            map[CString(key.c_str())].bytes = toItem(bytes);
        return map;
    };
    // ones and crossed hold the same bytes. As ms-pairs or sidechain-mute the first value 1 is
    // nonzero; as sidechain, element 0 is 1, not 0, so it is not the identity.
    Bytes const zeros = itemOf({{0, 0}});
    Bytes const ones = itemOf({{1, 0}});
    Bytes const identity = itemOf({{0, 1}});
    Bytes const crossed = itemOf({{1, 0}});
    struct Case {
        char const* what;
        CAudioParamRegistry::CPresetItems items;
        bool withoutEither; // isMidSide false, isSidechain false
        bool midSideOnly;
        bool sidechainOnly;
    } const cases[] = {
        {"no routing items", presetWith({{"gain", ones}}), true, true, true},
        {"unused features", presetWith({{"ms-pairs", zeros}, {"sidechain", identity}, {"sidechain-mute", zeros}}), true,
         true, true},
        {"mid-side", presetWith({{"ms-pairs", ones}}), false, true, false},
        {"side chain", presetWith({{"sidechain", crossed}}), false, false, true},
        {"muted side chain", presetWith({{"sidechain", identity}, {"sidechain-mute", ones}}), false, false, true},
        {"both", presetWith({{"ms-pairs", ones}, {"sidechain", crossed}}), false, false, false},
        {"keys match exactly", presetWith({{"ms-pairs ", ones}, {"Sidechain", crossed}}), true, true, true},
    };
    for (auto const& c : cases) {
        // A preset is compatible when every feature its items use is available. With both features
        // available, the check below expects true for every case.
        EXPECT_EQ(CAudioParamRegistry::isRoutingPresetCompatible(c.items, false, false), c.withoutEither) << c.what;
        EXPECT_EQ(CAudioParamRegistry::isRoutingPresetCompatible(c.items, true, false), c.midSideOnly) << c.what;
        EXPECT_EQ(CAudioParamRegistry::isRoutingPresetCompatible(c.items, false, true), c.sidechainOnly) << c.what;
        EXPECT_TRUE(CAudioParamRegistry::isRoutingPresetCompatible(c.items, true, true)) << c.what;
    }
}

TEST(RegistryNames, SplitAtTheFirstColon)
{
    struct Case {
        char const* full;
        char const* id;
        char const* name;
    } const cases[] = {
        {"25r3:Warm Hall", "25r3", "Warm Hall"},     {"25r3:", "25r3", ""},          {":Warm Hall", "", "Warm Hall"},
        {"25r3:Hall: Large", "25r3", "Hall: Large"}, {"Warm Hall", "", "Warm Hall"}, {"", "", ""},
    };
    for (auto const& c : cases) {
        // Both outputs start as "stale", so each case shows that both are overwritten, including
        // with empty text when there is no colon.
        CString id("stale"), name("stale");
        CAudioParamRegistry::separateIdAndName(CString(c.full), id, name);
        EXPECT_EQ(id, CString(c.id)) << c.full;
        EXPECT_EQ(name, CString(c.name)) << c.full;
    }
    // Wide text splits alike, and the output may be the input itself.
    CString wide;
    wide.assignUTF8(reinterpret_cast<unsigned char const*>("25r3:Caf\xC3\xA9 \xE2\x80\x94 Hall:2"));
    CString id;
    // wide is both the input and the name output. The split must read the whole input before
    // writing the name, or the id would be lost.
    CAudioParamRegistry::separateIdAndName(wide, id, wide);
    EXPECT_EQ(id, CString("25r3"));
    EXPECT_EQ(utf8Of(wide), "Caf\xC3\xA9 \xE2\x80\x94 Hall:2");
}

} // namespace
