// The client's start and release, its subscriptions and the replies.
#include "Other/Interface/CParamInterfaceClient.h"

#include <vector>

#include "Audio/Params/CAudioParamChangeData.h"
#include "Audio/Registry/CAudioPreset.h"
#include "Audio/Registry/CAudioPresetBank.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Other/Interface/CParamInterfaceClientConnector.h"
#include "Other/Interface/CParamInterfaceListener.h"
#include "Other/Interface/CParamInterfaceMessage.h"
#include "Other/Interface/CParamMessages.h"
#include "Other/Interface/CInterfaceEvents.h"

namespace ziq {

// The macro writes each static thunk that the handler table calls: it casts the object back to
// this client, runs the virtual handler of the same name and passes any nonzero result on through
// ZIQ_PASS_ERROR; zero means the message was handled.
#define ZIQ_PARAM_CLIENT_THUNK(handler) \
    long CParamInterfaceClient::_##handler(CObject* object) \
    { \
        if (long err = static_cast<CParamInterfaceClient*>(object)->handler()) \
            return ZIQ_PASS_ERROR(err); \
        return 0; \
    }

// There is one thunk per reply message, and registerHandlers maps each one to its message id.
ZIQ_PARAM_CLIENT_THUNK(onUpdateUndoHistory)
ZIQ_PARAM_CLIENT_THUNK(onUpdateParamInfo)
ZIQ_PARAM_CLIENT_THUNK(onUpdateParam)
ZIQ_PARAM_CLIENT_THUNK(onUpdateRegistry)
ZIQ_PARAM_CLIENT_THUNK(onRegistryData)

#undef ZIQ_PARAM_CLIENT_THUNK

void CParamInterfaceClient::registerHandlers(CObjectHandlers& handlers)
{
    CObject::registerHandlers(handlers);
    // Each of the five reply messages maps to the thunk of the handler with the same name.
    handlers.regEvent(CParamMessages::UpdateUndoHistory, &_onUpdateUndoHistory);
    handlers.regEvent(CParamMessages::UpdateParamInfo, &_onUpdateParamInfo);
    handlers.regEvent(CParamMessages::UpdateParam, &_onUpdateParam);
    handlers.regEvent(CParamMessages::UpdateRegistry, &_onUpdateRegistry);
    handlers.regEvent(CParamMessages::RegistryData, &_onRegistryData);
}

long CParamInterfaceClient::init()
{
    if (long err = CObject::init())
        return ZIQ_PASS_OBJECT_ERROR(err);
    cptr<CParamInterfaceClientConnector*> connector;
    // If the connector cannot be found, init fails before anything is bound, so clientConnector
    // stays empty and send returns false.
    if (long err = findObjectByAttr(connector, "client-connector", true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    {
        // Bound before the request: its answer may come while it is sent.
        CSyncKeeper lock(connector->connectorSync);
        // The client pointer and the id are set together under connectorSync. onProcessBaseData
        // reads client under the same lock, so it sees either no client or a fully bound one.
        connector->client = this;
        // clientId becomes the high half of every id that nextId makes, so it must be set before
        // the first listener or undo id is drawn.
        clientId = connector->clientId;
    }
    // clientConnector is set only after the binding, and send goes through it, so the request
    // below is the first one that can reach the audio side.
    clientConnector = connector.get();
    requestUndoHistory();
    return 0;
}

void CParamInterfaceClient::releaseBridges()
{
    // Only unsubscribe messages are sent. The entries stay in both maps.
    for (auto it = paramListeners.begin(); it != paramListeners.end(); ++it)
        unregisterParamListener(it->key);
    for (auto it = registryListeners.begin(); it != registryListeners.end(); ++it)
        unregisterRegistryListener(it->key);
    // The connector is cleared only if it still points at this client, so a different client bound
    // to it later is not detached.
    if (CParamInterfaceClientConnector* connector = clientConnector) {
        // Nothing queued for this client reaches it after this.
        CSyncKeeper lock(connector->connectorSync);
        if (connector->client == this)
            connector->client = nullptr;
    }
    // After this, send finds no connector and returns false, so requests from a released client
    // are not passed on.
    clientConnector = nullptr;
    CObject::releaseBridges();
}

int CParamInterfaceClient::nextId(int32_t& counter) const
{
    // With clientId 3 and counter 0, the first id is (3 << 16) + 1 = 196609. The counter stops at
    // 0xFFFF, so the last id is 196608 + 65535 = 262143, and the next call returns -1 without
    // changing the counter. Running numbers start at 1, so the low half of an id is never 0.
    if (counter >= MaxRunningNumber)
        return -1;
    ++counter;
    return static_cast<int>(static_cast<uint32_t>(clientId) << 16) + counter;
}

bool CParamInterfaceClient::send(CParamInterfaceMessage& message) const
{
    CParamMessageBuffer data;
    message.moveToBuffer(data);
    // The pointer is read once into a local, so the null check and the call use the same pointer.
    CParamInterfaceClientConnector* connector = clientConnector;
    return connector && connector->sendDataToBase(data);
}

int CParamInterfaceClient::listenParam(CString const& name, CParamInterfaceParamListener* listener)
{
    // The id is drawn before the entry exists. On -1 nothing is stored or sent.
    int const id = nextId(paramListenerCounter);
    if (id == -1)
        return -1;
    // The entry is stored before ListenParam goes out, because a reply may arrive while send runs,
    // and onUpdateParam and onUpdateParamInfo look it up by this id.
    CParamListener& entry = paramListeners.insertNode(id)->value;
    entry.name = name;
    entry.listener = listener;
    registerParamListener(entry, id);
    return id;
}

void CParamInterfaceClient::unlistenParam(int id)
{
    // An unknown or already removed id is ignored, so a second unlisten with the same id does
    // nothing.
    auto* node = paramListeners.findNode(id);
    if (!node)
        return;
    // The unsubscribe message is sent while the entry still exists.
    unregisterParamListener(id);
    // Looked up again: the audio side may have answered into this client.
    if ((node = paramListeners.findNode(id)))
        paramListeners.eraseNode(node);
}

void CParamInterfaceClient::listenRegistry(CString const& name, CParamInterfaceRegistryListener* listener, int& id)
{
    // id is written before the message goes out, so the caller already holds it if a reply arrives
    // during registerRegistryListener or onRegistryAttach.
    id = nextId(registryListenerCounter);
    if (id == -1)
        return;
    CRegistryListener& entry = registryListeners.insertNode(id)->value;
    entry.name = name;
    entry.listener = listener;
    registerRegistryListener(entry, id);
}

void CParamInterfaceClient::unlistenRegistry(int id)
{
    auto* node = registryListeners.findNode(id);
    if (!node)
        return;
    unregisterRegistryListener(id);
    if ((node = registryListeners.findNode(id)))
        registryListeners.eraseNode(node);
}

void CParamInterfaceClient::registerParamListener(CParamListener& entry, int id)
{
    // The message carries the name and then the id. Each reply handler reads that id first to find
    // its listener.
    CParamInterfaceMessage message(CParamMessages::ListenParam);
    message.writeString(entry.name);
    message.writeInt(id);
    send(message);
}

void CParamInterfaceClient::unregisterParamListener(int id)
{
    CParamInterfaceMessage message(CParamMessages::UnlistenParam);
    message.writeInt(id);
    send(message);
}

void CParamInterfaceClient::relistenParams()
{
    // By id, each looked up again: a reply may change the map.
    std::vector<int> ids;
    for (auto it = paramListeners.begin(); it != paramListeners.end(); ++it)
        ids.push_back(it->key);
    for (int id : ids) {
        // Unsubscribing and then subscribing again makes the audio side send the parameter's state
        // afresh. An entry that a reply removed in between is not subscribed again.
        unregisterParamListener(id);
        if (auto* node = paramListeners.findNode(id))
            registerParamListener(node->value, id);
    }
}

void CParamInterfaceClient::registerRegistryListener(CRegistryListener& entry, int id)
{
    // The listener is taken before the send: a reply may change the map.
    CParamInterfaceRegistryListener* listener = entry.listener;
    CParamInterfaceMessage message(CParamMessages::ListenRegistry);
    message.writeString(entry.name);
    message.writeInt(id);
    send(message);
    // Because the listener was read before the send, onRegistryAttach runs even if a reply erased
    // the entry meanwhile.
    if (listener)
        listener->onRegistryAttach();
}

void CParamInterfaceClient::unregisterRegistryListener(int id)
{
    CParamInterfaceMessage message(CParamMessages::UnlistenRegistry);
    message.writeInt(id);
    send(message);
}

long CParamInterfaceClient::onUpdateUndoHistory()
{
    // The names are cleared first. A message that fails partway therefore leaves only the names
    // read so far, with the position already updated.
    undoHistoryNames.clear();
    if (long err = messageReader.readInt32(undoHistoryPosition))
        return ZIQ_PASS_OBJECT_ERROR(err);
    int count = 0;
    if (long err = messageReader.readInt32(count))
        return ZIQ_PASS_OBJECT_ERROR(err);
    // Each name needs its bytes in the message: a wild count ends at the
    // first name that is not there.
    for (int i = 0; i < count; ++i) {
        CString name;
        if (long err = messageReader.readString(name))
            return ZIQ_PASS_OBJECT_ERROR(err);
        undoHistoryNames.add(name);
    }
    // The event is sent only after the whole list was read. It is not sent when any read fails.
    if (long err = sendEvent(CInterfaceEvents::UndoHistoryChanged, false))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

namespace {

// Loads the change record at the reader and hands it to the listener.
long deliverChange(CMemoryReader& reader, CParamInterfaceParamListener* listener, void* source)
{
    CAudioParamChangeData change;
    CAudioParamChangeData::CLoader loader;
    if (long err = loader.load(reader, change, source))
        return err;
    // A load failure returns before the listener is called, so a listener never receives a partly
    // loaded change.
    listener->onParamChange(change);
    return 0;
}

} // namespace

long CParamInterfaceClient::onUpdateParamInfo()
{
    int id = 0;
    if (long err = messageReader.readInt32(id))
        return ZIQ_PASS_OBJECT_ERROR(err);
    // An unknown id, or an entry without a listener, ends the handler with success and leaves the
    // rest of the message unread.
    auto* node = paramListeners.findNode(id);
    if (!node || !node->value.listener)
        return 0;
    CParamInterfaceParamListener* listener = node->value.listener;
    // The listener reads its info part straight from messageReader. The hasChange flag is then
    // read from wherever the listener stopped.
    if (long err = listener->onParamInfoChange(messageReader))
        return ZIQ_PASS_OBJECT_ERROR(err);
    int hasChange = 0;
    if (long err = messageReader.readInt32(hasChange))
        return ZIQ_PASS_OBJECT_ERROR(err);
    // The layout is the id, the listener's info, an int flag and, only if the flag is nonzero, one
    // change record.
    if (hasChange == 0)
        return 0;
    // The listener may have ended its subscription meanwhile.
    node = paramListeners.findNode(id);
    // The entry must also still hold the same listener, so the change goes to the listener that
    // read the info.
    if (!node || node->value.listener != listener)
        return 0;
    if (long err = deliverChange(messageReader, listener, this))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CParamInterfaceClient::onUpdateParam()
{
    int id = 0;
    if (long err = messageReader.readInt32(id))
        return ZIQ_PASS_OBJECT_ERROR(err);
    auto* node = paramListeners.findNode(id);
    if (!node || !node->value.listener)
        return 0;
    if (long err = deliverChange(messageReader, node->value.listener, this))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CParamInterfaceClient::onUpdateRegistry()
{
    int id = 0;
    if (long err = messageReader.readInt32(id))
        return ZIQ_PASS_OBJECT_ERROR(err);
    auto* node = registryListeners.findNode(id);
    if (!node || !node->value.listener)
        return 0;
    CParamInterfaceRegistryListener* listener = node->value.listener;
    int flag = 0;
    CString registryId;
    int index = 0;
    int count = 0;
    // The layout is the id, a flag, a registry id string, an index, a count and then count
    // strings. The reads chain through err, so the first failure skips the rest.
    long err = messageReader.readInt32(flag);
    if (!err)
        err = messageReader.readString(registryId);
    if (!err)
        err = messageReader.readInt32(index);
    if (!err)
        err = messageReader.readInt32(count);
    CStructArray<CString, 32> names;
    // A count of zero or less reads no names. A failed read ends the loop, and the listener is
    // then not called.
    for (int i = 0; !err && i < count; ++i)
        err = messageReader.readString(names.add());
    if (err)
        return ZIQ_PASS_OBJECT_ERROR(err);
    // Any nonzero flag is passed as true.
    listener->onRegistryChange(flag != 0, registryId, names, index);
    return 0;
}

long CParamInterfaceClient::onRegistryData()
{
    int id = 0;
    int tag = 0;
    int kind = 0;
    // Unlike the other handlers, this one reads id, tag and kind before the lookup.
    long err = messageReader.readInt32(id);
    if (!err)
        err = messageReader.readInt32(tag);
    if (!err)
        err = messageReader.readInt32(kind);
    if (err)
        return ZIQ_PASS_OBJECT_ERROR(err);
    // For an unknown id the handler returns success and leaves the preset or bank data unread.
    auto* node = registryListeners.findNode(id);
    if (!node || !node->value.listener)
        return 0;
    CParamInterfaceRegistryListener* listener = node->value.listener;
    // A nonzero kind means a single preset and zero means a bank. The tag goes to the listener
    // exactly as it was read.
    if (kind != 0) {
        CAudioPreset preset;
        if ((err = preset.importData(messageReader)))
            return ZIQ_PASS_OBJECT_ERROR(err);
        if ((err = listener->onRegistryPresetData(tag, preset)))
            return ZIQ_PASS_OBJECT_ERROR(err);
        return 0;
    }
    CAudioPresetBank bank;
    if ((err = bank.importData(messageReader)))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if ((err = listener->onRegistryBankData(tag, bank)))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

} // namespace ziq
