/*
 * Checks the core object tree: how children are named and numbered, how full names and filing keys
 * are formed, what a tag turns into at creation, when objects become read-only or shortcuts, where
 * ids come from, how class handler tables are built and which states initialisation passes
 * through. Each test builds a small tree with makeRoot and add from the tree fixture. Recorder
 * objects write their handler calls into calls(), and errors are read back line by line with
 * takeLines, which lets the tests compare messages and the path suffixes appended to them.
 */
#include "Core/Objects/CObject.h"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

#include "Core/ObjectTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

using Names = std::vector<std::string>;

// The tree fixture is used unchanged; the helpers below supply the only extra classes and
// handlers.
class CObjectTest : public TreeFixture {};

// A class whose performAddChild fails.
class CRefusingParent : public CObject {
public:
    static CObject* create() { return new CRefusingParent; }
    long performAddChild(CObject*) override
    {
        // Every call fails with the text "No children." and the parent's full name, whatever child
        // is passed in.
        return createErrorCode(0, "Sources/Test/CRefusingParent", 7, getFullName(), "@ziqstr_Test_refuse No children.");
    }
};

// These handlers do nothing and return success; the tests tell them apart only by their addresses
// in a table.
long plainA(CObject*)
{
    return 0;
}
long plainB(CObject*)
{
    return 0;
}
long withAttrs(CObject*, CAttributeMap&)
{
    return 0;
}
long attrHandler(CObject*, CAttribute&)
{
    return 0;
}

// Starts from the plain object's registrations, then maps event "press" to plainA and attribute
// "size" to attrHandler.
void registerBase(CObjectHandlers& h)
{
    CObject::registerHandlers(h);
    h.regEvent("press", &plainA);
    h.regAttribute("size", &attrHandler);
}

void registerDerived(CObjectHandlers& h)
{
    registerBase(h);
    // Registering "press" again after the base replaces plainA with plainB in this table.
    h.regEvent("press", &plainB);
}

} // namespace

TEST_F(CObjectTest, RepeatedAndNumberedNamesNumberThemselves)
{
    struct Case {
        Names requested;
        Names given;
    };
    // Numbering traces: after "knob#5" a bare "knob" is free, but the next one continues past the
    // largest number to "knob#6"; "#0", a non-numeric suffix and an empty suffix give the bare
    // name or the next free number; "##3", "#0x10" and "#$a" are read as 3, 16 and 10.
    Case const cases[] = {
        {{"knob", "knob", "knob"}, {"knob", "knob#1", "knob#2"}},
        {{"knob#5", "knob", "knob"}, {"knob#5", "knob", "knob#6"}},
        {{"knob#0", "knob#x", "knob#"}, {"knob", "knob#1", "knob#2"}},
        {{"knob##3", "knob#0x10", "knob#$a"}, {"knob#3", "knob#16", "knob#10"}},
        {{"knob", "knob#1", "knob#1"}, {"knob", "knob#1", "knob#2"}},
        {{"", "", ""}, {"", "#1", "#2"}},
        // A negative number is dropped, so every child keeps a name that finds it.
        {{"knob#-2", "knob#-2"}, {"knob", "knob#1"}},
        // The counter does not run past the largest int.
        {{"knob#2147483647", "knob", "knob"}, {"knob#2147483647", "knob", "knob#1"}},
    };
    // Each case gets its own root and "panel", so the numbers never depend on an earlier case.
    for (auto const& c : cases) {
        CObject* parent = add(makeRoot(), "panel");
        Names given;
        for (auto const& name : c.requested)
            given.push_back(narrow(add(parent, name.c_str())->getStringAttribute("name")));
        EXPECT_EQ(given, c.given) << c.requested[0];
    }
}

TEST_F(CObjectTest, FullNamesJoinTheNamesFromTheRootDown)
{
    CObject* root = makeRoot();
    CObject* plugin = add(root, "plugin");
    CObject* main = add(plugin, "modMain");
    CObject* knob1 = add(main, "knob");
    CObject* knob2 = add(main, "knob");
    // The root's name is empty, so full names start at its first child and join each level with a
    // dot, numbered suffix included.
    EXPECT_EQ(narrow(root->getFullName()), "");
    EXPECT_EQ(narrow(plugin->getFullName()), "plugin");
    EXPECT_EQ(narrow(knob1->getFullName()), "plugin.modMain.knob");
    EXPECT_EQ(narrow(knob2->getFullName()), "plugin.modMain.knob#1");
    EXPECT_EQ(narrow(knob2->getStringAttribute("full-name")), "plugin.modMain.knob#1");
    EXPECT_EQ(knob2->getParent(), main);
    EXPECT_EQ(knob2->getRoot(), root);
    EXPECT_EQ(main->getChildCount(), 2);
    EXPECT_EQ(main->getChild(1), knob2);

    // A name made only of digits is stored as an Int attribute, not as text.
    CObject* numeric = add(plugin, "42");
    EXPECT_EQ(numeric->findAttribute("name")->getType(), CAttribute::Int);
    EXPECT_EQ(numeric->getIntAttribute("name"), 42);
}

// The base name and number a child was filed under are kept apart from its "name" attribute.
TEST_F(CObjectTest, ChildKeepsTheKeyItWasFiledUnder)
{
    CObject* parent = add(makeRoot(), "list");
    add(parent, "item");
    CObject* second = add(parent, "item");
    EXPECT_EQ(narrow(second->getFiledBaseName()), "item");
    EXPECT_EQ(second->getFiledNumber(), 1);
    // Renaming the child later does not change where it is filed.
    ASSERT_EQ(second->setAttribute("name", CString("other#4"), true), 0);
    EXPECT_EQ(narrow(second->getFiledBaseName()), "item");
    EXPECT_EQ(second->getFiledNumber(), 1);
}

// An unknown tag gives a plain object and one console line each time it is used; the "template",
// "content" and registered tags log nothing.
TEST_F(CObjectTest, UnknownTagMakesPlainObjectAndLogsOnce)
{
    CObject* root = makeRoot();
    CObject* plugin = add(root, "plugin");
    CObject* main = add(plugin, "modMain");
    console.lines.clear();

    CObject* x = add(main, "x", "my:tag");
    EXPECT_EQ(typeid(*x), typeid(CObject));
    EXPECT_EQ(narrow(x->getTag()), "my:tag");
    add(root, "y", "my:other");
    add(main, "t", "template");
    add(main, "c", "content");
    add(main, "registered", CRecorder::Tag);
    // A line gets " // " and the parent's full name only when the parent has one, which is why the
    // object under the root ends bare.
    EXPECT_EQ(console.lines, (Names{"Creating CObject 'x' (tag 'my:tag') // plugin.modMain",
                                    "Creating CObject 'y' (tag 'my:other')"}));

    // The line names the requested name, before numbering.
    console.lines.clear();
    add(main, "x", "my:tag");
    EXPECT_EQ(console.lines, (Names{"Creating CObject 'x' (tag 'my:tag') // plugin.modMain"}));

    // A long name is cut where the line buffer ends.
    console.lines.clear();
    std::string const longName(3000, 'n');
    add(main, longName.c_str(), "my:tag");
    ASSERT_EQ(console.lines.size(), 1u);
    // The line is capped at 1023 characters, so a 3000-character name is truncated.
    EXPECT_EQ(console.lines[0].size(), 1023u);
    EXPECT_EQ(console.lines[0].rfind("Creating CObject 'nnn", 0), 0u);
}

// A registered tag runs the class's creator and gets its handler table, so only the recorder knows
// the "ping" event.
TEST_F(CObjectTest, RegisteredTagUsesItsCreatorAndTable)
{
    CObject* root = makeRoot();
    CObject* rec = add(root, "r", CRecorder::Tag);
    EXPECT_NE(dynamic_cast<CRecorder*>(rec), nullptr);
    EXPECT_EQ(rec->runEvent("ping"), 0);
    EXPECT_EQ(calls(), (Names{"r:ping"}));

    // An unknown tag and a root get the default table: no "ping".
    CObject* plain = add(root, "p", "my:tag");
    EXPECT_EQ(takeLines(plain->runEvent("ping")).at(0), "Unknown event 'ping'.");
    EXPECT_EQ(takeLines(root->runEvent("ping")).at(0), "Unknown event 'ping'.");
}

TEST_F(CObjectTest, ReadOnlyParentRefusesChildren)
{
    CObject* parent = add(makeRoot(), "frozen");
    // Initialised while there is no shared tree: the object turns read-only.
    CObject::SharedObject.detach();
    ASSERT_EQ(parent->initChilds(), 0);
    CObject::SharedObject = shared;
    EXPECT_TRUE(parent->isReadOnly());

    CObject* out = parent;
    // The refused call leaves the output pointer as it was and adds no child, and its error has
    // two lines, the message and a source line ending in the object's path.
    long err = parent->addChild(out, "core:object", "c", false);
    EXPECT_EQ(out, parent);
    EXPECT_EQ(parent->getChildCount(), 0);
    auto lines = takeLines(err);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Error adding child to read-only object.");
    EXPECT_NE(lines[1].find("Sources/Core/Objects/CObject"), std::string::npos);
    EXPECT_NE(lines[1].find(") // frozen"), std::string::npos);

    // Its setters store nothing.
    EXPECT_EQ(parent->setAttribute("a", 5, true), 0);
    EXPECT_EQ(parent->findAttribute("a"), nullptr);

    CObject* other = add(makeRoot(), "fine");
    ASSERT_EQ(other->initChilds(), 0);
    EXPECT_FALSE(other->isReadOnly());
}

// A "core:shortcut" object is not a shortcut itself; every object below one is, at any depth.
TEST_F(CObjectTest, ChildrenOfAShortcutObjectAreShortcuts)
{
    CObject* root = makeRoot();
    CObject* sc = add(root, "sc", "core:shortcut");
    CObject* inner = add(sc, "inner", "core:shortcut");
    CObject* below = add(inner, "below");
    EXPECT_FALSE(sc->isShortcut());
    EXPECT_TRUE(inner->isShortcut());
    EXPECT_TRUE(below->isShortcut());
    EXPECT_FALSE(add(root, "plain")->isShortcut());
}

// Ids count up in creation order across the whole tree, 1, 2, 3 after the root's 0, whatever the
// depth.
TEST_F(CObjectTest, IdsComeFromTheTreeServerInCreationOrder)
{
    CObject* root = makeRoot();
    EXPECT_EQ(root->getId(), 0);
    CObject* a = add(root, "a");
    CObject* b = add(a, "b");
    CObject* c = add(root, "c");
    EXPECT_EQ(a->getId(), 1);
    EXPECT_EQ(b->getId(), 2);
    EXPECT_EQ(c->getId(), 3);
    EXPECT_EQ(b->getNotifyServer(), root->getNotifyServer());
    EXPECT_EQ(b->getNotifyServerId(), root->getNotifyServer()->getId());

    // Objects in the shared tree, and the shared root itself, get -1 for both their own id and
    // their server id.
    CObject* s = add(shared, "is");
    EXPECT_EQ(s->getId(), -1);
    EXPECT_EQ(shared->getId(), -1);
    EXPECT_EQ(s->getNotifyServerId(), -1);

    // Server ids are handed out one after another and never reused.
    int const first = makeRoot()->getNotifyServerId();
    EXPECT_EQ(makeRoot()->getNotifyServerId(), first + 1);
}

// A failing performAddChild is reported with three lines, yet the child has already been filed
// under the parent and keeps its full name "strict.kid".
TEST_F(CObjectTest, FailedPerformAddChildKeepsTheChild)
{
    ensureClass("test:refusing", &CRefusingParent::create, &CObject::registerHandlers);
    CObject* parent = add(makeRoot(), "strict", "test:refusing");
    CObject* child = nullptr;
    auto lines = takeLines(parent->addChild(child, "core:object", "kid", false));
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(parent->getChildCount(), 1);
    EXPECT_EQ(narrow(child->getFullName()), "strict.kid");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "No children.");
    EXPECT_NE(lines[2].find(" // strict"), std::string::npos);
}

TEST_F(CObjectTest, RegistrationRefusesADuplicateTagAndKeepsTheFirst)
{
    // Erasing the tag before and after lets the test run again in the same process.
    CObject::Creators.erase("test:dup");
    ASSERT_EQ(CApplication::registerClass({"test:dup", &CRecorder::create, &CObject::registerHandlers}), 0);
    int const tables = CApplication::ObjectHandlers.getItemCount();
    // The second row for the same tag is refused with a three-line error, and the first creator
    // stays, so "d" is still built as a recorder.
    auto lines = takeLines(CApplication::registerClass({"test:dup", &CObject::create, &CObject::registerHandlers}));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Creator for 'test:dup' has already been registered.");
    EXPECT_EQ(lines[1].rfind("Sources/Core/Objects/CObject.cpp(", 0), 0u);
    EXPECT_EQ(lines[2].rfind("Sources/Core/App/CApplication.cpp(", 0), 0u);
    // The refused row's table stays with the others.
    EXPECT_EQ(CApplication::ObjectHandlers.getItemCount(), tables + 1);
    CObject* made = add(makeRoot(), "d", "test:dup");
    EXPECT_NE(dynamic_cast<CRecorder*>(made), nullptr);
    CObject::Creators.erase("test:dup");
}

TEST_F(CObjectTest, ClassTablesStartFromTheBaseRegistrations)
{
    for (char const* tag : {"test:base", "test:base2", "test:derived"})
        CObject::Creators.erase(tag);
    ASSERT_EQ(CApplication::registerClass({"test:base", &CObject::create, &registerBase}), 0);
    ASSERT_EQ(CApplication::registerClass({"test:base2", &CObject::create, &registerBase}), 0);
    ASSERT_EQ(CApplication::registerClass({"test:derived", &CObject::create, &registerDerived}), 0);
    CObjectHandlers* base = CObject::Creators.findNode("test:base")->value.getHandlers();
    CObjectHandlers* base2 = CObject::Creators.findNode("test:base2")->value.getHandlers();
    CObjectHandlers* derived = CObject::Creators.findNode("test:derived")->value.getHandlers();

    // One table per class, even with one registration function.
    EXPECT_NE(base, base2);
    EXPECT_EQ(base2->eventHandlers.getItemCount(), base->eventHandlers.getItemCount());
    // The derived class replaces the base's handler in its own table only.
    EXPECT_EQ(derived->eventHandlers.findNode("press")->value.handler, &plainB);
    EXPECT_EQ(base->eventHandlers.findNode("press")->value.handler, &plainA);
    EXPECT_NE(derived->attributeHandlers.findNode("size"), nullptr);

    // Registering the same event twice keeps only the last handler: the plain form replaces the
    // with-attributes form and clears it.
    CObjectHandlers table;
    table.regEvent("e", &withAttrs);
    table.regEvent("e", &plainA);
    CEventHandler const& e = table.eventHandlers.findNode("e")->value;
    EXPECT_FALSE(e.withAttributes);
    EXPECT_EQ(e.handler, &plainA);
    EXPECT_EQ(e.handlerWithAttributes, nullptr);

    for (char const* tag : {"test:base", "test:base2", "test:derived"})
        CObject::Creators.erase(tag);
}

// createChild through add stops at StateConstructed; init defers attribute handlers, initAttrs
// runs them and sets StateAttrsDone, and initChilds ends in StateChildsDone.
TEST_F(CObjectTest, InitialisationStepsSetTheirStates)
{
    CObject* root = makeRoot();
    EXPECT_EQ(root->getState(), CObject::StateChildsDone);
    CObject* c = add(root, "c", CRecorder::Tag);
    EXPECT_EQ(c->getState(), CObject::StateConstructed);
    ASSERT_EQ(c->setAttribute("a", CString("one"), false), 0);
    ASSERT_EQ(c->init(), 0);
    EXPECT_EQ(c->getState(), CObject::StateInitDone);
    EXPECT_TRUE(calls().empty());
    ASSERT_EQ(c->initAttrs(), 0);
    EXPECT_EQ(c->getState(), CObject::StateAttrsDone);
    EXPECT_EQ(calls(), (Names{"c:attr=one"}));
    ASSERT_EQ(c->initChilds(), 0);
    EXPECT_EQ(c->getState(), CObject::StateChildsDone);
}

// locateEventBridge returns the nearest ancestor that owns a thread and fills in its bridge and
// thread; an object outside that subtree gets nullptr and an untouched bridge pointer.
TEST_F(CObjectTest, ThreadOwnerIsTheNearestObjectThatOwnsAThread)
{
    struct CNullBridge : CObjectEventBridge {
        long bridgeEvent(CAttributeMap const&) override { return 0; }
    } bridge;

    CObject* root = makeRoot();
    CObject* ui = addThreadOwner(root, "ui", &bridge);
    CObject* deep = add(add(ui, "panel"), "knob");
    CObject* outside = add(root, "other");

    pthread_t thread{};
    CObjectEventBridge* found = nullptr;
    EXPECT_EQ(deep->locateEventBridge(thread, found), ui);
    EXPECT_EQ(found, &bridge);
    // The owner was registered by the fixture from the test thread, so the thread handed back is
    // the current one.
    EXPECT_TRUE(pthread_equal(thread, pthread_self()));
    found = nullptr;
    EXPECT_EQ(outside->locateEventBridge(thread, found), nullptr);
    EXPECT_EQ(found, nullptr);
}
