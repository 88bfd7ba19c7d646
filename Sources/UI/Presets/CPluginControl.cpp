/*
 * Keeps the default preset read from the local store and turns the A/B, copy and reset events into
 * commands to the registry this object follows. The default preset is read once in init and again
 * on each DefaultPresetUpdate, which the bridge on the stored item raises. Each successful read is
 * sent to the client through sendDefaultPreset, and a registry attach sends it too. A failed read
 * keeps the preset read before. A damaged item the store has set aside is reported in the
 * "message-view" through DefaultPresetAside. While no client listens, every command does nothing
 * and returns 0.
 */
#include "UI/Presets/CPluginControl.h"

#include "Audio/Registry/CAudioParamRegistry.h"
#include "Core/App/CErrorCodeInfo.h"
#include "UI/Presets/CPresetEvents.h"
#include "UI/Views/CView.h"

namespace ziq {

CPluginControlDefPresetBridge::~CPluginControlDefPresetBridge()
{
    setBridgeBase(nullptr, nullptr);
}

// Does nothing until initChilds sets the owner. After that it passes each change of the stored
// item on as DefaultPresetUpdate through runEventBridged.
void CPluginControlDefPresetBridge::onEvent(CBridgeEventData const*)
{
    if (!owner)
        return;
    CAttributeMap params;
    owner->runEventBridged(CString(), CPresetEvents::DefaultPresetUpdate, params);
}

CPluginControl::~CPluginControl()
{
    defPresetBridge.setBridgeBase(nullptr, nullptr);
    interfaceClient.reset();
}

CObject* CPluginControl::create()
{
    return new CPluginControl;
}

void CPluginControl::registerHandlers(CObjectHandlers& handlers)
{
    CObject::registerHandlers(handlers);
    handlers.regEvent(CPresetEvents::OnAB, CPlainEventHandler(&_onAB));
    handlers.regEvent(CPresetEvents::OnCopy, CPlainEventHandler(&_onCopy));
    handlers.regEvent(CPresetEvents::OnReset, CPlainEventHandler(&_onReset));
    handlers.regEvent(CPresetEvents::DefaultPresetUpdate, CPlainEventHandler(&_onDefaultPresetUpdate));
    handlers.regEvent(CPresetEvents::DefaultPresetAside, CPlainEventHandler(&_onDefaultPresetAside));
}

long CPluginControl::init()
{
    if (long err = CObject::init())
        return ZIQ_PASS_OBJECT_ERROR(err);
    interfaceClient.bindRequired(this, CString(), CString(), nullptr, "interface-client");
    // Starts from an empty preset with the flag cleared, so sendDefaultPreset sends nothing until
    // a read succeeds.
    defaultPreset.reset(new CAudioPreset);
    hasDefaultPreset = false;
    loadDefaultPreset();
    // bindRequired has told a missing client already.
    followRegistry(interfaceClient.get(), getStringAttribute("param-registry"), getFullName(),
                   getStringAttribute("interface-client"), nullptr);
    return 0;
}

long CPluginControl::initChilds()
{
    if (long err = CObject::initChilds())
        return ZIQ_PASS_OBJECT_ERROR(err);
    // A function-local static, so the address given to the bridge stays valid for the program's
    // life.
    static CString const itemName(CAudioParamRegistry::DefPresetItemName);
    defPresetBridge.setOwner(this);
    defPresetBridge.setBridgeBase(&AppDataLocal, &itemName);
    return 0;
}

void CPluginControl::releaseBridges()
{
    defPresetBridge.setBridgeBase(nullptr, nullptr);
    unfollowRegistry(interfaceClient.get());
    CObject::releaseBridges();
}

CAudioInterfaceClient* CPluginControl::listeningClient()
{
    return CParamInterfaceRegistryFollower::listeningClient(interfaceClient.get());
}

void CPluginControl::loadDefaultPreset()
{
    // Only the local store: the preset manager always writes it there.
    CPtrKeeper<CAudioPreset*> read(new CAudioPreset);
    long err = 0;
    bool const isRead = CAudioParamRegistry::readDefaultPreset(AppDataLocal, *read, err);
    // The message window opens once the editor's windows are there.
    if (!getStringAttribute("message-view").isEmpty()) {
        CAttributeMap params;
        runEventBridged(CString(), CPresetEvents::DefaultPresetAside, params);
    }
    if (!isRead) {
        // The preset read before stays in use.
        if (err)
            logAndDrop(createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                                       "@ziqstr_CPluginControl_loadDefaultPreset_Damaged The stored default preset "
                                       "cannot be read; the one read before stays in use."));
        return;
    }
    defaultPreset.takeOver(read);
    hasDefaultPreset = true;
}

long CPluginControl::onDefaultPresetAside()
{
    auto* view = dynamic_cast<CView*>(findObject(getStringAttribute("message-view")));
    CString aside;
    // There is nothing to report without the view or when the store hands back no set-aside name
    // for the item.
    if (!view || !AppDataLocal.takeUntoldAside(CString(CAudioParamRegistry::DefPresetItemName), aside))
        return 0;
    CAttributeMap params;
    params["title-message"] = CString("The stored default preset was damaged and could not be read. It is kept aside "
                                      "in the settings folder as '") +
                              aside.substr(aside.rfindChar('/') + 1) + "'; the factory program is used in its place.";
    return view->runCommand(CString(CPresetEvents::ErrorDefaultPresetDamaged), &params);
}

void CPluginControl::sendDefaultPreset()
{
    // Both checks are needed: the pointer exists from init on, but the flag is set only after a
    // read succeeds.
    if (!hasDefaultPreset || !defaultPreset)
        return;
    if (CAudioInterfaceClient* client = listeningClient())
        client->setDefaultPreset(registryListenerId, *defaultPreset);
}

void CPluginControl::onRegistryAttach()
{
    // Each attach to a registry is sent the current default preset.
    sendDefaultPreset();
}

long CPluginControl::onAB()
{
    // Every command goes out with registryListenerId and is skipped while no client listens.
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

long CPluginControl::onReset()
{
    if (CAudioInterfaceClient* client = listeningClient())
        client->activateDefaultPreset(registryListenerId);
    return 0;
}

long CPluginControl::onDefaultPresetUpdate()
{
    // After a failed read, the preset read before is sent again.
    loadDefaultPreset();
    sendDefaultPreset();
    return 0;
}

long CPluginControl::_onAB(CObject* object)
{
    // Static trampolines for the handler table: each casts the object back and wraps any error
    // with this source position.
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

long CPluginControl::_onReset(CObject* object)
{
    if (long err = static_cast<CPluginControl*>(object)->onReset())
        return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, CString());
    return 0;
}

long CPluginControl::_onDefaultPresetAside(CObject* object)
{
    if (long err = static_cast<CPluginControl*>(object)->onDefaultPresetAside())
        return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, CString());
    return 0;
}

long CPluginControl::_onDefaultPresetUpdate(CObject* object)
{
    if (long err = static_cast<CPluginControl*>(object)->onDefaultPresetUpdate())
        return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, CString());
    return 0;
}

} // namespace ziq
