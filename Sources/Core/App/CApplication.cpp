#include "Core/App/CApplication.h"

#include "Core/App/CConsole.h"
#include "Core/App/CDeferredLoad.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/App/CStaticInit.h"
#include "Core/App/CSystem.h"
#include "Core/Memory/CMemoryBlockPoolAllocator.h"
#include "Core/Threads/CNotifyServer.h"
#include "Core/Objects/CBridgedEvents.h"

namespace ziq {

constinit CApplication* Application = nullptr;
ZIQ_STATIC_ROW(25) CStructArray<CObjectHandlers, 32> CApplication::ObjectHandlers;

void* CApplication::operator new(std::size_t size)
{
    return CMemoryBlockPoolAllocator::allocmem(size);
}

void CApplication::operator delete(void* p)
{
    CMemoryBlockPoolAllocator::freemem(p);
}

long CApplication::init(CCreatorRow const* creators, CResourceReader::CResourceRow const* resources)
{
    CConsole::writeToLog("Initializing application...");
    // Objects without a class of their own answer bridged releases too.
    CObject::DefHandlers.regEvent(CBridgedEvents::ReleaseChildBridged, &CObject::_onReleaseChildBridged);

    for (CCreatorRow const* row = creators; row && row->create; ++row) {
        if (long err = registerClass(*row))
            return err;
    }
    CResourceReader::registerResources(resources);

    // The graphic data sets of the shared document wait for their first
    // reader: an instance that only processes audio never needs them.
    CDeferredLoad::CScope deferGraphics;
    logAndDrop(initSharedObject("SharedData.xml"));
    return 0;
}

void CApplication::release()
{
    CConsole::writeToLog("Finalizing application...");
    delete this;
}

long CApplication::registerClass(CCreatorRow const& row)
{
    // Most classes are never made by a process that only renders audio:
    // their tables are filled when first read.
    CObjectHandlers& table = ObjectHandlers.add();
    table.fillOnFirstRead(row.registerHandlers);
    if (long err = CObject::registerCreator(row.tag, row.create, &table))
        return ZIQ_PASS_ERROR(err);
    return 0;
}

namespace {

// init, initAttrs and initChilds of a root without a document; the first
// failure stops them.
long initEmptyRoot(CObject* root)
{
    if (long err = root->init())
        return err;
    if (long err = root->initAttrs())
        return err;
    return root->initChilds();
}

} // namespace

long CApplication::initSharedObject(CString const& name)
{
    if (CObject::SharedObject.get())
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CApplication_initSharedObject Shared object already exists.");

    // The bundle is the module that holds this code, found by its address,
    // so its folder is known whatever becomes of the document.
    CSystem::locateModule();
    auto* root = new CObject;
    CObject::SharedObject = root;
    root->initRoot();
    root->setNotifyServer(nullptr);
    if (long err = name.isEmpty() ? initEmptyRoot(root) : root->loadXMLData(name, true))
        return ZIQ_PASS_ERROR(err);

    cptr<CObject*> project;
    if (long err = root->findObjectChecked(project, "shared::project"))
        return ZIQ_PASS_ERROR(err);
    return 0;
}

long CApplication::initRootObject(CObject*& out, CString const& name)
{
    if (!CObject::SharedObject.get())
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CApplication_initRootObject No shared object created.");

    auto* root = new CObject;
    root->initRoot();
    // The server takes the next id under CNotifyServer::IdSync and files
    // itself in CNotifyServer::NotifyServers.
    root->setNotifyServer(new CNotifyServer);
    if (long err = name.isEmpty() ? initEmptyRoot(root) : root->loadXMLData(name, true)) {
        root->release();
        return ZIQ_PASS_ERROR(err);
    }
    out = root;
    return 0;
}

CString CApplication::getTitlePrefix()
{
    CString prefix;
    for (CString const* part : {&CSystem::AppVendor, &CSystem::AppName, &CSystem::AppFormat}) {
        prefix.append(*part);
        prefix += ' ';
    }
    return prefix;
}

} // namespace ziq
