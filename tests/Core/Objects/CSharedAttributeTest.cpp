// Shared attributes: one attribute of each editor kept equal to a string item
// of the application data, through a scratch Preferences folder and the main
// loop (updates are always asynchronous).
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Core/AppDataTestSupport.h"
#include "Core/MainLoopTestSupport.h"
#include "Core/ObjectTestSupport.h"
#include "Core/Objects/CSharedAttribute.h"

using namespace ziq;
using namespace ziqtest;

namespace {

using Pairs = std::vector<std::pair<char const*, char const*>>;
// Subfolder of the user's configuration base where the local store keeps its item files; tests
// read and plant files at tree.user(LocalSub) plus the item name.
char const* const LocalSub = "Quarmel/Audio Plug-Ins/Quendralux/";

class CSharedAttributeTest : public TreeFixture {
protected:
    void SetUp() override
    {
        TreeFixture::SetUp();
        // The shared attribute class gets its own handlers, while the loop owner gets only plain
        // CObject handlers.
        ensureClass(CSharedAttribute::Tag, &CSharedAttribute::create, &CSharedAttribute::registerHandlers);
        ensureClass(CLoopOwner::Tag, &CLoopOwner::create, &CObject::registerHandlers);
        // With the manual clock, queued updates run only inside drainLoop, so each test decides
        // when asynchronous updates land. Draining before attaching clears anything still queued
        // from an earlier test.
        useManualLoopClock();
        drainLoop();
        tree.attach(AppDataLocal);
        tree.attach(AppDataGlobal);
    }

    void TearDown() override
    {
        // Runs updates still queued while their objects exist, before the tree is torn down.
        drainLoop();
        TreeFixture::TearDown();
        // The stores outlive the test: no cached item may leak into the next.
        AppDataLocal.assignBaseFolder();
        AppDataGlobal.assignBaseFolder();
    }

    // A new editor: a root with the main-loop thread owner "ui" and its
    // "local-data" folder.
    CObject* editor()
    {
        CObject* ui = build(makeRoot(), "ui", CLoopOwner::Tag);
        // The resulting object path is "ui.local-data", which is the prefix that error lines and
        // links use.
        return build(ui, "local-data", "core:object");
    }

    // Creates the shared attribute; its creation error, if any.
    long makeShared(CObject* parent, char const* name, Pairs const& pairs, CSharedAttribute*& out)
    {
        CAttributeMap m;
        for (auto const& [key, value] : pairs)
            m[key] = value;
        // Cleared first so a caller can tell whether the object was made even when the returned
        // error is nonzero.
        out = nullptr;
        return parent->createChild(out, CSharedAttribute::Tag, name, false, nullptr, &m);
    }

    CSharedAttribute* shared(CObject* parent, char const* name, Pairs const& pairs)
    {
        CSharedAttribute* made = nullptr;
        EXPECT_EQ(makeShared(parent, name, pairs, made), 0);
        return made;
    }

    // "ui-scale" as the editor's document declares it.
    CSharedAttribute* uiScale(CObject* parent)
    {
        return shared(parent, "ui-scale", {{"is-global", "false"}, {"attribute", "scale"}, {"def-value", "1.0"}});
    }

    static std::string text(CObject const* o, char const* name) { return toStd(o->getStringAttribute(name)); }

    // Counts the bridges registered on the store's filter for this item name; each live shared
    // attribute on the item adds one, and releasing it removes one.
    static int followers(CAppData& store, char const* item)
    {
        CString const name(item);
        return store.getBridgeCount(store.getFilter(&name));
    }

    AppDataTree tree;
};

// The table shows that a missing "is-global" means local, just like "false". "data-name" overrides
// the object name as the item name, and without "def-value" the text is empty. In the global case
// the stored "3" wins over the default "1.0".
TEST_F(CSharedAttributeTest, StoreItemNameAndDefault)
{
    // A global item of the same name must not be read by a local object.
    ASSERT_TRUE(AppDataGlobal.setString("ui-scale", "3", nullptr));
    struct Case {
        Pairs attributes;
        CAppData* store;
        char const* item;
        char const* value;
    };
    Case const cases[] = {
        {{{"attribute", "scale"}, {"def-value", "1.0"}}, &AppDataLocal, "ui-scale", "1.0"},
        {{{"attribute", "scale"}, {"is-global", "false"}, {"def-value", "1.0"}}, &AppDataLocal, "ui-scale", "1.0"},
        {{{"attribute", "scale"}, {"is-global", "true"}, {"def-value", "1.0"}}, &AppDataGlobal, "ui-scale", "3"},
        {{{"attribute", "scale"}, {"data-name", "other"}, {"def-value", "2"}}, &AppDataLocal, "other", "2"},
        {{{"attribute", "scale"}}, &AppDataLocal, "ui-scale", ""},
    };
    // A single editor serves every case: each attribute is released before the next one takes the
    // same name.
    CObject* data = editor();
    for (auto const& c : cases) {
        SCOPED_TRACE(c.item + std::string(" ") + c.value);
        CSharedAttribute* s = shared(data, "ui-scale", c.attributes);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->getStore(), c.store);
        EXPECT_EQ(toStd(s->getItemName()), c.item);
        ASSERT_NE(s->findAttribute("scale"), nullptr);
        EXPECT_EQ(text(s, "scale"), c.value);
        EXPECT_EQ(followers(*c.store, c.item), 1);
        s->release();
        EXPECT_EQ(followers(*c.store, c.item), 0);
    }
}

TEST_F(CSharedAttributeTest, ChangeReachesEveryEditorAndSurvivesAReload)
{
    CSharedAttribute* one = uiScale(editor());
    CSharedAttribute* two = uiScale(editor());
    // Another object name on the same item follows too; the global item of
    // that name does not.
    CObject* data = two->getParent();
    // Without a def-value the alias shows "" rather than "1.0", so uiScale's default lives only in
    // its own attribute and is never written into the item.
    CSharedAttribute* alias = shared(data, "scale-copy", {{"attribute", "s"}, {"data-name", "ui-scale"}});
    // Same object name under the same parent, but bound to the global store, so the local write
    // must not reach it.
    CSharedAttribute* global =
        shared(data, "ui-scale", {{"attribute", "scale"}, {"is-global", "true"}, {"def-value", "1.0"}});
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(text(alias, "s"), "");

    // A return of 0 only means the write was accepted; attributes change when the loop runs.
    ASSERT_EQ(one->setValue("1.5"), 0);
    // Asynchronous, for the writer as well.
    EXPECT_EQ(text(one, "scale"), "1.0");
    EXPECT_EQ(text(two, "scale"), "1.0");
    drainLoop();
    EXPECT_EQ(text(one, "scale"), "1.5");
    EXPECT_EQ(text(two, "scale"), "1.5");
    EXPECT_EQ(text(alias, "s"), "1.5");
    EXPECT_EQ(text(global, "scale"), "1.0");

    // On disk as one string block.
    std::string payload;
    // The item file must hold exactly one block, and that block must be a string block.
    ASSERT_TRUE(readOneBlock(readFile(tree.user(LocalSub) + "ui-scale"), BlockIdString, payload));

    // A store that forgot its cache reads the file again.
    tree.attach(AppDataLocal);
    // The new attribute reads "1.5" from the file, not its def-value, because the reattached store
    // no longer has the item cached.
    CSharedAttribute* three = uiScale(editor());
    EXPECT_EQ(text(three, "scale"), "1.5");
}

TEST_F(CSharedAttributeTest, StoredTextIsTypedButNeverResolved)
{
    CObject* data = editor();
    data->getParent()->setAttribute("title", "Quendralux", true);
    CSharedAttribute* s = shared(data, "ui-color-scheme", {{"attribute", "palette-name"}, {"def-value", "Military"}});
    EXPECT_EQ(text(s, "palette-name"), "Military");
    struct Case {
        char const* stored;
        CAttribute::Type type;
    };
    // Plain text is typed by its form: "true" becomes a Bool, "2" an Int, and "0.8" stays a
    // String. Brace references stay literal strings.
    Case const cases[] = {
        {"true", CAttribute::Bool},           {"2", CAttribute::Int},
        {"0.8", CAttribute::String},          {"{title}", CAttribute::String},
        {"{*/ui title}", CAttribute::String},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.stored);
        ASSERT_EQ(s->setValue(c.stored), 0);
        drainLoop();
        EXPECT_EQ(text(s, "palette-name"), c.stored);
        EXPECT_EQ(s->findAttribute("palette-name")->getType(), c.type);
    }
    // No live link was made by the last text.
    data->getParent()->setAttribute("title", "changed", true);
    // Had the reference been resolved, the title change would show here.
    EXPECT_EQ(text(s, "palette-name"), "{*/ui title}");
}

TEST_F(CSharedAttributeTest, FollowersGetTheStoredTextAsItStands)
{
    // The scale selector follows "ui-scale" as the editor's document links it.
    ASSERT_TRUE(AppDataLocal.setString("ui-scale", "{/ui title}", nullptr));
    CObject* data = editor();
    CObject* ui = data->getParent();
    ASSERT_EQ(ui->setAttribute("title", "Quendralux", true), 0);
    CSharedAttribute* s = uiScale(data);
    CObject* selector = build(ui, "scale-selector");
    // The link resolves the shared attribute's value and hands over "{/ui title}" verbatim instead
    // of the ui title "Quendralux".
    ASSERT_EQ(selector->setAttribute("scale", "{*/ui.local-data.ui-scale scale}", true), 0);
    EXPECT_EQ(text(selector, "scale"), "{/ui title}");

    ASSERT_EQ(s->setValue("{*/ui title}"), 0);
    drainLoop();
    EXPECT_EQ(text(selector, "scale"), "{*/ui title}");
    // No live link to the title was made.
    ASSERT_EQ(ui->setAttribute("title", "changed", true), 0);
    EXPECT_EQ(text(selector, "scale"), "{*/ui title}");
    ASSERT_EQ(s->setValue("1.5"), 0);
    drainLoop();
    // The link itself stays live: a plain value written later still reaches the selector after the
    // loop runs.
    EXPECT_EQ(text(selector, "scale"), "1.5");
}

TEST_F(CSharedAttributeTest, UnreadableItemGivesEmptyText)
{
    // Plants a string block the store cannot read as text. The def-value "true" is then not used,
    // and the text is empty.
    AppDataTree::put(tree.user(LocalSub) + "ui-show-hints", blockOf("\xff\xff\xff\x7f", BlockIdString));
    CSharedAttribute* s = shared(editor(), "ui-show-hints", {{"attribute", "show-hints"}, {"def-value", "true"}});
    EXPECT_EQ(text(s, "show-hints"), "");
}

TEST_F(CSharedAttributeTest, MissingAttributeFailsUnattached)
{
    CObject* data = editor();
    // Both a missing "attribute" key and an empty one count as no attached attribute name.
    for (Pairs const& pairs : {Pairs{{"def-value", "1.0"}}, Pairs{{"attribute", ""}}}) {
        CSharedAttribute* s = nullptr;
        auto const lines = takeLines(makeShared(data, "ui-scale", pairs, s));
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[0], "No attached attribute name specified.");
        // The second error line ends with the failing object's path after "//".
        EXPECT_EQ(lines[1].substr(lines[1].find("//")), "// ui.local-data.ui-scale");
        EXPECT_EQ(followers(AppDataLocal, "ui-scale"), 0);
        // The object is still created despite the error, so the test must release it.
        ASSERT_NE(s, nullptr);
        s->release();
    }
}

TEST_F(CSharedAttributeTest, FailedWriteIsReported)
{
    CSharedAttribute* s = uiScale(editor());
    tree.env.unset("XDG_CONFIG_HOME");
    tree.env.unset("HOME");
    // With both variables unset, the store is left without a base folder, so the next write cannot
    // be stored.
    AppDataLocal.assignBaseFolder();
    auto const lines = takeLines(s->setValue("2"));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "The shared value 'ui-scale' could not be stored.");
    drainLoop();
    // A write that fails queues no update, so the value stays at its default.
    EXPECT_EQ(text(s, "scale"), "1.0");
}

TEST_F(CSharedAttributeTest, ReleasedObjectGetsNoUpdate)
{
    CSharedAttribute* one = uiScale(editor());
    CSharedAttribute* two = uiScale(editor());
    EXPECT_EQ(followers(AppDataLocal, "ui-scale"), 2);
    // The update already queued for the released object finds nothing.
    ASSERT_EQ(one->setValue("2"), 0);
    // The release comes after setValue queued an update for this object; draining must then skip
    // it and only update "one".
    two->release();
    EXPECT_EQ(followers(AppDataLocal, "ui-scale"), 1);
    drainLoop();
    EXPECT_EQ(text(one, "scale"), "2");
}

TEST_F(CSharedAttributeTest, WriteFromAnotherThreadUpdatesOnTheMainThread)
{
    CSharedAttribute* s = uiScale(editor());
    long err = -1;
    // Writes from a second thread, which has joined before the loop runs.
    std::thread writer([&] { err = s->setValue("1.25"); });
    writer.join();
    EXPECT_EQ(err, 0);
    // Nothing changes on the writing thread's side; the update waits for the main loop.
    EXPECT_EQ(text(s, "scale"), "1.0");
    drainLoop();
    EXPECT_EQ(text(s, "scale"), "1.25");
}

} // namespace
