#include "UI/Resources/CBrushSetObject.h"

namespace ziq {

CBrushSetObject::~CBrushSetObject()
{
    brushSet = nullptr;
    held.setItemCount(0);
}

CObject* CBrushSetObject::create()
{
    return new CBrushSetObject;
}

void CBrushSetObject::registerHandlers(CObjectHandlers& handlers)
{
    CObject::registerHandlers(handlers);
    handlers.regAttribute("file", &_attrFile);
}

long CBrushSetObject::attrFile(CAttribute& value)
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

long CBrushSetObject::loadFile(CString const& name)
{
    CPtrKeeper<CBrushSet*> loaded(new CBrushSet);
    if (long code = loaded->loadSet(name))
        return ZIQ_PASS_OBJECT_ERROR(code);
    brushSet = loaded.get();
    held.add().takeOver(loaded);
    return 0;
}

void CBrushSetObject::loadDeferred() const
{
    // The object is complete; only its set is still to come.
    auto* self = const_cast<CBrushSetObject*>(this);
    deferred.finish([self](CString const& name) { return self->loadFile(name); });
}

} // namespace ziq
