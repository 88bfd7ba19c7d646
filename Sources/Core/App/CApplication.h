#pragma once
// The one application of a loaded module: registers the module's classes
// and embedded resources, builds the shared object tree and hands out the
// root objects of plug-in instances and editors.
#include <cstddef>

#include "Core/Containers/CArray.h"
#include "Core/Objects/CObject.h"
#include "Core/Objects/CObjectHandlers.h"
#include "Core/Streams/CResourceReader.h"
#include "Core/Text/CString.h"

namespace ziq {

class CApplication {
public:
    // One row of a class table. A table is in ascending byte order of its
    // tags and ends at the first row without a create function.
    struct CCreatorRow {
        char const* tag;
        CObject::CreateFunction create;
        CObject::RegisterFunction registerHandlers;
    };

    // The module's own tables, generated at build time from its list of
    // classes and resources (cmake/ZiqModule.cmake). Only modules define
    // them; everything else passes its tables to init.
    static CCreatorRow const Creators[];
    static CResourceReader::CResourceRow const Resources[];

    // The handler table of every registered class, in registration order;
    // read a table through its filled().
    static CStructArray<CObjectHandlers, 32> ObjectHandlers;

    CApplication() = default;
    CApplication(CApplication const&) = delete;
    CApplication& operator=(CApplication const&) = delete;

    static void* operator new(std::size_t size);
    static void operator delete(void* p);

    // Registers the classes, then the resources, then builds the shared tree
    // from "SharedData.xml". Only a class tag registered twice fails it; a
    // shared tree that cannot be built is written to the log.
    long init() { return init(Creators, Resources); }
    long init(CCreatorRow const* creators, CResourceReader::CResourceRow const* resources);
    // Logs "Finalizing application..." and frees the application; the
    // registries and the shared tree stay until the module unloads.
    void release();
    void run() {}

    // What init does for one row: a new handler table in ObjectHandlers,
    // to be filled by the row's function on its first read, and the tag
    // entered with it. The table stays in ObjectHandlers also when the tag
    // is refused.
    static long registerClass(CCreatorRow const& row);
    // Builds the shared tree from the embedded document (an empty name: an
    // empty root), then sets the module paths. Refused once a tree exists;
    // a failed load leaves the part built so far in CObject::SharedObject.
    static long initSharedObject(CString const& name);
    // A new root with a notify server of its own (ids 1, 2, 3 ... for the
    // life of the module), initialised or loaded from the embedded document.
    // `root` is written only on success; the caller owns the root.
    static long initRootObject(CObject*& root, CString const& name);

    // The prefix of file-dialog titles: vendor, product and format, each
    // followed by one blank.
    static CString getTitlePrefix();
};

// The module's application: null before start-up, after a failed one and
// after the unload step.
extern CApplication* Application;

// The start-up steps every module shares (the ziq_module library): the local settings, then the
// application with the module's own tables. A failure leaves Application
// null. AppInit calls it after the module's own services are up.
long startApplication();
// Releases the application; safe when none exists.
void stopApplication();

// Each module defines these two (the product with its own services, a test
// module with none): the start-up marker calls AppInit once at load and
// AppDeinit at unload; a failure leaves Application null.
long AppInit();
void AppDeinit();

} // namespace ziq
