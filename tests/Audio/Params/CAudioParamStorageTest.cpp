/*
 * Tests CAudioParamStorage: the byte record it writes and loads, how changes fill, truncate and
 * copy element values, and how string values are kept as item ids in the storage's own item table.
 * A record is a run of 4-byte ints: version, element size, data type, group count, then an element
 * count for each group, followed by that group's values. String records put the item table before
 * the ids. A failed load must leave values and items exactly as they were. After string
 * operations, expectOwnItems checks that every value owns exactly one item and that no stray items
 * remain.
 */
#include "Audio/Params/CAudioParamStorage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>

#include "Audio/Params/CAudioParamInfo.h"
#include "Audio/ParamStorageTestSupport.h"
#include "Core/Streams/CMemoryReader.h"

namespace ziq::test {
namespace {

using Texts = std::vector<std::string>;
using Values = std::vector<double>;

// A real storage of element size 1 with the default elements d0 = 7, d1 = 8.
void makeReal(CAudioParamStorage& s)
{
    s.setInfo(RealLayout);
    double defs[] = {7.0, 8.0};
    s.setDefElements(defs, 2, nullptr);
}

// A string storage whose default elements are "d0" and "d1".
void makeStrings(CAudioParamStorage& s)
{
    s.setInfo(StringLayout);
    CAudioParamData items;
    // String values are item ids held as doubles, and the items are handed over together with the
    // defaults.
    double defs[] = {static_cast<double>(items.addString("d0")), static_cast<double>(items.addString("d1"))};
    s.setDefElements(defs, 2, &items);
}

// Every element and default owns an item of its own, and there are no others.
void expectOwnItems(CAudioParamStorage const& s)
{
    // Counts how many values name each id, across the defaults and every group.
    std::map<int, int> uses;
    for (int i = 0; i < s.defElements.getSize(); ++i)
        ++uses[CAudioParamData::idOfValue(s.defElements[i])];
    for (int g = 0; g < s.groupCount; ++g)
        for (double v : valuesOf(s, g))
            ++uses[CAudioParamData::idOfValue(v)];
    for (auto [id, count] : uses) {
        EXPECT_NE(s.data.getItem(id), nullptr) << "id " << id;
        EXPECT_EQ(count, 1) << "id " << id;
    }
    // Matching counts mean no item is left that no value names.
    EXPECT_EQ(s.data.getItemCount(), static_cast<int>(uses.size()));
}

TEST(CAudioParamStorage, RealRecordIsByteExactAndReadsBack)
{
    CAudioParamStorage s;
    makeReal(s);
    apply(s, 0, 0, {1.0, 0.5});
    // Version 1, element size 1, data type 0 for reals, one group of two elements, then two
    // doubles. That is five 4-byte ints plus 16 bytes, 36 in all.
    Bytes expected = ints({1, 1, 0, 1, 2});
    putDouble(expected, 1.0);
    putDouble(expected, 0.5);
    ASSERT_EQ(expected.size(), 36u);
    EXPECT_EQ(recordOf(s), expected);

    CAudioParamStorage back;
    makeReal(back);
    // Group 2, with its three values, must disappear, because load replaces every group.
    apply(back, 2, 0, {9.0, 9.0, 9.0});
    VectorInput in(expected);
    ASSERT_EQ(back.load(in), 0);
    EXPECT_EQ(back.groupCount, 1);
    EXPECT_EQ(valuesOf(back, 0), (Values{1.0, 0.5}));
    EXPECT_EQ(back.getDefElementCount(), 2); // defaults are not part of the record
    // Load stops exactly at the end of the record.
    EXPECT_EQ(in.pos, expected.size());
}

TEST(CAudioParamStorage, StringRecordPutsItemsBeforeIds)
{
    CAudioParamStorage s;
    s.setInfo(StringLayout);
    applyTexts(s, 0, 0, {"abc"});
    // Version, element size, data type 1 and one group. Then one item, with id 1 and type 1,
    // placed before its text. Then the group's element count 1 and the id 1.
    Bytes expected = ints({1, 1, 1, 1}) + ints({1, 1, 1});
    putString(expected, "abc");
    expected = expected + ints({1, 1});
    ASSERT_EQ(expected.size(), 43u);
    EXPECT_EQ(recordOf(s), expected);

    // Read into a storage that has defaults and other elements: the defaults
    // keep their items, the old elements' items go.
    CAudioParamStorage back;
    makeStrings(back);
    // The load must free these elements' items while keeping the defaults' items d0 and d1.
    applyTexts(back, 0, 0, {"x", "y", "z"});
    applyTexts(back, 1, 0, {"w"});
    VectorInput in(expected);
    ASSERT_EQ(back.load(in), 0);
    EXPECT_EQ(back.groupCount, 1);
    EXPECT_EQ(textsOf(back, 0), (Texts{"abc"}));
    EXPECT_EQ(utf8Of(back.data.getString(CAudioParamData::idOfValue(back.getDefElement(1)[0]))), "d1");
    expectOwnItems(back);
}

TEST(CAudioParamStorage, OneGroupIsStoredAlone)
{
    CAudioParamStorage s;
    makeReal(s);
    apply(s, 0, 0, {1.0});
    apply(s, 3, 0, {4.0, 5.0});
    // A one-group record states a group count of 1, so group 3 reads back as group 0.
    Bytes expected = ints({1, 1, 0, 1, 2});
    putDouble(expected, 4.0);
    putDouble(expected, 5.0);
    EXPECT_EQ(recordOf(s, 3), expected);
    // A group that does not exist is written as an empty group.
    EXPECT_EQ(recordOf(s, 9), ints({1, 1, 0, 1, 0}));

    CAudioParamStorage back;
    makeReal(back);
    VectorInput in(expected);
    ASSERT_EQ(back.load(in), 0);
    EXPECT_EQ(back.groupCount, 1);
    EXPECT_EQ(valuesOf(back, 0), (Values{4.0, 5.0}));

    CAudioParamStorage strings;
    makeStrings(strings);
    applyTexts(strings, 0, 0, {"a", "b"});
    applyTexts(strings, 1, 0, {"c"});
    Bytes one = ints({1, 1, 1, 1}) + ints({1, 1, 1});
    putString(one, "c");
    // Group 1's string record carries only the item its own element names.
    EXPECT_EQ(recordOf(strings, 1), one + ints({1, 1}));
}

TEST(CAudioParamStorage, GroupArraysKeepTheirMemoryOnReload)
{
    CAudioParamStorage s;
    makeReal(s);
    apply(s, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    double const* array = s.getGroupValues(0);
    // One group of one element, fewer than the ten already held.
    Bytes shorter = ints({1, 1, 0, 1, 1});
    putDouble(shorter, 2.5);
    VectorInput in(shorter);
    ASSERT_EQ(s.load(in), 0);
    // The same array is kept, not reallocated, when the reloaded group is shorter.
    EXPECT_EQ(s.getGroupValues(0), array);
    EXPECT_EQ(valuesOf(s, 0), (Values{2.5}));
}

struct LoadCase {
    char const* what;
    Bytes record;
    char const* message; // null: any failure
};

// Records that fail, for a real storage of element size 1.
std::vector<LoadCase> realFailures()
{
    // Two groups are declared. The second says two elements but holds only one double.
    Bytes truncated = ints({1, 1, 0, 2, 1});
    putDouble(truncated, 3.0);
    truncated = truncated + ints({2});
    putDouble(truncated, 4.0);
    // The three cases with no message fail only because the stream runs out.
    return {
        {"version 2", ints({2, 1, 0, 1, 0}), "Unsupported data set version 2."},
        {"element size 2", ints({1, 2, 0, 1, 0}),
         "Unsupported storage format (esize=2, dtype=0; should be: esize=1, dtype=0)."},
        {"string data", ints({1, 1, 1, 1, 0}),
         "Unsupported storage format (esize=1, dtype=1; should be: esize=1, dtype=0)."},
        {"negative group count", ints({1, 1, 0, -1}), "Invalid group count -1 (at most 32)."},
        {"33 groups", ints({1, 1, 0, 33}), "Invalid group count 33 (at most 32)."},
        {"negative element count", ints({1, 1, 0, 1, -2}), "Invalid element count -2 in group 0."},
        {"element count beyond the cap", ints({1, 1, 0, 1, CAudioParamStorage::MaxGroupNumbers + 1}),
         "Invalid element count 1048577 in group 0."},
        {"more elements than the stream holds", ints({1, 1, 0, 1, 1000000}), nullptr},
        {"second group cut short", truncated, nullptr},
        {"no group count", ints({1, 1, 0}), nullptr},
    };
}

std::vector<LoadCase> stringFailures()
{
    // One item entry: id 1, type 1 for text, then the text.
    Bytes item = ints({1, 1, 1});
    putString(item, "abc");
    // Id 2 names no item, and id 0 is refused. A count of -1, type 7, and a group of three ids
    // with only one given also fail.
    return {
        {"id naming no item", ints({1, 1, 1, 1}) + item + ints({1, 2}), "Unknown item id 2 in group 0."},
        {"id 0", ints({1, 1, 1, 1}) + item + ints({2, 1, 0}), "Unknown item id 0 in group 0."},
        {"negative item count", ints({1, 1, 1, 1, -1}), "Invalid item count -1."},
        {"unknown item type", ints({1, 1, 1, 1, 1, 1, 7}), "Unknown data type 7 encountered"},
        {"ids cut short", ints({1, 1, 1, 1}) + item + ints({3, 1}), nullptr},
        {"real data", ints({1, 1, 0, 1, 0}),
         "Unsupported storage format (esize=1, dtype=0; should be: esize=1, dtype=1)."},
    };
}

void expectFailuresKeepValues(CAudioParamStorage& s, std::vector<LoadCase> const& cases)
{
    // The full record and the item count are taken first, so a failing load can leave neither a
    // partial group nor a leftover or lost item.
    Bytes before = recordOf(s);
    int items = s.data.getItemCount();
    for (auto const& c : cases) {
        VectorInput in(c.record);
        long err = s.load(in);
        ASSERT_NE(err, 0) << c.what;
        std::string message = takeMessage(err);
        if (c.message) {
            EXPECT_EQ(message, c.message) << c.what;
        }
        EXPECT_EQ(recordOf(s), before) << c.what;
        EXPECT_EQ(s.data.getItemCount(), items) << c.what;
    }
}

TEST(CAudioParamStorage, FailedLoadsLeaveTheValues)
{
    CAudioParamStorage real;
    makeReal(real);
    apply(real, 0, 0, {1.0, 2.0});
    apply(real, 1, 0, {3.0});
    expectFailuresKeepValues(real, realFailures());
    // The defaults survive every failed load.
    EXPECT_EQ(real.getDefElementCount(), 2);

    CAudioParamStorage strings;
    makeStrings(strings);
    applyTexts(strings, 0, 0, {"kept", "also kept"});
    expectFailuresKeepValues(strings, stringFailures());
    EXPECT_EQ(textsOf(strings, 0), (Texts{"kept", "also kept"}));
    expectOwnItems(strings);

    // A storage without layout takes no record.
    CAudioParamStorage none;
    // A storage never given a layout reports element size 0, so even an empty one-group record is
    // refused.
    VectorInput in(ints({1, 1, 0, 0}));
    EXPECT_EQ(takeMessage(none.load(in)),
              "Unsupported storage format (esize=1, dtype=0; should be: esize=0, dtype=0).");
}

TEST(CAudioParamStorage, GapFillTakesEachElementsDefault)
{
    CAudioParamStorage s;
    makeReal(s);
    apply(s, 1, 0, {1.0});
    // Writing element 3 of group 1 fills elements 1 and 2. Element 1 takes default element 1,
    // which is 8. Element 2 lies beyond the two defaults and takes default element 0, which is 7.
    // Group 0 is created empty.
    apply(s, 1, 3, {42.0});
    EXPECT_EQ(s.groupCount, 2);
    EXPECT_EQ(s.getElementCount(0), 0);
    EXPECT_EQ(valuesOf(s, 1), (Values{1.0, 8.0, 7.0, 42.0}));

    // String defaults become new items of their own.
    CAudioParamStorage t;
    makeStrings(t);
    applyTexts(t, 1, 0, {"first"});
    // The filled texts get new items of their own rather than sharing the defaults' items.
    applyTexts(t, 1, 3, {"carried"});
    EXPECT_EQ(textsOf(t, 1), (Texts{"first", "d1", "d0", "carried"}));
    expectOwnItems(t);

    // Element size 2: whole default elements are copied.
    CAudioParamStorage pairs;
    pairs.setInfo(layoutOf(2, CAudioParamStorageInfo::DataReal));
    double defs[] = {1, 2, 3, 4};
    pairs.setDefElements(defs, 4, nullptr);
    // Defaults 1, 2 and 3, 4 are two elements of two values each. Writing element 2 copies both in
    // ahead of 9, 9.
    apply(pairs, 0, 2, {9, 9});
    EXPECT_EQ(valuesOf(pairs, 0), (Values{1, 2, 3, 4, 9, 9}));
    EXPECT_EQ(pairs.getElementValue(0, 5, -1), 9.0);
    EXPECT_EQ(pairs.getElementValue(0, 6, -1), 1.0); // beyond the group: default number 0
    EXPECT_EQ(pairs.getElementValue(1, 3, -1), 4.0); // missing group: default number 3

    // Without default elements the gap is zeros, or empty texts.
    CAudioParamStorage bare;
    bare.setInfo(RealLayout);
    // Without defaults, the gap reads 0.0, 0.0 before 5.
    apply(bare, 0, 2, {5.0});
    EXPECT_EQ(valuesOf(bare, 0), (Values{0.0, 0.0, 5.0}));
    CAudioParamStorage bareText;
    bareText.setInfo(StringLayout);
    applyTexts(bareText, 0, 1, {"x"});
    EXPECT_EQ(textsOf(bareText, 0), (Texts{"", "x"}));
    expectOwnItems(bareText);
}

TEST(CAudioParamStorage, SetCountTruncatesAndLaterGapsRefill)
{
    CAudioParamStorage s;
    makeReal(s);
    apply(s, 0, 0, {1, 2, 3, 4, 5});
    double const* array = s.getGroupValues(0);
    // The final true sets the count to the change's end, cutting five elements to one.
    apply(s, 0, 0, {10}, true);
    EXPECT_EQ(valuesOf(s, 0), (Values{10}));
    EXPECT_EQ(s.getGroupValues(0), array); // truncation keeps the memory
    // Writing element 4 refills elements 1 to 3 from the defaults: 8, then 7 twice.
    apply(s, 0, 4, {50});
    EXPECT_EQ(valuesOf(s, 0), (Values{10, 8, 7, 7, 50}));
    // Without the flag a shorter change only overwrites.
    apply(s, 0, 1, {20});
    EXPECT_EQ(valuesOf(s, 0), (Values{10, 20, 7, 7, 50}));
    // With it the count may also grow.
    apply(s, 0, 4, {40, 60}, true);
    EXPECT_EQ(valuesOf(s, 0), (Values{10, 20, 7, 7, 40, 60}));

    CAudioParamStorage t;
    makeStrings(t);
    applyTexts(t, 0, 0, {"a", "b", "c", "d", "e"});
    // Cutting to two elements must free the items of c, d and e.
    applyTexts(t, 0, 1, {"B"}, true);
    EXPECT_EQ(textsOf(t, 0), (Texts{"a", "B"}));
    expectOwnItems(t);
}

TEST(CAudioParamStorage, DefaultsChangeResetsLayoutAndValues)
{
    CAudioParamStorage s;
    makeStrings(s);
    applyTexts(s, 3, 0, {"gone"});
    Values carried = {0.25, 0.75};
    // A defaults-group change with a different layout, real instead of string, marked single
    // group.
    auto change = changeOf(RealLayout, CAudioParamStorage::DefaultsGroup, 2, carried);
    change.info.isSingleGroup = true;
    // The new layout replaces the old one and every string item is dropped. One group remains:
    // 0.25, 0.75, 0.25, 0.75.
    s.setElements(change);
    EXPECT_TRUE(s.isInfoSet);
    EXPECT_EQ(s.info, change.info);
    EXPECT_EQ(s.data.getItemCount(), 0);
    EXPECT_EQ(s.getDefElementCount(), 2);
    EXPECT_EQ(s.groupCount, 1);
    EXPECT_EQ(valuesOf(s, 0), (Values{0.25, 0.75, 0.25, 0.75}));

    // A defaults change made from the storage's own defaults.
    auto own = changeOf(s.info, CAudioParamStorage::DefaultsGroup, 0, {});
    // The change's values point into defElements itself, so the storage must read them before
    // replacing them.
    own.values = s.defElements.getData();
    own.elementCount = s.getDefElementCount();
    s.setElements(own);
    EXPECT_EQ(valuesOf(s, 0), (Values{0.25, 0.75}));
    EXPECT_EQ(s.getElementValue(0, 1, -1), 0.75);

    // A storage without layout takes only a defaults change.
    CAudioParamStorage fresh;
    // With no layout set, an ordinary change is ignored and getElementValue returns the fallback.
    apply(fresh, 0, 0, {1.0});
    EXPECT_EQ(fresh.groupCount, 0);
    EXPECT_EQ(fresh.getElementValue(0, 0, -3.0), -3.0);
    fresh.setElements(changeOf(RealLayout, CAudioParamStorage::DefaultsGroup, 0, {6.0}));
    EXPECT_EQ(fresh.getElementValue(0, 0, -3.0), 6.0);
}

TEST(CAudioParamStorage, ChangesOfAnotherLayoutOrOutOfBoundsAreIgnored)
{
    CAudioParamStorage s;
    makeReal(s);
    apply(s, 0, 0, {1, 2});
    Bytes before = recordOf(s);
    Values two = {5, 5};
    // Covers mismatched element size, data type or layout flags, out-of-range groups or elements,
    // and defaults changes with an unusable layout; a change with no values is added below.
    std::vector<CAudioParamChangeData> changes = {
        changeOf(layoutOf(2, 0), 0, 0, two),
        changeOf(layoutOf(1, 2), 0, 0, two),
        changeOf(layoutOf(1, 0, true), 0, 0, two),
        changeOf(layoutOf(1, 0, false, true), 0, 0, two),
        changeOf(RealLayout, CAudioParamStorage::MaxGroupCount, 0, two),
        changeOf(RealLayout, -1, 0, two),
        changeOf(RealLayout, 0, -1, two),
        changeOf(RealLayout, 0, CAudioParamStorage::MaxGroupNumbers, two),
        changeOf(layoutOf(0, 0), CAudioParamStorage::DefaultsGroup, 0, two),
        changeOf(layoutOf(2, 1), CAudioParamStorage::DefaultsGroup, 0, two),
    };
    auto noValues = changeOf(RealLayout, 0, 0, two);
    noValues.values = nullptr;
    changes.push_back(noValues);
    // Each change must leave both the record and the layout unchanged.
    for (size_t i = 0; i < changes.size(); ++i) {
        s.setElements(changes[i]);
        EXPECT_EQ(recordOf(s), before) << "change " << i;
        EXPECT_EQ(s.info, RealLayout) << "change " << i;
    }
}

TEST(CAudioParamStorage, CopyWithinOneStorageUsesTheOldValues)
{
    CAudioParamStorage s;
    makeStrings(s);
    applyTexts(s, 0, 0, {"a", "b", "c"});
    // Group 0 onto itself, one element later, growing the array.
    Values ids = valuesOf(s, 0);
    // The source is the group's own array, shifted up one element and growing the group. The
    // result shows that every element was read before it was overwritten.
    auto shift = changeOf(s.info, 0, 1, ids, true, &s.data);
    shift.values = s.getGroupValues(0);
    s.setElements(shift);
    EXPECT_EQ(textsOf(s, 0), (Texts{"a", "a", "b", "c"}));
    expectOwnItems(s);

    CAudioParamStorage r;
    makeReal(r);
    apply(r, 0, 0, {1, 2, 3});
    auto self = changeOf(r.info, 0, 2, {0, 0, 0});
    self.values = r.getGroupValues(0);
    r.setElements(self);
    // Copying 1, 2, 3 onto element 2 of the same group gives 1, 2, 1, 2, 3.
    EXPECT_EQ(valuesOf(r, 0), (Values{1, 2, 1, 2, 3}));
}

TEST(CAudioParamStorage, SetGroupCountDropsItemsAndIsBounded)
{
    CAudioParamStorage s;
    makeStrings(s);
    for (int g = 0; g < 8; ++g) // beyond the six inline group slots
        applyTexts(s, g, 0, {"g" + std::to_string(g), "h"});
    EXPECT_EQ(s.groupCount, 8);
    EXPECT_EQ(textsOf(s, 7), (Texts{"g7", "h"}));
    // Shrinking to two groups must free the items of groups 2 to 7.
    EXPECT_EQ(s.setGroupCount(2), 2);
    EXPECT_EQ(textsOf(s, 1), (Texts{"g1", "h"}));
    expectOwnItems(s);
    // Growing again adds empty groups, so group 3 has no element 0.
    EXPECT_EQ(s.setGroupCount(4), 4);
    EXPECT_FALSE(s.isElementExists(3, 0));
    EXPECT_TRUE(s.isElementExists(1, 1));
    EXPECT_FALSE(s.isElementExists(-1, 0));
    // The count is clamped to MaxGroupCount at the top and to 0 at the bottom.
    EXPECT_EQ(s.setGroupCount(1000), CAudioParamStorage::MaxGroupCount);
    EXPECT_EQ(s.setGroupCount(-5), 0);
    expectOwnItems(s);
    // clear keeps the layout but empties the item table and the defaults.
    s.clear();
    EXPECT_TRUE(s.isInfoSet);
    EXPECT_EQ(s.data.getLastId(), 0);
    EXPECT_EQ(s.getDefElementCount(), 0);
}

TEST(CAudioParamStorage, ClampKeepsNumbersWithinEachComponentsBounds)
{
    CAudioParamInfo description;
    description.elementSize = 2;
    description.minValues.add(5.0); // lo above hi: clamped into [1, 5]
    description.maxValues.add(1.0);
    description.minValues.add(-1.0);
    description.maxValues.add(1.0);
    CAudioParamStorage s;
    s.setInfo(layoutOf(2, CAudioParamStorageInfo::DataReal));
    // Three elements of two values each: component 0 holds 0, 3, 9 and component 1 holds -3, 0.5,
    // 2.
    apply(s, 0, 0, {0.0, -3.0, 3.0, 0.5, 9.0, 2.0});
    apply(s, 2, 0, {NAN, NAN});
    s.clampValues(description);
    // Component 0 lands in [1, 5], so 0, 3, 9 become 1, 3, 5. Component 1 clamps -3 and 2 to -1
    // and 1.
    EXPECT_EQ(valuesOf(s, 0), (Values{1.0, -1.0, 3.0, 0.5, 5.0, 1.0}));
    // NaN becomes each component's lower bound, 1 and -1.
    EXPECT_EQ(valuesOf(s, 2), (Values{1.0, -1.0}));
}

TEST(CAudioParamStorage, CopyParamInfoBuildsGroupsFromTheDefaults)
{
    CAudioParamInfo description;
    description.isDefined = true;
    description.elementSize = 1;
    description.isSingleElement = true;
    for (Values group : {Values{1, 2, 3}, Values{}, Values{4, 5}}) {
        auto& g = description.defValues.add(CAudioParamGroupValues());
        g.reset(static_cast<int>(group.size()));
        for (size_t i = 0; i < group.size(); ++i)
            g[static_cast<int>(i)] = group[i];
    }
    CAudioParamStorage s;
    apply(s, 0, 0, {99});
    // The old value 99 is replaced. Layout, groups and defaults all come from the description, and
    // group 1 is empty.
    s.copyParamInfo(description, -1, -1);
    EXPECT_EQ(s.info, layoutOf(1, 0, false, true));
    EXPECT_EQ(s.groupCount, 3);
    EXPECT_EQ(valuesOf(s, 0), (Values{1, 2, 3}));
    EXPECT_EQ(s.getElementCount(1), 0);
    EXPECT_EQ(valuesOf(s, 2), (Values{4, 5}));
    EXPECT_EQ(s.getDefElementCount(), 3);

    // Copying only group 2, element 0 leaves group 0 with no elements and group 2 holding 4 alone.
    // The group count stays 3.
    s.copyParamInfo(description, 2, 0);
    EXPECT_EQ(s.groupCount, 3);
    EXPECT_EQ(s.getElementCount(0), 0);
    EXPECT_EQ(valuesOf(s, 2), (Values{4}));
    EXPECT_EQ(s.getElementValue(0, 1, -1), 2.0); // from the defaults

    // String defaults are copied as items of the storage.
    CAudioParamInfo texts;
    texts.elementSize = 1;
    texts.dataType = CAudioParamInfo::DataString;
    auto& g0 = texts.defValues.add(CAudioParamGroupValues());
    g0.reset(2);
    g0[0] = texts.defData.addString("one");
    g0[1] = texts.defData.addString("two");
    // Text defaults become items of the storage.
    s.copyParamInfo(texts, -1, -1);
    EXPECT_EQ(textsOf(s, 0), (Texts{"one", "two"}));
    expectOwnItems(s);

    // An undefined description leaves no layout.
    CAudioParamInfo undefined;
    // An undefined description clears the layout and every group.
    s.copyParamInfo(undefined, -1, -1);
    EXPECT_FALSE(s.isInfoSet);
    EXPECT_EQ(s.groupCount, 0);
    EXPECT_EQ(s.getElementValue(0, 0, -7.0), -7.0);
}

// A plain model of string groups: each change written out step by step.
struct TextModel {
    std::vector<Texts> groups;
    Texts defaults = {"d0", "d1"};

    void apply(int group, int first, Texts const& texts, bool setCount)
    {
        if (group >= static_cast<int>(groups.size()))
            groups.resize(group + 1);
        Texts& g = groups[group];
        // Each missing element before first takes default element e if one exists, otherwise
        // default element 0.
        for (int e = static_cast<int>(g.size()); e < first; ++e)
            g.push_back(e < static_cast<int>(defaults.size()) ? defaults[e] : defaults[0]);
        int end = first + static_cast<int>(texts.size());
        // The group grows to the change's end, and with setCount it also shrinks to it.
        if (static_cast<int>(g.size()) < end || setCount)
            g.resize(end);
        for (size_t i = 0; i < texts.size(); ++i)
            g[first + i] = texts[i];
    }
};

TEST(CAudioParamStorage, RandomStringChangesMatchAPlainModel)
{
    // 20 rounds of 60 random changes across four groups, with start elements up to 5, up to three
    // texts each, and set-count about a third of the time.
    std::mt19937 rng(20261214);
    for (int round = 0; round < 20; ++round) {
        CAudioParamStorage s;
        makeStrings(s);
        TextModel model;
        for (int step = 0; step < 60; ++step) {
            int group = static_cast<int>(rng() % 4);
            int first = static_cast<int>(rng() % 6);
            int count = static_cast<int>(rng() % 4);
            bool setCount = rng() % 3 == 0;
            Texts texts;
            for (int i = 0; i < count; ++i)
                texts.push_back("t" + std::to_string(step) + "." + std::to_string(i));
            applyTexts(s, group, first, texts, setCount);
            model.apply(group, first, texts, setCount);
            // About one step in ten cuts the group count to between 0 and 3, in the storage and
            // the model alike.
            if (rng() % 10 == 0) {
                int keep = static_cast<int>(rng() % 4);
                s.setGroupCount(keep);
                model.groups.resize(keep);
            }
        }
        ASSERT_EQ(s.groupCount, static_cast<int>(model.groups.size()));
        for (int g = 0; g < s.groupCount; ++g)
            EXPECT_EQ(textsOf(s, g), model.groups[g]) << "round " << round << " group " << g;
        expectOwnItems(s);

        // The record carries the same texts into a fresh storage.
        Bytes record = recordOf(s);
        CAudioParamStorage back;
        // The fresh storage has no defaults, so the record alone must carry every text.
        back.setInfo(StringLayout);
        VectorInput in(record);
        ASSERT_EQ(back.load(in), 0);
        for (int g = 0; g < s.groupCount; ++g)
            EXPECT_EQ(textsOf(back, g), model.groups[g]);
        expectOwnItems(back);
    }
}

} // namespace
} // namespace ziq::test

namespace ziq::test {
namespace {

// From a stream that knows its size, a count the record's bytes cannot hold
// is refused before anything is taken for it.
TEST(CAudioParamStorage, CountsBeyondTheRecordAreRefusedBeforeAnythingIsTaken)
{
    // A CMemoryReader knows how many bytes are left. These counts therefore fail with the
    // invalid-count message instead of running out of stream.
    struct Case {
        char const* what;
        CAudioParamStorageInfo layout;
        Bytes record;
        char const* message;
    } cases[] = {
        {"elements", RealLayout, ints({1, 1, 0, 1, 1000000, 0, 0}), "Invalid element count 1000000 in group 0."},
        {"groups", RealLayout, ints({1, 1, 0, 20, 0, 0}), "Invalid group count 20 (at most 32)."},
        {"items", StringLayout, ints({1, 1, 1, 1, 60000, 1, 1}), "Invalid item count 60000."},
        {"items beyond the cap", StringLayout, ints({1, 1, 1, 1, CAudioParamData::MaxItemCount + 1}),
         "Invalid item count 65537."},
        {"raw bytes", layoutOf(1, CAudioParamStorageInfo::DataRaw), ints({1, 1, 2, 1, 1, 1, 2, 1 << 24, 7}),
         "Raw data size 16777216 is out of range."},
    };
    // 20 groups is under the cap of 32 and 60000 items is under the item cap, yet both exceed what
    // the remaining ints could hold.
    for (auto const& c : cases) {
        CAudioParamStorage s;
        s.setInfo(c.layout);
        CMemoryReader in(c.record.data(), static_cast<int>(c.record.size()));
        EXPECT_EQ(takeMessage(s.load(in)), c.message) << c.what;
    }
}

} // namespace
} // namespace ziq::test
