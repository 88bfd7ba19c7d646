#include "UI/Presets/CPluginControl.h"

#include "Core/CErrorCodeInfo.h"

namespace ziq {

CPluginControl::~CPluginControl()
{
    interfaceClient.reset();
}

CObject* CPluginControl::create()
{
    return new CPluginControl;
}

void CPluginControl::registerHandlers(CObjectHandlers& handlers)
{
    CObject::registerHandlers(handlers);
    handlers.regEvent("on-ab", CPlainEventHandler(&_onAB));
    handlers.regEvent("on-copy", CPlainEventHandler(&_onCopy));
}

long CPluginControl::init()
{
    if (long err = CObject::init())
        return ZIQ_PASS_OBJECT_ERROR(err);
    interfaceClient.bindRequired(this, CString(), CString(), nullptr, "interface-client");
    CString const registry = getStringAttribute("param-registry");
    if (!registry.isEmpty())
        if (CAudioInterfaceClient* client = interfaceClient.get())
            client->listenRegistry(registry, this, registryListenerId);
    return 0;
}

void CPluginControl::releaseBridges()
{
    if (CAudioInterfaceClient* client = listeningClient())
        client->unlistenRegistry(registryListenerId);
    // A second release sends nothing again.
    registryListenerId = -1;
    CObject::releaseBridges();
}

CAudioInterfaceClient* CPluginControl::listeningClient()
{
    return registryListenerId == -1 ? nullptr : interfaceClient.get();
}

void CPluginControl::onRegistryAttach() {}

long CPluginControl::onAB()
{
    if (CAudioInterfaceClient* client = listeningClient())
        client->exchangeShadowPreset(registryListenerId);
    return 0;
}

long CPluginControl::onCopy()
{
    if (CAudioInterfaceClient* client = listeningClient())
        client->updateShadowPreset(registryListenerId);
    return 0;
}

long CPluginControl::_onAB(CObject* object)
{
    if (long err = static_cast<CPluginControl*>(object)->onAB())
        return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, CString());
    return 0;
}

long CPluginControl::_onCopy(CObject* object)
{
    if (long err = static_cast<CPluginControl*>(object)->onCopy())
        return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, CString());
    return 0;
}

} // namespace ziq
