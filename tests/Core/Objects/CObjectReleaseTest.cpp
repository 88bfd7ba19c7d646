#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Core/ObjectTestSupport.h"
#include "Core/Objects/CObject.h"
#include "Core/Objects/CObjectTemplate.h"
#include "SchemeTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

using Names = std::vector<std::string>;

// Logs each release step as "<name>:<step>" into calls(); a parent logs the
// number of children it still has when one leaves.
class CLifecycle : public CRecorder {
public:
    static constexpr char const* Tag = "test:lifecycle";
    static CObject* create() { return new CLifecycle; }

    ~CLifecycle() override { log("deleted"); }
    void releaseBridges() override
    {
        log("releaseBridges");
        CRecorder::releaseBridges();
    }
    void performRemoveChild(CObject* child) override
    {
        log("remove " + narrow(child->getFiledBaseName()) + " of " + std::to_string(getChildCount()));
        CRecorder::performRemoveChild(child);
    }

    // A template node, entered in its parent's map under its present name.
    void makeTemplate()
    {
        templateRecord.reset(new CTemplateData);
        static_cast<CLifecycle*>(getParent())->templateMap[getStringAttribute("name")] = this;
    }
    bool hasTemplate(char const* name) const { return templateMap.findNode(CString(name)) != nullptr; }

private:
    void log(std::string const& what) { calls().push_back(narrow(getStringAttribute("name")) + ":" + what); }
};

// Its "ping" releases the object its attribute "victim" names.
class CReleaser : public CRecorder {
public:
    static constexpr char const* Tag = "test:releaser";
    static CObject* create() { return new CReleaser; }
    long onPing() override
    {
        if (CObject* victim = findObject(getStringAttribute("victim")))
            victim->release();
        return record("ping");
    }
};

class CObjectReleaseTest : public TreeFixture {
protected:
    void SetUp() override
    {
        TreeFixture::SetUp();
        ensureClass(CLifecycle::Tag, &CLifecycle::create, &CRecorder::registerHandlers);
        ensureClass(CReleaser::Tag, &CReleaser::create, &CRecorder::registerHandlers);
        CProbe::registerClass();
        root = makeRoot();
    }

    CLifecycle* life(CObject* parent, char const* name)
    {
        return static_cast<CLifecycle*>(add(parent, name, CLifecycle::Tag));
    }

    // Listeners are reached only under a thread owner.
    struct : CObjectEventBridge {
        long bridgeEvent(CAttributeMap const&) override { return 0; }
    } bridge;
    CObject* root = nullptr;
};

} // namespace

TEST_F(CObjectReleaseTest, SubtreeGoesInOrderChildrenLastFirst)
{
    CLifecycle* x = life(root, "X");
    CLifecycle* a = life(x, "A");
    life(a, "A1");
    life(x, "B");
    life(x, "C");
    CObject* sibling = add(root, "Y");
    calls().clear();
    x->release();
    EXPECT_EQ(calls(),
              (Names{"X:releaseBridges", "C:releaseBridges", "X:remove C of 3", "C:deleted", "B:releaseBridges",
                     "X:remove B of 2", "B:deleted", "A:releaseBridges", "A1:releaseBridges", "A:remove A1 of 1",
                     "A1:deleted", "X:remove A of 1", "A:deleted", "X:deleted"}));
    ASSERT_EQ(root->getChildCount(), 1);
    EXPECT_EQ(root->getChild(0), sibling);
    EXPECT_EQ(root->findObject("X"), nullptr);
    EXPECT_EQ(root->findObject("Y"), sibling);
}

TEST_F(CObjectReleaseTest, ReleasedListenerIsNoLongerCalled)
{
    CObject* ui = addThreadOwner(root, "ui", &bridge);
    CObject* sender = add(ui, "sender");
    CObject* listener = add(ui, "listener", CRecorder::Tag);
    CObject* other = add(ui, "other", CRecorder::Tag);
    listener->listenObject("ui.sender", "ping", "ping");
    other->listenObject("ui.sender", "ping", "ping");
    ASSERT_EQ(sender->sendEvent("ping", false), 0);
    EXPECT_EQ(calls().size(), 2u);
    calls().clear();
    listener->release();
    ASSERT_EQ(sender->sendEvent("ping", false), 0);
    EXPECT_EQ(calls(), (Names{"ui.other:ping"}));
}

TEST_F(CObjectReleaseTest, ListenerReleasedDuringADeliveryIsNotCalledAfterwards)
{
    CObject* ui = addThreadOwner(root, "ui", &bridge);
    CObject* sender = add(ui, "sender");
    // Listeners are called in address order: two victims, so that one
    // comes after the releaser in one of the sends, whatever the order.
    CObject* releaser = add(ui, "releaser", CReleaser::Tag);
    for (char const* name : {"v1", "v2"})
        add(ui, name, CRecorder::Tag)->listenObject("ui.sender", "ping", "ping");
    releaser->listenObject("ui.sender", "ping", "ping");
    for (char const* victim : {"ui.v1", "ui.v2"}) {
        SCOPED_TRACE(victim);
        ASSERT_EQ(releaser->setAttributeLiteral("victim", CString(victim), true), 0);
        calls().clear();
        ASSERT_EQ(sender->sendEvent("ping", false), 0);
        // Called before the releaser's call or not at all, never after it.
        auto const& log = calls();
        auto const at = std::find(log.begin(), log.end(), "ui.releaser:ping");
        ASSERT_NE(at, log.end());
        EXPECT_EQ(std::find(at, log.end(), std::string(victim) + ":ping"), log.end());
        EXPECT_EQ(ui->findObject(victim), nullptr);
    }
    EXPECT_EQ(ui->getChildCount(), 2);
}

TEST_F(CObjectReleaseTest, RenamedChildLeavesByTheNameItWasFiledUnder)
{
    CObject* p = add(root, "p");
    CObject* item = add(p, "item");
    CObject* item1 = add(p, "item");
    CObject* item2 = add(p, "item");
    CObject* other = add(p, "other");
    ASSERT_EQ(narrow(item2->getStringAttribute("name")), "item#2");
    // Renamed after filing: to a sibling's name, to a name of no child.
    ASSERT_EQ(item2->setAttribute("name", CString("item"), true), 0);
    ASSERT_EQ(item1->setAttribute("name", CString("other"), true), 0);
    item2->release();
    EXPECT_EQ(p->getNamedChild("item#2"), nullptr);
    EXPECT_EQ(p->getNamedChild("item"), item);
    item1->release();
    EXPECT_EQ(p->getNamedChild("item#1"), nullptr);
    EXPECT_EQ(p->getNamedChild("other"), other);
    EXPECT_EQ(p->getNamedChild("item"), item);
    item->release();
    EXPECT_EQ(p->getNamedChild("item"), nullptr);
    // The counter of a base name outlives its last child.
    EXPECT_EQ(narrow(add(p, "item")->getStringAttribute("name")), "item");
    EXPECT_EQ(narrow(add(p, "item")->getStringAttribute("name")), "item#3");
    // A child of another parent takes no entry with it.
    CObject* q = add(root, "q");
    CObject* stranger = add(q, "other");
    p->removeNamedChild(stranger);
    EXPECT_EQ(p->getNamedChild("other"), other);
    EXPECT_EQ(q->getNamedChild("other"), stranger);
}

TEST_F(CObjectReleaseTest, TemplateNodeLeavesItsParentsTemplateMap)
{
    CLifecycle* holder = life(root, "holder");
    CLifecycle* keep = life(holder, "keep");
    CLifecycle* tmpl = life(holder, "popup");
    keep->makeTemplate();
    tmpl->makeTemplate();
    ASSERT_EQ(tmpl->setAttribute("name", CString("keep"), true), 0);
    tmpl->release();
    EXPECT_FALSE(holder->hasTemplate("popup"));
    EXPECT_TRUE(holder->hasTemplate("keep"));
}

TEST_F(CObjectReleaseTest, ReleaseEndsSchemeLinksOnBothSides)
{
    CProbe* scheme = probe(add(root, "scheme", CProbe::Tag));
    CProbe* kept = probe(add(root, "kept", CProbe::Tag));
    CProbe* gone = probe(add(root, "gone", CProbe::Tag));
    ASSERT_EQ(kept->setAttribute("x", CString("{*/scheme x}"), true), 0);
    ASSERT_EQ(gone->setAttribute("x", CString("{*/scheme x}"), true), 0);
    // A copy that fails still leaves both sides of its link in place.
    ASSERT_EQ(scheme->setAttribute("a", CString("1"), true), 0);
    ASSERT_EQ(gone->setAttribute("fail", CString("true"), true), 0);
    EXPECT_NE(takeLines(gone->processSchemeAttribute("/scheme a", true)).size(), 0u);
    gone->release();
    // Later sets on the scheme object no longer reach the released follower.
    ASSERT_EQ(scheme->setAttribute("x", CString("v"), true), 0);
    ASSERT_EQ(scheme->setAttribute("a", CString("2"), true), 0);
    EXPECT_EQ(narrow(kept->getStringAttribute("x")), "v");
    EXPECT_FALSE(scheme->isFollowedBy(gone));
    // A released scheme object leaves its followers with their last values.
    scheme->release();
    EXPECT_EQ(kept->linkCount(), 0);
    EXPECT_EQ(narrow(kept->getStringAttribute("x")), "v");
    ASSERT_EQ(kept->setAttribute("x", CString("w"), true), 0);
}

TEST_F(CObjectReleaseTest, KeeperReleasesWhatItHolds)
{
    CObject* first = life(root, "first");
    CObject* second = life(root, "second");
    life(first, "inner");
    calls().clear();
    {
        CObjectKeeper<CObject*> keeper;
        keeper = first;
        keeper = first; // the same object again: kept
        EXPECT_TRUE(calls().empty());
        keeper = second;
        EXPECT_EQ(calls(), (Names{"first:releaseBridges", "inner:releaseBridges", "first:remove inner of 1",
                                  "inner:deleted", "first:deleted"}));
        calls().clear();
    }
    EXPECT_EQ(calls(), (Names{"second:releaseBridges", "second:deleted"}));
    EXPECT_EQ(root->getChildCount(), 0);
    // detach gives the object up unreleased.
    CObject* third = life(root, "third");
    {
        CObjectKeeper<CObject*> keeper;
        keeper = third;
        EXPECT_EQ(keeper.detach(), third);
    }
    EXPECT_EQ(root->getChildCount(), 1);
}

TEST_F(CObjectReleaseTest, ReleasingARootFreesItsTree)
{
    CObject* own = new CObject;
    own->initRoot();
    own->setNotifyServer(new CNotifyServer);
    CObject* child = life(own, "child");
    life(child, "leaf");
    child->listenObject("child", "ping", "ping");
    calls().clear();
    own->release();
    EXPECT_EQ(calls(), (Names{"child:releaseBridges", "leaf:releaseBridges", "child:remove leaf of 1", "leaf:deleted",
                              "child:deleted"}));
}

TEST_F(CObjectReleaseTest, ChildSetAsideMakesWayForAReplacementUnderItsName)
{
    auto order = [](CObject* parent) {
        Names names;
        for (int i = 0; i < parent->getChildCount(); ++i)
            names.push_back(narrow(parent->getChild(i)->getStringAttribute("name")));
        return names;
    };
    CObject* p = add(root, "p");
    add(p, "a");
    CObject* old = add(p, "item#2");
    add(p, "b");
    EXPECT_EQ(narrow(old->getFiledName()), "item#2");

    // Set aside, the child stays in its place but answers to no name.
    p->removeNamedChild(old);
    EXPECT_EQ(p->getNamedChild("item#2"), nullptr);
    EXPECT_EQ(p->getChild(1), old);
    CObject* failed = add(p, "item#2");
    EXPECT_EQ(narrow(failed->getFullName()), "p.item#2");
    EXPECT_FALSE(p->refileNamedChild(old)); // held by another: nothing changes
    EXPECT_EQ(p->getNamedChild("item#2"), failed);
    failed->release();
    EXPECT_TRUE(p->refileNamedChild(old));
    EXPECT_EQ(p->getNamedChild("item#2"), old);
    EXPECT_TRUE(p->refileNamedChild(old)); // already its own

    // A replacement that took the name keeps it when the old one goes, and
    // moves into the old one's place.
    p->removeNamedChild(old);
    CObject* made = add(p, "item#2");
    old->release();
    EXPECT_EQ(p->getNamedChild("item#2"), made);
    EXPECT_EQ(order(p), (Names{"a", "b", "item#2"}));
    p->moveChild(made, 1);
    EXPECT_EQ(order(p), (Names{"a", "item#2", "b"}));
    p->moveChild(made, 99); // past the end: last
    EXPECT_EQ(order(p), (Names{"a", "b", "item#2"}));
    p->moveChild(made, -1); // before the start: first
    EXPECT_EQ(order(p), (Names{"item#2", "a", "b"}));
    p->moveChild(add(root, "stranger"), 0); // not a child: nothing moves
    EXPECT_EQ(order(p), (Names{"item#2", "a", "b"}));
    EXPECT_EQ(narrow(add(p, "")->getFiledName()), "");
    EXPECT_EQ(narrow(add(p, "")->getFiledName()), "#1");
}
