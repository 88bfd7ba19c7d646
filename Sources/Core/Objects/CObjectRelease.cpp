#include "Core/Objects/CObject.h"
#include "Core/Objects/CObjectTemplate.h"

namespace ziq {

void CObject::release()
{
    releaseBridges();
    // Each child's release takes it out of `children`, so walk a copy.
    CInitArray<cptr<CObject*>, 4 * sizeof(cptr<CObject*>)> const kept(children);
    for (int i = kept.getItemCount() - 1; i >= 0; --i) {
        // A sibling's release may have released this one already.
        CObject* const child = kept[i];
        int at = children.getItemCount() - 1;
        while (at >= 0 && children[at] != child)
            --at;
        if (at >= 0)
            child->release();
    }
    performRelease();
    delete this;
}

void CObject::releaseBridges()
{
    unlistenAll();
    for (auto it = schemeObjects.begin(); it != schemeObjects.end(); ++it)
        it->key->schemedObjects.erase(cptr<CObject*>(this));
    for (auto it = schemedObjects.begin(); it != schemedObjects.end(); ++it)
        it->key->schemeObjects.erase(cptr<CObject*>(this));
    // Nothing may push through links whose other ends are going away.
    schemeObjects.clear();
    schemedObjects.clear();
}

void CObject::performRelease()
{
    if (parent)
        parent->removeChild(this);
}

void CObject::removeChild(CObject* child)
{
    performRemoveChild(child);
    children.erase(children.find(child));
    removeNamedChild(child);
    if (child->templateRecord.get()) {
        // By the object, not by its name, which may have changed since.
        for (auto it = templateMap.begin(); it != templateMap.end();)
            it = it->value == child ? templateMap.erase(it) : ++it;
    }
}

void CObject::performRemoveChild(CObject*) {}

void CObject::removeNamedChild(CObject* child)
{
    auto* entry = namedChildren.findNode(child->filedBaseName);
    if (!entry)
        return;
    auto* numbered = entry->value.findNode(child->filedNumber);
    if (numbered && numbered->value == child)
        entry->value.eraseNode(numbered);
    if (entry->value.isEmpty())
        namedChildren.eraseNode(entry);
}

bool CObject::refileNamedChild(CObject* child)
{
    auto& numbered = namedChildren[child->filedBaseName];
    if (auto* holder = numbered.findNode(child->filedNumber))
        return holder->value == child;
    numbered[child->filedNumber] = child;
    return true;
}

void CObject::moveChild(CObject* child, int index)
{
    int const at = children.find(child);
    if (at < 0)
        return;
    children.erase(at);
    children.insert(index) = child;
}

} // namespace ziq
