// The registry and preset messages and the registry listeners. An editor
// listens to a registry under an id of its own; every other request names
// that id, and the registry does the work.
#include "Other/Interface/CParamInterfaceBase.h"

#include <initializer_list>

#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Registry/CAudioParamRegistry.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/App/CSystem.h"
#include "Core/Streams/CInputStream.h"
#include "Core/Streams/COutputStream.h"
#include "Other/Interface/CParamInterfaceDelivery.h"
#include "Other/Interface/CParamInterfaceMessage.h"
#include "Other/Interface/CParamMessages.h"

namespace ziq {

namespace {

// "update-registry" for one listener record: the working bank's names with
// the current program, or the factory bank's (master registry only).
void sendRegistryNames(CParamInterfaceBase& base, CParamInterfaceBase::CRegistryListener const& listener, bool factory)
{
    CAudioParamRegistry* registry = listener.registry;
    if (!registry || (factory && !registry->isMaster))
        return;
    CStructArray<CString, 32> names;
    int current = -1;
    registry->getPresetNames(factory, names, current);
    CParamInterfaceMessage message(CParamMessages::UpdateRegistry);
    message.writeInt(listener.listenerId);
    message.writeFlag(factory);
    message.writeString(registry->registryId);
    message.writeInt(current);
    message.writeInt(names.getItemCount());
    for (int i = 0; i < names.getItemCount(); ++i)
        message.writeString(names[i]);
    base.sendToClient(clientIdOf(listener.listenerId), message);
}

constexpr int KindBank = 0;
constexpr int KindPreset = 1;

long readInts(CInputStream& in, std::initializer_list<int*> fields)
{
    for (int* field : fields) {
        if (long err = in.readInt32(*field))
            return err;
    }
    return 0;
}

// "registry-data" with the record that `write` puts after the header. An
// answer without its record would fail the editor's reading and take the
// rest of its batch with it, so a failure is logged and not answered.
template <class Write>
void sendRegistryData(CParamInterfaceBase& base, int id, int tag, int kind, Write const& write)
{
    CParamInterfaceMessage message(CParamMessages::RegistryData);
    message.writeInt(id);
    message.writeInt(tag);
    message.writeInt(kind);
    if (long err = write(message.getStream())) {
        err = createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, base.getFullName());
        CSystem::echoErrorCodeInfo(err);
        return;
    }
    base.sendToClient(clientIdOf(id), message);
}

// Reads the listener id that starts a request and finds its registry; the
// request's other fields are read after that.
long readRequestRegistry(CParamInterfaceBase& base, int& id, CAudioParamRegistry*& registry)
{
    long err = base.messageReader.readInt32(id);
    if (!err)
        err = base.getRegistry(id, registry);
    return err;
}

} // namespace

void CParamInterfaceBase::CRegistryListener::onEvent(CBridgeEventData const* event)
{
    (void)event;
    // Runs inside the registry's change, under its locks: the record is
    // used as it stands, without the owner's lock or its listener map.
    CParamInterfaceDelivery::CWalkScope walk;
    if (owner)
        sendRegistryNames(*owner, *this, false);
}

void CParamInterfaceBase::sendRegistryChange(int listenerId, bool factory)
{
    if (auto* node = registryListeners.findNode(listenerId))
        sendRegistryNames(*this, node->value, factory);
}

long CParamInterfaceBase::getRegistry(int listenerId, CAudioParamRegistry*& registry)
{
    registry = nullptr;
    {
        CSyncKeeper lock(undoSync);
        if (auto* node = registryListeners.findNode(listenerId))
            registry = node->value.registry;
    }
    if (!registry)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CParamInterfaceBase_getRegistry_NoParamRegistry No param registry object "
                               "'%1' found.",
                               CString::itos(listenerId));
    return 0;
}

long CParamInterfaceBase::onListenRegistry()
{
    CString name;
    int id = 0;
    long err = messageReader.readString(name);
    if (!err)
        err = messageReader.readInt32(id);
    if (err)
        return ZIQ_PASS_OBJECT_ERROR(err);

    {
        CSyncKeeper lock(undoSync);
        if (registryListeners.findNode(id))
            return 0;
        CRegistryListener& listener = registryListeners[id];
        listener.owner = this;
        listener.listenerId = id;
        if (paramCollector)
            listener.registry = dynamic_cast<CAudioParamRegistry*>(paramCollector->getRegistry(name));
        if (!listener.registry)
            return 0;
        listener.setBridgeBase(listener.registry, nullptr);
    }
    // Sent after the object lock is released: reading the names takes the
    // registry's lock, and registry operations take the object lock inside
    // theirs. Only editor messages, which run one at a time, change the
    // map; the record is looked up again in case the editor's handling of
    // the first answer ended the listener.
    sendRegistryChange(id, false);
    sendRegistryChange(id, true);
    return 0;
}

long CParamInterfaceBase::onUnlistenRegistry()
{
    int id = 0;
    if (long err = messageReader.readInt32(id))
        return ZIQ_PASS_OBJECT_ERROR(err);

    CSyncKeeper lock(undoSync);
    auto* node = registryListeners.findNode(id);
    if (!node)
        return 0;
    node->value.setBridgeBase(nullptr, nullptr);
    registryListeners.eraseNode(node);
    return 0;
}

long CParamInterfaceBase::onSetCurrentProgram()
{
    int id = 0;
    int program = 0;
    CAudioParamRegistry* registry = nullptr;
    long err = readRequestRegistry(*this, id, registry);
    if (!err)
        err = messageReader.readInt32(program);
    if (err)
        return ZIQ_PASS_OBJECT_ERROR(err);
    registry->setCurrentProgram(program, this);
    return 0;
}

long CParamInterfaceBase::onRenamePreset()
{
    int id = 0;
    int index = 0;
    CString name;
    CAudioParamRegistry* registry = nullptr;
    long err = readRequestRegistry(*this, id, registry);
    if (!err)
        err = messageReader.readInt32(index);
    if (!err)
        err = messageReader.readString(name);
    if (err)
        return ZIQ_PASS_OBJECT_ERROR(err);
    registry->setPresetName(index, name, this);
    return 0;
}

long CParamInterfaceBase::onActivateFactoryPreset()
{
    int id = 0;
    int index = 0;
    CAudioParamRegistry* registry = nullptr;
    long err = readRequestRegistry(*this, id, registry);
    if (!err)
        err = messageReader.readInt32(index);
    if (err)
        return ZIQ_PASS_OBJECT_ERROR(err);
    registry->activateFactoryPreset(index);
    return 0;
}

long CParamInterfaceBase::onActivatePreset()
{
    int id = 0;
    int group = 0;
    CAudioParamRegistry* registry = nullptr;
    long err = readRequestRegistry(*this, id, registry);
    if (!err)
        err = messageReader.readInt32(group);
    if (!err)
        err = registry->activatePreset(messageReader, false, group);
    if (err)
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CParamInterfaceBase::onRequestPreset()
{
    int id = 0;
    int tag = 0;
    int factory = 0;
    int index = 0;
    int group = 0;
    CAudioParamRegistry* registry = nullptr;
    long err = readInts(messageReader, {&id, &tag, &factory, &index, &group});
    if (!err)
        err = getRegistry(id, registry);
    if (err)
        return ZIQ_PASS_OBJECT_ERROR(err);
    sendRegistryData(*this, id, tag, KindPreset,
                     [&](COutputStream& out) { return registry->acquirePreset(factory != 0, index, group, out); });
    return 0;
}

long CParamInterfaceBase::onRequestBank()
{
    int id = 0;
    int tag = 0;
    int factory = 0;
    CAudioParamRegistry* registry = nullptr;
    long err = readInts(messageReader, {&id, &tag, &factory});
    if (!err)
        err = getRegistry(id, registry);
    if (err)
        return ZIQ_PASS_OBJECT_ERROR(err);
    sendRegistryData(*this, id, tag, KindBank,
                     [&](COutputStream& out) { return registry->acquireBank(factory != 0, out); });
    return 0;
}

long CParamInterfaceBase::onSetDefaultPreset()
{
    int id = 0;
    CAudioParamRegistry* registry = nullptr;
    long err = readRequestRegistry(*this, id, registry);
    if (err)
        return ZIQ_PASS_OBJECT_ERROR(err);
    // The registry logs its own failures.
    registry->setDefaultPreset(messageReader);
    return 0;
}

long CParamInterfaceBase::onActivateDefaultPreset()
{
    int id = 0;
    CAudioParamRegistry* registry = nullptr;
    long err = readRequestRegistry(*this, id, registry);
    if (err)
        return ZIQ_PASS_OBJECT_ERROR(err);
    registry->activateDefaultPreset();
    return 0;
}

long CParamInterfaceBase::onExchangeShadowPreset()
{
    int id = 0;
    CAudioParamRegistry* registry = nullptr;
    long err = readRequestRegistry(*this, id, registry);
    if (err)
        return ZIQ_PASS_OBJECT_ERROR(err);
    registry->exchangeShadowPreset();
    return 0;
}

long CParamInterfaceBase::onUpdateShadowPreset()
{
    int id = 0;
    CAudioParamRegistry* registry = nullptr;
    long err = readRequestRegistry(*this, id, registry);
    if (err)
        return ZIQ_PASS_OBJECT_ERROR(err);
    registry->updateShadowPreset();
    return 0;
}

} // namespace ziq
