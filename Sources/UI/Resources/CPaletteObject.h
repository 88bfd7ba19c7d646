#pragma once
// Resource object "palette": owns the palette loaded from its "file"
// attribute (an embedded resource of that name, else a file). Views take the
// palette from the object and keep it, so a later "file" never frees one: a
// replaced palette stays alive, unused, until the object is released.
// A file named while the start-up loads the shared document is loaded when
// the object is first read (CDeferredLoad).
#include "Core/App/CDeferredLoad.h"
#include "Core/Containers/CArray.h"
#include "Core/Memory/CPtrKeeper.h"
#include "Core/Objects/CObject.h"
#include "Other/Graphics/CPalette.h"

namespace ziq {

class CPaletteObject : public CObject {
public:
    static constexpr char const* Tag = "palette";

    ~CPaletteObject() override;
    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    static long _attrFile(CObject* object, CAttribute& value)
    {
        long code = static_cast<CPaletteObject*>(object)->attrFile(value);
        return code ? createErrorCode(code, ZIQ_SOURCE_PATH, __LINE__, object->getFullName()) : 0;
    }
    // Loads the named palette; an empty name changes nothing, a failure
    // keeps the current palette. A read-only object ignores it.
    virtual long attrFile(CAttribute& value);

    // The palette in use; null until one loaded.
    CPalette* getPalette() const
    {
        if (deferred.isPending())
            loadDeferred();
        return palette;
    }
    // How many palettes the object holds, the one in use included.
    int getHeldPaletteCount() const
    {
        if (deferred.isPending())
            loadDeferred();
        return held.getItemCount();
    }

private:
    // Loads the named file and makes it the one in use.
    long loadFile(CString const& name);
    // Loads a file noted while the start-up put loads off.
    void loadDeferred() const;

    mutable CDeferredLoad deferred;
    CPalette* palette = nullptr; // the last of held
    CStructArray<CPtrKeeper<CPalette*>, 32> held;
};

} // namespace ziq
