/*
 * Tests the single-owner keeper and the counted keeper by having every destructor append to a
 * shared journal, which the fixture clears before each test. Deletion order, hand-over, reset and
 * detach are checked against the journal's strings. The counted keeper is checked through the
 * object's own refCount field, which copies raise and releases lower until the last one deletes
 * the object.
 */
#include "Core/Memory/CPtrKeeper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Containers/CArray.h"

using namespace ziq;

namespace {

// Each destructor below appends "del ..." here, so a test compares the order of deletions as a
// plain vector of strings.
std::vector<std::string> journal;

struct KeeperBase {
    virtual ~KeeperBase() = default;
};
struct KeeperDerived : KeeperBase {
    std::string name;
    explicit KeeperDerived(std::string n) : name(std::move(n)) {}
    ~KeeperDerived() override { journal.push_back("del " + name); }
};
struct Plain {
    int v = 0;
    ~Plain() { journal.push_back("del plain " + std::to_string(v)); }
};
struct Shared {
    // Starts at 1 for the first keeper: wrapping the raw pointer leaves it at 1, so the count is
    // adopted, not raised.
    uint32_t refCount = 1;
    std::string name;
    explicit Shared(std::string n) : name(std::move(n)) {}
    ~Shared() { journal.push_back("del " + name); }
};

class CPtrKeeperTest : public ::testing::Test {
protected:
    void SetUp() override { journal.clear(); }
};

} // namespace

TEST_F(CPtrKeeperTest, DeletesThroughVirtualDestructorOrPlainDestructor)
{
    {
        CPtrKeeper<KeeperBase*> k(new KeeperDerived("a"));
        CPtrKeeper<Plain*> p(new Plain);
        p->v = 3;
        CPtrKeeper<Plain*> none; // null: nothing deleted
        EXPECT_FALSE(none);
    }
    // Locals die in reverse order, so p goes before k and "del plain 3" precedes "del a"; the null
    // keeper adds no entry.
    EXPECT_EQ(journal, (std::vector<std::string>{"del plain 3", "del a"}));
}

TEST_F(CPtrKeeperTest, TakeOverEmptiesSourceThenDeletesOwnObject)
{
    CPtrKeeper<KeeperBase*> a(new KeeperDerived("a"));
    CPtrKeeper<KeeperBase*> b(new KeeperDerived("b"));
    KeeperBase* bObject = b.get();
    a.takeOver(b);
    EXPECT_EQ(b.get(), nullptr);
    EXPECT_EQ(a.get(), bObject);
    // takeOver deletes only a's old object; b's object now lives in a and is not deleted.
    EXPECT_EQ(journal, (std::vector<std::string>{"del a"}));

    a.reset(new KeeperDerived("c"));
    EXPECT_EQ(journal.back(), "del b");
    // Resetting to the pointer already held must not delete it, or a would keep a dangling
    // pointer; the journal stays at two entries.
    a.reset(a.get()); // the same object: kept
    EXPECT_EQ(journal.size(), 2u);

    KeeperBase* free = a.detach();
    EXPECT_EQ(a.get(), nullptr);
    delete free;
    EXPECT_EQ(journal.back(), "del c");
}

TEST_F(CPtrKeeperTest, KeepersInAnInPlaceArrayDeleteLastToFirst)
{
    {
        CInitArray<CPtrKeeper<KeeperBase*>> owned;
        for (int i = 0; i < 6; ++i) // grows past the inline store: keepers move bytewise
            owned.add().reset(new KeeperDerived(std::to_string(i)));
        owned.erase(1);
        EXPECT_EQ(journal, (std::vector<std::string>{"del 1"}));
        journal.clear();
    }
    // Object 1 was deleted by erase; the rest go last to first when the array dies.
    EXPECT_EQ(journal, (std::vector<std::string>{"del 5", "del 4", "del 3", "del 2", "del 0"}));
}

TEST_F(CPtrKeeperTest, CountedKeeperDeletesWhenTheLastLetsGo)
{
    auto* s = new Shared("map");
    {
        CPtrKeeperRef<Shared*> first(s);
        EXPECT_EQ(s->refCount, 1u);
        {
            CPtrKeeperRef<Shared*> second(first);
            CPtrKeeperRef<Shared*> third;
            third = second;
            // One original, one copy-construct and one copy-assign give 3.
            EXPECT_EQ(s->refCount, 3u);
        }
        EXPECT_EQ(s->refCount, 1u);
        EXPECT_TRUE(journal.empty());
    }
    EXPECT_EQ(journal, (std::vector<std::string>{"del map"}));

    CPtrKeeperRef<Shared*> empty; // null is ignored
    CPtrKeeperRef<Shared*> copy(empty);
    EXPECT_EQ(copy.get(), nullptr);

    CPtrKeeperRef<Shared*> k(new Shared("x"));
    const auto& same = k;
    // Self-assignment leaves the count balanced, so "x" survives until the reset below drops its
    // last reference.
    k = same;
    k.reset(new Shared("y"));
    EXPECT_EQ(journal.back(), "del x");
}
