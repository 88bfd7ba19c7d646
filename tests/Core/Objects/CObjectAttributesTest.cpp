/*
 * Tests how a CObject stores attributes and runs their handlers, either at once when set with
 * callNow or later from a pending queue that initAttrs and updateState drain. The fixture adds one
 * recorder object "o" under a fresh root and clears the shared call log, so each test sees only
 * the handler calls it causes. Recorded calls read "o:attr=<value>", so both the order of handler
 * runs and the value each one saw can be checked. Deferred handlers run newest deferral first and
 * once per attribute, and an attribute already pending keeps its place when it is set again.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/ObjectTestSupport.h"
#include "Core/Objects/CObject.h"

using namespace ziq;
using namespace ziqtest;

namespace {

using Names = std::vector<std::string>;

class CObjectAttributesTest : public TreeFixture {
protected:
    void SetUp() override
    {
        TreeFixture::SetUp();
        // The recorder tag gives "o" the attribute handlers that log each run; untyped attribute
        // names with no handler, such as "free" below, are only stored.
        object = add(makeRoot(), "o", CRecorder::Tag);
        // Creating the object may log calls of its own; clearing here keeps them out of every
        // test's expected list.
        calls().clear();
    }
    CObject* object = nullptr;
};

// A recorder that is given creation attributes, as typed creation does.
class CCreated : public CRecorder {
public:
    static CObject* create() { return new CCreated; }
    // The map is kept by pointer, so it must stay alive until init reads it; the test below keeps
    // it on its stack for the whole test.
    void give(CAttributeMap const* map) { creationAttributes = map; }
};

} // namespace

TEST_F(CObjectAttributesTest, HandlerRunsAtEverySetWithCallNow)
{
    ASSERT_EQ(object->setAttribute("a", CString("1"), true), 0);
    // The second set carries the same value and still runs the handler, so runs are not skipped
    // for unchanged values.
    ASSERT_EQ(object->setAttribute("a", CString("1"), true), 0);
    EXPECT_EQ(calls(), (Names{"o:attr=1", "o:attr=1"}));
    // No handler of that name: stored, nothing runs, nothing waits.
    ASSERT_EQ(object->setAttribute("free", CString("v"), false), 0);
    EXPECT_EQ(object->findAttribute("free")->getMarks() & CAttribute::MarkPending, 0u);
    EXPECT_EQ(narrow(object->getStringAttribute("free")), "v");
    ASSERT_EQ(object->updateState(), 0);
    // Still two calls: "free" was never queued, so updateState had nothing of its own to run.
    EXPECT_EQ(calls().size(), 2u);
}

TEST_F(CObjectAttributesTest, DeferredHandlersRunLatestFirstOncePerAttribute)
{
    ASSERT_EQ(object->setAttribute("a", CString("a1"), false), 0);
    ASSERT_EQ(object->setAttribute("b", 2, false), 0);
    // The queue is a, b, c by first deferral. Run newest first this gives c, b, a, and a shows its
    // latest value a2.
    ASSERT_EQ(object->setAttribute("a", CString("a2"), false), 0); // keeps its earlier place
    ASSERT_EQ(object->setAttribute("c", 1.5, false), 0);
    EXPECT_TRUE(calls().empty());
    // A pending attribute set with callNow runs at once and stays queued.
    ASSERT_EQ(object->setAttribute("b", 3, true), 0);
    ASSERT_EQ(object->initAttrs(), 0);
    // The first "attr=3" is the immediate callNow run of b. After it come the initAttrs runs: c
    // (doubles print with four decimals), b again, then a.
    EXPECT_EQ(calls(), (Names{"o:attr=3", "o:attr=1.5000", "o:attr=3", "o:attr=a2"}));
    calls().clear();
    ASSERT_EQ(object->updateState(), 0);
    // initAttrs emptied the queue, so updateState finds nothing left to run.
    EXPECT_TRUE(calls().empty());
}

TEST_F(CObjectAttributesTest, SetAttributesStoresInNameOrderAndRunsNewestDeferralFirst)
{
    ASSERT_EQ(object->setAttribute("x", CString("old"), false), 0);
    CAttributeMap values;
    values["b"] = "bee";
    values["a"] = "ay";
    values["x"] = "new";
    // a and b are deferred after x, in name order. The run then goes newest first: b, then a, then
    // x, which shows its new value.
    ASSERT_EQ(object->setAttributes(values, true), 0);
    // x was pending already and keeps its older place at the end.
    EXPECT_EQ(calls(), (Names{"o:attr=bee", "o:attr=ay", "o:attr=new"}));
}

TEST_F(CObjectAttributesTest, TextSetterPicksTheFormTypedSetterKeepsIt)
{
    ASSERT_EQ(object->setAttribute("n", CString("12"), true), 0);
    // Text that reads as a number is stored as Int by the text setter.
    EXPECT_EQ(object->findAttribute("n")->getType(), CAttribute::Int);
    CAttributeMap m;
    m["s"].assignOptimal("twelve");
    // A value passed as an attribute keeps its type, so "twelve" made by assignOptimal stays a
    // String.
    ASSERT_EQ(object->setAttribute("s", m.findNode("s")->value, true), 0);
    EXPECT_EQ(object->findAttribute("s")->getType(), CAttribute::String);
    int target = 0;
    ASSERT_EQ(object->setAttributePlain<void*>("p", &target, true), 0);
    EXPECT_EQ(object->findAttribute("p")->getPointer(nullptr), &target);
    ASSERT_EQ(object->setAttributePlain<double>("d", 0.5, true), 0);
    EXPECT_EQ(object->getDoubleAttribute("d"), 0.5);
    // The int read of 0.5 gives 1, so the conversion rounds rather than truncates.
    EXPECT_EQ(object->getIntAttribute("d"), 1);
}

TEST_F(CObjectAttributesTest, StoringKeepsThePlaceMarksOfTheAttribute)
{
    ASSERT_EQ(object->setAttribute("a", CString("1"), false), 0);
    // A deferred attribute that has a handler carries both marks: it is pending and its handler
    // has already been found.
    uint32_t const placeMarks = CAttribute::MarkPending | CAttribute::MarkHandlerResolved;
    EXPECT_EQ(object->findAttribute("a")->getMarks() & placeMarks, placeMarks);
    CAttribute value;
    value = 7;
    ASSERT_EQ(object->setAttribute("a", value, false), 0);
    ASSERT_EQ(object->setAttribute("a", 2.5, false), 0);
    // Assigning a CAttribute and assigning a double both replace the value but leave the two marks
    // in place. This is how the attribute keeps its queue place across new values.
    EXPECT_EQ(object->findAttribute("a")->getMarks() & placeMarks, placeMarks);
    // A copy of the stored attribute carries neither mark.
    CAttribute copy(*object->findAttribute("a"));
    EXPECT_EQ(copy.getMarks() & placeMarks, 0u);
    ASSERT_EQ(object->initAttrs(), 0);
    // One run only, with the last value, although the attribute was stored three times while
    // pending.
    EXPECT_EQ(calls(), (Names{"o:attr=2.5000"}));
}

TEST_F(CObjectAttributesTest, ReadOnlyObjectOrEmptyNameStoresNothing)
{
    // An empty name is ignored and still reports success.
    ASSERT_EQ(object->setAttribute("", CString("v"), true), 0);
    EXPECT_EQ(object->findAttribute(""), nullptr);
    CObject::SharedObject.detach();
    // SharedObject is detached for this initChilds call and restored after it; the assert below
    // shows the object then counts as read-only.
    ASSERT_EQ(object->initChilds(), 0);
    CObject::SharedObject = shared;
    ASSERT_TRUE(object->isReadOnly());
    CAttributeMap values;
    values["a"] = 1;
    // On a read-only object all three setters return 0 but store nothing and run no handler.
    EXPECT_EQ(object->setAttribute("a", CString("v"), true), 0);
    EXPECT_EQ(object->setAttributes(values, true), 0);
    EXPECT_EQ(object->setAttributePlain<int>("a", 1, true), 0);
    EXPECT_EQ(object->findAttribute("a"), nullptr);
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(narrow(object->getStringAttribute("name")), "o"); // still readable
}

TEST_F(CObjectAttributesTest, TypedReadsOfAbsentOrUnconvertibleValues)
{
    ASSERT_EQ(object->setAttribute("t", CString("abc"), true), 0);
    // Text that does not convert reads as zero or false under every typed getter.
    EXPECT_EQ(object->getIntAttribute("t"), 0);
    EXPECT_FALSE(object->getBoolAttribute("t"));
    EXPECT_EQ(object->getDoubleAttribute("t"), 0.0);
    EXPECT_EQ(object->getIntAttribute("missing"), 0);
    // A missing string attribute yields a reference to the shared EmptyString, not a new empty
    // string.
    EXPECT_EQ(&object->getStringAttribute("missing"), &CString::EmptyString);
    ASSERT_EQ(object->setAttribute("b", CString("true"), true), 0);
    EXPECT_TRUE(object->getBoolAttribute("b"));
    // The text "true" reads as true and also as the integer 1.
    EXPECT_EQ(object->getIntAttribute("b"), 1);
}

TEST_F(CObjectAttributesTest, FailingHandlerIsWrappedByEachLevel)
{
    auto lines = takeLines(object->setAttribute("a", CString("bad"), true));
    // The first line is the handler's own message; each later line is a wrapping entry added on
    // the way out.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "Bad value.");
    for (int i : {3, 4}) {
        EXPECT_NE(lines[i].find("Sources/Core/Objects/CObject"), std::string::npos);
        EXPECT_NE(lines[i].find(") // o"), std::string::npos);
    }
    // The value stays stored.
    EXPECT_EQ(narrow(object->getStringAttribute("a")), "bad");
}

TEST_F(CObjectAttributesTest, FailedPendingRunKeepsTheRestQueued)
{
    ASSERT_EQ(object->setAttribute("a", CString("1"), false), 0);
    ASSERT_EQ(object->setAttribute("b", CString("bad"), false), 0);
    ASSERT_EQ(object->setAttribute("c", CString("3"), false), 0);
    // Newest first, c runs, then b fails and stops the run, so a is never reached.
    auto lines = takeLines(object->initAttrs());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Bad value.");
    // The failed drain leaves the object in StateConstructed instead of moving it on.
    EXPECT_EQ(object->getState(), CObject::StateConstructed);
    // a did not run yet; a new deferral of b goes ahead of it.
    ASSERT_EQ(object->setAttribute("b", CString("ok"), false), 0);
    ASSERT_EQ(object->updateState(), 0);
    // The recorded "bad" is b's failed run. Then the drain goes on: the new b, deferred after a,
    // runs first, and a runs last.
    EXPECT_EQ(calls(), (Names{"o:attr=3", "o:attr=bad", "o:attr=ok", "o:attr=1"}));
}

TEST_F(CObjectAttributesTest, InitAppliesCreationAttributesWithHandlersDeferred)
{
    // Registers the class on first use, with CRecorder's handlers, so typed creation under
    // "test:created" builds a CCreated.
    ensureClass("test:created", &CCreated::create, &CRecorder::registerHandlers);
    auto* created = static_cast<CCreated*>(add(object, "made", "test:created"));
    CAttributeMap given;
    given["b"] = 2;
    given["a"] = 1;
    given["plain"] = "p";
    created->give(&given);
    // init stores the creation attributes but only queues their handlers, so nothing is logged
    // yet.
    ASSERT_EQ(created->init(), 0);
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(created->getIntAttribute("a"), 1);
    EXPECT_EQ(narrow(created->getStringAttribute("plain")), "p");
    ASSERT_EQ(created->initAttrs(), 0);
    // The map gave a, b, plain in name order. plain has no handler, so only a and b were queued,
    // and they run newest first: b, then a.
    EXPECT_EQ(calls(), (Names{"o.made:attr=2", "o.made:attr=1"}));
}
