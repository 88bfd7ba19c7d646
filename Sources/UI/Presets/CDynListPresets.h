#pragma once
// "ui:dynlist-presets": the presets of one registry and the user banks as
// computed lists, for the quick preset popup. With banks shown, list 0
// names the banks (session, factory, then each user bank) and item n opens
// list n + 1; without, list 0 is the first user bank's presets, a separator
// and the first bank of a second item's. A chosen item becomes one registry
// command: a program of the session bank, a factory preset, or a whole
// user preset.
#include <cstdint>

#include "Audio/Registry/CAudioPresetBank.h"
#include "Core/App/CAppDataBridge.h"
#include "Core/Objects/CTarget.h"
#include "Other/Interface/CAudioInterfaceClient.h"
#include "Other/Interface/CParamInterfaceRegistryFollower.h"
#include "UI/Params/CDynListObject.h"
#include "UI/Presets/CPresetEvents.h"

namespace ziq {

class CDynListPresets;

// Follows one bank item for its list. Called on the storing thread, it only
// queues "shared-banks-update" on the list's own thread.
class CDynListPresetsListBridge : public CAppDataEventBridge<CDynListPresets> {
public:
    CDynListPresetsListBridge() : CAppDataEventBridge(CPresetEvents::SharedBanksUpdate) {}
};

class CDynListPresets : public CDynListObject, public CParamInterfaceRegistryFollower {
public:
    static constexpr char const* Tag = "ui:dynlist-presets";
    static constexpr char const* SessionBankName = "Session Bank";
    static constexpr char const* FactoryBankName = "Factory ROM";
    static constexpr char const* IncompatiblePrefix = "(n/a) ";
    // With banks shown: the session bank's list, the factory bank's, and
    // the first user bank's.
    static constexpr int SessionList = 1;
    static constexpr int FactoryList = 2;
    static constexpr int FirstUserBankList = 3;

    // Every base reaches the block pools; the object is allocated as a whole.
    using CDynListObject::operator new;
    using CDynListObject::operator delete;

    CTarget<CAudioInterfaceClient*> interfaceClient;
    bool isCheckRoutingCompatibility = false;
    bool isGlobalData = false;
    bool isMidSide = false;
    bool isSidechain = false;
    bool isShowBanks = false;
    CAudioPresetBank::CBankList sharedBanks; // from "store-name"
    CAudioPresetBank::CBankList userBanks;   // from "store-name-user", flat layout only
    CDynListPresetsListBridge sharedBanksBridge;
    CDynListPresetsListBridge userBanksBridge;
    CString storeName;
    CString storeNameUser;

    CDynListPresets() = default;
    ~CDynListPresets() override;

    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    long init() override;
    long initChilds() override;
    void releaseBridges() override;

    void onRegistryNamesChange() override;

    int getActiveItem(int listId) override;
    int getSubListId(int listId, int item) override;
    void generateList(int listId, CStructArray<CString, 32>& items) override;

    // "activate-preset" {"list-id", "index"}: one command to the audio side.
    virtual long onActivatePreset(CAttributeMap& params);
    // Reads both items again from the store's copy.
    virtual long onSharedBanksUpdate();
    // Replaces the banks of one item when it reads completely, then tells
    // the listeners; a missing or empty item changes nothing, a damaged one
    // is an error and changes nothing either.
    long loadSharedBanks(CString const& itemName, bool isUserStore, bool isReload);
    // Appends the bank's presets to the list, marking those that do not
    // suit the routing while that is checked.
    void addPresetsToList(CAudioPresetBank const& bank, int listId, CStructArray<CString, 32>& items);
    // The display part of "id:name"; a name without ':' whole.
    static CString extractPresetName(CString const& storedName);

    static long _onActivatePreset(CObject* object, CAttributeMap& params);
    static long _onSharedBanksUpdate(CObject* object);

private:
    CAppData& dataStore() const;
    // The client while this list listens to a registry, else null.
    CAudioInterfaceClient* listeningClient();
    void attach(CDynListPresetsListBridge& bridge, CString const& itemName);
};

} // namespace ziq
