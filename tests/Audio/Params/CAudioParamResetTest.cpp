// Reset, export and import of whole parameter values.
#include <gtest/gtest.h>

#include <random>

#include "Core/LogCapture.h"
#include "Audio/Params/CAudioParamUndoData.h"
#include "Audio/ParamWriteTestSupport.h"

namespace ziq::test {
namespace {

using Values = std::vector<double>;

// Each test defines its parameter through this class, so every value change the parameter sends
// afterwards reaches the spy bridge and can be compared with what storage holds.
class ParamResetTest : public ParamWriteFixture {
protected:
    SpyBridge bridge;
    // An empty distribution argument, for calls that carry no undo step.
    CAudioParamDist const none{};

    // Defined, with the bridge listening.
    CAudioParam* define(char const* name, CAudioParamInfo const& info)
    {
        CAudioParam* p = ParamWriteFixture::define(name, info);
        // Attaching through the collector makes later changes of this parameter appear in
        // bridge.seen.
        bridge.attach(collector, p);
        return p;
    }

    // Imports a byte record with no sync context. Group and element -1 import the whole parameter,
    // and an undo step, if one is given, travels inside the distribution. The result is the error
    // code, 0 on success.
    long import(CAudioParam* p, Bytes const& bytes, int group = -1, int element = -1, bool asDefaults = false,
                CAudioParamUndoData* undo = nullptr)
    {
        return p->importStorage(toRaw(bytes), nullptr, asDefaults, CAudioParamDist{undo, nullptr, false}, group,
                                element, false);
    }

    std::vector<std::pair<int, Values>> seenGroups() const
    {
        // Reduces the notifications to their group and values, in the order they arrived, so a
        // test can compare the whole sequence at once.
        std::vector<std::pair<int, Values>> out;
        for (auto const& c : bridge.seen)
            out.push_back({c.group, c.values});
        return out;
    }
};

TEST_F(ParamResetTest, WholeParameterRoundTrip)
{
    CAudioParam* p = define("plugin.bands", describe("audio.bands", {{1, 2}, {3}, {4}}, true));
    Bytes const saved = toBytes([&] {
        CAudioRawData out;
        // Group -1 exports every group. The record carries the info name audio.bands, not the
        // parameter's own name plugin.bands.
        p->exportStorage(out, nullptr, -1);
        return out;
    }());
    EXPECT_EQ(saved, exported("audio.bands", {{1, 2}, {3}, {4}}));

    // Two groups where there were three: the third is emptied.
    bridge.seen.clear();
    CAudioParamUndoData step(CString("load"), false, 0);
    // The record's path differs from the parameter's, and the import still succeeds. All three
    // groups are notified, the emptied group 2 with no values. Each notification leaves one
    // pending change and one undo item, so both counts are 3.
    ASSERT_EQ(import(p, exported("other.path", {{5}, {6, 7}}), -1, -1, false, &step), 0);
    EXPECT_EQ(valuesOf(p->storage, 0), (Values{5}));
    EXPECT_EQ(valuesOf(p->storage, 1), (Values{6, 7}));
    EXPECT_EQ(p->storage.groupCount, 2);
    EXPECT_EQ(seenGroups(), (std::vector<std::pair<int, Values>>{{0, {5}}, {1, {6, 7}}, {2, {}}}));
    EXPECT_EQ(rig.pendingCount(), 3);
    EXPECT_EQ(step.getItemCount(), 3);

    // The saved record brings the third group back.
    ASSERT_EQ(import(p, saved), 0);
    EXPECT_EQ(p->storage.groupCount, 3);
    EXPECT_EQ(valuesOf(p->storage, 2), (Values{4}));
    // One group alone.
    CAudioRawData one;
    // Exporting group 1 alone writes a one-group record that holds only that group's values.
    p->exportStorage(one, nullptr, 1);
    EXPECT_EQ(toBytes(one), exported("audio.bands", {{3}}));
}

TEST_F(ParamResetTest, StringParameterRoundTrip)
{
    CAudioParam* p = define("plugin.name", describeText("audio.name", "Unnamed", true));
    // Setting element 1 first fills element 0 with the default text, so the saved record holds
    // Unnamed and Hall.
    p->setStringElement(0, 1, CString("Hall"), nullptr, nullptr, nullptr);
    CAudioRawData saved;
    p->exportStorage(saved, nullptr, -1);
    p->setStringElement(0, 0, CString("Room"), nullptr, nullptr, nullptr);
    p->setStringElement(0, 2, CString("Plate"), nullptr, nullptr, nullptr);
    // The import drops the third element added after saving, and that element's item goes with it.
    // What remains is the two elements' items plus the default's, 3 in all.
    ASSERT_EQ(p->importStorage(saved, nullptr, false, none, -1, -1, false), 0);
    EXPECT_EQ(textsOf(p->storage, 0), (std::vector<std::string>{"Unnamed", "Hall"}));
    EXPECT_EQ(p->storage.data.getItemCount(), 2 + 1); // two elements and the default
}

TEST_F(ParamResetTest, DamagedBytesLeaveTheParameterUntouched)
{
    CAudioParam* p = define("plugin.bands", describe("audio.bands", {{1, 2}, {3}}, true));
    Bytes const good = exported("audio.bands", {{9, 8}, {7, 6, 5}});
    auto snapshot = [&] { return std::make_pair(valuesOf(p->storage, 0), valuesOf(p->storage, 1)); };
    auto const before = snapshot();
    std::mt19937 random(21);
    int failures = 0;
    // The first good.size() rounds cut the record to every shorter length. Later rounds flip one
    // bit in the first 40 bytes.
    for (int round = 0; round < 600; ++round) {
        Bytes damaged = good;
        if (round < static_cast<int>(good.size())) {
            damaged.resize(static_cast<size_t>(round)); // every truncation
        } else {
            size_t const at = random() % 40; // the header, where flips break the record
            damaged[at] ^= static_cast<unsigned char>(1u << (random() % 8));
        }
        CAudioParamUndoData step(CString("load"), false, 0);
        // Each damaged record is tried three ways: whole, into element 0 of group 0, and into
        // default element 0. All three attempts share one undo step, which a failure must leave
        // empty.
        for (int group : {-1, 0, CAudioParamStorage::DefaultsGroup}) {
            bridge.seen.clear();
            long err = import(p, damaged, group, group == -1 ? -1 : 0, false, &step);
            if (err == 0) {
                // A flip that still reads: put the values back for the next round.
                writeChange(p, changeOf(RealLayout, CAudioParamStorage::DefaultsGroup, 0, {1, 2}, true));
                writeChange(p, changeOf(RealLayout, 1, 0, {3}, true));
                continue;
            }
            ++failures;
            EXPECT_TRUE(isError(err));
            // A failed import changes no value, sends no notification and adds no undo item.
            EXPECT_EQ(snapshot(), before) << round;
            EXPECT_TRUE(bridge.seen.empty()) << round;
            EXPECT_EQ(step.getItemCount(), 0) << round;
        }
    }
    // 600 rounds of three imports make 1800 attempts, and more than 600 of them must be refused.
    EXPECT_GT(failures, 600);
    EXPECT_EQ(p->storage.getDefElementCount(), 2);
}

TEST_F(ParamResetTest, ImportAsDefaultsChangesOnlyWhatAResetRestores)
{
    CAudioParam* p = define("plugin.bands", describe("audio.bands", {{1, 2}}));
    bridge.seen.clear();
    // With asDefaults true only the reset values change. Storage values, notifications and pending
    // changes stay put until resetElement copies the new values in.
    ASSERT_EQ(import(p, exported("audio.bands", {{5, 6, 7}}), -1, -1, true), 0);
    EXPECT_EQ(valuesOf(p->storage, 0), (Values{1, 2}));
    EXPECT_TRUE(bridge.seen.empty());
    EXPECT_EQ(rig.pendingCount(), 0);
    p->resetElement(-1, -1, nullptr, none, false);
    EXPECT_EQ(valuesOf(p->storage, 0), (Values{5, 6, 7}));
    // Values beyond the limits are clamped.
    ASSERT_EQ(import(p, exported("audio.bands", {{-3, 2e9}}), -1, -1, true), 0);
    // -3 and 2e9 land in resetStorage as 0 and 1e6, the bounds of this description.
    EXPECT_EQ(valuesOf(p->resetStorage, 0), (Values{0, 1e6}));
}

TEST_F(ParamResetTest, ImportIntoOneGroupElementOrDefaultElement)
{
    RecordingConsole console;
    CAudioParam* p = define("plugin.bands", describe("audio.bands", {{1, 2}, {3}}));
    // Group 1 with element -1 replaces the whole group, so 3 becomes 8, 9.
    ASSERT_EQ(import(p, exported("x", {{8, 9}}), 1, -1), 0);
    EXPECT_EQ(valuesOf(p->storage, 1), (Values{8, 9}));
    // With an element given, only that element is written, from the record's value. Element 0
    // keeps 1.
    ASSERT_EQ(import(p, exported("x", {{7}}), 0, 1), 0);
    EXPECT_EQ(valuesOf(p->storage, 0), (Values{1, 7}));
    // No element in the record: the element is reset instead.
    ASSERT_EQ(import(p, exported("x", {{}}), 0, 1), 0);
    EXPECT_EQ(valuesOf(p->storage, 0), (Values{1, 1}));
    // Default element 2 of 2 appends a third; 5 is refused in the log.
    auto const defaults = [&] {
        return Values(p->storage.defElements.getData(),
                      p->storage.defElements.getData() + p->storage.defElements.getSize());
    };
    // With two default elements, index 2 is the next free one and is appended. After that the only
    // index accepted beyond the end is 3, so 5 is logged and nothing is sent.
    ASSERT_EQ(import(p, exported("x", {{4}}), CAudioParamStorage::DefaultsGroup, 2), 0);
    EXPECT_EQ(defaults(), (Values{1, 2, 4}));
    bridge.seen.clear();
    ASSERT_EQ(import(p, exported("x", {{4}}), CAudioParamStorage::DefaultsGroup, 5), 0);
    EXPECT_TRUE(bridge.seen.empty());
    ASSERT_FALSE(console.lines.empty());
    EXPECT_EQ(console.lines.back(), "Unexpected LoadElement 5 (expected 3). // plugin.bands");
    // Default element 0 replaces the whole default list, cutting it from three values to one.
    ASSERT_EQ(import(p, exported("x", {{6}}), CAudioParamStorage::DefaultsGroup, 0), 0);
    EXPECT_EQ(defaults(), (Values{6}));
}

TEST_F(ParamResetTest, ResetOfOneElementFillsTheMissingOnesFirst)
{
    CAudioParam* p = define("plugin.bands", describe("audio.bands", {{1, 2, 3, 4, 5}}));
    // The set-count flag cuts group 0 to two elements, 9 and 9.
    writeChange(p, changeOf(RealLayout, 0, 0, {9, 9}, true));
    bridge.seen.clear();
    // Resetting element 4 first fills elements 2 and 3. Each element is sent as its own
    // notification, with its index in first (2, 3, 4) and its reset value (3, 4, 5).
    p->resetElement(0, 4, nullptr, none, false);
    EXPECT_EQ(seenGroups(), (std::vector<std::pair<int, Values>>{{0, {3}}, {0, {4}}, {0, {5}}}));
    EXPECT_EQ(bridge.seen[0].first, 2);
    EXPECT_EQ(bridge.seen[2].first, 4);
    EXPECT_EQ(valuesOf(p->storage, 0), (Values{9, 9, 3, 4, 5}));
    // The reset value of element 0 of group 0, into element 1.
    p->resetElement(0, 1, nullptr, none, true);
    EXPECT_EQ(valuesOf(p->storage, 0), (Values{9, 1, 3, 4, 5}));
    // Nothing for a group the storage lacks.
    bridge.seen.clear();
    p->resetElement(3, -1, nullptr, none, false);
    EXPECT_TRUE(bridge.seen.empty());
}

TEST_F(ParamResetTest, ResetToDefaults)
{
    RecordingConsole console;
    CAudioParam* p = define("plugin.bands", describe("audio.bands", {{1, 2}, {3}}));
    // Group 2 did not exist; the write creates it holding 5.
    writeChange(p, changeOf(RealLayout, 2, 0, {5}));
    // -1, -1 resets every group. Group 0 takes the default elements 1, 2, and groups 1 and 2 are
    // left empty, although group 1 held 3 before.
    p->resetToDefaults(-1, -1, false, nullptr, none);
    EXPECT_EQ(valuesOf(p->storage, 0), (Values{1, 2}));
    EXPECT_EQ(valuesOf(p->storage, 1), (Values{}));
    EXPECT_EQ(valuesOf(p->storage, 2), (Values{}));
    p->resetToDefaults(1, 3, false, nullptr, none); // element 3 takes default element 0
    // Elements 0 and 1 take default elements 0 and 1. Elements 2 and 3 lie beyond the two defaults
    // and take default element 0, which is 1.
    EXPECT_EQ(valuesOf(p->storage, 1), (Values{1, 2, 1, 1}));

    int const defs = CAudioParamStorage::DefaultsGroup;
    // In the defaults group an element index sets the count. Element 0 leaves one default, and
    // element 1 then appends the description's second default, 2.
    p->resetToDefaults(defs, 0, false, nullptr, none);
    EXPECT_EQ(p->storage.getDefElementCount(), 1);
    p->resetToDefaults(defs, 1, false, nullptr, none);
    EXPECT_EQ(p->storage.getDefElementCount(), 2);
    EXPECT_EQ(p->storage.defElements[1], 2);
    // Element 5 lies beyond the next free index 2. It is refused with a log line, and the defaults
    // keep their count.
    p->resetToDefaults(defs, 5, false, nullptr, none);
    EXPECT_EQ(console.lines.back(), "Unexpected Element 5 (expected 2), param 'plugin.bands'. // plugin.bands");
    // Rewriting the defaults with set-count cuts them to the single value 7.
    writeChange(p, changeOf(RealLayout, defs, 0, {7}, true));
    // Element -1 restores the whole default list and group 0 from the description.
    p->resetToDefaults(defs, -1, false, nullptr, none);
    EXPECT_EQ(p->storage.getDefElementCount(), 2);
    EXPECT_EQ(valuesOf(p->storage, 0), (Values{1, 2}));
}

TEST_F(ParamResetTest, StringDefaultElementIsAppendedWithItsText)
{
    CAudioParamInfo info = describeText("audio.names", "A");
    // The first default group gets two entries: 1, and the id of the text B added to defData.
    info.defValues[0].reset(2);
    info.defValues[0][0] = 1;
    info.defValues[0][1] = info.defData.addString(CString("B"));
    CAudioParam* p = define("plugin.names", info);
    // Appending default element 1 must copy its text B into the storage's own items, where it is
    // read back by id.
    p->resetToDefaults(CAudioParamStorage::DefaultsGroup, 0, false, nullptr, none);
    p->resetToDefaults(CAudioParamStorage::DefaultsGroup, 1, false, nullptr, none);
    ASSERT_EQ(p->storage.getDefElementCount(), 2);
    EXPECT_EQ(p->storage.data.getString(CAudioParamData::idOfValue(p->storage.defElements[0])), CString("A"));
    EXPECT_EQ(p->storage.data.getString(CAudioParamData::idOfValue(p->storage.defElements[1])), CString("B"));
}

} // namespace
} // namespace ziq::test
