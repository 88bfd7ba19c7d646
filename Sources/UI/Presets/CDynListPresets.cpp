// The preset popup's computed lists: set-up, the registry's updates, the
// two layouts, activation and the user-bank items.
#include "UI/Presets/CDynListPresets.h"

#include "Audio/Registry/CAudioParamRegistry.h"
#include "Audio/Registry/CAudioSharedBanks.h"
#include "Core/App/CConsole.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/Objects/CAttributeReader.h"
#include "Core/Streams/CCompressedBlock.h"
#include "Core/Streams/CMemoryReader.h"
#include "UI/Text/CTextWrapper.h"
#include "UI/Presets/CPresetEvents.h"
#include "UI/Views/CView.h"

namespace ziq {

// Detaches both bridges from the store and drops the client before the members are destroyed.
CDynListPresets::~CDynListPresets()
{
    sharedBanksBridge.setBridgeBase(nullptr, nullptr);
    userBanksBridge.setBridgeBase(nullptr, nullptr);
    interfaceClient.reset();
}

CObject* CDynListPresets::create()
{
    return new CDynListPresets;
}

void CDynListPresets::registerHandlers(CObjectHandlers& handlers)
{
    CObject::registerHandlers(handlers);
    handlers.regEvent(CPresetEvents::ActivatePreset, CAttrEventHandler(&_onActivatePreset));
    handlers.regEvent(CPresetEvents::SharedBanksUpdate, CPlainEventHandler(&_onSharedBanksUpdate));
}

CAppData& CDynListPresets::dataStore() const
{
    // isGlobalData is read in init, before initChilds attaches the bridges and runs the first
    // load, so both use the same store.
    return isGlobalData ? static_cast<CAppData&>(AppDataGlobal) : static_cast<CAppData&>(AppDataLocal);
}

CAudioInterfaceClient* CDynListPresets::listeningClient()
{
    return CParamInterfaceRegistryFollower::listeningClient(interfaceClient.get());
}

long CDynListPresets::init()
{
    if (long err = CObject::init())
        return ZIQ_PASS_OBJECT_ERROR(err);
    // Not required: a list without a client says so once, in initChilds.
    interfaceClient.bind(this, CString(), CString(), nullptr, "interface-client");
    isCheckRoutingCompatibility = getBoolAttribute("is-check-routing-compatibility");
    isGlobalData = getBoolAttribute("is-global-data");
    isMidSide = getBoolAttribute("is-mid-side");
    isSidechain = getBoolAttribute("is-sidechain");
    isShowBanks = getBoolAttribute("is-show-banks");
    return 0;
}

void CDynListPresets::attach(CDynListPresetsListBridge& bridge, CString const& itemName)
{
    // The owner is set before the base. The item name is passed by address, and both callers pass
    // members of this object.
    bridge.setOwner(this);
    bridge.setBridgeBase(&dataStore(), &itemName);
}

long CDynListPresets::initChilds()
{
    if (long err = CObject::initChilds())
        return ZIQ_PASS_OBJECT_ERROR(err);
    // Follows the registry named by "param-registry" for the bound client; the last argument is
    // the message reported when no client is bound.
    followRegistry(interfaceClient.get(), getStringAttribute("param-registry"), getFullName(),
                   getStringAttribute("interface-client"), "the list follows no registry.");
    storeName = getStringAttribute("store-name");
    if (!storeName.isEmpty())
        attach(sharedBanksBridge, storeName);
    // The user store is used only in the flat layout. With banks shown its name stays empty, and
    // loadSharedBanks skips it.
    if (!isShowBanks) {
        storeNameUser = getStringAttribute("store-name-user");
        if (!storeNameUser.isEmpty())
            attach(userBanksBridge, storeNameUser);
    }
    // The first load runs here directly, so the lists are filled as soon as the children are set
    // up.
    if (long err = onSharedBanksUpdate())
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

void CDynListPresets::releaseBridges()
{
    sharedBanksBridge.setBridgeBase(nullptr, nullptr);
    userBanksBridge.setBridgeBase(nullptr, nullptr);
    unfollowRegistry(interfaceClient.get());
    CObject::releaseBridges();
}

void CDynListPresets::onRegistryNamesChange()
{
    // Registry names fill the session and factory lists, so a change regenerates the lists; a
    // failure is logged, not returned.
    logAndDrop(notifyDynListChange());
}

int CDynListPresets::getActiveItem(int listId)
{
    // Only the session list marks an item, the current program; every other list and the flat
    // layout mark none.
    return isShowBanks && listId == SessionList ? currentProgram : -1;
}

int CDynListPresets::getSubListId(int listId, int item)
{
    // List -1 asks for the root, list 0. In the banks layout, item n of list 0 opens list n + 1:
    // item 0 opens the session list, item 1 the factory list, and item 2 the first user bank.
    if (listId == -1)
        return 0;
    if (isShowBanks && listId == 0 && item >= 0)
        return item + 1;
    return -1;
}

CString CDynListPresets::extractPresetName(CString const& storedName)
{
    CString id, name;
    CAudioParamRegistry::separateIdAndName(storedName, id, name);
    return name;
}

void CDynListPresets::addPresetsToList(CAudioPresetBank const& bank, int listId, CStructArray<CString, 32>& items)
{
    for (int i = 0; i < bank.presets.getItemCount(); ++i) {
        CAudioPreset const& preset = bank.presets[i];
        CString name = extractPresetName(preset.name);
        if (isCheckRoutingCompatibility &&
            !CAudioParamRegistry::isRoutingPresetCompatible(preset.items, isMidSide, isSidechain)) {
            // The item's index is the count before the add below, so the flag goes to the entry
            // this name gets.
            touchItem(listId, items.getItemCount()).isDisabled = true;
            name = CString(IncompatiblePrefix) + name;
        }
        items.add() = name;
    }
}

void CDynListPresets::generateList(int listId, CStructArray<CString, 32>& items)
{
    if (!isShowBanks) {
        // The flat layout has only list 0, and it stays empty while no shared bank is loaded.
        if (listId != 0 || sharedBanks.getItemCount() == 0)
            return;
        addPresetsToList(sharedBanks[0], 0, items);
        // The separator takes an index of its own, and onActivatePreset skips that index when it
        // maps an index into the user bank.
        if (!storeNameUser.isEmpty() && userBanks.getItemCount() > 0 && userBanks[0].presets.getItemCount() > 0) {
            items.add() = CTextWrapper::SeparatorLine;
            addPresetsToList(userBanks[0], 0, items);
        }
        return;
    }
    if (listId == 0) {
        items.add() = SessionBankName;
        items.add() = FactoryBankName;
        for (int b = 0; b < sharedBanks.getItemCount(); ++b)
            items.add() = sharedBanks[b].name;
        return;
    }
    if (listId == SessionList || listId == FactoryList) {
        // Session and factory names come from the registry, so these lists are empty while nothing
        // is listening.
        if (registryListenerId == -1)
            return;
        CStructArray<CString, 32> const& names = listId == SessionList ? sessionProgramNames : factoryPresetNames;
        for (int i = 0; i < names.getItemCount(); ++i)
            items.add() = extractPresetName(names[i]);
        return;
    }
    if (listId >= FirstUserBankList && listId - FirstUserBankList < sharedBanks.getItemCount()) {
        addPresetsToList(sharedBanks[listId - FirstUserBankList], listId, items);
        return;
    }
    // An unknown id replaces the list with one disabled line that names it.
    items.setItemCount(0);
    items.add() = CString("Invalid list identifier ") + CString::itos(listId);
    touchItem(listId, 0).isDisabled = true;
}

long CDynListPresets::onActivatePreset(CAttributeMap& params)
{
    CAudioInterfaceClient* client = listeningClient();
    if (!client)
        return 0;
    // In the banks layout the section is list-id minus 1: list 1 gives section 0 (a session
    // program), list 2 gives section 1 (a factory preset) and list 3 gives section 2 (the first
    // shared bank). The flat layout uses -1, which matches neither of the first two.
    int const section = isShowBanks ? CAttributeReader::integer(params, CPresetEventKeys::ListId, 0) - 1 : -1;
    int const index = CAttributeReader::integer(params, CPresetEventKeys::Index, 0);
    if (section == 0) {
        client->setCurrentProgram(registryListenerId, index);
        return 0;
    }
    if (section == 1) {
        client->activateFactoryPreset(registryListenerId, index);
        return 0;
    }
    if (sharedBanks.getItemCount() == 0)
        return 0;
    CAudioPreset const* preset = nullptr;
    if (isShowBanks) {
        int const bank = section - 2;
        if (bank >= 0 && bank < sharedBanks.getItemCount() && index >= 0 &&
            index < sharedBanks[bank].presets.getItemCount())
            preset = &sharedBanks[bank].presets[index];
    } else {
        // Indexes follow generateList: with three shared presets, 0 to 2 are shared presets, 3 is
        // the separator and matches nothing, and 4 is the user bank's first preset.
        int const shared = sharedBanks[0].presets.getItemCount();
        if (index >= 0 && index < shared)
            preset = &sharedBanks[0].presets[index];
        else if (index > shared && userBanks.getItemCount() > 0 &&
                 index - shared - 1 < userBanks[0].presets.getItemCount())
            preset = &userBanks[0].presets[index - shared - 1];
    }
    // An index outside every bank leaves preset null, and nothing is sent.
    if (preset)
        client->activatePreset(registryListenerId, *preset, -1);
    return 0;
}

long CDynListPresets::onSharedBanksUpdate()
{
    // Each failure is logged and dropped, so a damaged shared item does not stop the user item
    // from loading, and the handler always returns 0.
    logAndDrop(loadSharedBanks(storeName, false, false));
    logAndDrop(loadSharedBanks(storeNameUser, true, false));
    return 0;
}

long CDynListPresets::loadSharedBanks(CString const& itemName, bool isUserStore, bool isReload)
{
    // An empty name means no item is configured for this store.
    if (itemName.isEmpty())
        return 0;
    // Whole or not at all: a cut list never becomes the banks offered.
    long err = 0;
    CAudioSharedBanks::EState const state =
        CAudioSharedBanks::load(dataStore(), itemName, isReload, isUserStore ? userBanks : sharedBanks, err);
    // A missing item leaves the banks and the listeners untouched.
    if (state == CAudioSharedBanks::EState::Missing)
        return 0;
    if (state == CAudioSharedBanks::EState::Unreadable)
        return ZIQ_PASS_OBJECT_ERROR(err);
    // Listeners are told for both a complete read and a set-aside item, before any damage report.
    if (long notify = notifyDynListChange())
        return ZIQ_PASS_OBJECT_ERROR(notify);
    // This reader found the damage: the window it lists for tells the user.
    if (state == CAudioSharedBanks::EState::SetAside) {
        CObject* holder = getParent();
        // Climbs to the nearest ancestor that is a view. With none, or with no root view, no
        // report is made.
        while (holder && !dynamic_cast<CView*>(holder))
            holder = holder->getParent();
        if (CView* root = holder ? static_cast<CView*>(holder)->rootView : nullptr)
            logAndDrop(root->runCommand(CString(CPresetEvents::ErrorBanksDamaged), nullptr));
    }
    return 0;
}

long CDynListPresets::_onActivatePreset(CObject* object, CAttributeMap& params)
{
    // Static trampoline for the handler table: casts the object back and wraps any error with this
    // source position.
    if (long err = static_cast<CDynListPresets*>(object)->onActivatePreset(params))
        return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, CString());
    return 0;
}

long CDynListPresets::_onSharedBanksUpdate(CObject* object)
{
    if (long err = static_cast<CDynListPresets*>(object)->onSharedBanksUpdate())
        return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, CString());
    return 0;
}

} // namespace ziq
