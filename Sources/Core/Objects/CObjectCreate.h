#pragma once
// The typed lookup and creation members of CObject: finding an object by
// path or by one of this object's attributes, and creating an initialised
// child, each with a class check. Included by CObject.h.
#include <type_traits>

#include "Core/Objects/CObject.h"

namespace ziq {

namespace objectcast {

// T is a pointer type; a target every object converts to needs no check.
template <class T>
T to(CObject* object)
{
    if constexpr (std::is_convertible_v<CObject*, T>)
        return object;
    else
        return dynamic_cast<T>(object);
}

} // namespace objectcast

template <class T>
long CObject::findObjectByAttr(cptr<T>& out, CString const& attributeName, bool required) const
{
    static_assert(std::is_pointer_v<T>, "findObjectByAttr takes a pointer type");
    CObject* found = nullptr;
    if (long err = lookUpByAttr(attributeName, required, found))
        return err;
    if (!found) {
        out = nullptr;
        return 0;
    }
    out = objectcast::to<T>(found);
    if (!out.get())
        return incompatibleByAttr(attributeName);
    return 0;
}

template <class T>
long CObject::findObjectChecked(cptr<T>& out, CString const& path) const
{
    static_assert(std::is_pointer_v<T>, "findObjectChecked takes a pointer type");
    CObject* found = nullptr;
    if (long err = lookUpChecked(path, found))
        return err;
    out = objectcast::to<T>(found);
    if (!out.get())
        return incompatibleChecked(path);
    return 0;
}

template <class T>
long CObject::createChild(T*& out, CString const& tagName, CString const& name, bool templateRequired,
                          CAttributeMap const* creationAttributeMap, CAttributeMap const* attributeMap)
{
    if (long err = requireTemplate(tagName, templateRequired))
        return err;
    out = nullptr;
    CObject* child = nullptr;
    // A template of that name is preferred whatever templateRequired says.
    if (long err = addChild(child, tagName, name, true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    T* typed = objectcast::to<T*>(child);
    if (!typed) {
        out = nullptr;
        return refuseChild(child, tagName, name);
    }
    out = typed;
    return finishChild(child, creationAttributeMap, attributeMap);
}

} // namespace ziq
