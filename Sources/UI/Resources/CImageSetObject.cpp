/*
 * Loads an image set from each "file" value and keeps every set ever loaded, with imageSet
 * pointing at the newest. Names given while loads are deferred are loaded on first read. findImage
 * resolves a set object by its path under the shared root and returns the first image of a named
 * range.
 */
#include "UI/Resources/CImageSetObject.h"

#include "Core/App/CConsole.h"

namespace ziq {

CImageSetObject::~CImageSetObject()
{
    imageSet = nullptr;
    held.setItemCount(0);
}

CObject* CImageSetObject::create()
{
    return new CImageSetObject;
}

void CImageSetObject::registerHandlers(CObjectHandlers& handlers)
{
    CObject::registerHandlers(handlers);
    handlers.regAttribute("file", &_attrFile);
}

long CImageSetObject::attrFile(CAttribute& value)
{
    if (isReadOnly())
        return 0;
    CString const& name = value.getString();
    if (name.isEmpty())
        return 0;
    if (CDeferredLoad::isDeferring()) {
        deferred.defer(name);
        return 0;
    }
    // A file noted before comes first, so the sets held are those an
    // immediate load would have made.
    loadDeferred();
    return loadFile(name);
}

long CImageSetObject::loadFile(CString const& name)
{
    CPtrKeeper<CImageSet*> loaded(new CImageSet);
    // On failure it returns before imageSet or held change, so the set in use stays.
    if (long code = loaded->loadSet(name))
        return ZIQ_PASS_OBJECT_ERROR(code);
    imageSet = loaded.get();
    held.add().takeOver(loaded);
    return 0;
}

void CImageSetObject::loadDeferred() const
{
    // The object is complete; only its set is still to come.
    auto* self = const_cast<CImageSetObject*>(this);
    deferred.finish([self](CString const& name) { return self->loadFile(name); });
}

CImage* CImageSetObject::findImage(CString const& setName, CString const& rangeName, bool fallback)
{
    CObject* shared = CObject::SharedObject.get();
    // A path that names no object, or an object that is not an image set, gives null.
    auto* object = shared ? dynamic_cast<CImageSetObject*>(shared->findObjectInternal(setName)) : nullptr;
    CImageSet const* set = object ? object->getImageSet() : nullptr;
    if (!set)
        return nullptr;
    if (auto* range = set->getRanges().findNode(rangeName)) {
        // value.first is the index of the range's first image.
        CImage* image = set->getImage(range->value.first);
        if (image || !fallback)
            return image;
    } else if (!rangeName.isEmpty()) {
        CConsole::logLine(CString::EmptyString, "Range not found <%s>", rangeName.convertToASCII().c_str());
    }
    // Reached for a missing range, or for a range with no first image when fallback is set, so
    // both give slot 0.
    return set->getImage(0);
}

} // namespace ziq
