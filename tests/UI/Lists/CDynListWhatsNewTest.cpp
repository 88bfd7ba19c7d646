// The what's-new list over hand-made shared trees: which root children
// count, where separator lines go, and entries with parts missing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/ObjectTestSupport.h"
#include "UI/Lists/CDynListWhatsNew.h"
#include "UI/Text/CTextWrapper.h"

using namespace ziq;
using namespace ziqtest;

namespace {

using Lines = std::vector<std::string>;

std::string const WhatsNewTestMarker = CDynListWhatsNew::NoteMarker;
std::string const WhatsNewTestSeparator = CTextWrapper::SeparatorLine;

class DynListWhatsNewTest : public TreeFixture {
protected:
    void SetUp() override
    {
        TreeFixture::SetUp();
        ensureClass(CDynListWhatsNew::Tag, &CDynListWhatsNew::create, &CObject::registerHandlers);
        list = static_cast<CDynListWhatsNew*>(build(makeRoot(), "whats-new", CDynListWhatsNew::Tag));
    }

    // A root child of the shared tree; attributes only where given.
    CObject* entry(char const* name, char const* version = nullptr, char const* date = nullptr)
    {
        CObject* e = add(shared, name);
        if (version) {
            EXPECT_EQ(e->setAttribute("version", version, false), 0);
        }
        if (date) {
            EXPECT_EQ(e->setAttribute("date", date, false), 0);
        }
        return e;
    }
    // A note child of an entry with one text object per value; a null value
    // leaves the object without "value".
    static CObject* note(CObject* parent, std::vector<char const*> const& values)
    {
        CObject* p = add(parent, "p");
        for (char const* v : values) {
            CObject* content = add(p, "content");
            if (v) {
                EXPECT_EQ(content->setAttribute("value", v, false), 0);
            }
        }
        return p;
    }

    Lines items(int listId = 0)
    {
        CStructArray<CString, 32> out;
        out.add(CString("stale"));
        list->getListItems(listId, out, false);
        Lines texts;
        for (int i = 0; i < out.getItemCount(); ++i)
            texts.push_back(narrow(out[i]));
        return texts;
    }

    CDynListWhatsNew* list = nullptr;
};

} // namespace

TEST_F(DynListWhatsNewTest, EntriesGiveHeadingsAndMarkedNotes)
{
    CObject* newest = entry("whatsnew", "1.1", "02-Mar-2020");
    note(newest, {"Faster."});
    CObject* older = entry("whatsnew", "1.0", "01-Jan-2020");
    note(older, {"First.", "Second."});
    note(older, {"Third."});
    entry("project");
    EXPECT_EQ(items(), Lines({"[B]Version 1.1, 02-Mar-2020[/B]", WhatsNewTestMarker + "Faster.", WhatsNewTestSeparator,
                              "[B]Version 1.0, 01-Jan-2020[/B]", WhatsNewTestMarker + "First.",
                              WhatsNewTestMarker + "Second.", WhatsNewTestMarker + "Third."}));
    // The second entry is filed as "whatsnew#1" and still counts; every list
    // id shows the same, and nothing is recorded.
    EXPECT_EQ(narrow(older->getFiledName()), "whatsnew#1");
    EXPECT_EQ(items(7).size(), 7u);
    EXPECT_EQ(list->getListItemValue(0, 3), -1);
    EXPECT_FALSE(list->getIsListItemDisabled(0, 3));
}

TEST_F(DynListWhatsNewTest, SeparatorsFollowTheRootPositionAndMissingPartsStayEmpty)
{
    // Not the root's first child: a separator line before the first heading.
    entry("project");
    entry("whatsnew-old");
    CObject* notes = entry("whatsnew", "0.9");
    add(notes, "empty-note");
    note(notes, {nullptr, "Kept."});
    entry("whatsnew", nullptr, "05-May-2019");
    EXPECT_EQ(items(), Lines({WhatsNewTestSeparator, "[B]Version , [/B]", WhatsNewTestSeparator, "[B]Version 0.9, [/B]",
                              WhatsNewTestMarker, WhatsNewTestMarker + "Kept.", WhatsNewTestSeparator,
                              "[B]Version , 05-May-2019[/B]"}));
}

TEST_F(DynListWhatsNewTest, NoMatchingChildOrNoSharedTreeGivesNoItems)
{
    entry("project");
    entry("news", "1.0", "01-Jan-2020");
    EXPECT_TRUE(items().empty());
    CObject::SharedObject.detach();
    EXPECT_TRUE(items().empty());
    CObject::SharedObject = shared;
}
