// Removed items are kept and filled again: the values stay those of a fresh
// copy, and a list (or a string storage) that once held its items takes no
// memory for the same number of items again.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "Audio/AllocationCounter.h"
#include "Audio/ParamStorageTestSupport.h"
#include "Audio/Params/CAudioParamData.h"
#include "Audio/Params/CAudioParamStorage.h"

namespace ziq::test {
namespace {

using ziqtest::AllocationCounter;

CString textOf(std::string const& utf8)
{
    CString s;
    s.assignUTF8(reinterpret_cast<unsigned char const*>(utf8.data()), static_cast<int>(utf8.size()));
    return s;
}

// The plain model: each id's type and contents.
struct Entry {
    int type = 0;
    std::string text;
    Bytes bytes;
};
using Model = std::map<int, Entry>;

void expectSame(CAudioParamData const& list, Model const& model, int lastId, std::string const& where)
{
    ASSERT_EQ(list.getItemCount(), static_cast<int>(model.size())) << where;
    EXPECT_EQ(list.getLastId(), lastId) << where;
    for (auto const& [id, entry] : model) {
        CAudioParamDataItem const* item = list.getItem(id);
        ASSERT_NE(item, nullptr) << where << " id " << id;
        ASSERT_EQ(item->getDataType(), entry.type) << where << " id " << id;
        if (entry.type == CAudioParamDataItem::TypeString) {
            EXPECT_EQ(utf8Of(list.getString(id)), entry.text) << where << " id " << id;
        } else {
            CAudioRawData const& raw = list.getRawData(id);
            EXPECT_EQ(Bytes(raw.getData(), raw.getData() + raw.getSize()), entry.bytes) << where << " id " << id;
        }
    }
}

TEST(CAudioParamDataReuse, RandomSequencesMatchAPlainModelAndAFreshCopy)
{
    std::mt19937 rng(1215);
    auto randomText = [&] {
        // Short, inline-sized, long and wide texts, so that reused strings
        // meet every size and width change.
        static char const* const parts[] = {"a", "Hall ", "\xE2\x82\xAC", "Plate reverb, long tail ", ""};
        std::string t;
        int const n = static_cast<int>(rng() % 6);
        for (int i = 0; i < n; ++i)
            t += parts[rng() % 5];
        return t;
    };
    auto randomBytes = [&] {
        Bytes b(rng() % 4 == 0 ? 100 + rng() % 40 : rng() % 50);
        for (auto& x : b)
            x = static_cast<unsigned char>(rng());
        return b;
    };

    for (int round = 0; round < 30; ++round) {
        // A source to copy from, with both types and a gap in its ids.
        CAudioParamData source;
        Model sourceModel;
        for (int i = 0; i < 12; ++i) {
            if (i % 3 == 2) {
                Bytes b = randomBytes();
                sourceModel[source.addRawData(toBuffer(b))] = Entry{CAudioParamDataItem::TypeRaw, {}, b};
            } else {
                std::string t = randomText();
                sourceModel[source.addString(textOf(t))] = Entry{CAudioParamDataItem::TypeString, t, {}};
            }
        }
        source.removeItem(5);
        sourceModel.erase(5);

        CAudioParamData list;
        Model model;
        int lastId = 0;
        int peak = 0;
        for (int step = 0; step < 200; ++step) {
            std::string const where = "round " + std::to_string(round) + " step " + std::to_string(step);
            int const op = static_cast<int>(rng() % 10);
            if (op < 3) {
                std::string t = randomText();
                int const id = list.addString(textOf(t));
                ASSERT_EQ(id, ++lastId) << where;
                model[id] = Entry{CAudioParamDataItem::TypeString, t, {}};
            } else if (op < 4) {
                Bytes b = rng() % 3 == 0 ? Bytes{} : randomBytes();
                int const id = b.empty() ? list.addEmptyRawData() : list.addRawData(toBuffer(b));
                ASSERT_EQ(id, ++lastId) << where;
                model[id] = Entry{CAudioParamDataItem::TypeRaw, {}, b};
            } else if (op < 7) {
                int const from = static_cast<int>(rng() % 14); // 0, 5 and 13 name no item
                int const id = list.copyItem(from, &source);
                auto found = sourceModel.find(from);
                if (found == sourceModel.end()) {
                    ASSERT_EQ(id, 0) << where;
                } else {
                    ASSERT_EQ(id, ++lastId) << where;
                    model[id] = found->second;
                }
            } else {
                int const id = lastId > 0 ? static_cast<int>(rng() % (lastId + 2)) : 0;
                list.removeItem(id);
                model.erase(id);
            }
            if (static_cast<int>(model.size()) > peak)
                peak = static_cast<int>(model.size());
            // The kept nodes never outnumber what the list once held.
            ASSERT_LE(list.getItemCount() + list.getSpareCount(), peak) << where;
            expectSame(list, model, lastId, where);
        }
        // A fresh copy (no spares) holds the same, and writes the same record.
        CAudioParamData fresh(list);
        EXPECT_EQ(fresh.getSpareCount(), 0);
        expectSame(fresh, model, lastId, "fresh copy");
        VectorOutput a, b;
        ASSERT_EQ(list.store(a), 0);
        ASSERT_EQ(fresh.store(b), 0);
        EXPECT_EQ(a.bytes, b.bytes);

        list.clear();
        EXPECT_EQ(list.getSpareCount(), 0);
        EXPECT_EQ(list.addString("x"), 1);
    }
}

TEST(CAudioParamDataReuse, RefillingTakesNoMemory)
{
    CAudioParamData source;
    int const longId = source.addString("A long preset name that does not fit inline");
    int const shortId = source.addString("Room");
    int const rawId = source.addRawData(toBuffer({1, 2, 3, 4}));

    CAudioParamData list;
    std::vector<int> ids;
    for (int i = 0; i < 4; ++i)
        ids.push_back(list.copyItem(longId, &source));
    ids.push_back(list.copyItem(rawId, &source));

    AllocationCounter counter;
    for (int round = 0; round < 6; ++round) {
        for (int id : ids)
            list.removeItem(id);
        ids.clear();
        // Whichever kept string each new one takes, it held the long name.
        for (int i = 0; i < 4; ++i)
            ids.push_back(round % 2 ? list.copyItem(i % 2 ? longId : shortId, &source) : list.addString(CString()));
        ids.push_back(list.copyItem(rawId, &source));
    }
    EXPECT_EQ(counter.allocations(), 0);
    EXPECT_EQ(list.getItemCount(), 5);
    EXPECT_EQ(list.getSpareCount(), 0);
    EXPECT_EQ(list.getString(ids[0]), source.getString(shortId));
    EXPECT_EQ(list.getString(ids[1]), source.getString(longId));
    EXPECT_EQ(list.getRawData(ids[4]).getSize(), 4);
}

// A storage like the audio side's copy of a name parameter: once it has seen
// the longest texts, alternating changes take no memory and leave the values
// a storage given the same change from scratch has.
TEST(CAudioParamDataReuse, StringStorageTakesNamesInPlace)
{
    std::vector<std::vector<std::string>> const programs = {
        {"Large Hall", "Mode: long and bright tail with early reflections"},
        {"Small Room with a very long descriptive name", "Mode: plate"},
        {"", "x"},
    };
    CAudioParamStorage storage;
    storage.setInfo(StringLayout);
    for (auto const& texts : programs)
        applyTexts(storage, 0, 0, texts, true);

    AllocationCounter counter;
    AllocationCounter::counting = false;
    for (int round = 0; round < 9; ++round) {
        auto const& texts = programs[static_cast<size_t>(round) % programs.size()];
        // The change's own list is built outside the counted part.
        CAudioParamData items;
        std::vector<double> ids;
        for (auto const& t : texts)
            ids.push_back(items.addString(CString(t.c_str())));
        CAudioParamChangeData const change = changeOf(StringLayout, 0, 0, ids, true, &items);
        AllocationCounter::counting = true;
        storage.setElements(change);
        AllocationCounter::counting = false;

        CAudioParamStorage scratch;
        scratch.setInfo(StringLayout);
        scratch.setElements(change);
        EXPECT_EQ(textsOf(storage, 0), texts) << "round " << round;
        EXPECT_EQ(textsOf(storage, 0), textsOf(scratch, 0));
        EXPECT_EQ(storage.data.getItemCount(), static_cast<int>(texts.size()));
    }
    EXPECT_EQ(counter.allocations(), 0);
}

} // namespace
} // namespace ziq::test
