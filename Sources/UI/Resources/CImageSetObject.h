#pragma once
// Resource object "imageset": owns the image set loaded from its "file"
// attribute (an embedded resource of that name, else a file). Views keep
// images and layers of the set, so a later "file" never frees one: a
// replaced set stays alive, unused, until the object is released.
// A file named while the start-up loads the shared document is loaded when
// the object is first read (CDeferredLoad).
#include "Core/App/CDeferredLoad.h"
#include "Core/Containers/CArray.h"
#include "Core/Memory/CPtrKeeper.h"
#include "Core/Objects/CObject.h"
#include "Other/Graphics/CImageSet.h"

namespace ziq {

class CImageSetObject : public CObject {
public:
    static constexpr char const* Tag = "imageset";

    ~CImageSetObject() override;
    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    static long _attrFile(CObject* object, CAttribute& value)
    {
        long code = static_cast<CImageSetObject*>(object)->attrFile(value);
        return code ? createErrorCode(code, ZIQ_SOURCE_PATH, __LINE__, object->getFullName()) : 0;
    }
    // Loads the named set; an empty name changes nothing, a failure keeps
    // the current set. A read-only object ignores it.
    virtual long attrFile(CAttribute& value);

    // The set in use; null until one loaded.
    CImageSet* getImageSet() const
    {
        if (deferred.isPending())
            loadDeferred();
        return imageSet;
    }
    int getHeldSetCount() const
    {
        if (deferred.isPending())
            loadDeferred();
        return held.getItemCount();
    }

    // The image that starts the range of the set object at the path below
    // the shared root; null for a path that names no loaded set. A range
    // whose first image is missing gives slot 0 with fallback, else null; a
    // missing range (logged unless empty) gives slot 0.
    static CImage* findImage(CString const& setName, CString const& rangeName, bool fallback);

private:
    // Loads the named file and makes it the one in use.
    long loadFile(CString const& name);
    // Loads a file noted while the start-up put loads off.
    void loadDeferred() const;

    mutable CDeferredLoad deferred;
    CImageSet* imageSet = nullptr; // the last of held
    CStructArray<CPtrKeeper<CImageSet*>, 32> held;
};

} // namespace ziq
