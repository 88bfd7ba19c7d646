/*
 * Tests CMapBase and CMap, a red-black tree map, by checking the whole structure after changes.
 * TreeChecker walks from getRootNode and checks parent links, colours, the red-child rule, key
 * order and equal black heights. It also counts nodes against getItemCount. Random insert and
 * erase runs are compared entry by entry with std::map. Other tests cover several guarantees:
 * erase keeps the addresses of surviving nodes, and copies reproduce shape and colours without
 * sharing nodes. They also cover iteration both ways, floor lookup, key orders for numbers,
 * pointers, enums and CString, and release of nested containers. The fixture resets
 * CountingAllocator before each test and requires zero live blocks afterwards.
 */
#include "Core/Containers/CMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "Core/Containers/CArray.h"
#include "Core/CountingAllocator.h"
#include "Core/Text/CString.h"

using namespace ziq;

namespace {

using Node = CMapFuncClass::CNode;
using IntMap = CMapBase<int, int, CountingAllocator, CString>;

// Checks every red-black and search-tree rule; returns what is wrong, or "".
template <class M>
struct TreeChecker {
    using Data = typename M::CNodeData;
    // Nil nodes are recognised only through this map's isNil.
    const M& map;
    // Each new fault overwrites the previous one, so a broken tree reports a single message.
    std::string fault;
    // Counts the non-nil nodes visited, to compare with getItemCount at the end.
    int nodes = 0;

    explicit TreeChecker(const M& m) : map(m) {}

    // Checks the subtree at n, whose keys must lie strictly between lo and hi (null means
    // unbounded). Returns its black height, counting the nil leaf as 1. A black node with two nil
    // children returns 1 + 1 = 2; a red one returns 1.
    int blackHeight(const Node* n, const Node* parent, const Data* lo, const Data* hi)
    {
        if (map.isNil(n))
            return 1;
        // Non-nil nodes are read as CNodeData to reach their key.
        const Data* d = static_cast<const Data*>(n);
        ++nodes;
        if (n->parent != parent)
            fault = "wrong parent link";
        if (n->color != CMapFuncClass::Red && n->color != CMapFuncClass::Black)
            fault = "bad colour";
        if (n->color == CMapFuncClass::Red &&
            (n->left->color == CMapFuncClass::Red || n->right->color == CMapFuncClass::Red))
            fault = "red node with a red child";
        // Strict less-than on both sides, so a duplicate key also counts as out of order.
        if ((lo && !(lo->key < d->key)) || (hi && !(d->key < hi->key)))
            fault = "keys out of order";
        // The left subtree is bounded above by this key and the right subtree below by it, so the
        // bounds narrow along every path.
        int l = blackHeight(n->left, n, lo, d);
        int r = blackHeight(n->right, n, d, hi);
        if (l != r)
            fault = "unequal black height";
        return l + (n->color == CMapFuncClass::Black ? 1 : 0);
    }

    std::string check()
    {
        const Node* root = map.getRootNode();
        // A red root or a root with a parent is reported at once, before the walk.
        if (!map.isNil(root) && root->color != CMapFuncClass::Black)
            return "red root";
        if (!map.isNil(root) && root->parent != nullptr)
            return "root has a parent";
        blackHeight(root, nullptr, nullptr, nullptr);
        // Compared only when no other fault was found, because a broken tree may be counted
        // wrongly.
        if (fault.empty() && nodes != map.getItemCount())
            fault = "item count " + std::to_string(map.getItemCount()) + " for " + std::to_string(nodes) + " nodes";
        return fault;
    }
};

template <class M>
std::string checkTree(const M& m)
{
    return TreeChecker<M>(m).check();
}

template <class M>
std::vector<int> keysForward(M& m)
{
    std::vector<int> v;
    for (auto it = m.begin(); it != m.end(); ++it)
        v.push_back(it->key);
    return v;
}

// Starts at last, the largest key, and steps back with -- until it reaches end. That is where
// stepping back past the smallest entry lands.
template <class M>
std::vector<int> keysBackward(M& m)
{
    std::vector<int> v;
    for (auto it = m.last(); it != m.end(); --it)
        v.push_back(it->key);
    return v;
}

// Same shape and colours, keys and values equal, no node shared.
template <class M>
bool sameShape(const M& a, const Node* x, const M& b, const Node* y)
{
    // Two nil nodes match; a nil node against a non-nil node does not.
    if (a.isNil(x) || b.isNil(y))
        return a.isNil(x) && b.isNil(y);
    auto* dx = static_cast<const typename M::CNodeData*>(x);
    auto* dy = static_cast<const typename M::CNodeData*>(y);
    // The x != y test makes the comparison fail if a copy reuses a node of the source.
    return x != y && x->color == y->color && dx->key == dy->key && dx->value == dy->value &&
           sameShape(a, x->left, b, y->left) && sameShape(a, x->right, b, y->right);
}

class CMapTest : public ::testing::Test {
protected:
    void SetUp() override { CountingAllocator::reset(); }
    // Runs after the test body, once maps declared in it are destroyed, so any node still
    // allocated fails the test.
    void TearDown() override { EXPECT_EQ(CountingAllocator::live(), 0); }
};

} // namespace

// Six rounds of 3000 random operations. About half assign, four in ten erase, and one in ten
// insert without assigning.
TEST_F(CMapTest, RandomInsertEraseAgainstStdMapKeepsEveryRule)
{
    std::mt19937 rng(20240611);
    for (int round = 0; round < 6; ++round) {
        IntMap m;
        std::map<int, int> ref;
        // The first three rounds use few keys so keys collide often; the last three use many keys
        // for deeper trees.
        int range = round < 3 ? 40 : 600;
        for (int step = 0; step < 3000; ++step) {
            // With range 40, rng() % 40 - 20 gives keys from -20 through 19.
            int key = static_cast<int>(rng() % range) - range / 2;
            int op = static_cast<int>(rng() % 10);
            if (op < 5) {
                m[key] = step;
                ref[key] = step;
            } else if (op < 9) {
                m.erase(key);
                ref.erase(key);
            } else {
                // insertNode gives a new key the cleared value 0, and emplace inserts 0 too, so
                // both maps stay equal for new and existing keys.
                m.insertNode(key); // existing keys keep their value
                ref.emplace(key, 0);
            }
            std::string fault = checkTree(m);
            ASSERT_EQ(fault, "") << "round " << round << " step " << step;
            ASSERT_EQ(m.getItemCount(), static_cast<int>(ref.size()));
            // Walks both maps in step, so order, keys and values must all match and the map must
            // end exactly where the reference does.
            auto it = m.begin();
            for (auto& [k, v] : ref) {
                ASSERT_NE(it, m.end());
                ASSERT_EQ(it->key, k);
                ASSERT_EQ(it->value, v);
                ++it;
            }
            ASSERT_EQ(it, m.end());
        }
        // Drain in random order.
        while (!ref.empty()) {
            // A random present key, so erasure hits nodes all over the tree rather than only the
            // smallest.
            auto pick = ref.begin();
            std::advance(pick, rng() % ref.size());
            m.erase(pick->first);
            ref.erase(pick);
            ASSERT_EQ(checkTree(m), "");
        }
        EXPECT_TRUE(m.isNil(m.getRootNode()));
    }
}

// insertNode on a present key returns the same node and leaves its value. On an absent key, find
// gives end, findNode gives nullptr and erase does nothing.
TEST_F(CMapTest, InsertNodeReturnsExistingNodeUntouched)
{
    IntMap m;
    EXPECT_EQ(m.begin(), m.end());
    auto* n = m.insertNode(5);
    EXPECT_EQ(n->value, 0); // new values start cleared
    n->value = 77;
    EXPECT_EQ(m.insertNode(5), n);
    EXPECT_EQ(n->value, 77);
    EXPECT_EQ(m.getItemCount(), 1);
    EXPECT_EQ(m.find(5).node, n);
    EXPECT_EQ(m.find(6), m.end());
    EXPECT_EQ(m.findNode(6), nullptr);
    m.erase(6); // absent: nothing happens
    EXPECT_EQ(m.getItemCount(), 1);
}

// Root 20 has two children. Erasing it moves the successor node 25 itself into its place, instead
// of copying 25's key and value into 20's node. Pointers to node 25 and to its value therefore
// stay valid.
TEST_F(CMapTest, EraseOfTwoChildNodeMovesSuccessorNodeIntoItsPlace)
{
    IntMap m;
    for (int k : {20, 10, 30, 25, 35})
        m[k] = k * 100;
    // 20 (black) with 10 and 30 (black); 25 and 35 red under 30.
    auto* n10 = m.findNode(10);
    auto* n25 = m.findNode(25);
    auto* n30 = m.findNode(30);
    auto* n35 = m.findNode(35);
    // Taken before the erase, to confirm the same value still reads 2500 afterwards.
    int* v25 = &n25->value;
    ASSERT_EQ(m.getRootNode(), m.findNode(20));

    m.erase(20);
    ASSERT_EQ(checkTree(m), "");
    EXPECT_EQ(m.getRootNode(), n25); // the same node object, now the root
    EXPECT_EQ(n25->color, CMapFuncClass::Black);
    EXPECT_EQ(n25->parent, nullptr);
    EXPECT_EQ(n25->left, n10);
    EXPECT_EQ(n25->right, n30);
    EXPECT_EQ(n30->right, n35);
    EXPECT_EQ(*v25, 2500);
    EXPECT_EQ(n25->key, 25);
    EXPECT_EQ(m.findNode(10), n10);
    EXPECT_EQ(m.findNode(35), n35);
    EXPECT_EQ(n35->value, 3500);
}

// Erases nodes one by one, favouring nodes with two children. After each erase, every remaining
// key must still sit at the node and value address recorded at the start.
TEST_F(CMapTest, EraseKeepsAddressesOfEverySurvivingNodeAndValue)
{
    std::mt19937 rng(7);
    IntMap m;
    for (int i = 0; i < 300; ++i)
        m[static_cast<int>(rng() % 1000)] = i;
    std::map<int, std::pair<IntMap::CNodeData*, int*>> where;
    for (auto it = m.begin(); it != m.end(); ++it)
        where[it->key] = {it.node, &it->value};

    int twoChildErasures = 0;
    while (m.getItemCount() > 0) {
        // Prefer a node with two children while there is one.
        IntMap::CNodeData* victim = nullptr;
        for (auto it = m.begin(); it != m.end(); ++it)
            if (!m.isNil(it.node->left) && !m.isNil(it.node->right) && rng() % 3 == 0) {
                victim = it.node;
                break;
            }
        if (!victim)
            victim = m.begin().node;
        if (!m.isNil(victim->left) && !m.isNil(victim->right))
            ++twoChildErasures;
        int key = victim->key;
        m.erase(key);
        where.erase(key);
        ASSERT_EQ(checkTree(m), "");
        for (auto& [k, nv] : where) {
            auto* n = m.findNode(k);
            ASSERT_EQ(n, nv.first) << "node of " << k << " moved";
            ASSERT_EQ(&n->value, nv.second);
        }
    }
    // Makes sure the path where a successor node is moved ran often enough to count.
    EXPECT_GT(twoChildErasures, 50);
}

TEST_F(CMapTest, CopyKeepsShapeAndColoursAndSharesNothing)
{
    std::mt19937 rng(99);
    auto* source = new IntMap;
    for (int i = 0; i < 200; ++i)
        (*source)[static_cast<int>(rng() % 500)] = i;
    for (int i = 0; i < 60; ++i) // erasures leave a shape that insertion order alone would not
        source->erase(static_cast<int>(rng() % 500));

    // The copy must match the source's shape and colours with distinct nodes, so it cannot be
    // built by reinserting keys alone.
    IntMap copy(*source);
    EXPECT_EQ(checkTree(copy), "");
    EXPECT_EQ(copy.getItemCount(), source->getItemCount());
    EXPECT_TRUE(sameShape(*source, source->getRootNode(), copy, copy.getRootNode()));
    // The copy's end iterator belongs to the copy, not the source.
    EXPECT_EQ(copy.end().owner, &copy);

    IntMap assigned;
    assigned[1] = 1;
    // Assigning over a map holding key 1 must drop that entry and take copy's exact shape.
    assigned = copy;
    EXPECT_TRUE(sameShape(copy, copy.getRootNode(), assigned, assigned.getRootNode()));

    std::vector<int> keys = keysForward(*source);
    delete source; // the copies stand alone
    EXPECT_EQ(keysForward(copy), keys);
    EXPECT_EQ(keysForward(assigned), keys);

    // Copying an empty map gives an empty map with a nil root.
    IntMap empty, emptyCopy(empty);
    EXPECT_EQ(emptyCopy.begin(), emptyCopy.end());
    EXPECT_TRUE(emptyCopy.isNil(emptyCopy.getRootNode()));
}

TEST_F(CMapTest, BackwardStepsLastEntryAndReverseIteration)
{
    IntMap m;
    // On an empty map, last equals end.
    EXPECT_EQ(m.last(), m.end());
    for (int k : {5, -3, 12, 0, 8, -20, 7})
        m[k] = 1;
    EXPECT_EQ(keysForward(m), (std::vector<int>{-20, -3, 0, 5, 7, 8, 12}));
    EXPECT_EQ(keysBackward(m), (std::vector<int>{12, 8, 7, 5, 0, -3, -20}));
    EXPECT_EQ(m.last()->key, 12);

    auto it = m.begin();
    --it; // before the smallest: the end
    EXPECT_EQ(it, m.end());
    --it; // from the end: the largest
    EXPECT_EQ(it->key, 12);
    ++it; // past the largest: the end, and it stays there
    ++it;
    EXPECT_EQ(it, m.end());

    // -- from an inner entry goes to its in-order predecessor, so 5 steps to 0.
    auto five = m.find(5);
    --five;
    EXPECT_EQ(five->key, 0);
}

TEST_F(CMapTest, FindFloorGivesLargestKeyNotAbove)
{
    IntMap m;
    for (int k : {10, 20, 30})
        m[k] = k;
    struct Case {
        int key, want; // want -1: the end
    };
    // findFloor(29) gives 20 because 30 is above it. 5 gives end because every key is above it.
    for (Case c : {Case{5, -1}, Case{10, 10}, Case{15, 10}, Case{29, 20}, Case{30, 30}, Case{1000, 30}}) {
        auto it = m.findFloor(c.key);
        if (c.want < 0)
            EXPECT_EQ(it, m.end()) << c.key;
        else
            EXPECT_EQ(it->key, c.want) << c.key;
    }
}

TEST_F(CMapTest, EraseWhileIteratingKeepsTheNextEntry)
{
    IntMap m;
    for (int k = 0; k < 50; ++k)
        m[k] = k;
    // erase(it) returns the iterator to the next entry, so the loop advances only through erase's
    // result or ++. Keys 0, 3, ..., 48 (17 keys) go, and 33 stay.
    for (auto it = m.begin(); it != m.end();)
        it = (it->key % 3 == 0) ? m.erase(it) : ++it;
    EXPECT_EQ(m.getItemCount(), 33);
    EXPECT_EQ(checkTree(m), "");
    for (auto it = m.begin(); it != m.end(); ++it)
        EXPECT_NE(it->key % 3, 0);
}

// clear on an empty map just leaves a count of 0. After clearing 30 entries, every block is freed
// and the map fills again with a valid tree.
TEST_F(CMapTest, ClearEmptiesAndTheMapFillsAgain)
{
    IntMap m;
    m.clear();
    EXPECT_EQ(m.getItemCount(), 0);
    for (int k = 0; k < 30; ++k)
        m[k] = k;
    m.clear();
    EXPECT_EQ(m.getItemCount(), 0);
    EXPECT_TRUE(m.isNil(m.getRootNode()));
    EXPECT_EQ(CountingAllocator::live(), 0);
    m[4] = 4;
    EXPECT_EQ(keysForward(m), (std::vector<int>{4}));
    EXPECT_EQ(checkTree(m), "");
}

TEST_F(CMapTest, NumberAndPointerKeyOrders)
{
    // -0.0 and 0.0 are one key and NaN is a single key, so five assignments give four entries.
    CMap<double, int> d;
    d[2.0] = 1;
    d[-0.0] = 2;
    d[NAN] = 3;
    d[0.0] = 4; // same key as -0.0
    d[-1.5] = 5;
    EXPECT_EQ(d.getItemCount(), 4);
    EXPECT_EQ(d.insertNode(NAN)->value, 3); // NaN is one key, after every number
    std::vector<double> order;
    for (auto it = d.begin(); it != d.end(); ++it)
        order.push_back(it->key);
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(order[0], -1.5);
    EXPECT_EQ(order[1], 0.0);
    EXPECT_EQ(order[2], 2.0);
    EXPECT_TRUE(std::isnan(order[3]));
    EXPECT_EQ(d[0.0], 4);

    // Addresses order unsigned: the high one last.
    auto* low = reinterpret_cast<int*>(uintptr_t{0x1000});
    auto* high = reinterpret_cast<int*>(~uintptr_t{0} - 15);
    CMap<int*, int> p;
    p[high] = 1;
    p[low] = 2;
    EXPECT_EQ(p.begin()->key, low);
    EXPECT_EQ(p.last()->key, high);

    // cptr keys take a plain pointer.
    CMap<cptr<int*>, int> c;
    int object = 0;
    c.insertNode(&object)->value = 9;
    c[high] = 1;
    EXPECT_EQ(c.findNode(&object)->value, 9);
    EXPECT_EQ(c.begin()->key.get(), &object);

    // Enum keys order by their underlying value, so A = -1 comes before B = 3.
    enum class Kind : int { A = -1, B = 3 };
    CMap<Kind, int> e;
    e[Kind::B] = 1;
    e[Kind::A] = 2;
    EXPECT_EQ(e.begin()->key, Kind::A);
}

namespace {
struct BaseA {
    virtual ~BaseA() = default;
    int a = 0;
};
struct BaseB {
    virtual ~BaseB() = default;
    int b = 0;
};
// With two polymorphic bases, the BaseB part of a Derived lies at a different address from the
// object, as the test's first assertion checks.
struct Derived : BaseA, BaseB {};
} // namespace

// A derived object given for a base-pointer key is the same key as its
// base pointer, although the addresses differ for a second base.
TEST_F(CMapTest, DerivedPointerFindsItsSecondBaseKey)
{
    Derived objects[3];
    ASSERT_NE(static_cast<void*>(static_cast<BaseB*>(&objects[0])), static_cast<void*>(&objects[0]));

    CMap<BaseB*, int> plain;
    CMap<cptr<BaseB*>, int> counted;
    for (int i = 0; i < 3; ++i) {
        plain[static_cast<BaseB*>(&objects[i])] = i + 1;
        counted[cptr<BaseB*>(&objects[i])] = i + 1;
        // Adding 10 through a Derived pointer must reach the entry inserted under its BaseB
        // pointer. A separate key per address would leave 6 entries instead of 3.
        plain[&objects[i]] += 10;
        counted[&objects[i]] += 10;
    }
    EXPECT_EQ(plain.getItemCount(), 3);
    EXPECT_EQ(counted.getItemCount(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(plain.findNode(&objects[i]), nullptr);
        EXPECT_EQ(plain.findNode(&objects[i])->value, i + 11);
        ASSERT_NE(counted.findNode(&objects[i]), nullptr);
        EXPECT_EQ(counted.findNode(&objects[i])->value, i + 11);
        // A cptr<Derived*> also finds the BaseB key.
        EXPECT_EQ(counted.findNode(cptr<Derived*>(&objects[i]))->value, i + 11);
        EXPECT_EQ(plain.findFloor(&objects[i])->value, i + 11);
    }
    // Erasing by Derived pointer removes the matching base entry in both maps.
    counted.erase(&objects[1]);
    plain.erase(&objects[1]);
    EXPECT_EQ(counted.getItemCount(), 2);
    EXPECT_EQ(plain.getItemCount(), 2);
}

namespace {
// Every constructor raises live and the destructor lowers it, so the test can count elements
// built, copied and destroyed. Equality is always true.
struct Counted {
    static inline int live = 0;
    Counted() { ++live; }
    Counted(const Counted&) { ++live; }
    ~Counted() { --live; }
    bool operator==(const Counted&) const { return true; }
};
} // namespace

TEST_F(CMapTest, NestedContainersAreReleasedWithTheirNodes)
{
    {
        // 10 outer keys times 5 inner keys times 3 elements gives 150 Counted objects.
        CMap<int, CMap<int, CStructArray<Counted>>> outer;
        for (int i = 0; i < 10; ++i)
            for (int j = 0; j < 5; ++j)
                for (int k = 0; k < 3; ++k)
                    outer[i][j].add();
        EXPECT_EQ(Counted::live, 150);
        CMap<int, CMap<int, CStructArray<Counted>>> copy(outer);
        // Copying duplicates every element: 150 + 150 = 300.
        EXPECT_EQ(Counted::live, 300);
        outer.erase(3);
        // Erasing outer key 3 destroys its 5 x 3 = 15 elements, leaving 285.
        EXPECT_EQ(Counted::live, 285);
        copy.clear();
        // Clearing the copy destroys its 150, leaving the 135 still in outer.
        EXPECT_EQ(Counted::live, 135);
    }
    EXPECT_EQ(Counted::live, 0);

    auto* held = new CMap<int, int>; // pool-backed when newed by an owner
    (*held)[1] = 1;
    delete held;
}

namespace {

// Builds a CString from text and forces it into wide storage, giving the same characters in the
// other width.
CString wideOf(const char* text)
{
    CString s(text);
    s.forceWideCharNoCheck();
    return s;
}

// Reads every character through operator[] as a code, so keys of either width can be compared as
// code sequences.
std::u32string codesOf(const CString& s)
{
    std::u32string u;
    for (int i = 0; i < s.getLength(); ++i)
        u.push_back(s[i]);
    return u;
}

} // namespace

TEST(CMapTextKeyTest, WidthDoesNotMatterForTheKey)
{
    CMap<CString, int> m;
    m[wideOf("alpha")] = 1;
    m[CString("beta")] = 2;
    EXPECT_EQ(m.getItemCount(), 2);
    ASSERT_NE(m.findNode(CString("alpha")), nullptr); // 8-bit finds wide
    EXPECT_EQ(m.findNode(CString("alpha"))->value, 1);
    EXPECT_EQ(m.findNode("alpha")->value, 1);        // C string finds wide
    EXPECT_EQ(m.findNode(wideOf("beta"))->value, 2); // wide finds 8-bit
    m[wideOf("beta")] = 3;                           // the same key
    EXPECT_EQ(m.getItemCount(), 2);
    EXPECT_EQ(m["beta"], 3);
    EXPECT_EQ(m.findNode("gamma"), nullptr);
    // A null C string finds nothing.
    EXPECT_EQ(m.findNode(static_cast<const char*>(nullptr)), nullptr);
}

// Indexing with a C string stores an 8-bit key. Later lookups by CString or by C string reach that
// same node.
TEST(CMapTextKeyTest, CStringKeyInsertsAnEightBitKey)
{
    CMap<CString, CString> m;
    m["bridge"] = CString("x");
    auto* n = m.findNode(CString("bridge"));
    ASSERT_NE(n, nullptr);
    EXPECT_FALSE(n->key.isWide());
    EXPECT_EQ(n->key, CString("bridge"));
    EXPECT_EQ(m.insertNode("bridge"), n);
}

// Keys order by character code: empty first, then 'Z' (90) before 'a' (97), and a prefix before
// its extensions. 'a' followed by 0x263A sorts between "ab" and "b", and '~' (126) comes before é
// (233).
TEST(CMapTextKeyTest, OrderByCharacterCode)
{
    CMap<CString, int> m;
    CString accented("\xE9");
    CString wideHigh = wideOf("a");
    wideHigh += 0x263A; // a, then a code above 255
    for (const CString& k :
         {CString("ab"), CString("a"), CString("Z"), CString(""), accented, CString("~~"), wideOf("b"), wideHigh})
        m[k] = 0;
    std::vector<std::u32string> order;
    for (auto it = m.begin(); it != m.end(); ++it)
        order.push_back(codesOf(it->key));
    std::vector<std::u32string> want = {U"", U"Z", U"a", U"ab", U"a\u263A", U"b", U"~~", U"\u00E9"};
    EXPECT_EQ(order, want);
}

// Builds random keys of up to three characters, including codes above 255 and above 0xFFFF, some
// forced wide. std::map on u32string orders by code, so matching it shows CMap orders by code
// across width mixes.
TEST(CMapTextKeyTest, RandomTextsAgainstStdMapInCompareOrder)
{
    std::mt19937 rng(5);
    const char32_t alphabet[] = {U'a', U'b', U'c', 0xE9, 0x263A, 0x1F600};
    CMap<CString, int> m;
    std::map<std::u32string, int> ref;
    for (int step = 0; step < 1500; ++step) {
        std::u32string codes;
        CString key;
        int len = static_cast<int>(rng() % 4);
        for (int i = 0; i < len; ++i) {
            // Drawing only a, b and c half the time makes all-8-bit keys common, and those can
            // then be forced wide.
            char32_t c = alphabet[rng() % (rng() % 2 ? 3 : 6)];
            codes.push_back(c);
            key += static_cast<int>(c);
        }
        // Only 8-bit keys are forced wide, and only half the time, so the same text shows up in
        // both widths.
        if (!key.isWide() && rng() % 2)
            key.forceWideCharNoCheck();
        if (rng() % 3) {
            m[key] = step;
            ref[codes] = step;
        } else {
            m.erase(key);
            ref.erase(codes);
        }
        ASSERT_EQ(m.getItemCount(), static_cast<int>(ref.size()));
    }
    auto it = m.begin();
    const CString* previous = nullptr;
    for (auto& [codes, v] : ref) {
        ASSERT_NE(it, m.end());
        EXPECT_EQ(codesOf(it->key), codes);
        EXPECT_EQ(it->value, v);
        if (previous) {
            EXPECT_LT(previous->compare(it->key), 0); // the same order as compare
        }
        previous = &it->key;
        ++it;
    }
    EXPECT_EQ(it, m.end());
}
