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
    CPtrKeeper<CBrushSet*> loaded(new CBrushSet);
    if (long code = loaded->loadSet(name))
        return ZIQ_PASS_OBJECT_ERROR(code);
    brushSet = loaded.get();
    held.add().takeOver(loaded);
    return 0;
}

} // namespace ziq
