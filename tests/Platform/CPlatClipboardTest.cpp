/*
 * Tests the clipboard through its in-process store and through an attached backend. The first test
 * fills the store with putFlavor and reads it back with getFlavors and copyFlavorData. It checks
 * item and flavour order, replacement of a flavour by its type, and the refusals on missing items.
 * The second test shows that open hands out one object whose calls go to an attached backend until
 * it is detached, while the store keeps its contents.
 */
#include "Platform/CPlatClipboard.h"

#include <gtest/gtest.h>

using ziq::CPlatClipboard;

namespace {

using Bytes = std::vector<unsigned char>;

// Passes the string's bytes and size, so an empty string stores an empty flavour.
bool put(CPlatClipboard& c, int item, char const* type, CPlatClipboard::Kind kind, std::string const& text)
{
    return c.putFlavor(item, CPlatClipboard::Flavor{type, kind}, reinterpret_cast<unsigned char const*>(text.data()),
                       text.size());
}

} // namespace

TEST(CPlatClipboard, StoreKeepsItemsAndFlavoursInOrder)
{
    CPlatClipboard& store = CPlatClipboard::inProcessStore();
    ASSERT_TRUE(store.clear());
    EXPECT_EQ(store.getItemCount(), 0);
    EXPECT_FALSE(put(store, 1, "a", CPlatClipboard::KindUTF8Text, "x")); // no item 0 yet

    // Index 0 on an empty store creates the first item, while index 1 was refused above.
    ASSERT_TRUE(put(store, 0, "image/png", CPlatClipboard::KindOther, "PNG"));
    ASSERT_TRUE(put(store, 0, "utf8", CPlatClipboard::KindUTF8Text, "old"));
    ASSERT_TRUE(put(store, 1, "latin1", CPlatClipboard::Kind8BitText, ""));
    ASSERT_TRUE(put(store, 0, "utf8", CPlatClipboard::KindUTF8Text, "new")); // replaces in place
    // Two items: the second "utf8" put replaced the first one in its place instead of adding a
    // flavour.
    EXPECT_EQ(store.getItemCount(), 2);

    std::vector<CPlatClipboard::Flavor> flavors;
    ASSERT_TRUE(store.getFlavors(0, flavors));
    ASSERT_EQ(flavors.size(), 2u);
    EXPECT_EQ(flavors[0].type, "image/png");
    EXPECT_EQ(flavors[1].type, "utf8");
    EXPECT_EQ(flavors[1].kind, CPlatClipboard::KindUTF8Text);

    Bytes data;
    ASSERT_TRUE(store.copyFlavorData(0, "utf8", data));
    EXPECT_EQ(data, (Bytes{'n', 'e', 'w'}));
    ASSERT_TRUE(store.copyFlavorData(1, "latin1", data));
    EXPECT_TRUE(data.empty());
    // Lookup needs both item and type: item 1 has no "utf8" flavour, though item 0 does.
    EXPECT_FALSE(store.copyFlavorData(1, "utf8", data));
    EXPECT_FALSE(store.getFlavors(2, flavors));
    EXPECT_FALSE(store.getFlavors(-1, flavors));

    ASSERT_TRUE(store.clear());
    EXPECT_EQ(store.getItemCount(), 0);
}

TEST(CPlatClipboard, OpenFollowsTheAttachedBackend)
{
    // Every call fails or gives -1, so each result below shows which side answered.
    struct Fake : CPlatClipboard {
        void synchronize() override {}
        int getItemCount() override { return -1; }
        bool getFlavors(int, std::vector<Flavor>&) override { return false; }
        bool copyFlavorData(int, std::string const&, Bytes&) override { return false; }
        bool clear() override { return false; }
        bool putFlavor(int, Flavor const&, unsigned char const*, size_t) override { return false; }
    } fake;

    CPlatClipboard* clip = CPlatClipboard::open();
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(CPlatClipboard::open(), clip);
    ASSERT_TRUE(clip->clear());
    ASSERT_TRUE(put(*clip, 0, "utf8", CPlatClipboard::KindUTF8Text, "in process"));

    CPlatClipboard::attachBackend(&fake);
    EXPECT_EQ(clip->getItemCount(), -1);
    EXPECT_FALSE(clip->clear());
    CPlatClipboard::attachBackend(nullptr);

    EXPECT_EQ(clip->getItemCount(), 1); // the store was left alone meanwhile
    ASSERT_TRUE(clip->clear());
}
