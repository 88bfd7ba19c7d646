#include "Other/Interface/CParamInterfaceClientConnectorUni.h"

#include "Core/App/CErrorCodeInfo.h"
#include "Core/Streams/CMemoryReader.h"
#include "Other/Interface/CParamInterfaceClient.h"

namespace ziq {

CObject* CParamInterfaceClientConnectorUni::create()
{
    return new CParamInterfaceClientConnectorUni;
}

long CParamInterfaceClientConnectorUni::init()
{
    if (long err = CParamInterfaceClientConnector::init())
        return ZIQ_PASS_OBJECT_ERROR(err);
    // The editor's root may name the variable that holds the audio
    // instance's root; the path is resolved from there.
    CObject const* from = getRoot() ? getRoot() : this;
    if (CAttribute const* rootPtr = from->findAttribute("BaseConnectorRootPtr")) {
        auto* holder = static_cast<CObject* const*>(rootPtr->getPointer(nullptr));
        if (holder && *holder)
            from = *holder;
    }
    CAttribute const* pathAttribute = findAttribute("base-connector");
    CString const path = pathAttribute ? pathAttribute->getString() : CString();
    cptr<CParamInterfaceBaseConnectorUni*> found;
    if (long err = from->findObjectChecked(found, path))
        return ZIQ_PASS_OBJECT_ERROR(err);
    int const id = found->registerClient(this);
    if (id < 0)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CParamInterfaceClientConnectorUni_init_NoClientId The audio instance has "
                               "handed out all %1 editor connections it can; close and reopen the plug-in.",
                               CString::itos(CParamInterfaceBaseConnectorUni::MaxClientId + 1));
    baseConnector = found.get();
    clientId = id;
    seenAudioDrops = baseConnector->audioThreadDrops.load(std::memory_order_acquire);
    startDrain();
    return 0;
}

void CParamInterfaceClientConnectorUni::performRelease()
{
    stopDrain();
    if (baseConnector)
        baseConnector->unregisterClient(clientId, this);
    {
        // A client released after this one must not reach it.
        CSyncKeeper lock(connectorSync);
        if (client && client->clientConnector.get() == this)
            client->clientConnector = nullptr;
        client = nullptr;
    }
    CParamInterfaceClientConnector::performRelease();
}

bool CParamInterfaceClientConnectorUni::takeAudioSideDrops()
{
    // The base connector goes on the main thread, as this timer runs.
    if (!baseConnector)
        return false;
    uint32_t const drops = baseConnector->audioThreadDrops.load(std::memory_order_acquire);
    if (drops == seenAudioDrops)
        return false;
    seenAudioDrops = drops;
    return true;
}

bool CParamInterfaceClientConnectorUni::sendDataToBase(CParamMessageBuffer& data)
{
    if (!baseConnector)
        return false;
    CMemoryReader reader(data);
    // The editor's requests have no use for the audio side's error.
    return !isError(baseConnector->processClientData(reader));
}

} // namespace ziq
