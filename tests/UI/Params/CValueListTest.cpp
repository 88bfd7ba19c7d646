// Value lists: entries from document children, full and short forms, the
// leading entries and the limit, and when "values-changed" is sent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ValueListTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

using Lines = std::vector<std::string>;

// One document child: its parent by index into the children made so far
// (-1: the list), its tag and one attribute.
struct ValueListTestChild {
    // -1 makes the list the parent; any other value must be the index of an earlier child in the
    // same vector.
    int parent;
    char const* tag;
    // Null means the child gets no attribute, and value is then not read.
    char const* attr;
    char const* value;
};

class ValueListTest : public ValueListFixture {
protected:
    // Builds a plain value list named manual whose children are added in makeList's callback, each
    // named c0, c1 and so on by position; failures are only expected, so the list is returned even
    // then.
    CValueList* manual(ValueListAttrs const& attrs, std::vector<ValueListTestChild> const& children)
    {
        CObject* made = nullptr;
        auto addChildren = [&](CObject* list) {
            std::vector<CObject*> madeChildren;
            for (size_t i = 0; i < children.size(); ++i) {
                auto const& c = children[i];
                // A parent must come before its children, since madeChildren holds only the
                // children already made.
                CObject* parent = c.parent < 0 ? list : madeChildren[size_t(c.parent)];
                CObject* child = add(parent, ("c" + std::to_string(i)).c_str(), c.tag);
                if (c.attr) {
                    EXPECT_EQ(child->setAttribute(c.attr, c.value, false), 0);
                }
                madeChildren.push_back(child);
            }
        };
        EXPECT_EQ(makeList(CValueList::Tag, "manual", attrs, addChildren, made), 0);
        return static_cast<CValueList*>(made);
    }
    // Paragraphs with the texts as their "content".
    static std::vector<ValueListTestChild> paragraphs(std::vector<char const*> const& texts)
    {
        // Each text becomes a top-level paragraph, which a manual list reads as one entry.
        std::vector<ValueListTestChild> out;
        for (char const* t : texts)
            out.push_back({-1, "ui:textview-p", "content", t});
        return out;
    }
};

} // namespace

// The first build sends values-changed and then value-list-ready; the full and short forms match
// because no separator is set.
TEST_F(ValueListTest, ScaleEntriesAreAnnouncedOnceThenReady)
{
    // As the document writes the scale selector: texts inside paragraphs.
    CValueList* list = manual({}, {{-1, "ui:textview-p", nullptr, nullptr},
                                   {0, "content", "value", "80%"},
                                   {-1, "ui:textview-p", nullptr, nullptr},
                                   {2, "content", "value", "100%"},
                                   {-1, "ui:textview-p", nullptr, nullptr},
                                   {4, "content", "value", "125%"}});
    EXPECT_EQ(entries(list, false), Lines({"80%", "100%", "125%"}));
    EXPECT_EQ(entries(list, true), Lines({"80%", "100%", "125%"}));
    EXPECT_EQ(events->take(), Lines({"values-changed", "value-list-ready"}));

    // An unchanged rebuild is silent; so is a list that stays empty.
    EXPECT_EQ(list->runEvent("update-values"), 0);
    // A rebuild with the same entries sends nothing, and a list that stays empty sends only
    // value-list-ready.
    EXPECT_TRUE(events->take().empty());
    manual({}, {});
    EXPECT_EQ(events->take(), Lines({"value-list-ready"}));
}

TEST_F(ValueListTest, ChildrenJoinIntoEntriesByParagraph)
{
    struct Case {
        char const* what;
        std::vector<ValueListTestChild> children;
        Lines expected;
    };
    // Loose text gathers until a paragraph ends it, so x joins the paragraph y, and z, left after
    // the last paragraph, forms its own entry; a line break becomes [BR].
    Case const cases[] = {
        {"a line break inside a paragraph",
         {{-1, "ui:textview-p", nullptr, nullptr},
          {0, "content", "value", "A"},
          {0, "ui:textview-br", nullptr, nullptr},
          {0, "content", "value", "B"}},
         {"A[BR]B"}},
        {"loose text joins the next paragraph's own text; text after the last is an entry",
         {{-1, "content", "value", "x"}, {-1, "ui:textview-p", "content", "y"}, {-1, "content", "value", "z"}},
         {"xy", "z"}},
        {"another tag between two texts does not split them, nor is its subtree read",
         {{-1, "content", "value", "a"},
          {-1, "ui:button", nullptr, nullptr},
          {1, "content", "value", "hidden"},
          {-1, "content", "value", "b"}},
         {"ab"}},
        {"empty paragraphs and missing values give nothing",
         {{-1, "ui:textview-p", nullptr, nullptr},
          {-1, "content", nullptr, nullptr},
          {-1, "ui:textview-p", "content", ""}},
         {}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(entries(manual({}, c.children), true), c.expected);
    }
}

TEST_F(ValueListTest, ShortFormsAreCutBeforeTheLastSeparator)
{
    struct Case {
        char const* separator;
        char const* entry;
        char const* shortForm;
    };
    // Only the part after the last separator is cut: a;b;c keeps a;b and ;x keeps the empty text
    // before it. A separator that never occurs, or an empty one, leaves the entry whole.
    Case const cases[] = {
        {";", "a;b;c", "a;b"},     {";", ";x", ""},      {";", "plain", "plain"},
        {"::", "a::b::c", "a::b"}, {"::", "a:b", "a:b"}, {"", "a;b", "a;b"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.separator) + " " + c.entry);
        CValueList* list = manual({{"separator-char", c.separator}}, paragraphs({c.entry}));
        EXPECT_EQ(entries(list, false), Lines({c.shortForm}));
        EXPECT_EQ(entries(list, true), Lines({c.entry}));
    }
}

TEST_F(ValueListTest, LeadingEntriesStandBeforeTheLimit)
{
    // The empty entry --- stands before the limit, so a limit of 2 still keeps a and b after it:
    // three entries, one of them leading.
    CValueList* empty = manual({{"add-empty-value", "true"}, {"max-capacity", "2"}}, paragraphs({"a", "b", "c"}));
    EXPECT_EQ(entries(empty), Lines({"---", "a", "b"}));
    EXPECT_EQ(empty->getLeadingItemCount(), 1);

    // A manual list with its manual items in front lists them twice; the
    // limit cuts only the second copy.
    CValueList* twice = manual({{"is-add-manual-items", "true"}}, paragraphs({"a", "b"}));
    // The manual items come first, then the entries built from the same paragraphs; a limit of 1
    // keeps a, b and one more a.
    EXPECT_EQ(entries(twice), Lines({"a", "b", "a", "b"}));
    CValueList* cut = manual({{"is-add-manual-items", "true"}, {"max-capacity", "1"}}, paragraphs({"a", "b"}));
    EXPECT_EQ(entries(cut), Lines({"a", "b", "a"}));

    // No limit at 0 or below; a changed limit rebuilds at once.
    CValueList* open = manual({{"max-capacity", "-3"}}, paragraphs({"a", "b", "c"}));
    EXPECT_EQ(entries(open), Lines({"a", "b", "c"}));
    events->take();
    // Setting the same limit again sends nothing, while 2 cuts the list to a and b and announces
    // it once.
    EXPECT_EQ(open->setAttribute("max-capacity", "-3", true), 0);
    EXPECT_TRUE(events->take().empty());
    EXPECT_EQ(open->setAttribute("max-capacity", "2", true), 0);
    EXPECT_EQ(entries(open), Lines({"a", "b"}));
    EXPECT_EQ(events->take(), Lines({"values-changed"}));
}

TEST_F(ValueListTest, SetValuesAlwaysAnnouncesAndTheNextRebuildReplacesIt)
{
    // The paragraph x;1 gives the short form x through the separator.
    CValueList* list = manual({{"separator-char", ";"}}, paragraphs({"x;1"}));
    events->take();
    CStructArray<CString, 32> values;
    values.add(CString("a;b"));
    // Two identical setValues calls each send values-changed, and their texts are stored as given,
    // not cut at ;.
    EXPECT_EQ(list->setValues(values), 0);
    EXPECT_EQ(list->setValues(values), 0);
    EXPECT_EQ(events->take(), Lines({"values-changed", "values-changed"}));
    EXPECT_EQ(entries(list, false), Lines({"a;b"})); // not cut

    // update-values rebuilds from the children, putting back x;1 and its short form x.
    EXPECT_EQ(list->runEvent("update-values"), 0);
    EXPECT_EQ(entries(list, false), Lines({"x"}));
    EXPECT_EQ(entries(list, true), Lines({"x;1"}));
    EXPECT_EQ(events->take(), Lines({"values-changed"}));

    // Attributes read at init are not read again.
    EXPECT_EQ(list->setAttribute("separator-char", "", true), 0);
    EXPECT_EQ(list->setAttribute("add-empty-value", "true", true), 0);
    EXPECT_EQ(list->runEvent("update-values"), 0);
    EXPECT_EQ(entries(list, false), Lines({"x"}));
}
