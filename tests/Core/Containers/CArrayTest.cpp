/*
 * Tests the three CArrayBase faces: plain values copied as one block, struct items each held in
 * its own allocation so its address stays fixed, and in-place items that are value-initialised.
 * Every array uses CountingAllocator; the fixture resets its live count in SetUp and requires it
 * back at zero in TearDown, so each test also checks that nothing leaks. Tracked logs default
 * constructions, copies and destructions to a shared journal, which lets tests check the order and
 * number of those calls.
 */
#include "Core/Containers/CArray.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/CountingAllocator.h"

using namespace ziq;

namespace {

// Face types over the counting allocator, so tests see every pool block.
template <class T>
using PlainArr = CArrayBase<T, 32, CArrayAllocator<T>, CountingAllocator>;
template <class T>
using StructArr = CArrayBase<T, 32, CStructArrayAllocator<T>, CountingAllocator>;
template <class T>
using InitArr = CArrayBase<T, 32, CInitArrayAllocator<T>, CountingAllocator>;

// Records its construction and destruction in a shared journal.
struct Tracked {
    // The journal is shared by all instances; SetUp clears it, and tests clear it again just
    // before the step they check.
    static inline std::vector<std::string> journal;
    int id = -1;

    Tracked() { journal.push_back("new"); }
    // This constructor logs nothing, so the journal shows only copies and destructions of items
    // built this way.
    explicit Tracked(int i) : id(i) {}
    Tracked(const Tracked& o) : id(o.id) { journal.push_back("copy " + std::to_string(id)); }
    Tracked& operator=(const Tracked&) = default;
    ~Tracked() { journal.push_back("del " + std::to_string(id)); }
    bool operator==(int v) const { return id == v; }
};

struct Rec {
    int a;
    double b;
    void* p;
};

class CArrayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CountingAllocator::reset();
        Tracked::journal.clear();
    }
    void TearDown() override { EXPECT_EQ(CountingAllocator::live(), 0); }
};

template <class A>
std::vector<int> ids(const A& a)
{
    std::vector<int> v;
    for (int i = 0; i < a.getItemCount(); ++i)
        v.push_back(a[i].id);
    return v;
}

} // namespace

// Growth on add, on setItemCount and on assignment, with where the store lives.
TEST_F(CArrayTest, GrowthSequences)
{
    struct Step {
        int count, capacity;
        bool inlineStore;
    };
    // add: 2n + 1 when full, pointer slots (4 inline)
    {
        PlainArr<void*> a;
        std::vector<Step> seen;
        for (int i = 0; i < 16; ++i) {
            int before = a.getCapacity();
            // From capacity 0 each full add gives 2n + 1: 1, 3, 7, 15, 31; the first two fit the
            // four inline pointer slots, 7 needs a pool block.
            a.add(nullptr);
            if (a.getCapacity() != before)
                seen.push_back({a.getItemCount(), a.getCapacity(), a.store.isInline()});
        }
        std::vector<Step> want = {{1, 1, true}, {2, 3, true}, {4, 7, false}, {8, 15, false}, {16, 31, false}};
        ASSERT_EQ(seen.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(seen[i].count, want[i].count) << i;
            EXPECT_EQ(seen[i].capacity, want[i].capacity) << i;
            EXPECT_EQ(seen[i].inlineStore, want[i].inlineStore) << i;
        }
    }
    // add with 4-byte values: 8 inline, so 7 still fits
    {
        PlainArr<int> a;
        for (int i = 0; i < 7; ++i)
            a.add(i);
        EXPECT_EQ(a.getCapacity(), 7);
        EXPECT_TRUE(a.store.isInline());
        a.add(7);
        EXPECT_EQ(a.getCapacity(), 15);
        EXPECT_TRUE(a.store.isPoolBlock());
    }
    // setItemCount: capacity + capacity / 2 + 1 until it suffices
    struct SetCase {
        int from, to, capacity;
    };
    // Worked example for 0 to 10: 0, 1, 2, 4, 7, 11; for 41 the sequence goes on 17, 26, 40, 61.
    // From 7 the next step is 11, while 3 to 4 already fits in capacity 4.
    for (SetCase c : {SetCase{0, 10, 11}, SetCase{0, 1, 1}, SetCase{0, 3, 4}, SetCase{0, 41, 61}, SetCase{7, 8, 11},
                      SetCase{3, 4, 4}}) {
        InitArr<void*> a;
        a.setItemCount(c.from);
        a.setItemCount(c.to);
        EXPECT_EQ(a.getCapacity(), c.capacity) << c.from << " -> " << c.to;
        EXPECT_EQ(a.getItemCount(), c.to);
    }
    // assignment grows by the same rule from the current capacity
    {
        PlainArr<int> src, dst;
        for (int i = 0; i < 10; ++i)
            src.add(i);
        dst.add(1); // capacity 1
        dst = src;  // 1 -> 2 -> 4 -> 7 -> 11
        EXPECT_EQ(dst.getCapacity(), 11);
        EXPECT_EQ(dst.getItemCount(), 10);
        EXPECT_EQ(dst[9], 9);
    }
}

TEST_F(CArrayTest, SetItemCountSmallerDestroysFromTheEndAndKeepsCapacity)
{
    StructArr<Tracked> a;
    for (int i = 0; i < 5; ++i)
        a.add(Tracked(i));
    int capacity = a.getCapacity();
    Tracked::journal.clear();

    // Items go from the end down while the capacity stays the same.
    a.setItemCount(2);
    EXPECT_EQ(Tracked::journal, (std::vector<std::string>{"del 4", "del 3", "del 2"}));
    EXPECT_EQ(a.getCapacity(), capacity);
    EXPECT_EQ(ids(a), (std::vector<int>{0, 1}));
    EXPECT_EQ(CountingAllocator::live(), 3); // store block + two items

    a.setItemCount(-4); // a negative count empties
    EXPECT_EQ(a.getItemCount(), 0);
}

TEST_F(CArrayTest, EraseKeepsOrderForEveryFace)
{
    {
        StructArr<Tracked> a;
        for (int i = 0; i < 3; ++i)
            a.add(Tracked(i));
        Tracked* second = &a[1];
        // Erasing frees that item's own allocation, so the live count drops by one.
        int liveBefore = CountingAllocator::live();
        a.erase(0);
        EXPECT_EQ(ids(a), (std::vector<int>{1, 2}));
        EXPECT_EQ(&a[0], second); // items do not move
        EXPECT_EQ(CountingAllocator::live(), liveBefore - 1);
        a.erase(5); // outside: nothing
        a.erase(-1);
        EXPECT_EQ(a.getItemCount(), 2);
    }
    {
        InitArr<int> a;
        PlainArr<int> b;
        for (int i = 0; i < 6; ++i) {
            a.add(i * 10);
            b.add(i * 10);
        }
        // In the plain and in-place faces, later values shift down to close the gap.
        a.erase(2);
        b.erase(5);
        EXPECT_EQ(a.getItemCount(), 5);
        EXPECT_EQ(a[2], 30);
        EXPECT_EQ(a[4], 50);
        EXPECT_EQ(b.getItemCount(), 5);
        EXPECT_EQ(b[4], 40);
    }
}

TEST_F(CArrayTest, InsertMovesLaterItemsUp)
{
    StructArr<Tracked> a;
    for (int i = 0; i < 4; ++i)
        a.add(Tracked(i));
    // insert returns a reference to the new slot, which is written here.
    a.insert(1).id = 9;
    a.insert(5).id = 8;  // at the end
    a.insert(99).id = 7; // past the end: appended
    EXPECT_EQ(ids(a), (std::vector<int>{0, 9, 1, 2, 3, 8, 7}));
}

TEST_F(CArrayTest, FindGivesLowestIndexOrMinusOne)
{
    PlainArr<int> a;
    EXPECT_EQ(a.find(3), -1);
    for (int v : {5, 3, 7, 3})
        a.add(v);
    EXPECT_EQ(a.find(3), 1);
    EXPECT_EQ(a.find(4), -1);
}

TEST_F(CArrayTest, CopyReservesExactlyTheCount)
{
    StructArr<Tracked> empty;
    // Copying an empty array allocates nothing and keeps the inline store.
    StructArr<Tracked> emptyCopy(empty);
    EXPECT_EQ(emptyCopy.getItemCount(), 0);
    EXPECT_TRUE(emptyCopy.store.isInline());

    PlainArr<void*> five;
    for (int i = 0; i < 5; ++i)
        five.add(&five);
    // The source grew to capacity 7 (1, 3, 7), but the copy reserves exactly 5, the item count.
    PlainArr<void*> copy(five);
    EXPECT_TRUE(copy.store.isPoolBlock());
    EXPECT_EQ(copy.getCapacity(), 5);
    EXPECT_EQ(copy.getItemCount(), 5);

    StructArr<Tracked> items;
    items.add(Tracked(1));
    items.add(Tracked(2));
    StructArr<Tracked> deep(items);
    EXPECT_EQ(ids(deep), (std::vector<int>{1, 2}));
    // Struct items are copied one by one into new allocations, so the addresses differ.
    EXPECT_NE(&deep[0], &items[0]);
}

// Plain values copy as one block; the copy is the same items, count and capacity.
TEST_F(CArrayTest, CopiesOfPlainItemsMatchTheSource)
{
    // The counts go around the 8-int inline limit and up to a large array.
    for (int n : {0, 1, 7, 8, 9, 1000}) {
        SCOPED_TRACE(n);
        PlainArr<int> a;
        InitArr<Rec> r;
        for (int i = 0; i < n; ++i) {
            a.add(i * 3 - 5);
            r.add(Rec{i, i * 0.5, &a});
        }
        PlainArr<int> copy(a);
        PlainArr<int> assigned;
        assigned.add(42);
        assigned = a;
        InitArr<Rec> recs(r);
        ASSERT_EQ(copy.getItemCount(), n);
        ASSERT_EQ(assigned.getItemCount(), n);
        ASSERT_EQ(recs.getItemCount(), n);
        // The capacity equals n exactly, even for 0.
        EXPECT_EQ(copy.getCapacity(), n);
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(copy[i], a[i]);
            EXPECT_EQ(assigned[i], a[i]);
            EXPECT_EQ(recs[i].a, i);
            EXPECT_EQ(recs[i].b, i * 0.5);
        }
    }
}

TEST_F(CArrayTest, ReorderMovesSlotsWithoutCopies)
{
    StructArr<Tracked> items;
    for (int i = 0; i < 4; ++i)
        items.add(Tracked(i));
    const Tracked* addresses[4] = {&items[0], &items[1], &items[2], &items[3]};
    Tracked::journal.clear();
    int const order[4] = {2, 0, 3, 1};
    // After reorder, item i is the old item order[i]; only the slots move.
    items.reorder(order);
    EXPECT_EQ(ids(items), (std::vector<int>{2, 0, 3, 1}));
    // An empty journal means no item was copied or destroyed.
    EXPECT_TRUE(Tracked::journal.empty());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(&items[i], addresses[order[i]]);

    PlainArr<int> values;
    for (int i = 0; i < 3; ++i)
        values.add(10 + i);
    int const back[3] = {2, 1, 0};
    values.reorder(back);
    EXPECT_EQ(values[0], 12);
    EXPECT_EQ(values[2], 10);
}

TEST_F(CArrayTest, AssignmentDestroysOwnItemsLastFirstThenCopiesInOrder)
{
    StructArr<Tracked> a, b;
    a.add(Tracked(1));
    a.add(Tracked(2));
    b.add(Tracked(7));
    Tracked::journal.clear();
    a = b;
    // The target's own items are destroyed last to first before the source's items are copied in.
    EXPECT_EQ(Tracked::journal, (std::vector<std::string>{"del 2", "del 1", "copy 7"}));
    const auto& same = a;
    // Self-assignment must leave the contents intact.
    a = same;
    EXPECT_EQ(ids(a), (std::vector<int>{7}));
}

// Taken items move neither in memory nor through a copy, whether the source
// store is inline or a pool block; the target's own items go first.
TEST_F(CArrayTest, TakeItemsHandsOverTheStoreWithoutCopies)
{
    // Three items fit the inline store and forty need a pool block, so both handover paths are
    // covered.
    for (int count : {3, 40}) {
        StructArr<Tracked> from, to;
        for (int i = 0; i < count; ++i)
            from.add(Tracked(i));
        to.add(Tracked(99));
        const Tracked* first = &from[0];
        const Tracked* last = &from[count - 1];
        Tracked::journal.clear();
        to.takeItems(from);
        EXPECT_EQ(Tracked::journal, (std::vector<std::string>{"del 99"}));
        ASSERT_EQ(to.getItemCount(), count);
        EXPECT_EQ(&to[0], first);
        EXPECT_EQ(&to[count - 1], last);
        EXPECT_EQ(from.getItemCount(), 0);
        from.add(Tracked(5)); // still usable
        EXPECT_EQ(ids(from), (std::vector<int>{5}));
        // Taking from itself leaves the array unchanged.
        to.takeItems(to);
        EXPECT_EQ(to.getItemCount(), count);
    }
    PlainArr<int> values, taken;
    values.add(1);
    values.add(2);
    taken.takeItems(values);
    EXPECT_EQ(taken[1], 2);
    EXPECT_TRUE(values.isEmpty());
}

TEST_F(CArrayTest, ClearAndDestructorRunLastToFirst)
{
    {
        StructArr<Tracked> a;
        for (int i = 0; i < 3; ++i)
            a.add(Tracked(i));
        Tracked::journal.clear();
        a.clear();
        EXPECT_EQ(Tracked::journal, (std::vector<std::string>{"del 2", "del 1", "del 0"}));
        // clear destroys the items but keeps the capacity.
        EXPECT_EQ(a.getCapacity(), 3);
        a.add(Tracked(5));
        a.add(Tracked(6));
        Tracked::journal.clear();
    }
    // The destructor also destroys last to first.
    EXPECT_EQ(Tracked::journal, (std::vector<std::string>{"del 6", "del 5"}));
}

TEST_F(CArrayTest, StructItemsKeepTheirAddressWhileTheArrayGrows)
{
    StructArr<Tracked> a;
    // add returns a reference to the stored item, whose address must survive the growth that
    // follows.
    Tracked* first = &a.add(Tracked(0));
    for (int i = 1; i < 40; ++i)
        a.add(Tracked(i));
    EXPECT_EQ(&a[0], first);
    EXPECT_EQ(first->id, 0);
}

TEST_F(CArrayTest, InPlaceItemsAreValueInitialised)
{
    InitArr<Rec> a;
    // add with no argument value-initialises, so every field is zero or null.
    Rec& r = a.add();
    EXPECT_EQ(r.a, 0);
    EXPECT_EQ(r.b, 0.0);
    EXPECT_EQ(r.p, nullptr);
    a.setItemCount(9);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(a[i].p, nullptr);
}

TEST_F(CArrayTest, AddingAnItemOfTheSameArrayWhileItGrows)
{
    PlainArr<Rec> a;
    a.add(Rec{42, 1.5, nullptr});
    for (int i = 0; i < 20; ++i)
        a.add(a[0]); // the store moves under the argument at 1, 3, 7, 15
    for (int i = 0; i < a.getItemCount(); ++i)
        ASSERT_EQ(a[i].a, 42);

    InitArr<Rec> b;
    b.add(Rec{7, 0, nullptr});
    for (int i = 0; i < 20; ++i)
        b.add(b[i]);
    EXPECT_EQ(b[20].a, 7);
}

TEST_F(CArrayTest, FacesUseThePools)
{
    CStructArray<std::string> names;
    names.add(std::string("a"));
    names.add(std::string("b"));
    CStructArray<std::string> copy = names;
    EXPECT_EQ(copy[1], "b");
    // find compares with ==, here on std::string.
    EXPECT_EQ(copy.find(std::string("b")), 1);

    auto* held = new CArray<void*, 32>; // an owner that news an array gets pool memory
    held->add(held);
    delete held;
}
