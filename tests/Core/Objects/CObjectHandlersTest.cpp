/*
 * Tests that a class registered with CApplication::registerClass gets its handler table filled
 * lazily. Registration appends an unfilled CObjectHandlers row, and the first getHandlers read
 * through the class's Creators entry runs the fill function exactly once, even when several
 * threads make the first objects at once. The atomic counters record fills and "ping" deliveries;
 * the fixture zeroes them and erases every tag it registered from CObject::Creators, so each test
 * starts without earlier registrations. Rows with no fill function, and tables filled by hand,
 * read back as they were built.
 */
#include "Core/Objects/CObjectHandlers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Core/App/CApplication.h"
#include "Core/Objects/CObject.h"
#include "Core/StreamTestSupport.h"

using namespace ziq;

namespace {

// Atomic because the thread test runs fills and pings on six threads at once.
std::atomic<int> ObjectHandlersFillCount{0};
std::atomic<int> ObjectHandlersPings{0};

long objectHandlersPing(CObject*)
{
    ObjectHandlersPings.fetch_add(1);
    return 0;
}

long objectHandlersAttr(CObject*, CAttribute&)
{
    return 0;
}

void objectHandlersFill(CObjectHandlers& h)
{
    ObjectHandlersFillCount.fetch_add(1);
    // Base handlers go in first, so the filled table also holds CObject's own events such as
    // "release-child-bridged".
    CObject::registerHandlers(h);
    h.regEvent("ping", &objectHandlersPing);
    h.regAttribute("size", &objectHandlersAttr);
}

// Slow enough that the other threads arrive while the first one fills.
void objectHandlersSlowFill(CObjectHandlers& h)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    objectHandlersFill(h);
}

// A plain root without a server; released with its children.
struct ObjectHandlersRoot {
    ObjectHandlersRoot()
    {
        root->initRoot();
        root->setNotifyServer(nullptr);
    }
    ~ObjectHandlersRoot()
    {
        // Counting down keeps the indices still to visit valid if deleting a child takes it out of
        // the root's list.
        for (int i = root->getChildCount() - 1; i >= 0; --i)
            delete root->getChild(i);
        delete root;
    }
    CObject* root = new CObject;
};

class ObjectHandlersFillTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ObjectHandlersFillCount = 0;
        ObjectHandlersPings = 0;
    }
    void TearDown() override
    {
        for (auto const& tag : tags)
            CObject::Creators.erase(CString(tag.c_str()));
    }

    void registerClass(std::string const& tag, CObject::RegisterFunction fill)
    {
        // The tag is made absent before registering, because registerClass must return 0 here.
        CObject::Creators.erase(CString(tag.c_str()));
        // Recorded before the assert, so TearDown erases the tag even when registration fails.
        tags.push_back(tag);
        ASSERT_EQ(CApplication::registerClass({tags.back().c_str(), &CObject::create, fill}), 0);
    }

    std::vector<std::string> tags;
};

} // namespace

TEST_F(ObjectHandlersFillTest, RegistrationLeavesTheTableToItsFirstReadWhichFillsItOnce)
{
    registerClass("handlers-test:lazy", &objectHandlersFill);
    // The row just registered is the last one, and with no read yet it is still empty and
    // unfilled.
    CObjectHandlers& raw = CApplication::ObjectHandlers[CApplication::ObjectHandlers.getItemCount() - 1];
    EXPECT_EQ(ObjectHandlersFillCount, 0);
    EXPECT_EQ(raw.eventHandlers.getItemCount(), 0);

    // Read right after registration: the handlers are there.
    CObjectHandlers* table = CObject::Creators.findNode("handlers-test:lazy")->value.getHandlers();
    EXPECT_EQ(table, &raw);
    EXPECT_EQ(ObjectHandlersFillCount, 1);
    EXPECT_NE(table->eventHandlers.findNode("ping"), nullptr);
    EXPECT_NE(table->eventHandlers.findNode("release-child-bridged"), nullptr);
    EXPECT_NE(table->attributeHandlers.findNode("size"), nullptr);

    // Objects of the class use the same table; nothing fills it again.
    ObjectHandlersRoot tree;
    // Two objects of the class give two pings but no second fill.
    for (char const* name : {"a", "b"}) {
        CObject* child = nullptr;
        ASSERT_EQ(tree.root->addChild(child, "handlers-test:lazy", name, false), 0);
        EXPECT_EQ(child->runEvent("ping"), 0);
    }
    EXPECT_EQ(ObjectHandlersPings, 2);
    EXPECT_EQ(ObjectHandlersFillCount, 1);
    EXPECT_EQ(table->eventHandlers.findNode("ping")->value.handler, &objectHandlersPing);
}

TEST_F(ObjectHandlersFillTest, TablesWithoutAPendingFillReadAsBuilt)
{
    // A row without a function: an empty table, for creation and reads.
    registerClass("handlers-test:bare", nullptr);
    CObjectHandlers* bare = CObject::Creators.findNode("handlers-test:bare")->value.getHandlers();
    EXPECT_EQ(bare->eventHandlers.getItemCount(), 0);
    ObjectHandlersRoot tree;
    CObject* child = nullptr;
    ASSERT_EQ(tree.root->addChild(child, "handlers-test:bare", "bare", false), 0);
    // With no handler, runEvent reports the miss as output, and its first line is checked.
    EXPECT_EQ(test::takeLines(child->runEvent("ping")).at(0), "Unknown event 'ping'.");

    // A table built by hand keeps what was put in it.
    CObjectHandlers byHand;
    objectHandlersFill(byHand);
    // filled() on a table with nothing pending returns the table itself and calls no fill, so the
    // count stays at 1 from the direct call.
    EXPECT_EQ(&byHand.filled(), &byHand);
    EXPECT_EQ(ObjectHandlersFillCount, 1);
    EXPECT_NE(byHand.eventHandlers.findNode("ping"), nullptr);
}

TEST_F(ObjectHandlersFillTest, FirstObjectsMadeOnSeveralThreadsAtOnceFillTheTableOnce)
{
    constexpr int Threads = 6;
    // Each round registers a fresh tag, so every round starts from a table that has never been
    // filled.
    for (int round = 0; round < 3; ++round) {
        ObjectHandlersFillCount = 0;
        ObjectHandlersPings = 0;
        std::string const tag = "handlers-test:threads" + std::to_string(round);
        registerClass(tag, &objectHandlersSlowFill);

        // A spin barrier: each thread builds its own root, then waits until all six have arrived,
        // so their first creations race on the fill.
        std::atomic<int> ready{0};
        std::atomic<int> failures{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < Threads; ++t)
            threads.emplace_back([&] {
                ObjectHandlersRoot tree;
                ready.fetch_add(1);
                while (ready.load() < Threads)
                    std::this_thread::yield();
                CObject* child = nullptr;
                // The child is used only when addChild returned 0; a nonzero result from either
                // call counts as a failure.
                if (tree.root->addChild(child, CString(tag.c_str()), "c", false) || child->runEvent("ping"))
                    failures.fetch_add(1);
            });
        for (auto& thread : threads)
            thread.join();

        EXPECT_EQ(failures, 0) << tag;
        EXPECT_EQ(ObjectHandlersPings, Threads) << tag;
        // Exactly one fill across six concurrent first creations, while every thread still found
        // "ping".
        EXPECT_EQ(ObjectHandlersFillCount, 1) << tag;
    }
}
