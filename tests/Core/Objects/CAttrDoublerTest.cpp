// The attribute doubler: target paths checked in init and looked up at each
// copy, "value" copied to "attr" of every target on each set, live links
// followed, errors named.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/ObjectTestSupport.h"
#include "Core/Objects/CAttrDoubler.h"

using namespace ziq;
using namespace ziqtest;

namespace {

using Lines = std::vector<std::string>;

class CAttrDoublerTest : public TreeFixture {
protected:
    void SetUp() override
    {
        TreeFixture::SetUp();
        ensureClass(CAttrDoubler::Tag, &CAttrDoubler::create, &CAttrDoubler::registerHandlers);
        root = makeRoot();
        grand = build(root, "bar");
        view = build(grand, "view");
        calls().clear();
    }

    // Builds a doubler under the view; the error of its creation, if any.
    long makeDoubler(std::vector<std::pair<char const*, char const*>> const& pairs, CAttrDoubler*& out)
    {
        CAttributeMap m;
        for (auto const& [name, value] : pairs)
            m[name] = value;
        out = nullptr;
        return view->createChild(out, CAttrDoubler::Tag, "doubler", false, nullptr, &m);
    }

    CAttrDoubler* doubler(std::vector<std::pair<char const*, char const*>> const& pairs)
    {
        CAttrDoubler* made = nullptr;
        EXPECT_EQ(makeDoubler(pairs, made), 0);
        return made;
    }

    static std::string text(CObject* o, char const* name) { return narrow(o->getStringAttribute(name)); }

    CObject* root = nullptr;
    CObject* grand = nullptr;
    CObject* view = nullptr;
};

TEST_F(CAttrDoublerTest, CopiesToTheGrandparent)
{
    CAttrDoubler* d = doubler({{"target", "^^"}, {"attr", "scroller-height"}});
    ASSERT_EQ(d->getTargetCount(), 1);
    EXPECT_EQ(d->getTarget(0), grand);
    // Building without a "value" copies nothing.
    EXPECT_EQ(grand->findAttribute("scroller-height"), nullptr);
    for (char const* value : {"120", "12.5", "wide", "120"}) {
        ASSERT_EQ(d->setAttribute("value", value, true), 0);
        EXPECT_EQ(text(grand, "scroller-height"), value);
    }
    // The target types the text again: a whole number is an integer.
    EXPECT_EQ(grand->findAttribute("scroller-height")->getType(), CAttribute::Int);
    EXPECT_EQ(view->findAttribute("scroller-height"), nullptr);
}

TEST_F(CAttrDoublerTest, SeveralTargetsInWrittenOrderWithTheirHandlers)
{
    CObject* first = build(root, "first");
    CObject* second = build(root, "second");
    // Plain paths start at the root; blanks around and between are dropped.
    CAttrDoubler* d = doubler({{"target", "  second    first ^ "}, {"attr", "x"}, {"value", "7"}});
    ASSERT_EQ(d->getTargetCount(), 3);
    EXPECT_EQ(d->getTarget(0), second);
    EXPECT_EQ(d->getTarget(1), first);
    EXPECT_EQ(d->getTarget(2), view);
    // The value set while building was copied once, after the targets were
    // found, each target's handler run at once.
    EXPECT_EQ(calls(), (Lines{"second:attr=7", "first:attr=7", "bar.view:attr=7"}));
}

TEST_F(CAttrDoublerTest, FollowsALiveLink)
{
    view->setAttribute("height", 40, true);
    CAttrDoubler* d = doubler({{"target", "^^"}, {"attr", "scroller-height"}, {"value", "{*/^ height}"}});
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(text(grand, "scroller-height"), "40");
    ASSERT_EQ(view->setAttribute("height", 64, true), 0);
    EXPECT_EQ(text(grand, "scroller-height"), "64");
}

TEST_F(CAttrDoublerTest, CopiedTextIsNotResolvedAgain)
{
    // Braces in a value (stored literally, as outside text is) reach the
    // target as they stand.
    grand->setAttribute("secret", "s3", true);
    CAttrDoubler* d = doubler({{"target", "^^"}, {"attr", "label"}});
    ASSERT_EQ(d->setAttributeLiteral("value", "{secret} {*/bar secret}", true), 0);
    EXPECT_EQ(text(grand, "label"), "{secret} {*/bar secret}");
}

TEST_F(CAttrDoublerTest, MissingAttrChangesNothing)
{
    CAttrDoubler* d = doubler({{"target", "^^"}});
    int const before = grand->getAttributes().getItemCount();
    ASSERT_EQ(d->setAttribute("value", "5", true), 0);
    EXPECT_EQ(grand->getAttributes().getItemCount(), before);
}

TEST_F(CAttrDoublerTest, TargetErrors)
{
    struct Case {
        char const* target; // null: absent
        char const* message;
    };
    Case const cases[] = {
        {nullptr, "No target objects specified."},       {"", "No target objects specified."},
        {"   ", "No target objects specified."},         {"^^ nowhere.else", "Target object 'nowhere.else' not found."},
        {"^^^^^^", "Target object '^^^^^^' not found."},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.target ? c.target : "(absent)");
        CAttrDoubler* d = nullptr;
        long err = c.target ? makeDoubler({{"target", c.target}, {"attr", "x"}}, d) : makeDoubler({{"attr", "x"}}, d);
        Lines const lines = takeLines(err);
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[0], c.message);
        EXPECT_EQ(lines[1].substr(lines[1].find("//")), "// bar.view.doubler");
        if (d)
            d->release();
    }
}

TEST_F(CAttrDoublerTest, TargetReleasedFirstIsSkipped)
{
    // Targets need not be ancestors; one that goes first is never written
    // through a stale pointer (the sanitizer build sees any such write).
    CObject* first = build(root, "first");
    CObject* second = build(root, "second");
    CAttrDoubler* d = doubler({{"target", "first second"}, {"attr", "x"}});
    first->release();
    calls().clear();
    ASSERT_EQ(d->setAttribute("value", "1", true), 0);
    EXPECT_EQ(calls(), (Lines{"second:attr=1"}));
    EXPECT_EQ(d->getTarget(0), nullptr);
    // An object made again under that path gets the next copy.
    CObject* again = build(root, "first");
    ASSERT_EQ(d->setAttribute("value", "2", true), 0);
    EXPECT_EQ(d->getTarget(0), again);
    EXPECT_EQ(text(again, "x"), "2");
    EXPECT_EQ(text(second, "x"), "2");
}

TEST_F(CAttrDoublerTest, FailingTargetStopsTheCopy)
{
    CObject* first = build(root, "first");
    CObject* second = build(root, "second");
    CAttrDoubler* d = doubler({{"target", "first second"}, {"attr", "x"}});
    first->setAttribute("x", "old", false);
    second->setAttribute("x", "old", false);
    first->setAttribute("fail", "true", false);
    Lines const lines = takeLines(d->setAttribute("value", "new", true));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Handler failed.");
    EXPECT_EQ(text(second, "x"), "old");
}

} // namespace
