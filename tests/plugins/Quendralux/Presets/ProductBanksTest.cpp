// The factory bank and the mode presets embedded in the product: their
// layout, and that every item fits the definition it names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Audio/Params/CAudioParamDef.h"
#include "Audio/Params/CAudioParamStorage.h"
#include "Audio/Registry/CAudioPresetBank.h"
#include "Core/Streams/CCompressedBlock.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/Streams/CResourceReader.h"
#include "plugins/Quendralux/ProductStart.h"

using namespace ziq;

namespace {

using Bytes = CBuffer<unsigned char, 48, CZiqMemAllocator>;

// The raw data of the embedded resource's compressed block.
void readBlock(char const* resource, int id, Bytes& raw)
{
    // Finds the resource among those held in memory; `readCompressedData` then reads the block
    // with the given id into `raw`.
    auto const* node = CResourceReader::MemoryResList.findNode(CString(resource));
    ASSERT_NE(node, nullptr) << resource;
    CMemoryReader in(node->value.data, node->value.size);
    ASSERT_EQ(in.readCompressedData(raw, id), 0) << resource;
}

// Requires the reader's position to equal the size of `raw`, so bytes the import left unread fail
// the test.
void expectAtEnd(CMemoryReader& in, Bytes const& raw)
{
    long long position = 0;
    ASSERT_EQ(in.getPosition(position), 0);
    EXPECT_EQ(position, raw.getSize());
}

class ProductBanks : public ziqtest::ProductStarted {
protected:
    // Every item names a definition of the shared tree whose layout reads the
    // item's storage record to its end, with numbers within the limits.
    void expectItemsFit(CAudioPreset const& preset, std::string const& pathPrefix, std::vector<std::string> const& keys)
    {
        SCOPED_TRACE(preset.name.c_str());
        std::vector<std::string> seen;
        // `seen` is compared to `keys` as a whole, order included, so the expected lists are given
        // sorted.
        for (auto it = preset.items.begin(); it != preset.items.end(); ++it) {
            std::string const key = it->key.c_str();
            SCOPED_TRACE(key);
            seen.push_back(key);
            Bytes const& bytes = it->value.bytes;
            CMemoryReader in(bytes);
            CString path;
            // Each item's record starts with its definition's path as a string, which must be the
            // prefix followed by the item's key.
            ASSERT_EQ(in.readString(path), 0);
            EXPECT_EQ(std::string(path.c_str()), pathPrefix + key);
            cptr<CAudioParamDef*> def;
            // Resolves the path under "shared::" and fails if no definition is found there.
            ASSERT_EQ(CObject::SharedObject->findObjectChecked(def, CString("shared::") + path), 0);
            CAudioParamInfo const& info = def->getParamInfo();
            ASSERT_TRUE(info.isDefined);
            EXPECT_TRUE(info.isStorable || info.isPersistent);

            // The storage layout is built from the definition's element size and data type alone,
            // so the load must consume the rest of the record exactly.
            CAudioParamStorageInfo layout;
            layout.elementSize = info.elementSize;
            layout.dataType = info.dataType;
            CAudioParamStorage storage;
            storage.setInfo(layout);
            ASSERT_EQ(storage.load(in), 0);
            expectAtEnd(in, bytes);
            ASSERT_EQ(storage.groupCount, 1);
            int const elements = storage.getElementCount(0);
            // Only eq-gain items hold three elements, one per EQ band; every other item holds one.
            EXPECT_EQ(elements, key.find("eq-gain") != std::string::npos ? 3 : 1);
            if (info.dataType != CAudioParamInfo::DataReal)
                continue;
            for (int e = 0; e < elements; ++e) {
                double const value = storage.getGroupValues(0)[e];
                // The bounds are widened by a relative 1e-9 to allow for rounding; for example, a
                // minimum of 2000 becomes 1999.999998.
                EXPECT_GE(value, info.minValues[0] * (1 - 1e-9));
                EXPECT_LE(value, info.maxValues[0] * (1 + 1e-9));
            }
        }
        EXPECT_EQ(seen, keys);
    }
};

std::vector<std::string> const ModeKeys = {"cross-gain", "delay-ramp", "len-ramp",  "makeup-gain",
                                           "mode-name",  "op-count",   "ramp-type", "vol-ramp"};

TEST_F(ProductBanks, FactoryBankHoldsNineteenPresetsThatFitTheirDefinitions)
{
    CAudioPresetBank bank;
    // Loads the bank by resource name, then imports the same raw block again to check that the
    // import reads it to its end.
    ASSERT_EQ(bank.load(CString("FactoryROM.cbf")), 0);
    Bytes raw;
    readBlock("FactoryROM.cbf", BlockIdBank, raw);
    CMemoryReader in(raw);
    CAudioPresetBank again;
    ASSERT_EQ(again.importData(in), 0);
    expectAtEnd(in, raw);

    EXPECT_EQ(bank.name, CString("Bank"));
    ASSERT_EQ(bank.presets.getItemCount(), 19);
    char const* const shown[] = {"Default",       "Bright Studio",     "Warm Hall",     "In Your Face",
                                 "Plate Reverb",  "Grand Hall",        "Empty Stage",   "Mono Verb",
                                 "Wide Plate",    "Smooth Reverb",     "Spatial Plate", "Nice Hall",
                                 "Drum Room",     "Master Mix Reverb", "School Gym",    "Big Reflective Room",
                                 "Vintage Plate", "Deep Reverb",       "Reverse Swell"};
    std::vector<std::string> keys = {"instance-name",          "modQuendralux.damphi",  "modQuendralux.damplo",
                                     "modQuendralux.drygain",  "modQuendralux.drymute", "modQuendralux.eq-gain",
                                     "modQuendralux.predelay", "modQuendralux.space",   "modQuendralux.time",
                                     "modQuendralux.wetgain",  "modQuendralux.width"};
    std::vector<std::string> all = keys;
    for (auto const& key : ModeKeys)
        all.push_back("modQuendralux.mode-params." + key);
    // Sorted because the mode keys appended after the others would otherwise break the expected
    // order.
    std::sort(all.begin(), all.end());
    for (int i = 0; i < 19; ++i) {
        EXPECT_EQ(bank.presets[i].name, CString("25r3:") + CString(shown[i]));
        // Presets 0 and 16 to 18 also carry the mode parameters; all the others carry only the
        // base keys.
        bool const withMode = i == 0 || i >= 16;
        expectItemsFit(bank.presets[i], "audio.modMain.", withMode ? all : keys);
    }
    // The pinned item: damphi as one group of one element, 66 bytes.
    auto const* damphi = bank.presets[0].items.findNode(CString("modQuendralux.damphi"));
    ASSERT_NE(damphi, nullptr);
    EXPECT_EQ(damphi->value.bytes.getSize(), 66);
    // No two presets hold the same items.
    for (int i = 0; i < 19; ++i)
        for (int j = i + 1; j < 19; ++j) {
            // Two presets count as the same when their item counts match and every item of the
            // first is found in the second with identical bytes; once the counts match, checking
            // in one direction is enough.
            bool same = bank.presets[i].items.getItemCount() == bank.presets[j].items.getItemCount();
            for (auto it = bank.presets[i].items.begin(); same && it != bank.presets[i].items.end(); ++it) {
                auto const* other = bank.presets[j].items.findNode(it->key);
                same = other && other->value.bytes.getSize() == it->value.bytes.getSize() &&
                       !std::memcmp(other->value.bytes.getData(), it->value.bytes.getData(), it->value.bytes.getSize());
            }
            EXPECT_FALSE(same) << i << " " << j;
        }
}

TEST_F(ProductBanks, ModePresetListHoldsOneUnnamedBankOfSixModes)
{
    Bytes raw;
    readBlock("AppDataLocal_mode-presets", BlockIdList, raw);
    CMemoryReader in(raw);
    int32_t count = 0;
    // The list starts with a 32-bit bank count, which must be 1.
    ASSERT_EQ(in.readInt32(count), 0);
    ASSERT_EQ(count, 1);
    CAudioPresetBank bank;
    ASSERT_EQ(bank.importData(in), 0);
    expectAtEnd(in, raw);

    EXPECT_EQ(bank.name, CString(""));
    ASSERT_EQ(bank.presets.getItemCount(), 6);
    char const* const modes[] = {"Default", "Plus", "Deep", "Reverse", "Old", "Slapback"};
    for (int i = 0; i < 6; ++i) {
        // Mode presets use the "25r3A:" id rather than the factory bank's "25r3:".
        EXPECT_EQ(bank.presets[i].name, CString("25r3A:") + CString(modes[i]));
        // Mode items are stored under the mode-params path, so their keys are the bare mode names.
        expectItemsFit(bank.presets[i], "audio.modMain.modQuendralux.mode-params.", ModeKeys);
    }
}

} // namespace
