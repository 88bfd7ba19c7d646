#pragma once
// Object trees for tests: a fixture that provides the shared root, makes
// roots with notify servers and frees every tree it made; a recording test
// class with attribute and event handlers; error-record helpers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/App/CApplication.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/Objects/CObject.h"
#include "Core/Threads/CNotifyServer.h"
#include "LogCapture.h"
#include "StreamTestSupport.h"
#include "StringTestSupport.h"

namespace ziqtest {

// The lines of an error record; the record is released.
using ziq::test::takeLines;

// Every handler call of the recording class, as "<full name>:<what>".
inline std::vector<std::string>& calls()
{
    static std::vector<std::string> log;
    return log;
}

// Records its handler calls; the attribute "fail" makes handlers fail.
class CRecorder : public ziq::CObject {
public:
    static constexpr char const* Tag = "test:recorder";

    static ziq::CObject* create() { return new CRecorder; }
    static void registerHandlers(ziq::CObjectHandlers& h)
    {
        ziq::CObject::registerHandlers(h);
        for (char const* name : {"a", "b", "c", "x", "value"})
            h.regAttribute(name, &_attrRecord);
        h.regEvent("ping", &_onPing);
        h.regEvent("info", &_onInfo);
    }

    static long _attrRecord(ziq::CObject* o, ziq::CAttribute& a)
    {
        return wrap(static_cast<CRecorder*>(o)->attrRecord(a));
    }
    static long _onPing(ziq::CObject* o) { return wrap(static_cast<CRecorder*>(o)->onPing()); }
    static long _onInfo(ziq::CObject* o, ziq::CAttributeMap& m) { return wrap(static_cast<CRecorder*>(o)->onInfo(m)); }

    // The value "bad" fails.
    virtual long attrRecord(ziq::CAttribute& a)
    {
        long err = record("attr=" + narrow(a.getString()));
        if (!err && a.getString() == "bad")
            err = ziq::createErrorCode(0, "Sources/Test/CRecorder", 2, getFullName(), "@ziqstr_Test_bad Bad value.");
        return err;
    }
    virtual long onPing() { return record("ping"); }
    virtual long onInfo(ziq::CAttributeMap& m)
    {
        std::string text = "info";
        for (auto it = m.begin(); it != m.end(); ++it)
            text += " " + narrow(it->key) + "=" + narrow(it->value.getString());
        return record(text);
    }

    long record(std::string const& what)
    {
        calls().push_back(narrow(getFullName()) + ":" + what);
        if (getBoolAttribute("fail"))
            return ziq::createErrorCode(0, "Sources/Test/CRecorder", 1, getFullName(),
                                        "@ziqstr_Test_fail Handler failed.");
        return 0;
    }

private:
    static long wrap(long err) { return err ? ZIQ_PASS_ERROR(err) : 0; }
};

// A thread owner with the bridge it is given, for the calling thread unless
// told otherwise.
class COwnerObject : public ziq::CObject {
public:
    static constexpr char const* Tag = "test:owner";
    static ziq::CObject* create() { return new COwnerObject; }
    void own(ziq::CObjectEventBridge* bridge, pthread_t thread = pthread_self()) { setThreadOwner(thread, bridge); }
};

// Classes stay registered for the whole test run.
inline void ensureClassRegistered(char const* tag, ziq::CObject::CreateFunction create,
                                  ziq::CObject::RegisterFunction registerFn)
{
    if (!ziq::CObject::Creators.findNode(tag)) {
        EXPECT_EQ(ziq::CApplication::registerClass({tag, create, registerFn}), 0);
    }
}

class TreeFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        calls().clear();
        ensureClass(CRecorder::Tag, &CRecorder::create, &CRecorder::registerHandlers);
        ensureClass(COwnerObject::Tag, &COwnerObject::create, &ziq::CObject::registerHandlers);
        ensureClass("core:object", &ziq::CObject::create, &ziq::CObject::registerHandlers);
        shared = new ziq::CObject;
        shared->initRoot();
        shared->setNotifyServer(nullptr);
        ziq::CObject::SharedObject = shared;
    }

    void TearDown() override
    {
        for (auto it = roots.rbegin(); it != roots.rend(); ++it)
            destroyTree(*it);
        roots.clear();
        ziq::CObject::SharedObject.detach();
        destroyTree(shared);
    }

    static void ensureClass(char const* tag, ziq::CObject::CreateFunction create,
                            ziq::CObject::RegisterFunction registerFn)
    {
        ensureClassRegistered(tag, create, registerFn);
    }

    // Children first, then the object; a root takes its server with it.
    static void destroyTree(ziq::CObject* o)
    {
        for (int i = o->getChildCount() - 1; i >= 0; --i)
            destroyTree(o->getChild(i));
        delete o;
    }

    // A root with a server of its own, initialised.
    ziq::CObject* makeRoot(bool withServer = true)
    {
        auto* r = new ziq::CObject;
        r->initRoot();
        r->setNotifyServer(withServer ? new ziq::CNotifyServer : nullptr);
        EXPECT_EQ(r->init(), 0);
        EXPECT_EQ(r->initAttrs(), 0);
        EXPECT_EQ(r->initChilds(), 0);
        roots.push_back(r);
        return r;
    }

    static ziq::CObject* add(ziq::CObject* parent, char const* name, char const* tag = "core:object")
    {
        ziq::CObject* child = nullptr;
        EXPECT_EQ(parent->addChild(child, tag, name, false), 0);
        return child;
    }

    static ziq::CObject* addThreadOwner(ziq::CObject* parent, char const* name, ziq::CObjectEventBridge* bridge)
    {
        auto* owner = static_cast<COwnerObject*>(add(parent, name, COwnerObject::Tag));
        owner->own(bridge);
        return owner;
    }

    // Adds and initialises a child as code-made objects are.
    static ziq::CObject* build(ziq::CObject* parent, char const* name, char const* tag = CRecorder::Tag)
    {
        ziq::CObject* child = add(parent, name, tag);
        EXPECT_EQ(child->init(), 0);
        EXPECT_EQ(child->initAttrs(), 0);
        EXPECT_EQ(child->initChilds(), 0);
        return child;
    }

    ziq::test::RecordingConsole console;
    ziq::CObject* shared = nullptr;
    std::vector<ziq::CObject*> roots;
};

} // namespace ziqtest
