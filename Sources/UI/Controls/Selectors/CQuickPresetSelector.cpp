// The quick preset selector: set-up, the two stored bank items, the popup's
// list, choosing, stepping and the title.
#include "UI/Controls/Selectors/CQuickPresetSelector.h"

#include "Audio/Registry/CAudioParamRegistry.h"
#include "Audio/Registry/CAudioSharedBanks.h"
#include "Core/App/CConsole.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/Objects/CAttributeReader.h"
#include "Core/Streams/CCompressedBlock.h"
#include "Core/Streams/CMemoryReader.h"
#include "UI/Params/CParamBridge.h"
#include "UI/Params/CUIParam.h"
#include "UI/Text/CTextWrapper.h"
#include "UI/Params/CParamEvents.h"
#include "UI/Views/CViewEvents.h"
#include "UI/Controls/CControlEvents.h"

namespace ziq {

// Detaches both lists from the data store before the client is reset.
CQuickPresetSelector::~CQuickPresetSelector()
{
    userPresetListBridge.setBridgeBase(nullptr, nullptr);
    presetListBridge.setBridgeBase(nullptr, nullptr);
    interfaceClient.reset();
}

CObject* CQuickPresetSelector::create()
{
    return new CQuickPresetSelector;
}

// Both title attributes re-run updateTitle. The shared-banks event reloads both lists.
void CQuickPresetSelector::registerHandlers(CObjectHandlers& handlers)
{
    CButton::registerHandlers(handlers);
    handlers.regAttribute("forced-title", &_attrForcedTitle);
    handlers.regAttribute("forced-title-filter", &_attrForcedTitleFilter);
    handlers.regEvent(CControlEvents::SharedBanksUpdate, CPlainEventHandler(&_onSharedBanksUpdate));
}

// is-global-data is read in init, so the store is chosen before initChilds attaches the lists or
// loads them.
CAppData& CQuickPresetSelector::dataStore() const
{
    return isGlobalData ? static_cast<CAppData&>(AppDataGlobal) : static_cast<CAppData&>(AppDataLocal);
}

long CQuickPresetSelector::init()
{
    if (long err = CButton::init())
        return ZIQ_PASS_OBJECT_ERROR(err);
    // Not required: a selector without a client says so once, in
    // initChilds, and then sends nothing.
    interfaceClient.bind(this, CString(), CString(), nullptr, "interface-client");
    // Only the title parameter decides whether the selector can choose; a
    // missing activity parameter does not count.
    isIgnoreMissingParams = true;
    // handleUIParam compares incoming changes with this id to decide when to rebuild the title.
    titleParamId = registerUIParam(TitleParamName, true);
    isGlobalData = getBoolAttribute("is-global-data");
    return 0;
}

// The owner is set before the base, so the bridge knows its selector when it is given the store
// and item name.
void CQuickPresetSelector::attach(CQuickPresetSelectorListBridge& bridge, CString const& itemName)
{
    bridge.setOwner(this);
    bridge.setBridgeBase(&dataStore(), &itemName);
}

long CQuickPresetSelector::initChilds()
{
    if (long err = CButton::initChilds())
        return ZIQ_PASS_OBJECT_ERROR(err);
    followRegistry(interfaceClient.get(), getStringAttribute("param-registry"), getFullName(),
                   getStringAttribute("interface-client"), "the selector activates no preset.");
    CString const& storeName = getStringAttribute("store-name");
    // A list is attached only when its store name is given. loadSharedBanks also returns at once
    // for an empty name.
    if (!storeName.isEmpty())
        attach(presetListBridge, storeName);
    CString const& storeNameUser = getStringAttribute("store-name-user");
    if (!storeNameUser.isEmpty())
        attach(userPresetListBridge, storeNameUser);
    // A list that does not read never fails the set-up.
    logAndDrop(loadSharedBanks(storeName, false, true));
    logAndDrop(loadSharedBanks(storeNameUser, true, true));
    return 0;
}

void CQuickPresetSelector::releaseBridges()
{
    presetListBridge.setBridgeBase(nullptr, nullptr);
    userPresetListBridge.setBridgeBase(nullptr, nullptr);
    unfollowRegistry(interfaceClient.get());
    CButton::releaseBridges();
}

// Only list 0 has items: the shared names, then a separator and the user names, but only when
// there are user names. With 3 shared and 2 user names this gives 6 items, with the separator at
// position 3.
void CQuickPresetSelector::generateList(int listId, CStructArray<CString, 32>& items)
{
    if (listId != 0)
        return;
    for (int i = 0; i < presetNames.getItemCount(); ++i)
        items.add() = presetNames[i];
    if (userPresetNames.getItemCount() == 0)
        return;
    items.add() = CTextWrapper::SeparatorLine;
    for (int i = 0; i < userPresetNames.getItemCount(); ++i)
        items.add() = userPresetNames[i];
}

// Turns a popup position back into a list and an index, subtracting one for the separator in the
// user part. With 3 shared names, item 4 is user index 0; the separator, item 3, maps to user
// index -1, which onPopupResult rejects.
long CQuickPresetSelector::getListItemAttrs(int listId, int item, CMap<CString, CString>& attrs)
{
    attrs.clear();
    if (listId != 0 || item < 0)
        return 0;
    int const shared = presetNames.getItemCount();
    bool const isUser = item >= shared;
    attrs[CString(CControlEventKeys::SelectedList)] = isUser ? UserPresetListName : PresetListName;
    attrs[CString(CControlEventKeys::SelectedIndex)] = CString::itos(isUser ? item - shared - 1 : item);
    return 0;
}

long CQuickPresetSelector::onSharedBanksUpdate()
{
    logAndDrop(loadSharedBanks(getStringAttribute("store-name"), false, false));
    logAndDrop(loadSharedBanks(getStringAttribute("store-name-user"), true, false));
    return 0;
}

// Missing leaves the earlier names in place, and Unreadable returns the loader's error for the
// caller to log. Otherwise the names are rebuilt and listeners are told.
long CQuickPresetSelector::loadSharedBanks(CString const& itemName, bool isUser, bool bypassCache)
{
    if (itemName.isEmpty())
        return 0;
    CAudioPresetBank::CBankList& banks = isUser ? userPresetBanks : presetBanks;
    // Whole or not at all, so that a name always stands for the preset at
    // its position.
    long err = 0;
    CAudioSharedBanks::EState const state = CAudioSharedBanks::load(dataStore(), itemName, bypassCache, banks, err);
    if (state == CAudioSharedBanks::EState::Missing)
        return 0;
    if (state == CAudioSharedBanks::EState::Unreadable)
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long update = updatePresetList(isUser))
        return ZIQ_PASS_OBJECT_ERROR(update);
    // This reader found the damage: the main window tells the user.
    if (state == CAudioSharedBanks::EState::SetAside && rootView)
        logAndDrop(rootView->runCommand(CString(CControlEvents::ErrorBanksDamaged), nullptr));
    return 0;
}

// Names come only from the first bank. Each stored name is split, the id is discarded, and the
// display part is written straight into a new entry.
long CQuickPresetSelector::updatePresetList(bool isUser)
{
    CAudioPresetBank::CBankList const& banks = isUser ? userPresetBanks : presetBanks;
    CStructArray<CString, 32>& names = isUser ? userPresetNames : presetNames;
    names.setItemCount(0);
    if (banks.getItemCount() > 0) {
        CStructArray<CAudioPreset, 32> const& presets = banks[0].presets;
        for (int i = 0; i < presets.getItemCount(); ++i) {
            CString id;
            CAudioParamRegistry::separateIdAndName(presets[i].name, id, names.add());
        }
    }
    if (long err = sendEvent(CParamEvents::DynamicListUpdated, false))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

// Gives null unless the selector is in registered mode, its parameters are active, and the title
// parameter exists and is active.
CUIParam* CQuickPresetSelector::getTitleParam()
{
    if (!isRegisteredMode || !isParamsActive)
        return nullptr;
    CUIParam* param = getDeclaredParam(titleParamId);
    return param && param->checkActiveState() ? param : nullptr;
}

long CQuickPresetSelector::onPopupResult(CAttributeMap& params)
{
    if (long err = CButton::onPopupResult(params))
        return ZIQ_PASS_OBJECT_ERROR(err);
    CUIParam* title = getTitleParam();
    if (!title)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CQuickPresetSelector_onPopupResult_NoParam No 'title' parameter.");
    // A missing list name selects the shared list.
    bool const isUser = CAttributeReader::text(params, CControlEventKeys::SelectedList) == UserPresetListName;
    CAudioPresetBank::CBankList const& banks = isUser ? userPresetBanks : presetBanks;
    CAudioInterfaceClient* client = listeningClient(interfaceClient.get());
    // Without a client or a bank, the choice is dropped without an error.
    if (!client || banks.getItemCount() == 0)
        return 0;
    bool ok = false;
    // An index that is missing or not a number fails to parse and is rejected with the
    // out-of-range ones.
    int const index = CAttributeReader::text(params, CControlEventKeys::SelectedIndex).getInt(-1, &ok);
    if (!ok || index < 0 || index >= banks[0].presets.getItemCount())
        return 0;
    CParamBridge const* bridge = title->getBridge();
    // A single-group bridge activates the preset with group -1; otherwise the title parameter's
    // group is used.
    int const group = bridge && bridge->isSingleGroup() ? -1 : title->getGroupIndex();
    client->activatePreset(registryListenerId, banks[0].presets[index], group);
    return 0;
}

// Positions run over the shared names and then the user names, with no separator. The stored
// position is reused only while it still shows the title; otherwise the first matching name is
// used, or 0 when none matches. Stepping below 0 goes to the last entry and stepping past the end
// to 0: with 5 entries, 4 + 1 gives 0 and 0 - 1 gives 4, and 0 - 2 also gives 4.
int CQuickPresetSelector::stepFrom(CString const& title, int step)
{
    int const shared = presetNames.getItemCount();
    int const count = shared + userPresetNames.getItemCount();
    auto entry = [&](int p) -> CString const& { return p < shared ? presetNames[p] : userPresetNames[p - shared]; };
    // The remembered entry first, so that steps over equal names go on
    // from where they were.
    int base = 0;
    if (stepPosition >= 0 && stepPosition < count && entry(stepPosition) == title) {
        base = stepPosition;
    } else if (count > 0) {
        stepPosition = 0;
        for (int p = 0; p < count; ++p) {
            if (entry(p) == title) {
                base = p;
                break;
            }
        }
    }
    int const target = base + step < 0 ? count - 1 : base + step;
    stepPosition = target < count ? target : 0;
    return stepPosition;
}

// Sends the same result a popup choice would, so onPopupResult activates the preset. The user
// index needs no separator correction because stepFrom's positions have no separator.
long CQuickPresetSelector::selectNextItem(int step, bool combineChanges)
{
    CUIParam* title = getTitleParam();
    if (!title)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CQuickPresetSelector_selectNextItem_NoParam No 'title' parameter.");
    CString text;
    title->getStringValue(0, text, 0, -1, 0);
    int const position = stepFrom(text, step);
    int const shared = presetNames.getItemCount();
    bool const isUser = position >= shared;
    CAttributeMap result;
    result[CViewEventKeys::Index] = position;
    result[CViewEventKeys::CombineChanges] = combineChanges ? "true" : "false";
    result[CControlEventKeys::SelectedList] = isUser ? UserPresetListName : PresetListName;
    result[CControlEventKeys::SelectedIndex] = isUser ? position - shared : position;
    if (long err = runEvent(CViewEvents::PopupResult, result))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

// Without an active title parameter the forced title is shown, even when empty. With one, the
// parameter's text is shown unless a forced title is set and the text matches the filter.
long CQuickPresetSelector::updateTitle()
{
    CString const forced = getStringAttribute("forced-title");
    CString title = forced;
    if (CUIParam* param = getTitleParam()) {
        param->getStringValue(0, title, 0, -1, 0);
        if (!forced.isEmpty() && title.doPatternMatch(getStringAttribute("forced-title-filter")))
            title = forced;
    }
    if (long err = setAttribute(CString("title"), title, true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CQuickPresetSelector::handleUIParam(CUIParamChangeData const& change)
{
    if (long err = CButton::handleUIParam(change))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (change.id == titleParamId) {
        if (long err = updateTitle())
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    return 0;
}

// Either forced-title attribute changing re-runs updateTitle with the current values of both.
long CQuickPresetSelector::attrForcedTitle(CAttribute&)
{
    if (long err = updateTitle())
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CQuickPresetSelector::attrForcedTitleFilter(CAttribute&)
{
    if (long err = updateTitle())
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

// The static handlers cast the object to the selector and wrap any error in a new code.
long CQuickPresetSelector::_attrForcedTitle(CObject* object, CAttribute& value)
{
    if (long err = static_cast<CQuickPresetSelector*>(object)->attrForcedTitle(value))
        return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, CString());
    return 0;
}

long CQuickPresetSelector::_attrForcedTitleFilter(CObject* object, CAttribute& value)
{
    if (long err = static_cast<CQuickPresetSelector*>(object)->attrForcedTitleFilter(value))
        return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, CString());
    return 0;
}

long CQuickPresetSelector::_onSharedBanksUpdate(CObject* object)
{
    if (long err = static_cast<CQuickPresetSelector*>(object)->onSharedBanksUpdate())
        return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, CString());
    return 0;
}

} // namespace ziq
