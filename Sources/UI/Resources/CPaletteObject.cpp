#include "UI/Resources/CPaletteObject.h"

#include "Core/CApplication.h"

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

long CPaletteObject::registerClass()
{
    return CApplication::registerClass({Tag, &create, &registerHandlers});
}

long CPaletteObject::attrFile(CAttribute& value)
{
    if (isReadOnly())
        return 0;
    CString const& name = value.getString();
    if (name.isEmpty())
        return 0;
    CPtrKeeper<CPalette*> loaded(new CPalette);
    if (long code = loaded->loadSet(name))
        return ZIQ_PASS_OBJECT_ERROR(code);
    palette = loaded.get();
    held.add().takeOver(loaded);
    return 0;
}

} // namespace ziq
