// Run-time templates: where a name is looked up, what an instance is made
// of and in which order its values are set.
#include <tuple>

#include "DocumentTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

using Names = std::vector<std::string>;

// Adds two helpers for template tests; the base fixture supplies the document loader, the shared
// root and the console capture.
class TemplateTest : public DocumentFixture {
protected:
    // Loads a document of templates (name, content tag, body attributes).
    void declare(CObject* into, std::vector<std::tuple<std::string, std::string, Pairs>> const& templates)
    {
        // The document's top node has no attributes and one child per template, so the declared
        // count must match the number of templateLeaf calls that follow.
        DocBytes d;
        d.node({}).children(int(templates.size()));
        for (auto const& [name, contentTag, attributes] : templates)
            d.templateLeaf(name, contentTag, attributes);
        // The load is asked to succeed; a failing load stops the test, so later lookups never run
        // against a half-declared set.
        ASSERT_EQ(load(into, d.bytes(), true), 0);
    }

    // Reports which template an instance came from by its "which" attribute, or "error: " plus the
    // first line of the error, so each expectation is a single string comparison.
    static std::string made(CObject* parent, char const* tag, bool required = true)
    {
        CObject* child = nullptr;
        // The child is always named "made" and gets no creation map and no attribute map, so its
        // values come only from the template body.
        long const err = parent->createChild(child, tag, "made", required, nullptr, nullptr);
        if (err)
            return "error: " + firstLine(err);
        std::string const which = narrow(child->getStringAttribute("which"));
        // The child is released once its value has been read.
        child->release();
        return which;
    }
};

// Lookup goes from the object up through its ancestors, nearest declaration first, then to the
// shared root: inside finds group's "t", sibling only reaches root's, "s" exists only in shared,
// and a fresh root has nothing but shared.
TEST_F(TemplateTest, NearestDeclarationWinsThenTheSharedRoot)
{
    declare(shared, {{"t", "core:object", {{"which", "shared"}}}, {"s", "core:object", {{"which", "shared only"}}}});
    CObject* root = makeRoot();
    declare(root, {{"t", "core:object", {{"which", "root"}}}});
    CObject* group = add(root, "group");
    declare(group, {{"t", "core:object", {{"which", "group"}}}, {"g-only", "core:object", {{"which", "g"}}}});
    CObject* inside = add(group, "inside");
    CObject* sibling = add(root, "sibling");

    EXPECT_EQ(made(inside, "t"), "group");
    EXPECT_EQ(made(group, "t"), "group");
    EXPECT_EQ(made(root, "t"), "root");
    EXPECT_EQ(made(sibling, "t"), "root");
    EXPECT_EQ(made(inside, "s"), "shared only");
    EXPECT_EQ(made(makeRoot(), "t"), "shared");
    // Availability follows the same upward search, so a template declared on group is invisible to
    // group's parent and to its siblings.
    EXPECT_TRUE(inside->isTemplateAvailable("g-only"));
    EXPECT_FALSE(root->isTemplateAvailable("g-only"));
    EXPECT_FALSE(sibling->isTemplateAvailable("g-only"));
    EXPECT_EQ(made(sibling, "g-only"), "error: Run-time template 'g-only' does not exist.");

    // Without the root's template, its tree falls through to the shared one.
    root->findTemplate("t")->release();
    EXPECT_EQ(made(sibling, "t"), "shared");
    EXPECT_EQ(made(inside, "t"), "group");
}

// A template whose name equals a registered class tag is chosen over the class: the instance gets
// the template's content tag and records the template it was made from.
TEST_F(TemplateTest, TemplateIsPreferredToAClassOfTheSameTag)
{
    CObject* root = makeRoot();
    declare(root, {{CRecorder::Tag, "core:object", {{"which", "template"}}}});
    CObject* child = nullptr;
    ASSERT_EQ(root->createChild(child, CRecorder::Tag, "a", false, nullptr, nullptr), 0);
    EXPECT_EQ(child->getTag(), "core:object");
    EXPECT_EQ(child->getTemplateMadeFrom(), root->findTemplate(CRecorder::Tag));
    EXPECT_EQ(child->getStringAttribute("which"), "template");

    // A tag that names no template makes the class.
    ASSERT_EQ(root->createChild(child, "core:object", "b", false, nullptr, nullptr), 0);
    EXPECT_EQ(child->getTemplateMadeFrom(), nullptr);
    EXPECT_EQ(child->getState(), CObject::StateChildsDone);
}

// "name" and "full-name", the attribute map, the body, the creation map: the
// last set wins; the handlers run once, latest first deferral first, before
// the body's children exist.
TEST_F(TemplateTest, ValuesOfAnInstanceAndTheOrderOfItsHandlers)
{
    CObject* root = makeRoot();
    DocBytes d;
    // The top node has one entry, named "template", whose key "v" is the name the instance is
    // created under.
    d.node({}).children(1).entry("template", "v");
    size_t const at = d.beginTemplate(CRecorder::Tag);
    // The body sets a and b, gives "false" to c and x and an empty value, and has one child "kid".
    d.node({{"a", "body"}, {"b", "body"}, {"c", "false"}, {"x", "false"}, {"value", ""}}).children(1);
    d.entry(CRecorder::Tag, "kid").leaf({{"a", "kid"}});
    d.endTemplate(at);
    ASSERT_EQ(load(root, d.bytes(), true), 0);

    CAttributeMap attributes;
    attributes["a"] = CString("map");
    attributes["x"] = CString("map");
    CAttributeMap creation;
    creation["b"] = CString("creation");
    calls().clear();
    CRecorder* instance = nullptr;
    // Traced from the expectations: a is "body" although the map gave "map"; b is "creation" over
    // the body; x stays "false" over the map; c and value are not stored at all; the name is the
    // requested "i".
    ASSERT_EQ(root->createChild(instance, "v", "i", true, &creation, &attributes), 0);

    EXPECT_EQ(instance->getStringAttribute("a"), "body");
    EXPECT_EQ(instance->getStringAttribute("b"), "creation");
    EXPECT_EQ(instance->findAttribute("c"), nullptr);
    EXPECT_EQ(instance->getStringAttribute("x"), "false");
    EXPECT_EQ(instance->findAttribute("value"), nullptr);
    EXPECT_EQ(instance->getStringAttribute("name"), "i");
    // Handlers run for b, then x, then a, and the kid's handler runs after all of the instance's
    // own handlers.
    EXPECT_EQ(calls(), (Names{"i:attr=creation", "i:attr=false", "i:attr=body", "i.kid:attr=kid"}));
    EXPECT_EQ(instance->getState(), CObject::StateChildsDone);
    EXPECT_EQ(instance->findObject(".kid")->getState(), CObject::StateComplete);
    // The template object itself ends complete, while the instance stops at StateChildsDone and
    // its kid reaches StateComplete.
    EXPECT_EQ(root->findTemplate("v")->getState(), CObject::StateComplete);
}

// A content tag with no registered class still produces an instance, a plain object carrying that
// tag, and writes a single creation line to the console.
TEST_F(TemplateTest, ContentTagWithoutAClassMakesAPlainObjectOfThatTag)
{
    CObject* root = makeRoot();
    declare(root, {{"w", "my:widget", {{"which", "w"}}}});
    console.lines.clear();
    CObject* child = nullptr;
    ASSERT_EQ(root->createChild(child, "w", "x", true, nullptr, nullptr), 0);
    EXPECT_EQ(child->getTag(), "my:widget");
    EXPECT_EQ(child->getStringAttribute("which"), "w");
    EXPECT_EQ(console.lines, (Names{"Creating CObject 'x' (tag 'my:widget')"}));
}

// The second body child sets "bad", which the recorder rejects with "Bad value.", so the build
// stops after the first child.
TEST_F(TemplateTest, FailureWhileBuildingTheBodyLeavesTheInstanceInTheTree)
{
    CObject* root = makeRoot();
    DocBytes d;
    d.node({}).children(1).entry("template", "f");
    size_t const at = d.beginTemplate("core:object");
    d.node({}).children(2);
    d.entry(CRecorder::Tag, "good").leaf({{"a", "1"}});
    d.entry(CRecorder::Tag, "bad").leaf({{"a", "bad"}});
    d.endTemplate(at);
    ASSERT_EQ(load(root, d.bytes(), true), 0);

    CObject* child = nullptr;
    auto const lines = takeLines(root->createChild(child, "f", "i", true, nullptr, nullptr));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Bad value.");
    // The instance is still handed back and stays filed under "i" in the root, stuck in
    // StateAttrsDone, holding "good" but not "bad".
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(root->findObject("i"), child);
    EXPECT_EQ(child->getState(), CObject::StateAttrsDone);
    EXPECT_NE(child->findObject(".good"), nullptr);
    EXPECT_EQ(child->findObject(".bad"), nullptr);
}

} // namespace
