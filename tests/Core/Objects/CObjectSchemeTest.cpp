#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Core/ObjectTestSupport.h"
#include "Core/Objects/CObject.h"
#include "SchemeTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

using Names = std::vector<std::string>;

// root { a, b, c, p { o, knob#1, knob#3 } }, every one a probe
class CObjectSchemeTest : public TreeFixture {
protected:
    void SetUp() override
    {
        TreeFixture::SetUp();
        CProbe::registerClass();
        CObject* root = makeRoot();
        a = probe(add(root, "a", CProbe::Tag));
        b = probe(add(root, "b", CProbe::Tag));
        c = probe(add(root, "c", CProbe::Tag));
        p = probe(add(root, "p", CProbe::Tag));
        o = probe(add(p, "o", CProbe::Tag));
        knob3 = probe(add(p, "knob#3", CProbe::Tag));
        knob1 = probe(add(p, "knob#1", CProbe::Tag));
        calls().clear();
    }

    static void set(CObject* on, char const* name, char const* text, bool callNow = true)
    {
        ASSERT_EQ(on->setAttribute(name, CString(text), callNow), 0);
    }
    static std::string text(CObject* on, char const* name) { return narrow(on->getStringAttribute(name)); }

    CProbe* a = nullptr;
    CProbe* b = nullptr;
    CProbe* c = nullptr;
    CProbe* p = nullptr;
    CProbe* o = nullptr;
    CProbe* knob1 = nullptr;
    CProbe* knob3 = nullptr;
};

} // namespace

TEST_F(CObjectSchemeTest, ChildFollowsItsParentsTitle)
{
    set(o, "x", "{*/^ title}");
    EXPECT_EQ(text(o, "x"), ""); // the parent has no title yet; the link stands
    EXPECT_TRUE(o->follows(p));
    EXPECT_TRUE(p->isFollowedBy(o));
    set(p, "title", "First");
    EXPECT_EQ(text(o, "x"), "First");
    set(p, "title", "First"); // equal values are pushed again
    EXPECT_EQ(calls(), (Names{"p.o:attr=", "p.o:attr=First", "p.o:attr=First"}));
    // Other attributes of the parent are not followed.
    set(p, "x", "other");
    EXPECT_EQ(text(o, "x"), "First");
}

TEST_F(CObjectSchemeTest, LinkTextsThatMakeNoLink)
{
    makeReadOnly(c);
    set(c, "title", "locked"); // stores nothing
    for (char const* value : {"{*/no.such title}", "{*/c title}", "{*/p}", "{*}", "{*   }", "{*/p.o x}"}) {
        SCOPED_TRACE(value);
        set(o, "x", value);
        EXPECT_EQ(text(o, "x"), "");
        EXPECT_EQ(o->linkCount(), 0);
    }
    EXPECT_EQ(c->linkCount(), 0);
    EXPECT_EQ(p->linkCount(), 0);
}

TEST_F(CObjectSchemeTest, SchemeObjectByPathOrByNameFromThisObjectUp)
{
    set(b, "title", "bee");
    set(knob1, "title", "one");
    set(knob3, "title", "three");
    // A third part is ignored; runs of blanks are one separator.
    set(o, "a", "{*/b   title extra}");
    EXPECT_EQ(text(o, "a"), "bee");
    // A bare name: the lowest-numbered child of that name, nearest first.
    set(o, "b", "{*knob title}");
    EXPECT_EQ(text(o, "b"), "one");
    set(o, "c", "{*b title}");
    EXPECT_EQ(text(o, "c"), "bee");
    EXPECT_TRUE(o->follows(b) && o->follows(knob1) && !o->follows(knob3));
    // The link to "scheme" is made, yet it gives no text.
    set(b, "scheme", "s1");
    set(o, "x", "{*/b scheme}");
    EXPECT_EQ(text(o, "x"), "");
    set(b, "scheme", "s2");
    EXPECT_EQ(text(o, "x"), "s2");
}

TEST_F(CObjectSchemeTest, SecondAttributeOnTheSameSchemeAttributeReplacesTheFirst)
{
    set(o, "a", "{*/b x}");
    set(o, "b", "{*/b x}");
    set(b, "x", "new");
    EXPECT_EQ(text(o, "a"), "");
    EXPECT_EQ(text(o, "b"), "new");
}

TEST_F(CObjectSchemeTest, ChainPushesInOrderWithHandlersRunAtOnce)
{
    set(b, "x", "{*/a x}");
    set(c, "x", "{*/b x}");
    calls().clear();
    set(a, "x", "v", false); // a's own handler is deferred; the push is not
    EXPECT_EQ(calls(), (Names{"b:attr=v", "c:attr=v"}));
    EXPECT_EQ(text(c, "x"), "v");
    // A String with braces is resolved where it is set; the push carries
    // the result.
    calls().clear();
    set(b, "y", "{?c-default}");
    CAttribute braced;
    braced.assignOptimal("{/b y}");
    ASSERT_EQ(a->setAttribute("x", braced, true), 0);
    EXPECT_EQ(text(b, "x"), "c-default");
}

TEST_F(CObjectSchemeTest, LiteralTextReachesFollowersAsStored)
{
    // a.x holds text from outside. b follows it from before, c links after
    // the store, o copies it; none of them may resolve it or link to p.
    set(p, "title", "Title");
    set(b, "x", "{*/a x}");
    for (char const* stored : {"{/p title}", "{*/p title}", "{?d}", "a{@x}b{"}) {
        SCOPED_TRACE(stored);
        ASSERT_EQ(a->setAttributeLiteral("x", CString(stored), true), 0);
        EXPECT_EQ(text(b, "x"), stored);
        set(c, "x", "{*/a x}");
        EXPECT_EQ(text(c, "x"), stored);
        // Substitutions around the link still resolve.
        set(c, "y", "<{*/a x}|{/p title}>");
        EXPECT_EQ(text(c, "y"), "<" + std::string(stored) + "|Title>");
        ASSERT_EQ(o->processSchemeAttribute("/a x", true), 0);
        EXPECT_EQ(text(o, "x"), stored);
    }
    for (CProbe* follower : {b, c, o})
        EXPECT_FALSE(p->isFollowedBy(follower));
    set(p, "title", "changed");
    EXPECT_EQ(text(b, "x"), "a{@x}b{");
    // A typed value keeps its type on the way.
    ASSERT_EQ(a->setAttribute("x", 12, true), 0);
    EXPECT_EQ(b->findAttribute("x")->getType(), CAttribute::Int);
}

TEST_F(CObjectSchemeTest, FailingFollowerStopsThePushAndTheValueStaysStored)
{
    set(o, "x", "{*/a x}");
    set(o, "fail", "true");
    auto lines = takeLines(a->setAttribute("x", CString("v"), true));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Handler failed.");
    EXPECT_NE(lines.back().find(") // a"), std::string::npos);
    EXPECT_EQ(text(a, "x"), "v");
    EXPECT_EQ(text(o, "x"), "v");
}

TEST_F(CObjectSchemeTest, CyclesEndWithAnError)
{
    // a.x follows b.x; the set that makes b.x follow a.x closes the cycle.
    set(a, "x", "{*/b x}");
    auto lines = takeLines(b->setAttribute("x", CString("{*/a x}"), true));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Scheme links lead back to 'x' of 'b'.");
    calls().clear();
    lines = takeLines(a->setAttribute("x", CString("v"), true));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Scheme links lead back to 'x' of 'a'.");
    EXPECT_EQ(calls(), (Names{"a:attr=v", "b:attr=v"})); // each handler once
    EXPECT_EQ(text(b, "x"), "v");

    // Round three objects and three names: b.value <- a.y <- c.c <- b.value.
    set(b, "value", "{*/a y}");
    set(c, "c", "{*/b value}");
    EXPECT_NE(takeLines(a->setAttribute("y", CString("{*/c c}"), true)).size(), 0u);
    lines = takeLines(b->setAttribute("value", CString("w"), true));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Scheme links lead back to 'value' of 'b'.");

    // Whole objects following each other.
    ASSERT_EQ(o->processSchemeAttribute("/p.knob#3", true), 0);
    lines = takeLines(knob3->processSchemeAttribute("/p.o", true));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Scheme links lead back to 'full-name' of 'p.knob#3'.");
}

TEST_F(CObjectSchemeTest, OneAttributeReachedByTwoPathsIsNoCycle)
{
    // b and c follow a; o.x follows both.
    set(b, "x", "{*/a x}");
    set(c, "x", "{*/a x}");
    set(o, "x", "{*/b x}");
    set(o, "x", "{*/c x}");
    calls().clear();
    set(a, "x", "d");
    EXPECT_EQ(text(o, "x"), "d");
    EXPECT_EQ(std::count(calls().begin(), calls().end(), "p.o:attr=d"), 2);
}

TEST_F(CObjectSchemeTest, ProcessSchemeAttributeWholeObjectOrPairs)
{
    set(a, "a", "1");
    set(a, "c", "3");
    set(a, "x", "5");
    set(a, "scheme", "s");
    ASSERT_EQ(b->processSchemeAttribute("/a", true), 0);
    EXPECT_EQ(text(b, "x"), "5");
    EXPECT_EQ(text(b, "scheme"), "s");
    EXPECT_TRUE(b->follows(a) && a->isFollowedBy(b));
    set(a, "value", "9");
    EXPECT_EQ(b->getIntAttribute("value"), 9);

    ASSERT_EQ(c->processSchemeAttribute("  /a   a=b c scheme ", true), 0);
    EXPECT_EQ(text(c, "b"), "1");
    EXPECT_EQ(text(c, "c"), "3");
    EXPECT_EQ(c->findAttribute("a"), nullptr);
    EXPECT_EQ(c->findAttribute("scheme"), nullptr); // paired, not copied
    set(a, "x", "6");
    set(a, "a", "2");
    set(a, "scheme", "t");
    EXPECT_EQ(c->findAttribute("x"), nullptr);
    EXPECT_EQ(text(c, "b"), "2");
    EXPECT_EQ(text(c, "scheme"), "t");
    // Nothing to link: no error.
    EXPECT_EQ(c->processSchemeAttribute("/no.such", true), 0);
    EXPECT_EQ(c->processSchemeAttribute("   ", true), 0);
}

TEST_F(CObjectSchemeTest, ProcessSchemeAttributeErrors)
{
    auto lines = takeLines(o->processSchemeAttribute("/p.o", true));
    ASSERT_EQ(lines.size(), 2u); // a record of its own
    EXPECT_EQ(lines[0], "Circular scheme '/p.o' reference.");
    makeReadOnly(c);
    lines = takeLines(o->processSchemeAttribute("/c", true));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Attaching to read-only scheme '/c' is an error.");
    EXPECT_EQ(o->linkCount(), 0);
}

TEST_F(CObjectSchemeTest, FailedCopyLeavesTheLinkOnBothSides)
{
    set(a, "a", "1");
    set(b, "fail", "true");
    EXPECT_NE(takeLines(b->processSchemeAttribute("/a a", true)).size(), 0u);
    EXPECT_TRUE(a->isFollowedBy(b));
    EXPECT_TRUE(b->follows(a));
}
