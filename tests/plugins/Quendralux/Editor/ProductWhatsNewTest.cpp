// The product's version history: the what's-new list over the shared tree
// built from the product's own "SharedData.xml".
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Core/StringTestSupport.h"
#include "UI/Lists/CDynListWhatsNew.h"
#include "UI/Text/CTextWrapper.h"
#include "plugins/Quendralux/ProductStart.h"

using namespace ziq;

namespace {

class ProductWhatsNewTest : public ziqtest::ProductStarted {};

} // namespace

TEST_F(ProductWhatsNewTest, TheHistoryShowsFourEntriesNewestFirst)
{
    // The list is built through the creator registered under its tag; the unique_ptr frees it on
    // every exit, including a failed ASSERT.
    auto const* creator = CObject::Creators.findNode(CString(CDynListWhatsNew::Tag));
    ASSERT_NE(creator, nullptr);
    std::unique_ptr<CObject> made(creator->value.create());
    auto* list = dynamic_cast<CDynListWhatsNew*>(made.get());
    ASSERT_NE(list, nullptr);

    CStructArray<CString, 32> items;
    list->getListItems(0, items, false);
    std::vector<std::string> texts;
    for (int i = 0; i < items.getItemCount(); ++i)
        texts.push_back(ziqtest::narrow(items[i]));
    // The 19 items are 4 headings, 12 notes and 3 separators, as the counts below check.
    ASSERT_EQ(texts.size(), 19u);

    std::string const marker = CDynListWhatsNew::NoteMarker;
    std::string const separator = CTextWrapper::SeparatorLine;
    EXPECT_EQ(texts[0], "[B]Version 2.3, 12-Nov-2013[/B]");
    EXPECT_EQ(texts[1], marker + "Improved the smoothness of high damping changes.");
    // The entries are the root's first children: no separator before the
    // first heading, one before each of the others.
    int headings = 0, notes = 0, separators = 0;
    for (size_t i = 0; i < texts.size(); ++i) {
        // rfind from position 0 can match only at the start, so this is a prefix test; the same
        // trick checks the note marker below.
        if (texts[i].rfind("[B]Version ", 0) == 0) {
            ++headings;
            if (i > 0) {
                // A heading's index is above 0 here, so the item before it exists.
                EXPECT_EQ(texts[i - 1], separator) << i;
            }
            // Every heading is at least as long as its opening tag, so size() - 4 cannot wrap.
            EXPECT_EQ(texts[i].substr(texts[i].size() - 4), "[/B]");
        } else if (texts[i] == separator) {
            ++separators;
            EXPECT_GT(i, 0u);
        } else {
            ++notes;
            EXPECT_EQ(texts[i].rfind(marker, 0), 0u) << i;
            EXPECT_GT(texts[i].size(), marker.size()) << i;
        }
    }
    EXPECT_EQ(headings, 4);
    EXPECT_EQ(notes, 12);
    EXPECT_EQ(separators, 3);
    EXPECT_EQ(texts[3], "[B]Version 2.2, 03-Jun-2013[/B]");
    EXPECT_EQ(texts[9], "[B]Version 2.0, 10-Oct-2012[/B]");
    // Item 18, the last one, is the last note of the oldest entry.
    EXPECT_EQ(texts[18], marker + "VST3 format.");
    // Item 3 is a heading; its value reads -1 and it is not disabled.
    EXPECT_EQ(list->getListItemValue(0, 3), -1);
    EXPECT_FALSE(list->getIsListItemDisabled(0, 3));
}
