// The product list over the items under its child "plugins": the first
// item after loading, stepping with wrap-around both ways, items without
// some texts, texts kept as they stand, and a list without items.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UI/Controls/Info/CPluginInfoList.h"
#include "UI/ViewTestSupport.h"

namespace ziqtest {
namespace {

class PluginInfoList : public ViewFixture {
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        ensureClass(ziq::CPluginInfoList::Tag, &ziq::CPluginInfoList::create, &ziq::CPluginInfoList::registerHandlers);
        // Every list in these tests is added under this window root.
        root = windowRoot();
    }

    // A list whose "plugins" holds one object per title (the texts derived
    // from it); `plugins` false: no such child. The loader's result in err.
    ziq::CPluginInfoList* list(std::vector<char const*> const& titles, bool plugins, long& err)
    {
        // Each call adds a list named products, so a test releases one before building the next.
        auto* v = static_cast<ziq::CPluginInfoList*>(add(root, "products", ziq::CPluginInfoList::Tag));
        EXPECT_EQ(v->init(), 0);
        EXPECT_EQ(v->initAttrs(), 0);
        // Items must exist before initChilds, which loads them and returns the result the tests
        // check.
        if (plugins) {
            ziq::CObject* items = add(v, "plugins");
            for (char const* title : titles) {
                ziq::CObject* item = add(items, title);
                std::string const t = title;
                // An item named untitled gets no title attribute, so its published title is empty.
                if (t != "untitled") {
                    EXPECT_EQ(item->setAttributeLiteral("title", ziq::CString(title), false), 0);
                }
                EXPECT_EQ(item->setAttributeLiteral("text", ziq::CString(("About " + t).c_str()), false), 0);
                EXPECT_EQ(item->setAttributeLiteral("url", ziq::CString(("https://example.com/" + t).c_str()), false),
                          0);
            }
        }
        err = v->initChilds();
        return v;
    }
    static std::string current(ziq::CObject* v)
    {
        // The three published texts are joined with | so that one comparison checks them all.
        return narrow(v->getStringAttribute("current-title")) + "|" + narrow(v->getStringAttribute("current-text")) +
               "|" + narrow(v->getStringAttribute("current-url"));
    }

    ziq::CView* root = nullptr;
};

TEST_F(PluginInfoList, StepsThroughTheItemsWithWrapAroundBothWays)
{
    long err = 0;
    ziq::CPluginInfoList* v = list({"Aurel", "Brisk", "Cadenza"}, true, err);
    ASSERT_EQ(err, 0) << firstLineOf(err);
    // Loading selects the first item.
    EXPECT_EQ(v->currentIndex, 0);
    EXPECT_EQ(current(v), "Aurel|About Aurel|https://example.com/Aurel");

    struct Step {
        char const* event;
        char const* title;
    };
    // Next wraps from Cadenza back to Aurel, and prev from Aurel goes to Cadenza, the last of the
    // three.
    Step const steps[] = {
        {"sel-next", "Brisk"}, {"sel-next", "Cadenza"}, {"sel-next", "Aurel"},   {"sel-prev", "Cadenza"},
        {"sel-prev", "Brisk"}, {"sel-prev", "Aurel"},   {"sel-prev", "Cadenza"},
    };
    for (auto const& s : steps) {
        ASSERT_EQ(v->runEvent(s.event), 0);
        EXPECT_EQ(narrow(v->getStringAttribute("current-title")), s.title) << s.event;
    }
    EXPECT_EQ(current(v), "Cadenza|About Cadenza|https://example.com/Cadenza");
}

TEST_F(PluginInfoList, OneItemStaysSelectedAndMissingTextsAreEmpty)
{
    long err = 0;
    ziq::CPluginInfoList* v = list({"untitled"}, true, err);
    ASSERT_EQ(err, 0) << firstLineOf(err);
    // With one item, next and prev both wrap back to index 0.
    for (char const* event : {"sel-next", "sel-prev", "sel-prev"}) {
        ASSERT_EQ(v->runEvent(event), 0);
        EXPECT_EQ(v->currentIndex, 0);
        EXPECT_EQ(current(v), "|About untitled|https://example.com/untitled");
    }
}

TEST_F(PluginInfoList, ItemTextsArePublishedAsTheyStand)
{
    long err = 0;
    ziq::CPluginInfoList* v = list({"{full-name}"}, true, err);
    ASSERT_EQ(err, 0) << firstLineOf(err);
    // Braces in a title are published unchanged, not expanded.
    EXPECT_EQ(narrow(v->getStringAttribute("current-title")), "{full-name}");
}

TEST_F(PluginInfoList, AListWithoutItemsFailsToLoad)
{
    struct Case {
        char const* name;
        bool plugins;
        char const* message;
    };
    Case const cases[] = {
        {"no plugins child", false, "Unable to find object '.plugins'"},
        {"no items", true, "No plugins on the plugin info list."},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        long err = 0;
        ziq::CPluginInfoList* v = list({}, c.plugins, err);
        // A missing plugins child and an empty one both fail the load, and the list then holds no
        // items.
        ASSERT_NE(err, 0);
        EXPECT_NE(firstLineOf(err).find(c.message), std::string::npos);
        EXPECT_EQ(v->items.getItemCount(), 0);
        // Released so the next case can add a list with the same name.
        v->release();
    }
}

} // namespace
} // namespace ziqtest
