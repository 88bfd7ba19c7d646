#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/ObjectTestSupport.h"
#include "Core/Objects/CObject.h"

using namespace ziq;
using namespace ziqtest;

namespace {

using Names = std::vector<std::string>;

// root { p { o }, style }, shared: project
class CObjectSubstTest : public TreeFixture {
protected:
    void SetUp() override
    {
        TreeFixture::SetUp();
        CObject* root = makeRoot();
        literal(root, "rootonly", "R");
        parent = add(root, "p");
        literal(parent, "title", "Parent");
        literal(parent, "color", "red");
        literal(parent, "x", "px");
        literal(parent, "is-show", "true");
        object = add(parent, "o", CRecorder::Tag);
        style = add(root, "style");
        literal(style, "panel-color", "blue");
        literal(add(shared, "project"), "app-name", "Quendralux");
        calls().clear();
    }

    static void literal(CObject* o, char const* name, char const* text)
    {
        ASSERT_EQ(o->setAttributeLiteral(name, CString(text), true), 0);
    }

    CObject* parent = nullptr;
    CObject* object = nullptr;
    CObject* style = nullptr;
};

struct SubstCase {
    char const* own;    // "name=text" stored literally on the object first, or null
    char const* name;   // the attribute being set
    char const* value;  // the text given to the text setter
    char const* stored; // its text afterwards
    CAttribute::Type type;
};

} // namespace

TEST_F(CObjectSubstTest, TextSetterResolvesBracesInnermostAndRightmostFirst)
{
    using T = CAttribute::Type;
    SubstCase const cases[] = {
        // The attribute being set, from this object upward.
        {nullptr, "t", "{?}", "", T::Undef},
        {nullptr, "color", "{?}", "red", T::String},
        {"color=green", "color", "{?}", "green", T::String},
        {nullptr, "t", "{?-1}", "-1", T::Int},
        // Defaults: the first "?" splits, a pair without "?" defaults to "".
        {nullptr, "t", "{a?b?c}", "b?c", T::String},
        {nullptr, "t", "{a}?x", "?x", T::String},
        {nullptr, "t", "{a}px", "px", T::String},
        {nullptr, "t", "{ title}", "", T::Undef}, // blanks belong to the name
        // No "}" after the last "{": nothing is expanded.
        {nullptr, "t", "}{", "}{", T::String},
        {nullptr, "t", "{a} {", "{a} {", T::String},
        {"b=1", "t", "{a{b}", "{a1", T::String},
        {"b={", "t", "{a}{b}", "{a}{", T::String},
        // Right to left; a pair brought in by a replacement resolves in turn.
        {"b=y", "t", "{title}-{b}", "Parent-y", T::String},
        {"c={title}", "t", "<{c}>", "<Parent>", T::String},
        {nullptr, "t", "{{c}?none}", "none", T::String},
        // Own only, or the nearest of the object and its ancestors.
        {nullptr, "t", "{@x}", "", T::Undef},
        {nullptr, "t", "{x}", "px", T::String},
        {"x=ox", "t", "{@x}", "ox", T::String},
        {nullptr, "rootonly", "{@?d}", "d", T::String},
        // Path forms.
        {nullptr, "title", "{/^}", "Parent", T::String},
        {nullptr, "rootonly", "{/^}", "R", T::String},
        {nullptr, "none", "{/^}", "", T::Undef},
        {nullptr, "t", "{/^?Panel}", "Panel", T::String},
        {nullptr, "t", "{/^ title}", "Parent", T::String},
        {nullptr, "t", "{/^ is-show?false}", "true", T::Bool},
        {nullptr, "t", "{/^ is-hidden?false}", "false", T::Bool},
        {nullptr, "t", "{/p title}", "Parent", T::String},
        {nullptr, "t", "{/no.such.object a?d}", "d", T::String},
        {nullptr, "t", "Check for {/shared::project app-name} update", "Check for Quendralux update", T::String},
        {"where=style", "t", "{/{where} panel-color}", "blue", T::String},
        {nullptr, "t", "{full-name}.c.buttons", "p.o.c.buttons", T::String},
        // A live link ignores the default.
        {nullptr, "t", "{*/style panel-color?d}", "blue", T::String},
        {nullptr, "t", "{*/style}", "", T::Undef},
        // Plain text picks its form.
        {nullptr, "t", "12", "12", T::Int},
        {"n=12", "t", "{n}", "12", T::Int},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.value) + (c.own ? std::string(" with ") + c.own : std::string()));
        TearDown(); // a fresh tree for each case
        SetUp();
        if (c.own) {
            std::string const own = c.own;
            auto const eq = own.find('=');
            literal(object, own.substr(0, eq).c_str(), own.substr(eq + 1).c_str());
        }
        ASSERT_EQ(object->setAttribute(c.name, CString(c.value), true), 0);
        ASSERT_NE(object->findAttribute(c.name), nullptr);
        EXPECT_EQ(narrow(object->getStringAttribute(c.name)), c.stored);
        EXPECT_EQ(object->findAttribute(c.name)->getType(), c.type);
    }
}

TEST_F(CObjectSubstTest, TypedSetterSubstitutesStringValuesOnly)
{
    literal(object, "n", "12");
    CAttributeMap given;
    given["plain"].assignOptimal("twelve");
    CAttribute& braced = given["braced"];
    braced.assignOptimal("{n}");
    ASSERT_EQ(braced.getType(), CAttribute::String);
    ASSERT_EQ(object->setAttribute("s", given.findNode("plain")->value, true), 0);
    ASSERT_EQ(object->setAttribute("i", braced, true), 0);
    EXPECT_EQ(object->findAttribute("s")->getType(), CAttribute::String);
    // A substituted String is stored in the form its text calls for.
    EXPECT_EQ(object->findAttribute("i")->getType(), CAttribute::Int);
    EXPECT_EQ(object->getIntAttribute("i"), 12);
    // setAttributes goes through the typed setter.
    ASSERT_EQ(object->setAttributes(given, true), 0);
    EXPECT_EQ(object->getIntAttribute("braced"), 12);
    // "12" as a String stays a String.
    CAttribute twelve;
    twelve.assignOptimal("x12");
    ASSERT_EQ(object->setAttribute("s", twelve, true), 0);
    EXPECT_EQ(object->findAttribute("s")->getType(), CAttribute::String);
}

TEST_F(CObjectSubstTest, SelfReintroducingValueStopsAtTheBoundAndStoresNothing)
{
    literal(object, "self", "{self}");
    literal(object, "twice", "{twice}{twice}");
    for (char const* value : {"{self}", "{twice}", "{x}{self}"}) {
        SCOPED_TRACE(value);
        auto lines = takeLines(object->setAttribute("a", CString(value), true));
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], "Substitutions for 'a' did not end after 1000 passes.");
        EXPECT_NE(lines.back().find(") // p.o"), std::string::npos);
        EXPECT_EQ(object->findAttribute("a"), nullptr);
    }
    // A value that grows by a long text each pass stops at the growth bound.
    std::string longText(300000, 'z');
    literal(object, "grow", (longText + "{grow}").c_str());
    auto lines = takeLines(object->setAttribute("a", CString("{grow}"), true));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Substitutions for 'a' did not end after 4 passes.");
    EXPECT_EQ(object->findAttribute("a"), nullptr);
    EXPECT_TRUE(calls().empty()); // no handler ran
    // A String through the typed setter is bounded the same way.
    CAttribute self;
    self.assignOptimal("{self}");
    lines = takeLines(object->setAttribute("b", self, true));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Substitutions for 'b' did not end after 1000 passes.");
}

TEST_F(CObjectSubstTest, LiteralSetterNeverExpandsOutsideText)
{
    char const* const outside[] = {"{/shared::project app-name}", "{*/style panel-color}", "{?}", "{self}", "a{b}c"};
    literal(object, "self", "{self}");
    for (char const* text : outside) {
        SCOPED_TRACE(text);
        ASSERT_EQ(object->setAttributeLiteral("a", CString(text), true), 0);
        EXPECT_EQ(narrow(object->getStringAttribute("a")), text);
    }
    EXPECT_EQ(calls().size(), std::size(outside)); // the handler ran for each
    // The "{*...}" text made no link: a later change of the style stays there.
    ASSERT_EQ(object->setAttributeLiteral("a", CString("{*/style panel-color}"), true), 0);
    ASSERT_EQ(style->setAttribute("panel-color", CString("green"), true), 0);
    EXPECT_EQ(narrow(object->getStringAttribute("a")), "{*/style panel-color}");
    // It still picks the form and defers like the text setter.
    ASSERT_EQ(object->setAttributeLiteral("b", CString("7"), false), 0);
    EXPECT_EQ(object->findAttribute("b")->getType(), CAttribute::Int);
    EXPECT_NE(object->findAttribute("b")->getMarks() & CAttribute::MarkPending, 0u);
}

TEST_F(CObjectSubstTest, LiveLinkFollowsTheSchemeAttribute)
{
    ASSERT_EQ(object->setAttribute("x", CString("Color: {*/style panel-color}"), true), 0);
    EXPECT_EQ(narrow(object->getStringAttribute("x")), "Color: blue");
    // A push stores the scheme value alone and runs the handler at once.
    ASSERT_EQ(style->setAttribute("panel-color", CString("green"), false), 0);
    EXPECT_EQ(narrow(object->getStringAttribute("x")), "green");
    EXPECT_EQ(calls(), (Names{"p.o:attr=Color: blue", "p.o:attr=green"}));
}

TEST_F(CObjectSubstTest, PendingMarksSurviveAFailedRun)
{
    ASSERT_EQ(object->setAttribute("a", CString("1"), false), 0);
    ASSERT_EQ(object->setAttribute("b", CString("bad"), false), 0);
    ASSERT_EQ(object->setAttribute("c", CString("3"), false), 0);
    EXPECT_NE(takeLines(object->initAttrs()).size(), 0u); // stops at b; a stays queued
    calls().clear();
    // Deferring a again keeps it queued once; its handler runs at the next run.
    ASSERT_EQ(object->setAttribute("a", CString("2"), false), 0);
    ASSERT_EQ(object->updateState(), 0);
    EXPECT_EQ(calls(), (Names{"p.o:attr=2"}));
    EXPECT_EQ(object->findAttribute("a")->getMarks() & CAttribute::MarkPending, 0u);
}
