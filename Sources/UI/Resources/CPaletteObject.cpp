#include "UI/Resources/CPaletteObject.h"

namespace ziq {

CPaletteObject::~CPaletteObject()
{
    palette = nullptr;
    held.setItemCount(0);
}

CObject* CPaletteObject::create()
{
    return new CPaletteObject;
}

void CPaletteObject::registerHandlers(CObjectHandlers& handlers)
{
    CObject::registerHandlers(handlers);
    handlers.regAttribute("file", &_attrFile);
}

long CPaletteObject::attrFile(CAttribute& value)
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

long CPaletteObject::loadFile(CString const& name)
{
    CPtrKeeper<CPalette*> loaded(new CPalette);
    if (long code = loaded->loadSet(name))
        return ZIQ_PASS_OBJECT_ERROR(code);
    palette = loaded.get();
    held.add().takeOver(loaded);
    return 0;
}

void CPaletteObject::loadDeferred() const
{
    // The object is complete; only its set is still to come.
    auto* self = const_cast<CPaletteObject*>(this);
    deferred.finish([self](CString const& name) { return self->loadFile(name); });
}

} // namespace ziq
