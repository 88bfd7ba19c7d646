// Typed lookup and creation: the class checks and the messages of their
// failures, and what is left behind after each.
#include "DocumentTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

// Builds a root with two plain children and one recorder "rec". "rec" is the only object here that
// passes a CRecorder check.
class CreateTest : public DocumentFixture {
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        root = makeRoot();
        holder = add(root, "holder");
        plain = add(root, "plain");
        recorder = build(root, "rec");
    }

    CObject* root = nullptr;
    CObject* holder = nullptr;
    CObject* plain = nullptr;
    CObject* recorder = nullptr;
};

TEST_F(CreateTest, CreateChildMessagesAndWhatTheyLeave)
{
    CRecorder* sentinel = static_cast<CRecorder*>(recorder);
    // out starts non-null so each call shows whether a failure cleared it or left it alone.
    CRecorder* out = sentinel;
    EXPECT_EQ(firstLine(holder->createChild(out, "nope", "n", true, nullptr, nullptr)),
              "Run-time template 'nope' does not exist.");
    // A missing template fails before any object is made, so out keeps its old value and no child
    // is added.
    EXPECT_EQ(out, sentinel);
    EXPECT_EQ(holder->getChildCount(), 0);

    // A child of the wrong class is released and its name is free again.
    auto const lines = takeLines(holder->createChild(out, "core:object", "n", false, nullptr, nullptr));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Object of invalid class created (child tag 'core:object', child name 'n').");
    EXPECT_NE(lines[1].find(") // holder"), std::string::npos);
    // Here out is cleared and the child is gone. The next call reuses the name "n" and succeeds.
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(holder->getChildCount(), 0);
    cptr<CRecorder*> typed;
    ASSERT_EQ(holder->createChild(typed, CRecorder::Tag, "n", false, nullptr, nullptr), 0);
    EXPECT_EQ(typed->getFullName(), "holder.n");
    // The fourth argument was false, yet the new child still reaches StateChildsDone.
    EXPECT_EQ(typed->getState(), CObject::StateChildsDone);

    // A parent that refuses children: addChild's message, passed on.
    CObject::SharedObject.detach();
    // Detaching SharedObject for this call and restoring it afterwards leaves plain read-only, as
    // the assert checks.
    ASSERT_EQ(plain->initChilds(), 0);
    CObject::SharedObject = shared;
    ASSERT_TRUE(plain->isReadOnly());
    CObject* child = nullptr;
    EXPECT_EQ(firstLine(plain->createChild(child, "core:object", "x", false, nullptr, nullptr)),
              "Error adding child to read-only object.");
    EXPECT_EQ(child, nullptr);
}

TEST_F(CreateTest, FindObjectByAttrMessages)
{
    cptr<CRecorder*> out(static_cast<CRecorder*>(recorder));
    // An absent attribute with the flag false is not an error; out is cleared and 0 is returned.
    EXPECT_EQ(holder->findObjectByAttr(out, "target", false), 0);
    EXPECT_EQ(out.get(), nullptr);
    // With the flag true, the same absent attribute is reported as an error.
    EXPECT_EQ(firstLine(holder->findObjectByAttr(out, "target", true)),
              "Object name attribute 'target' cannot be empty.");

    ASSERT_EQ(holder->setAttribute("target", CString("^nowhere"), true), 0);
    out = static_cast<CRecorder*>(recorder);
    EXPECT_EQ(firstLine(holder->findObjectByAttr(out, "target", false)),
              "Name attribute 'target' refers to a non-existent object '^nowhere' ('nowhere')");
    // When the name resolves to nothing, out keeps its old value.
    EXPECT_EQ(out.get(), static_cast<CRecorder*>(recorder));

    ASSERT_EQ(holder->setAttribute("target", CString("plain"), true), 0);
    EXPECT_EQ(firstLine(holder->findObjectByAttr(out, "target", true)),
              "Name attribute 'target' refers to object 'plain' ('plain') of incompatible type.");
    // When the object is of the wrong type, out is cleared.
    EXPECT_EQ(out.get(), nullptr);

    cptr<CObject*> any;
    // A CObject pointer accepts any object, so the same attribute that failed the recorder check
    // now succeeds.
    EXPECT_EQ(holder->findObjectByAttr(any, "target", true), 0);
    EXPECT_EQ(any.get(), plain);
    ASSERT_EQ(holder->setAttribute("target", CString("rec"), true), 0);
    cptr<CRecorder const*> constant;
    // The const overload fills a pointer to const through the same attribute lookup.
    EXPECT_EQ(static_cast<CObject const*>(holder)->findObjectByAttr(constant, "target", true), 0);
    EXPECT_EQ(constant.get(), recorder);
}

TEST_F(CreateTest, FindObjectCheckedMessages)
{
    cptr<CRecorder*> out(static_cast<CRecorder*>(recorder));
    EXPECT_EQ(firstLine(holder->findObjectChecked(out, ".missing")),
              "Unable to find object '.missing' ('holder.missing')");
    EXPECT_EQ(out.get(), static_cast<CRecorder*>(recorder));
    // A type mismatch clears out, unlike the missing object above, which left it alone.
    EXPECT_EQ(firstLine(holder->findObjectChecked(out, "plain")), "Incompatible type of object 'plain' ('plain')");
    EXPECT_EQ(out.get(), nullptr);
    EXPECT_EQ(holder->findObjectChecked(out, "rec"), 0);
    EXPECT_EQ(out.get(), recorder);
    cptr<CObject*> any;
    EXPECT_EQ(holder->findObjectChecked(any, "plain"), 0);
    EXPECT_EQ(any.get(), plain);
}

} // namespace
