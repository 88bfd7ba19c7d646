#pragma once
// Resource object "brushset": owns the brush set loaded from its "file"
// attribute (an embedded resource of that name, else a file). Views keep the
// set's brushes, so a later "file" never frees one: a replaced set stays
// alive, unused, until the object is released.
// A file named while the start-up loads the shared document is loaded when
// the object is first read (CDeferredLoad).
#include "Core/App/CDeferredLoad.h"
#include "Core/Containers/CArray.h"
#include "Core/Memory/CPtrKeeper.h"
#include "Core/Objects/CObject.h"
#include "Other/Graphics/CBrushSet.h"

namespace ziq {

class CBrushSetObject : public CObject {
public:
    static constexpr char const* Tag = "brushset";

    ~CBrushSetObject() override;
    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    static long _attrFile(CObject* object, CAttribute& value)
    {
        long code = static_cast<CBrushSetObject*>(object)->attrFile(value);
        return code ? createErrorCode(code, ZIQ_SOURCE_PATH, __LINE__, object->getFullName()) : 0;
    }
    // Loads the named set; an empty name changes nothing, a failure keeps
    // the current set. A read-only object ignores it.
    virtual long attrFile(CAttribute& value);

    // The set in use; null until one loaded.
    CBrushSet* getBrushSet() const
    {
        if (deferred.isPending())
            loadDeferred();
        return brushSet;
    }
    int getHeldSetCount() const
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
    CBrushSet* brushSet = nullptr; // the last of held
    CStructArray<CPtrKeeper<CBrushSet*>, 32> held;
};

} // namespace ziq
