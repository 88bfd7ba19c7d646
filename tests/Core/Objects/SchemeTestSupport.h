#pragma once
// A recorder whose link maps tests can read, and a way to make an object
// read-only as initialisation before the shared tree does.
#include "Core/ObjectTestSupport.h"
#include "Core/Objects/CObject.h"

namespace ziqtest {

class CProbe : public CRecorder {
public:
    static constexpr char const* Tag = "test:probe";
    static ziq::CObject* create() { return new CProbe; }
    static void registerClass() { ensureRegistered(Tag, &create); }

    // This object follows o's attributes.
    bool follows(ziq::CObject* o) const { return schemeObjects.findNode(ziq::cptr<ziq::CObject*>(o)) != nullptr; }
    // o follows this object's attributes.
    bool isFollowedBy(ziq::CObject* o) const { return schemedObjects.findNode(ziq::cptr<ziq::CObject*>(o)) != nullptr; }
    int linkCount() const { return schemeObjects.getItemCount() + schemedObjects.getItemCount(); }

private:
    static void ensureRegistered(char const* tag, ziq::CObject::CreateFunction fn)
    {
        if (!ziq::CObject::Creators.findNode(tag)) {
            EXPECT_EQ(ziq::CApplication::registerClass({tag, fn, &CRecorder::registerHandlers}), 0);
        }
    }
};

inline CProbe* probe(ziq::CObject* o)
{
    return static_cast<CProbe*>(o);
}

inline void makeReadOnly(ziq::CObject* o)
{
    ziq::CObject* shared = ziq::CObject::SharedObject.detach();
    EXPECT_EQ(o->initChilds(), 0);
    ziq::CObject::SharedObject = shared;
    EXPECT_TRUE(o->isReadOnly());
}

} // namespace ziqtest
