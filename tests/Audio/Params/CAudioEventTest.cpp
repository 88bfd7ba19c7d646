/*
 * Tests audio events and event lists. They check that an event keeps its own copies of a change's
 * numbers and string items, and that queued changes of one parameter merge or stay apart as the
 * tables lay out. A merged event is also checked to leave a storage as the two changes applied in
 * turn would. Further tests cover how concerns decides which subscriber a change reaches, how
 * reference counts keep a shared event alive across lists, and how list nodes are pooled and
 * reused. The process-wide event reserve is checked to hand out distinct blocks and take them
 * back.
 */
#include "Audio/Params/CAudioEvent.h"
#include "Audio/Params/CAudioEventReserve.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/ParamStorageTestSupport.h"

namespace ziq::test {
namespace {

using Values = std::vector<double>;
using Texts = std::vector<std::string>;

Values eventValuesOf(CAudioEvent const& e)
{
    // Reads elements times element size numbers; an empty change gives an empty vector without
    // reading its pointer.
    int n = e.change.elementCount * e.change.info.elementSize;
    return n > 0 ? Values(e.change.values, e.change.values + n) : Values();
}

Texts eventTextsOf(CAudioEvent const& e)
{
    Texts out;
    for (double id : eventValuesOf(e))
        out.push_back(utf8Of(e.data.getString(CAudioParamData::idOfValue(id))));
    return out;
}

std::vector<CAudioEvent*> eventsOf(CAudioEventList const& list)
{
    std::vector<CAudioEvent*> out;
    for (auto* item = list.getFirst(); item; item = item->next)
        out.push_back(item->event);
    return out;
}

// Queues a change the way the collector does while not processing.
void queue(CAudioEventList& list, CAudioParam* param, CAudioParamChangeData const& change)
{
    // combineEvent first tries to fold the change into an earlier event of the list; only when it
    // returns false is a new event appended.
    if (!list.combineEvent(param, change))
        list.addEvent(param, change);
}

TEST(CAudioEventTest, EventOwnsCopiesOfNumbersAndItems)
{
    CAudioParam param;
    CAudioEventList list;
    Values numbers = {1.5, 2.5, 3.5};
    // Element size 3 makes the three numbers one element at index 2 of group 1. Changing
    // numbers[0] afterwards shows the event holds a copy.
    CAudioEvent* real = list.addEvent(&param, changeOf(layoutOf(3, 0), 1, 2, numbers, true));
    numbers[0] = 99.0;
    EXPECT_EQ(real->param, &param);
    // Only the list that made the event holds it.
    EXPECT_EQ(real->refCount.load(), 1);
    EXPECT_EQ(eventValuesOf(*real), (Values{1.5, 2.5, 3.5}));
    EXPECT_EQ(real->change.group, 1);
    EXPECT_EQ(real->change.firstElement, 2);
    EXPECT_TRUE(real->change.isSetCount);
    // The change is pointed at the event's own item list, not at any list the caller passed.
    EXPECT_EQ(real->change.data, &real->data);

    CAudioParamData items;
    // The first item is never referenced, and the event ends up with two items, so only referenced
    // items are copied.
    items.addString("unused");
    Values ids = {double(items.addString("b")), double(items.addString("a"))};
    CAudioEvent* text = list.addEvent(&param, changeOf(StringLayout, 0, 0, ids, false, &items));
    EXPECT_EQ(eventTextsOf(*text), (Texts{"b", "a"}));
    EXPECT_EQ(text->data.getItemCount(), 2);
    // Clearing the caller's list after addEvent shows the texts live on in the event.
    items.clear();
    EXPECT_EQ(eventTextsOf(*text), (Texts{"b", "a"}));

    // An empty count-setting change still becomes an event, with null values and zero elements.
    CAudioEvent* empty = list.addEvent(&param, changeOf(RealLayout, 0, 4, {}, true));
    EXPECT_EQ(empty->change.values, nullptr);
    EXPECT_EQ(empty->change.elementCount, 0);
    EXPECT_EQ(list.getCount(), 3);
}

// One queued change: parameter index, group, first element, numbers,
// count flag, element size.
struct Step {
    int param;
    int group;
    int first;
    Values values;
    // By default a step sets no count and has one number per element.
    bool setCount = false;
    int elementSize = 1;
};

// The resulting event, with its values flattened so that the element size is not needed.
struct Expected {
    int param;
    int group;
    int first;
    Values values;
    bool setCount;
};

TEST(CAudioEventTest, MergeTable)
{
    // Each case queues its steps on a fresh list and expects the surviving events in list order.
    // Group 9999 is the defaults group in the case names. A later change wins where it overlaps:
    // "2-3 then 1-2" gives elements 1..3 as 7, 8, 3. A count-setting change cuts the event after
    // its own end: "0-4 then resizing 1" leaves elements 0..1 as 1, 9.
    struct Case {
        char const* what;
        std::vector<Step> steps;
        std::vector<Expected> events;
    } const cases[] = {
        {"same element twice", {{0, 0, 0, {1}}, {0, 0, 0, {2}}}, {{0, 0, 0, {2}, false}}},
        {"2-3 then 0-1", {{0, 0, 2, {2, 3}}, {0, 0, 0, {0, 1}}}, {{0, 0, 0, {0, 1, 2, 3}, false}}},
        {"0-1 then 3-4: gap",
         {{0, 0, 0, {0, 1}}, {0, 0, 3, {3, 4}}},
         {{0, 0, 0, {0, 1}, false}, {0, 0, 3, {3, 4}, false}}},
        {"3-4 then 0-1: gap",
         {{0, 0, 3, {3, 4}}, {0, 0, 0, {0, 1}}},
         {{0, 0, 3, {3, 4}, false}, {0, 0, 0, {0, 1}, false}}},
        {"0-4 then resizing 1", {{0, 0, 0, {1, 2, 3, 4, 5}}, {0, 0, 1, {9}, true}}, {{0, 0, 0, {1, 9}, true}}},
        {"1-2 then touching 3", {{0, 0, 1, {1, 2}}, {0, 0, 3, {3}}}, {{0, 0, 1, {1, 2, 3}, false}}},
        {"2-3 then 1-2: event reaches past", {{0, 0, 2, {2, 3}}, {0, 0, 1, {7, 8}}}, {{0, 0, 1, {7, 8, 3}, false}}},
        {"2-3 resizing then 0-5 covers",
         {{0, 0, 2, {2, 3}, true}, {0, 0, 0, {0, 1, 2, 3, 4, 5}}},
         {{0, 0, 0, {0, 1, 2, 3, 4, 5}, true}}},
        {"4-5 then resizing 0 with a gap", {{0, 0, 4, {4, 5}}, {0, 0, 0, {9}, true}}, {{0, 0, 0, {9}, true}}},
        {"1-4 then resizing 2 shrinks", {{0, 0, 1, {1, 2, 3, 4}}, {0, 0, 2, {9}, true}}, {{0, 0, 1, {1, 9}, true}}},
        {"defaults never merge",
         {{0, 9999, 0, {1}, true}, {0, 9999, 0, {2}, true}},
         {{0, 9999, 0, {1}, true}, {0, 9999, 0, {2}, true}}},
        {"defaults block earlier events",
         {{0, 0, 0, {1}}, {0, 9999, 0, {5}, true}, {0, 0, 0, {2}}},
         {{0, 0, 0, {1}, false}, {0, 9999, 0, {5}, true}, {0, 0, 0, {2}, false}}},
        {"defaults of another parameter do not block",
         {{0, 0, 0, {1}}, {1, 9999, 0, {5}, true}, {0, 0, 0, {2}}},
         {{0, 0, 0, {2}, false}, {1, 9999, 0, {5}, true}}},
        {"other groups never merge",
         {{0, 0, 0, {1}}, {0, 1, 0, {2}}, {0, 0, 0, {3}}},
         {{0, 0, 0, {3}, false}, {0, 1, 0, {2}, false}}},
        {"another parameter in between",
         {{0, 0, 0, {1}}, {1, 0, 0, {2}}, {0, 0, 1, {3}}},
         {{0, 0, 0, {1, 3}, false}, {1, 0, 0, {2}, false}}},
        {"latest candidate of the group",
         {{0, 0, 0, {1}}, {0, 0, 5, {5}}, {0, 0, 0, {2}}},
         {{0, 0, 0, {1}, false}, {0, 0, 5, {5}, false}, {0, 0, 0, {2}, false}}},
        {"other element size appended",
         {{0, 0, 0, {1}}, {0, 0, 0, {2, 3}, false, 2}},
         {{0, 0, 0, {1}, false}, {0, 0, 0, {2, 3}, false}}},
        {"element size 2 overlap",
         {{0, 0, 0, {1, 2, 3, 4}, false, 2}, {0, 0, 1, {7, 8, 9, 10}, false, 2}},
         {{0, 0, 0, {1, 2, 7, 8, 9, 10}, false}}},
    };
    // Two parameters, so that cases can interleave changes of another parameter.
    CAudioParam params[2];
    for (auto const& c : cases) {
        CAudioEventList list;
        for (auto const& s : c.steps)
            queue(list, &params[s.param], changeOf(layoutOf(s.elementSize, 0), s.group, s.first, s.values, s.setCount));
        auto events = eventsOf(list);
        // On a count mismatch the whole test stops, not just this case.
        ASSERT_EQ(events.size(), c.events.size()) << c.what;
        for (size_t i = 0; i < events.size(); ++i) {
            auto const& x = c.events[i];
            EXPECT_EQ(events[i]->param, &params[x.param]) << c.what << " #" << i;
            EXPECT_EQ(events[i]->change.group, x.group) << c.what << " #" << i;
            EXPECT_EQ(events[i]->change.firstElement, x.first) << c.what << " #" << i;
            EXPECT_EQ(eventValuesOf(*events[i]), x.values) << c.what << " #" << i;
            EXPECT_EQ(events[i]->change.isSetCount, x.setCount) << c.what << " #" << i;
        }
    }
}

TEST(CAudioEventTest, StringMergesDropTheItemsOfOverwrittenElements)
{
    // Change A and then change B, which may set the count, are queued on one parameter; the
    // expected result is a single event starting at `first` with `texts`.
    struct Case {
        char const* what;
        int firstA;
        Texts a;
        int firstB;
        Texts b;
        bool setCount;
        int first;
        Texts texts;
    } const cases[] = {
        {"inside", 0, {"a", "b", "c"}, 1, {"X"}, false, 0, {"a", "X", "c"}},
        {"extends the end", 0, {"a", "b"}, 1, {"X", "Y"}, false, 0, {"a", "X", "Y"}},
        {"before, reaching into", 1, {"b", "c"}, 0, {"X", "Y"}, false, 0, {"X", "Y", "c"}},
        {"covers", 1, {"b"}, 0, {"X", "Y", "Z"}, false, 0, {"X", "Y", "Z"}},
        {"count change drops the tail", 0, {"a", "b", "c", "d"}, 1, {"X"}, true, 0, {"a", "X"}},
        {"count change replaces", 2, {"c", "d"}, 1, {"X"}, true, 1, {"X"}},
    };
    CAudioParam param;
    for (auto const& c : cases) {
        CAudioEventList list;
        // Each change gets a fresh item list that starts with an unused item, so ids differ
        // between the changes and the merge must map them into the event's list.
        for (auto [first, texts, setCount] :
             {std::tuple(c.firstA, c.a, false), std::tuple(c.firstB, c.b, c.setCount)}) {
            CAudioParamData items;
            items.addString("unused");
            Values ids;
            for (auto const& t : texts)
                ids.push_back(items.addString(CString(t.c_str())));
            queue(list, &param, changeOf(StringLayout, 0, first, ids, setCount, &items));
        }
        auto events = eventsOf(list);
        ASSERT_EQ(events.size(), 1u) << c.what;
        CAudioEvent const& e = *events[0];
        EXPECT_EQ(e.change.firstElement, c.first) << c.what;
        EXPECT_EQ(eventTextsOf(e), c.texts) << c.what;
        // Exactly one item per element, each in the event's own list.
        EXPECT_EQ(e.data.getItemCount(), static_cast<int>(c.texts.size())) << c.what;
        for (double id : eventValuesOf(e))
            EXPECT_NE(e.data.getItem(CAudioParamData::idOfValue(id)), nullptr) << c.what;
    }
}

// A merged event does to a storage what the two changes do one after the
// other: random runs on random groups, for real and string data.
TEST(CAudioEventTest, MergedEventActsAsBothChanges)
{
    // A fixed seed makes a failing round reproducible by its number.
    std::mt19937 rng(20);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    CAudioParam param;
    int merged = 0;
    for (int round = 0; round < 3000; ++round) {
        // Even rounds use reals with element size 2, and odd rounds use strings with element size
        // 1.
        bool const isText = round % 2 == 1;
        CAudioParamStorageInfo const layout = isText ? StringLayout : layoutOf(2, 0);
        int const esize = layout.elementSize;
        // One item list serves all three changes and the defaults of the round, so every id in the
        // round is distinct.
        CAudioParamData items;
        auto makeChange = [&](Values& numbers) {
            // Each change starts at element 0..6, has 0..4 elements, and sets the count about one
            // time in four.
            int first = pick(0, 6);
            int count = pick(0, 4);
            numbers.clear();
            for (int i = 0; i < count * esize; ++i)
                numbers.push_back(isText ? items.addString(CString::itos(pick(0, 999))) : pick(0, 999));
            return changeOf(layout, 0, first, numbers, pick(0, 3) == 0, &items);
        };
        Values first, second, start;
        CAudioParamChangeData a = makeChange(first);
        CAudioParamChangeData b = makeChange(second);
        CAudioParamChangeData initial = makeChange(start);
        // The starting contents begin at element 0.
        initial.firstElement = 0;

        CAudioParamStorage stepwise, combined;
        for (CAudioParamStorage* s : {&stepwise, &combined}) {
            // Both storages get the same layout, defaults (zeros, or the text "def" for strings)
            // and starting contents, so any later difference comes from the merge.
            s->setInfo(layout);
            Values defs(esize, 0.0);
            if (isText)
                defs[0] = items.addString("def");
            s->setDefElements(defs.data(), esize, &items);
            s->setElements(initial);
        }
        stepwise.setElements(a);
        stepwise.setElements(b);
        CAudioEventList list;
        CAudioEvent* event = list.addEvent(&param, a);
        // combine returns false when the two changes cannot merge; such rounds compare nothing.
        if (!event->combine(b))
            continue;
        ++merged;
        // This storage sees only the merged change, while the other one sees A and then B.
        combined.setElements(event->change);
        ASSERT_EQ(combined.getElementCount(0), stepwise.getElementCount(0)) << round;
        if (isText)
            ASSERT_EQ(ziq::test::textsOf(combined, 0), ziq::test::textsOf(stepwise, 0)) << round;
        else
            ASSERT_EQ(ziq::test::valuesOf(combined, 0), ziq::test::valuesOf(stepwise, 0)) << round;
    }
    // At least a third of the 3000 rounds must merge, so that the comparison is not left nearly
    // empty.
    EXPECT_GT(merged, 1000);
}

TEST(CAudioEventTest, ConcernsRuleTable)
{
    // The subscriber's group and element, where -1 takes any (as the last rows show), then the
    // change's group, first element, count and flags, and the expected answer.
    struct Case {
        int subGroup, subElement;
        int group, first, count;
        bool setCount, singleGroup, singleElement;
        bool concerns;
    } const cases[] = {
        {1, 2, 1, 0, 4, false, false, false, true},   // group 1, elements 0-3
        {1, 2, 1, 3, 2, false, false, false, false},  // elements 3-4
        {1, 2, 1, 0, 1, true, false, false, true},    // element 0 with the count set
        {1, 2, 1, 0, 2, false, false, false, false},  // elements 0-1 only
        {1, 2, 0, 0, 4, false, false, false, false},  // another group
        {1, 2, 0, 2, 1, false, true, false, true},    // single-group change of group 0
        {1, 2, 2, 2, 1, false, true, false, false},   // single-group, but not group 0
        {1, 2, 9999, 0, 1, true, false, false, true}, // defaults
        {1, 2, 1, 0, 1, false, false, true, true},    // single-element at 0
        {1, 2, 1, 1, 1, false, false, true, false},   // single-element not at 0
        {-1, -1, 7, 5, 1, false, false, false, true}, {1, -1, 1, 30, 1, false, false, false, true},
        {-1, 2, 3, 2, 1, false, false, false, true},  {-1, 2, 3, 3, 1, false, false, false, false},
    };
    for (auto const& c : cases) {
        Values numbers(c.count, 1.0);
        // The count numbers are all 1.0 with element size 1; the single-group and single-element
        // flags travel in the layout.
        auto change = changeOf(layoutOf(1, 0, c.singleGroup, c.singleElement), c.group, c.first, numbers, c.setCount);
        // For a subscriber at group 1 element 2, the table shows that a change reaches it when its
        // range covers element 2, or when it sets the count at or below element 2. It also reaches
        // it when it is a single-group change of group 0, a single-element change at element 0, or
        // a change of the defaults group.
        EXPECT_EQ(CAudioEvent::concerns(change, c.subGroup, c.subElement), c.concerns)
            << "subscriber " << c.subGroup << "/" << c.subElement << ", change group " << c.group << " first "
            << c.first << " count " << c.count;
    }
}

TEST(CAudioEventTest, SharedEventLivesUntilTheLastListLetsGo)
{
    CAudioParam param;
    CAudioEventList made, lists[3];
    // Made with one reference, then each linkEvent adds one, so four lists give a count of 4.
    CAudioEvent* event = made.addEvent(&param, changeOf(RealLayout, 0, 0, {1}));
    for (auto& l : lists)
        ASSERT_TRUE(l.linkEvent(event));
    EXPECT_EQ(event->refCount.load(), 4);
    // Each clear drops one reference; after three, only lists[2] holds the event.
    made.clear();
    lists[0].clear();
    lists[1].clear();
    // Still readable: the sanitizer build reports a read of a freed event.
    EXPECT_EQ(event->refCount.load(), 1);
    EXPECT_EQ(eventsOf(lists[2]).front(), event);
    // The last clear drops the last reference.
    lists[2].clear();
    EXPECT_TRUE(lists[2].isEmpty());
}

TEST(CAudioEventTest, NodesAreReusedAfterClear)
{
    CAudioParam param;
    CAudioEventList list;
    for (int i = 0; i < 3; ++i)
        list.addEvent(&param, changeOf(RealLayout, 0, i, {double(i)}));
    // Three items fit in two blocks, and a fourth needs a third block for a total of 7, so block
    // sizes go 1, 2, 4.
    EXPECT_EQ(list.items.blockCount, 2);
    EXPECT_EQ(list.items.getItemTotal(), 3);
    // Clear keeps the blocks: three new items fit without another block.
    list.clear();
    EXPECT_TRUE(list.isEmpty());
    for (int i = 0; i < 3; ++i)
        list.addEvent(&param, changeOf(RealLayout, 0, i, {double(i)}));
    EXPECT_EQ(list.items.blockCount, 2);
    list.addEvent(&param, changeOf(RealLayout, 0, 3, {3}));
    EXPECT_EQ(list.items.blockCount, 3);
    EXPECT_EQ(list.items.getItemTotal(), 7);
    auto events = eventsOf(list);
    ASSERT_EQ(events.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(events[i]->change.firstElement, i);
}

// A list stocked for the changes that wait for a block goes past the pooled
// block sizes; that block comes from and goes back to a kept list, so a later
// instance's set-up takes it with its pages already in.
TEST(CAudioEventTest, StockedListsHandTheirLargeBlockToTheNextList)
{
#ifdef ZIQ_POOLS_USE_SYSTEM_HEAP
    GTEST_SKIP() << "every block is the system's with the system heap";
#endif
    CAudioEventListItem* large = nullptr;
    {
        CAudioEventList first;
        // Blocks doubling from 1 to 256 hold 511 items in nine blocks, and index 8 is the 256-item
        // block.
        CAudioParamCollector::reserveNodes(first, 256);
        ASSERT_EQ(first.items.getItemTotal(), 511);
        large = first.items.blocks[8];
        // That block is larger than the largest pooled size, so it comes from the kept allocator.
        EXPECT_GT(sizeof(CAudioEventListItem) << 8, CMemoryBlockPoolAllocator::MaxPooledSize);
    }
    // Kept, not handed to the system: the next kept block of its size is it.
    void* again = CMemoryBlockPoolAllocator::allocKept(sizeof(CAudioEventListItem) << 8);
    // The same address shows the list's destruction kept the block rather than freeing it.
    EXPECT_EQ(again, large);
    CMemoryBlockPoolAllocator::freemem(again);
}

} // namespace

// The reserve is process-wide: counts are taken relative to what earlier
// tests left in it.
TEST(CAudioEventReserve, TopUpStocksDistinctBlocksOnce)
{
    // The counts are read before any change, so the checks hold whatever earlier tests left.
    const int before = CAudioEventReserve::availableCount();
    const int stockedBefore = CAudioEventReserve::stockedCount();
    // topUp fills to an absolute count, so the second call with the same target stocks nothing
    // new.
    CAudioEventReserve::topUp(before + 5);
    EXPECT_EQ(CAudioEventReserve::availableCount(), before + 5);
    EXPECT_EQ(CAudioEventReserve::stockedCount(), stockedBefore + 5);
    CAudioEventReserve::topUp(before + 5);
    EXPECT_EQ(CAudioEventReserve::stockedCount(), stockedBefore + 5);

    std::vector<void*> taken;
    // take returns null once the reserve is empty, which ends the drain.
    while (void* block = CAudioEventReserve::take())
        taken.push_back(block);
    EXPECT_EQ(int(taken.size()), before + 5);
    // Putting the blocks in a set removes duplicates, so equal sizes show that every block is
    // distinct.
    EXPECT_EQ(std::set<void*>(taken.begin(), taken.end()).size(), taken.size());
    EXPECT_EQ(CAudioEventReserve::availableCount(), 0);

    // Given back, they serve the next top-up without new blocks.
    for (void* block : taken)
        CAudioEventReserve::giveBack(block);
    // The given-back blocks cover the target, so topUp stocks no new blocks.
    CAudioEventReserve::topUp(before + 5);
    EXPECT_EQ(CAudioEventReserve::stockedCount(), stockedBefore + 5);
    EXPECT_EQ(CAudioEventReserve::availableCount(), before + 5);
}

} // namespace ziq::test
