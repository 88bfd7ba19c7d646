#include "Core/Objects/CTarget.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include "Core/ObjectTestSupport.h"

using namespace ziq;
using ziqtest::calls;
using ziqtest::COwnerObject;
using ziqtest::CRecorder;
using ziqtest::TreeFixture;

namespace {

using Lines = std::vector<std::string>;

// Listeners here sit on the sending thread, so nothing is ever handed over.
class CIdleBridge : public CObjectEventBridge {
public:
    long bridgeEvent(CAttributeMap const&) override { return 0; }
};

// The least of a view the reference relies on: once asked, it announces
// changes of its area to its listeners.
class CViewStandIn : public CRecorder {
public:
    static constexpr char const* Tag = "test:view";
    static CObject* create() { return new CViewStandIn; }
    static void registerHandlers(CObjectHandlers& h)
    {
        CRecorder::registerHandlers(h);
        h.regEvent("request-view-area-updates", &_onRequest);
    }
    static long _onRequest(CObject* o) { return static_cast<CViewStandIn*>(o)->onRequest(); }

    long onRequest()
    {
        announcesArea = true;
        return record("request");
    }
    // What a layout that moved the view does.
    long areaChanged() { return announcesArea ? sendEvent("view-area-update", false) : 0; }

    bool announcesArea = false;
};

// An interface that objects carry beside CObject.
class ITestFace {
public:
    virtual ~ITestFace() = default;
    virtual int face() const = 0;
};

class CFaced : public CRecorder, public ITestFace {
public:
    static constexpr char const* Tag = "test:faced";
    static CObject* create() { return new CFaced; }
    int face() const override { return 7; }
};

// A thread owner that can take a child out of the tree and delete it, the
// way a release ends.
class CDetachingOwner : public COwnerObject {
public:
    static constexpr char const* Tag = "test:detaching-owner";
    static CObject* create() { return new CDetachingOwner; }

    void removeChild(CObject* child)
    {
        namedChildren[child->getFiledBaseName()].erase(child->getFiledNumber());
        for (int i = 0; i < children.getItemCount(); ++i) {
            if (children[i] == child) {
                children.erase(i);
                break;
            }
        }
        delete child;
    }
};

// Every object of this class lives in the same block, whatever the
// allocator does with freed memory; one at a time.
class CSameBlock : public CRecorder {
public:
    static constexpr char const* Tag = "test:same-block";
    static CObject* create() { return new CSameBlock; }
    static void* operator new(std::size_t size)
    {
        EXPECT_LE(size, sizeof block);
        return block;
    }
    static void operator delete(void*) {}

private:
    alignas(std::max_align_t) static inline unsigned char block[2048];
};

// The holder: its change handler may read the reference under test again.
class CHolder : public CRecorder {
public:
    static constexpr char const* Tag = "test:holder";
    static CObject* create() { return new CHolder; }
    static void registerHandlers(CObjectHandlers& h)
    {
        CRecorder::registerHandlers(h);
        h.regEvent("changed", &_onChanged);
        h.regEvent("view-moved", &_onViewMoved);
    }
    static long _onChanged(CObject* o) { return static_cast<CHolder*>(o)->onChanged(); }
    static long _onViewMoved(CObject* o) { return static_cast<CHolder*>(o)->record("view-moved"); }

    long onChanged()
    {
        if (probe)
            seenInHandler.push_back(probe->get());
        return record("changed");
    }

    CTarget<CRecorder*>* probe = nullptr;
    std::vector<CRecorder*> seenInHandler;
};

class CTargetTest : public TreeFixture {
protected:
    void SetUp() override
    {
        TreeFixture::SetUp();
        ensureClass(CViewStandIn::Tag, &CViewStandIn::create, &CViewStandIn::registerHandlers);
        ensureClass(CFaced::Tag, &CFaced::create, &CRecorder::registerHandlers);
        ensureClass(CHolder::Tag, &CHolder::create, &CHolder::registerHandlers);
        ensureClass(CSameBlock::Tag, &CSameBlock::create, &CRecorder::registerHandlers);
        ensureClass(CDetachingOwner::Tag, &CDetachingOwner::create, &CObject::registerHandlers);
        root = makeRoot();
        ui = static_cast<CDetachingOwner*>(add(root, "ui", CDetachingOwner::Tag));
        ui->own(&bridge);
        holder = static_cast<CHolder*>(build(ui, "holder", CHolder::Tag));
        knob = static_cast<CRecorder*>(build(ui, "knob"));
        calls().clear();
    }

    // The calls recorded since the last look, then forgets them.
    static Lines takeCalls()
    {
        Lines out;
        out.swap(calls());
        return out;
    }

    // Removes the object and makes a new one of the same class and name,
    // which the pools normally place in the block just freed.
    template <class T>
    T* replace(T* old, char const* tag)
    {
        CString const name = old->getStringAttribute("name");
        ui->removeChild(old);
        return static_cast<T*>(build(ui, name.c_str(), tag));
    }

    Lines takeLog()
    {
        Lines out;
        out.swap(console.lines);
        return out;
    }

    CIdleBridge bridge;
    CObject* root = nullptr;
    CDetachingOwner* ui = nullptr;
    CHolder* holder = nullptr;
    CRecorder* knob = nullptr;
};

TEST_F(CTargetTest, UnboundAndResetReferencesFindNothingSilently)
{
    CTarget<CRecorder*> unbound;
    EXPECT_EQ(unbound.get(), nullptr);
    EXPECT_EQ(static_cast<CRecorder*>(unbound), nullptr);
    EXPECT_TRUE(takeLog().empty());
    EXPECT_EQ(unbound.operator->(), nullptr);
    EXPECT_EQ(takeLog(), (Lines{"NULL pointer usage detected!", "ObjectName: "}));

    CTarget<CRecorder*> target;
    target.bindRequired(holder, "ui.knob", "changed", nullptr, "");
    target.listen("ping", "ping");
    ASSERT_EQ(target.get(), knob);
    target.reset();
    takeCalls();
    EXPECT_EQ(target.get(), nullptr);
    EXPECT_EQ(target.operator->(), nullptr);
    EXPECT_EQ(takeLog(), (Lines{"NULL pointer usage detected!", "ObjectName: "}));
    EXPECT_TRUE(takeCalls().empty());
    EXPECT_TRUE(target.getTargetFullName().isEmpty());
    // Nothing is left registered with the owner.
    EXPECT_EQ(knob->sendEvent("ping", false), 0);
    EXPECT_TRUE(takeCalls().empty());
}

TEST_F(CTargetTest, BindAnnouncesOnceAndTheFirstFindAgain)
{
    CTarget<CRecorder*> target;
    target.bind(holder, "ui.knob", "changed", nullptr, "");
    EXPECT_EQ(takeCalls(), (Lines{"ui.holder:changed"}));
    EXPECT_EQ(target.getTargetFullName(), "ui.knob");

    EXPECT_EQ(target.get(), knob);
    EXPECT_EQ(takeCalls(), (Lines{"ui.holder:changed"}));
    EXPECT_EQ(target.get(), knob);
    EXPECT_EQ(static_cast<CRecorder*>(target), knob);
    EXPECT_EQ(target->getFullName(), "ui.knob");
    EXPECT_TRUE(takeCalls().empty());
    EXPECT_TRUE(takeLog().empty());

    // Another notify object takes the event; relative names start at the owner.
    CTarget<CRecorder*> sibling;
    sibling.bind(holder, "^knob", "ping", knob, "");
    EXPECT_EQ(sibling.get(), knob);
    EXPECT_EQ(takeCalls(), (Lines{"ui.knob:ping", "ui.knob:ping"}));
}

TEST_F(CTargetTest, ChangeHandlerReadingTheReferenceSeesTheNewObject)
{
    CTarget<CRecorder*> target;
    target.bind(holder, "ui.knob", "changed", nullptr, "");
    takeCalls();
    holder->probe = &target;
    EXPECT_EQ(target.get(), knob);
    // The handler's own read finds the object already stored: one announcement.
    EXPECT_EQ(holder->seenInHandler, (std::vector<CRecorder*>{knob}));
    EXPECT_EQ(takeCalls(), (Lines{"ui.holder:changed"}));
    holder->probe = nullptr;
}

TEST_F(CTargetTest, MissingAndWrongClassAnswerAlike)
{
    build(ui, "plain", "core:object");
    for (char const* name : {"ui.plain", "ui.nothing"}) {
        SCOPED_TRACE(name);
        CTarget<CRecorder*> quiet;
        quiet.bind(holder, name, "", nullptr, "");
        EXPECT_EQ(quiet.get(), nullptr);
        EXPECT_TRUE(takeLog().empty());

        CTarget<CRecorder*> target;
        target.bindRequired(holder, name, "", nullptr, "");
        EXPECT_EQ(target.get(), nullptr);
        std::string const notFound = std::string("Target object not found: ") + name + " (attr: )";
        EXPECT_EQ(takeLog(), (Lines{notFound, "Owner: ui.holder"}));
        // Written at every failing access, then the arrow's own lines.
        EXPECT_EQ(target.operator->(), nullptr);
        EXPECT_EQ(takeLog(), (Lines{notFound, "Owner: ui.holder", "NULL pointer usage detected!", "Owner: ui.holder",
                                    std::string("ObjectName: ") + name}));
    }
    // The attribute's name shows when the name comes from it.
    holder->setAttribute("target", "ui.plain", true);
    CTarget<CRecorder*> byAttr;
    byAttr.bindRequired(holder, "", "", nullptr, "target");
    EXPECT_EQ(byAttr.get(), nullptr);
    EXPECT_EQ(takeLog(), (Lines{"Target object not found: ui.plain (attr: target)", "Owner: ui.holder"}));
    // Every object passes as a plain object.
    CTarget<CObject*> any;
    any.bind(holder, "ui.plain", "", nullptr, "");
    EXPECT_EQ(any.get(), ui->findObject(".plain"));
}

TEST_F(CTargetTest, InterfacesAreFoundByCrossCast)
{
    auto* faced = static_cast<CFaced*>(build(ui, "faced", CFaced::Tag));
    CTarget<ITestFace*> target;
    target.bind(holder, "ui.faced", "", nullptr, "");
    ASSERT_EQ(target.get(), static_cast<ITestFace*>(faced));
    EXPECT_EQ(target->face(), 7);
    target.bind(holder, "ui.knob", "", nullptr, "");
    EXPECT_EQ(target.get(), nullptr);
}

TEST_F(CTargetTest, AttributeNamesFollowAtOnceRegistrationsAtTheNextBind)
{
    auto* other = static_cast<CRecorder*>(build(ui, "other"));
    holder->setAttribute("target", "ui.knob", true);
    CTarget<CRecorder*> target;
    target.bindByAttr(holder, "target", "changed", nullptr);
    target.listen("ping", "ping");
    EXPECT_EQ(target.get(), knob);
    takeCalls();

    holder->setAttribute("target", "ui.other", true);
    EXPECT_EQ(target.getObjectName(), "ui.other");
    EXPECT_EQ(target.get(), other);
    EXPECT_EQ(takeCalls(), (Lines{"ui.holder:changed"}));
    EXPECT_EQ(knob->sendEvent("ping", false), 0);
    EXPECT_EQ(other->sendEvent("ping", false), 0);
    EXPECT_EQ(takeCalls(), (Lines{"ui.holder:ping"})); // still the old name's

    target.bindByAttr(holder, "target", "changed", nullptr);
    EXPECT_EQ(knob->sendEvent("ping", false), 0);
    EXPECT_EQ(other->sendEvent("ping", false), 0);
    EXPECT_EQ(takeCalls(), (Lines{"ui.holder:changed", "ui.holder:ping"}));
    EXPECT_EQ(target.getTargetFullName(), "ui.other");

    // Listening again under a new name moves the registration at once.
    holder->setAttribute("target", "ui.knob", true);
    target.listen("ping", "ping");
    EXPECT_EQ(target.getTargetFullName(), "ui.knob");
    EXPECT_EQ(other->sendEvent("ping", false), 0);
    EXPECT_TRUE(takeCalls().empty());
    EXPECT_EQ(knob->sendEvent("ping", false), 0);
    EXPECT_EQ(takeCalls(), (Lines{"ui.holder:ping"}));
}

TEST_F(CTargetTest, RebindLeavesTheNameItRegisteredUnder)
{
    // "knob#" names the highest-numbered knob, which changes under the
    // reference: the registration made for the first knob must still go.
    CTarget<CRecorder*> target;
    target.bind(holder, "ui.knob#", "", nullptr, "");
    target.listen("ping", "ping");
    EXPECT_EQ(target.getTargetFullName(), "ui.knob");
    auto* second = static_cast<CRecorder*>(build(ui, "knob"));
    ASSERT_EQ(second->getFullName(), "ui.knob#1");

    auto* other = static_cast<CRecorder*>(build(ui, "other"));
    target.bind(holder, "ui.other", "", nullptr, "");
    for (CRecorder* sender : {knob, second})
        EXPECT_EQ(sender->sendEvent("ping", false), 0);
    EXPECT_TRUE(takeCalls().empty());
    EXPECT_EQ(other->sendEvent("ping", false), 0);
    EXPECT_EQ(takeCalls(), (Lines{"ui.holder:ping"}));

    // Moving to another owner takes the registration away from the first.
    auto* second_holder = static_cast<CHolder*>(build(ui, "holder2", CHolder::Tag));
    target.bind(second_holder, "ui.other", "", nullptr, "");
    EXPECT_EQ(other->sendEvent("ping", false), 0);
    EXPECT_EQ(takeCalls(), (Lines{"ui.holder2:ping"}));
}

TEST_F(CTargetTest, ListenBeforeBindTwiceAndAfterReset)
{
    CTarget<CRecorder*> target;
    target.listen("ping", "ping");
    EXPECT_EQ(knob->sendEvent("ping", false), 0);
    EXPECT_TRUE(takeCalls().empty()); // unbound: only remembered

    target.bind(holder, "ui.knob", "", nullptr, "");
    EXPECT_EQ(knob->sendEvent("ping", false), 0);
    EXPECT_EQ(takeCalls(), (Lines{"ui.holder:ping"}));

    // The owner keeps its first handler until the next bind.
    target.listen("ping", "info");
    EXPECT_EQ(knob->sendEvent("ping", false), 0);
    EXPECT_EQ(takeCalls(), (Lines{"ui.holder:ping"}));
    target.bind(holder, "ui.knob", "", nullptr, "");
    EXPECT_EQ(knob->sendEvent("ping", false), 0);
    EXPECT_EQ(takeCalls(), (Lines{"ui.holder:info event-name=ping sender=ui.knob"}));

    // A handler the owner lacks is reported by the owner; the entry stays.
    target.listen("info", "no-such-handler");
    EXPECT_EQ(takeLog(), (Lines{"Event handler 'no-such-handler' not found in listenObject(). // ui.holder"}));

    target.reset();
    EXPECT_EQ(knob->sendEvent("ping", false), 0);
    EXPECT_TRUE(takeCalls().empty());
}

TEST_F(CTargetTest, MissingAttributeGivesAnEmptyNameAndNoRegistration)
{
    CTarget<CRecorder*> target;
    target.bindByAttr(holder, "absent", "", nullptr);
    target.listen("ping", "ping");
    EXPECT_EQ(target.getObjectName(), "");
    EXPECT_TRUE(target.getTargetFullName().isEmpty());
    EXPECT_EQ(target.get(), nullptr);
    EXPECT_EQ(knob->sendEvent("ping", false), 0);
    EXPECT_TRUE(takeCalls().empty());
}

TEST_F(CTargetTest, CopiesResolveAloneAndLeaveTheSourceRegistered)
{
    CTarget<CRecorder*> source;
    source.bind(holder, "ui.knob", "changed", nullptr, "");
    source.listen("ping", "ping");
    takeCalls();
    {
        CTarget<CRecorder*> copy(source);
        EXPECT_TRUE(copy.getTargetFullName().isEmpty());
        EXPECT_EQ(copy.get(), knob);
        EXPECT_EQ(takeCalls(), (Lines{"ui.holder:changed"}));
    }
    EXPECT_EQ(knob->sendEvent("ping", false), 0);
    EXPECT_EQ(takeCalls(), (Lines{"ui.holder:ping"}));
}

TEST_F(CTargetTest, FailedAnnouncementsAreLoggedAndDropped)
{
    // The holder has no handler "missing", and the knob is no view.
    CTarget<CRecorder*> target;
    target.bind(holder, "ui.knob", "missing", nullptr, "");
    Lines log = takeLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0], "Unknown event 'missing'.");
    target.listen("view-area-update", "view-moved");
    EXPECT_EQ(target.get(), knob);
    log = takeLog();
    ASSERT_EQ(log.size(), 4u); // two records: message and source line each
    EXPECT_EQ(log[0], "Unknown event 'missing'.");
    EXPECT_EQ(log[2], "Unknown event 'request-view-area-updates'.");
}

TEST_F(CTargetTest, ViewAreaUpdatesAreRequestedFromEachNewlyResolvedView)
{
    auto* view = static_cast<CViewStandIn*>(build(ui, "view", CViewStandIn::Tag));
    CTarget<CViewStandIn*> target;
    target.bind(holder, "ui.view", "", nullptr, "");
    target.listen("view-area-update", "view-moved");
    EXPECT_TRUE(takeCalls().empty());

    EXPECT_EQ(target.get(), view);
    EXPECT_EQ(takeCalls(), (Lines{"ui.view:request"}));
    EXPECT_EQ(target.get(), view);
    EXPECT_TRUE(takeCalls().empty());
    EXPECT_EQ(view->areaChanged(), 0);
    EXPECT_EQ(takeCalls(), (Lines{"ui.holder:view-moved"}));

    // A bind starts over: the same view is asked again at the next find.
    target.bind(holder, "ui.view", "", nullptr, "");
    EXPECT_EQ(target.get(), view);
    EXPECT_EQ(takeCalls(), (Lines{"ui.view:request"}));

    // Listening after the view was resolved asks nothing until a change.
    auto* late = static_cast<CViewStandIn*>(build(ui, "late", CViewStandIn::Tag));
    CTarget<CViewStandIn*> second;
    second.bind(holder, "ui.late", "", nullptr, "");
    EXPECT_EQ(second.get(), late);
    second.listen("view-area-update", "view-moved");
    EXPECT_EQ(second.get(), late);
    EXPECT_TRUE(takeCalls().empty());
    EXPECT_FALSE(late->announcesArea);
}

TEST_F(CTargetTest, ReplacementInTheOldBlockIsAnnounced)
{
    CTarget<CRecorder*> target;
    target.bind(holder, "ui.knob", "changed", nullptr, "");
    target.listen("ping", "ping");
    ASSERT_EQ(target.get(), knob);
    int const oldId = knob->getId();
    CRecorder* const oldAddress = knob;
    takeCalls();

    auto* fresh = replace(knob, CRecorder::Tag);
    knob = nullptr;
    if (fresh != oldAddress)
        GTEST_SKIP() << "the allocator placed the new object elsewhere (system heap build?)";
    ASSERT_NE(fresh->getId(), oldId);
    EXPECT_EQ(target.get(), fresh);
    EXPECT_EQ(takeCalls(), (Lines{"ui.holder:changed"}));
    EXPECT_EQ(target.get(), fresh);
    EXPECT_TRUE(takeCalls().empty());
    // Listening goes by name: the new object is heard without a new bind.
    EXPECT_EQ(fresh->sendEvent("ping", false), 0);
    EXPECT_EQ(takeCalls(), (Lines{"ui.holder:ping"}));
}

TEST_F(CTargetTest, ReplacementIsToldApartByIdAlone)
{
    auto* first = static_cast<CRecorder*>(build(ui, "slot", CSameBlock::Tag));
    CTarget<CRecorder*> target;
    target.bind(holder, "ui.slot", "changed", nullptr, "");
    ASSERT_EQ(target.get(), first);
    takeCalls();
    auto* second = replace(first, CSameBlock::Tag);
    ASSERT_EQ(static_cast<void*>(second), static_cast<void*>(first));
    EXPECT_EQ(target.get(), second);
    EXPECT_EQ(takeCalls(), (Lines{"ui.holder:changed"}));
}

// A tree without a notify server (the shared tree) gives every object id -1,
// so only the creation number tells the replacement apart.
TEST_F(CTargetTest, ReplacementInATreeWithoutIdsIsAnnounced)
{
    auto* shared = new CObject;
    shared->initRoot();
    shared->setNotifyServer(nullptr);
    CObject* owner = nullptr;
    CObject* first = nullptr;
    ASSERT_EQ(shared->addChild(owner, CHolder::Tag, "holder", false), 0);
    ASSERT_EQ(shared->addChild(first, CSameBlock::Tag, "slot", false), 0);
    CTarget<CRecorder*> target;
    target.bind(owner, "slot", "changed", nullptr, "");
    ASSERT_EQ(target.get(), first);
    takeCalls();

    first->release();
    CObject* second = nullptr;
    ASSERT_EQ(shared->addChild(second, CSameBlock::Tag, "slot", false), 0);
    ASSERT_EQ(static_cast<void*>(second), static_cast<void*>(first));
    ASSERT_EQ(second->getId(), -1);
    EXPECT_EQ(target.get(), second);
    EXPECT_EQ(takeCalls(), (Lines{"holder:changed"}));
    target.reset();
    shared->release();
}

TEST_F(CTargetTest, ViewsGoneAndMadeAgainAreAskedAgain)
{
    auto* view = static_cast<CViewStandIn*>(build(ui, "view", CViewStandIn::Tag));
    CTarget<CViewStandIn*> target;
    target.bind(holder, "ui.view", "changed", nullptr, "");
    target.listen("view-area-update", "view-moved");
    ASSERT_EQ(target.get(), view);
    takeCalls();

    // Gone, then back: each passage is announced once.
    ui->removeChild(view);
    EXPECT_EQ(target.get(), nullptr);
    EXPECT_EQ(takeCalls(), (Lines{"ui.holder:changed"}));
    EXPECT_EQ(target.get(), nullptr);
    EXPECT_TRUE(takeCalls().empty());
    auto* fresh = static_cast<CViewStandIn*>(build(ui, "view", CViewStandIn::Tag));
    EXPECT_EQ(target.get(), fresh);
    EXPECT_EQ(takeCalls(), (Lines{"ui.holder:changed", "ui.view:request"}));
    EXPECT_EQ(fresh->areaChanged(), 0);
    EXPECT_EQ(takeCalls(), (Lines{"ui.holder:view-moved"}));

    // Replaced without a look in between.
    CViewStandIn* const oldAddress = fresh;
    auto* third = replace(fresh, CViewStandIn::Tag);
    if (third != oldAddress)
        GTEST_SKIP() << "the allocator placed the new object elsewhere (system heap build?)";
    EXPECT_EQ(target.get(), third);
    EXPECT_EQ(takeCalls(), (Lines{"ui.holder:changed", "ui.view:request"}));
}

TEST_F(CTargetTest, OtherThreadsReadTheLastResolutionOnly)
{
    auto* other = static_cast<CRecorder*>(build(ui, "other"));
    holder->setAttribute("target", "ui.knob", true);
    CTarget<CRecorder*> target;
    target.bindByAttr(holder, "target", "changed", nullptr);
    EXPECT_EQ(target.get(), knob);
    holder->setAttribute("target", "ui.other", true);
    takeCalls();

    CRecorder* seen = nullptr;
    std::thread worker([&] { seen = target.get(); });
    worker.join();
    EXPECT_EQ(seen, knob);
    EXPECT_TRUE(takeCalls().empty());
    EXPECT_EQ(target.get(), other); // the owning thread resolves anew
    EXPECT_EQ(takeCalls(), (Lines{"ui.holder:changed"}));
}

} // namespace
