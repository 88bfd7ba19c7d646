#pragma once
// A computed-list provider that is an object of the tree, so that it can be
// made by class tag, named by path and listened to; it announces changes of
// its lists with "dynamic-list-updated". Only its subclasses have tags.
#include "Core/Objects/CObject.h"
#include "UI/Params/CDynList.h"

namespace ziq {

class CDynListObject : public CObject, public CDynList {
public:
    // Both bases reach the block pools; the object is allocated as a whole.
    using CObject::operator new;
    using CObject::operator delete;

    ~CDynListObject() override;

    // Drops every cached record and sends "dynamic-list-updated" to the
    // listeners, which run before this returns.
    long notifyDynListChange();
};

} // namespace ziq
