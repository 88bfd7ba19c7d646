#pragma once
// "ui:quick-preset-selector": a button that shows the active preset's name
// (its title parameter) and offers the presets of two stored bank items as
// its own computed list: the first bank of "store-name", a separator, the
// first bank of "store-name-user". A choice from the popup, an extra mouse
// button or the wheel sends the preset to the registry of "param-registry".
#include <cstdint>

#include "Audio/Registry/CAudioPresetBank.h"
#include "Core/App/CAppDataBridge.h"
#include "Core/Objects/CTarget.h"
#include "Other/Interface/CAudioInterfaceClient.h"
#include "Other/Interface/CParamInterfaceRegistryFollower.h"
#include "UI/Controls/Buttons/CButton.h"
#include "UI/Controls/CControlEvents.h"
#include "UI/Params/CDynList.h"

namespace ziq {

class CQuickPresetSelector;

// Follows one bank item for its selector. Called on the storing thread, it
// only queues "shared-banks-update" on the selector's own thread.
class CQuickPresetSelectorListBridge : public CAppDataEventBridge<CQuickPresetSelector> {
public:
    CQuickPresetSelectorListBridge() : CAppDataEventBridge(CControlEvents::SharedBanksUpdate) {}
};

class CQuickPresetSelector : public CButton, public CDynList, public CParamInterfaceRegistryFollower {
public:
    static constexpr char const* Tag = "ui:quick-preset-selector";
    static constexpr char const* TitleParamName = ".ui-param-title";
    // "selected-list" of an item: which list "selected-index" counts in.
    static constexpr char const* PresetListName = "preset-list";
    static constexpr char const* UserPresetListName = "preset-list-user";

    // Both bases reach the block pools; the object is allocated as a whole.
    using CButton::operator new;
    using CButton::operator delete;

    CTarget<CAudioInterfaceClient*> interfaceClient;
    bool isGlobalData = false;
    // Display names of the first bank of each item; preset i of that bank
    // is name i, since both change together.
    CStructArray<CString, 32> presetNames;
    CStructArray<CString, 32> userPresetNames;
    CAudioPresetBank::CBankList presetBanks;
    CAudioPresetBank::CBankList userPresetBanks;
    CQuickPresetSelectorListBridge presetListBridge;
    CQuickPresetSelectorListBridge userPresetListBridge;
    int32_t titleParamId = -1;
    int32_t stepPosition = -1; // combined-list position stepping last reached

    CQuickPresetSelector() = default;
    ~CQuickPresetSelector() override;

    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    long init() override;
    long initChilds() override;
    void releaseBridges() override;

    // --- the computed list: list 0 only ---
    void generateList(int listId, CStructArray<CString, 32>& items) override;
    // "selected-list" and "selected-index" of the item; the separator gives
    // the user list and -1.
    long getListItemAttrs(int listId, int item, CMap<CString, CString>& attrs) override;

    // --- the stored banks ---
    // Reads both items again from the store's copy.
    virtual long onSharedBanksUpdate();
    // Replaces one item's banks and names together when the item reads
    // completely (a count of 0 or below clears both), then announces them;
    // a missing or empty item changes nothing, a damaged one is an error
    // and changes nothing either.
    long loadSharedBanks(CString const& itemName, bool isUser, bool bypassCache);
    // One list's names from its first bank, then "dynamic-list-updated".
    long updatePresetList(bool isUser);

    // --- choosing, stepping and the title ---
    long onPopupResult(CAttributeMap& params) override;
    long selectNextItem(int step, bool combineChanges) override;
    long handleUIParam(CUIParamChangeData const& change) override;
    virtual long attrForcedTitle(CAttribute& value);
    virtual long attrForcedTitleFilter(CAttribute& value);
    // "forced-title" while the title parameter is unavailable or its text
    // matches "forced-title-filter" (a forced title given), else its text.
    long updateTitle();
    // Moves the stepping position `step` entries on from the entry showing
    // `title` (the remembered one while it still does), wrapping at both
    // ends; returns the new position, -1 or 0 with no entries.
    int stepFrom(CString const& title, int step);
    // The title parameter while it exists and is active, else null.
    CUIParam* getTitleParam();

    static long _attrForcedTitle(CObject* object, CAttribute& value);
    static long _attrForcedTitleFilter(CObject* object, CAttribute& value);
    static long _onSharedBanksUpdate(CObject* object);

private:
    CAppData& dataStore() const;
    void attach(CQuickPresetSelectorListBridge& bridge, CString const& itemName);
};

} // namespace ziq
