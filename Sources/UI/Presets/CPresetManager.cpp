// The preset manager window: set-up, the registry, the requests and their
// replies, the list refresh and the buttons.
#include "UI/Presets/CPresetManager.h"

#include "Audio/Registry/CAudioParamRegistry.h"
#include "Core/App/CConsole.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/App/CSystem.h"
#include "Core/Objects/CObjectCreate.h"
#include "UI/Params/CParamGroupSelector.h"
#include "UI/Text/CTextView.h"
#include "UI/Presets/CPresetEvents.h"
#include "UI/Text/CTextEvents.h"

namespace ziq {

namespace {

// Each button's child name, in EButton order; the first four sit in the
// bank row.
constexpr char const* PresetManagerButtonNames[CPresetManager::ButtonCount] = {
    "add", "delete", "load", "save", "add", "delete", "replace", "load", "save", "activate", "set-default"};

// A failed refresh on a path that has no caller to report to.
void presetManagerLog(long& code)
{
    // Prints the code's error information; used where a refresh or a button update fails with no
    // caller to report to, so the window keeps whatever state it reached.
    CSystem::echoErrorCodeInfo(code);
}

// An operation as an event handler; its error is passed to the sender.
// A change that stopped before its store lets the user-bank item go too.
template <long (CPresetManager::*Operation)()>
long presetManagerRun(CObject* object)
{
    // The cast holds because registerHandlers files this wrapper only in the preset manager's
    // handler table; the operation itself is fixed at compile time by the member pointer.
    auto* window = static_cast<CPresetManager*>(object);
    long const err = (window->*Operation)();
    // Runs after every operation, whether it succeeded or failed. A change that took the user-bank
    // item's lock and returned before its store therefore lets go here, before the next event can
    // start another change.
    window->changeLock.unlock();
    // A non-zero code is wrapped with this source location for the event's sender, and 0 passes
    // through as success.
    if (err)
        return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, CString());
    return 0;
}

// This is the same wrapper for operations that read the event's attribute map, such as "is-insert"
// on an add or the file dialogs' answers.
template <long (CPresetManager::*Operation)(CAttributeMap&)>
long presetManagerRunWith(CObject* object, CAttributeMap& params)
{
    auto* window = static_cast<CPresetManager*>(object);
    long const err = (window->*Operation)(params);
    window->changeLock.unlock();
    if (err)
        return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, CString());
    return 0;
}

} // namespace

CPresetManager::~CPresetManager()
{
    // Unhooks the bridge from its store and item, as releaseBridges does, so a window destroyed
    // without that step is no longer attached to the item.
    listBridge.setBridgeBase(nullptr, nullptr);
    interfaceClient.reset();
}

CObject* CPresetManager::create()
{
    return new CPresetManager;
}

void CPresetManager::registerHandlers(CObjectHandlers& handlers)
{
    // The base window's handlers come first. Operations that need nothing from the event go
    // through presetManagerRun, and those that read its map go through presetManagerRunWith.
    CWinDrag::registerHandlers(handlers);
    // The two refresh events use their own handlers, which leave changeLock alone.
    handlers.regEvent(CPresetEvents::PresetUpdate, CPlainEventHandler(&_onPresetUpdate));
    handlers.regEvent(CPresetEvents::SharedBanksUpdate, CPlainEventHandler(&_onSharedBanksUpdate));
    handlers.regEvent(CPresetEvents::PresetActivate,
                      CPlainEventHandler(&presetManagerRun<&CPresetManager::onPresetActivate>));
    handlers.regEvent(CPresetEvents::PresetAdd, CAttrEventHandler(&presetManagerRunWith<&CPresetManager::onPresetAdd>));
    handlers.regEvent(CPresetEvents::PresetReplace,
                      CPlainEventHandler(&presetManagerRun<&CPresetManager::onPresetReplace>));
    handlers.regEvent(CPresetEvents::PresetDelete,
                      CPlainEventHandler(&presetManagerRun<&CPresetManager::onPresetDelete>));
    handlers.regEvent(CPresetEvents::PresetCanRename,
                      CPlainEventHandler(&presetManagerRun<&CPresetManager::onPresetCanRename>));
    handlers.regEvent(CPresetEvents::PresetRename,
                      CAttrEventHandler(&presetManagerRunWith<&CPresetManager::onPresetRename>));
    handlers.regEvent(CPresetEvents::PresetLoad, CPlainEventHandler(&presetManagerRun<&CPresetManager::onPresetLoad>));
    handlers.regEvent(CPresetEvents::PerformPresetLoad,
                      CAttrEventHandler(&presetManagerRunWith<&CPresetManager::onPerformPresetLoad>));
    handlers.regEvent(CPresetEvents::PresetSave, CPlainEventHandler(&presetManagerRun<&CPresetManager::onPresetSave>));
    handlers.regEvent(CPresetEvents::PerformPresetSave,
                      CAttrEventHandler(&presetManagerRunWith<&CPresetManager::onPerformPresetSave>));
    handlers.regEvent(CPresetEvents::BankAdd, CAttrEventHandler(&presetManagerRunWith<&CPresetManager::onBankAdd>));
    handlers.regEvent(CPresetEvents::BankCanRename,
                      CPlainEventHandler(&presetManagerRun<&CPresetManager::onBankCanRename>));
    handlers.regEvent(CPresetEvents::BankRename, CPlainEventHandler(&presetManagerRun<&CPresetManager::onBankRename>));
    handlers.regEvent(CPresetEvents::BankDelete, CPlainEventHandler(&presetManagerRun<&CPresetManager::onBankDelete>));
    handlers.regEvent(CPresetEvents::BankLoad, CPlainEventHandler(&presetManagerRun<&CPresetManager::onBankLoad>));
    handlers.regEvent(CPresetEvents::PerformBankLoad,
                      CAttrEventHandler(&presetManagerRunWith<&CPresetManager::onPerformBankLoad>));
    handlers.regEvent(CPresetEvents::BankSave, CPlainEventHandler(&presetManagerRun<&CPresetManager::onBankSave>));
    handlers.regEvent(CPresetEvents::PerformBankSave,
                      CAttrEventHandler(&presetManagerRunWith<&CPresetManager::onPerformBankSave>));
    handlers.regEvent(CPresetEvents::PresetSetDefault,
                      CPlainEventHandler(&presetManagerRun<&CPresetManager::onPresetSetDefault>));
    // The confirmation window's event keeps what the selection names (see askFor) until the answer
    // event named in "confirm-event" arrives.
    handlers.regEvent(CPresetEvents::QuestionAsked,
                      CAttrEventHandler(&presetManagerRunWith<&CPresetManager::onQuestionAsked>));
}

void CPresetManager::follow(CObject* object, char const* event, char const* handler)
{
    // Listening to a handler the class does not have would only log.
    if (object && eventHandlers && eventHandlers->findNode(CString(handler)))
        listenObject(object->getFullName(), CString(event), CString(handler));
}

CAppData& CPresetManager::dataStore() const
{
    // Both stores are cast to CAppData& so that the conditional has one type. "is-global-data"
    // picks the store, and init reads it before initChilds attaches the bridge.
    return isGlobalData ? static_cast<CAppData&>(AppDataGlobal) : static_cast<CAppData&>(AppDataLocal);
}

long CPresetManager::init()
{
    // The base window is initialised first, and its error stops set-up here.
    if (long err = CWinDrag::init())
        return ZIQ_PASS_OBJECT_ERROR(err);
    // These three flags come straight from the window's attributes.
    isCheckRoutingCompatibility = getBoolAttribute("is-check-routing-compatibility");
    isMidSide = getBoolAttribute("is-mid-side");
    isSidechain = getBoolAttribute("is-sidechain");
    // Not required: a window without a client says so once, in initChilds.
    interfaceClient.bind(this, CString(), CString(), nullptr, "interface-client");
    // The group selector is optional: false lets a window without one leave groupSelector null.
    if (long err = findObjectByAttr(groupSelector, "group-selector", false))
        return ZIQ_PASS_OBJECT_ERROR(err);
    isGlobalData = getBoolAttribute("is-global-data");
    // The file dialogs answer with these; each runs its operation.
    follow(this, CPresetEvents::OnBankLoad, CPresetEvents::PerformBankLoad);
    follow(this, CPresetEvents::OnBankSave, CPresetEvents::PerformBankSave);
    follow(this, CPresetEvents::OnPresetLoad, CPresetEvents::PerformPresetLoad);
    follow(this, CPresetEvents::OnPresetSave, CPresetEvents::PerformPresetSave);
    return 0;
}

long CPresetManager::initChilds()
{
    if (long err = CView::initChilds())
        return ZIQ_PASS_OBJECT_ERROR(err);
    // Both paths are relative to this window. The bank list may be missing, in which case the
    // window works on user bank 0, but the preset list is required.
    bankList = dynamic_cast<CTextView*>(findObject(CString(".") + getStringAttribute("bank-list-path")));
    presetList = dynamic_cast<CTextView*>(findObject(CString(".") + getStringAttribute("preset-list-path")));
    if (!presetList)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CPresetManager_initChilds_NoPresetList No preset list view found.");

    // A selection change in either list rebuilds both lists and the buttons. An edited bank row
    // renames the bank; a double-clicked preset row activates it and an edited one renames it.
    follow(presetList, CTextEvents::SelectedParagraphChanged, CPresetEvents::PresetUpdate);
    follow(bankList, CTextEvents::SelectedParagraphChanged, CPresetEvents::PresetUpdate);
    follow(bankList, CTextEvents::ParagraphTextChanged, CPresetEvents::BankRename);
    follow(presetList, CTextEvents::ParagraphDblClicked, CPresetEvents::PresetActivate);
    follow(presetList, CTextEvents::ParagraphTextChanged, CPresetEvents::PresetRename);

    // EButton indices below PresetAdd use the bank prefix, the rest the preset prefix. For
    // example, i = 2 looks up "<bank-buttons-path>.load" and i = 7 looks up
    // "<preset-buttons-path>.load". A button that is not found stays null, and updateButtons skips
    // it.
    CString const bankPrefix = CString(".") + getStringAttribute("bank-buttons-path") + ".";
    CString const presetPrefix = CString(".") + getStringAttribute("preset-buttons-path") + ".";
    for (int i = 0; i < ButtonCount; ++i)
        buttons[i] =
            dynamic_cast<CView*>(findObject((i < PresetAdd ? bankPrefix : presetPrefix) + PresetManagerButtonNames[i]));

    followRegistry(interfaceClient.get(), getStringAttribute("param-registry"), getFullName(),
                   getStringAttribute("interface-client"), "the window follows no registry.");

    // With an empty "store-name" no bridge is attached, and this window does not hear bank changes
    // that other windows store.
    CString const& storeName = getStringAttribute("store-name");
    if (!storeName.isEmpty()) {
        listBridge.setOwner(this);
        listBridge.setBridgeBase(&dataStore(), &storeName);
    }
    // The first read bypasses the store's cache. A failure is only logged, so the window still
    // opens, possibly with its banks marked damaged.
    if (long err = loadSharedBanks(true))
        presetManagerLog(err);
    if (long err = onPresetUpdate())
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (bankList) {
        // The remembered selection matters only when there is a bank list to select in.
        if (long err = restoreSelectedBankAndPreset())
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    return 0;
}

void CPresetManager::releaseBridges()
{
    // The selection is saved only when both lists exist, and it must be saved before the bridge
    // and the registry are let go.
    if (bankList && presetList)
        storeSelectedBankAndPreset();
    listBridge.setBridgeBase(nullptr, nullptr);
    unfollowRegistry(interfaceClient.get());
    CWinDrag::releaseBridges();
}

void CPresetManager::onRegistryNamesChange()
{
    // A change of the registry's names rebuilds the lists. There is no caller here, so a failure
    // is only logged.
    if (long err = onPresetUpdate())
        presetManagerLog(err);
}

int CPresetManager::addAction(CAction const& action)
{
    // Tags count up from lastActionId, which starts at -1, so the first request gets tag 0, the
    // next 1, and no tag is handed out twice.
    int const id = ++lastActionId;
    actions[id] = action;
    return id;
}

int CPresetManager::requestPreset(CAction const& action, bool isFactory, int index, int group)
{
    // The client is null while no registry is listened to. The request then returns -1 without
    // filing an action, so no reply is awaited.
    CAudioInterfaceClient* client = listeningClient(interfaceClient.get());
    if (!client)
        return -1;
    // The action is filed under its tag before the request goes out, so the reply carrying that
    // tag finds it in actions.
    int const id = addAction(action);
    client->requestPreset(registryListenerId, id, isFactory, index, group);
    return id;
}

int CPresetManager::requestBank(CAction const& action, bool isFactory)
{
    CAudioInterfaceClient* client = listeningClient(interfaceClient.get());
    if (!client)
        return -1;
    int const id = addAction(action);
    client->requestBank(registryListenerId, id, isFactory);
    return id;
}

CString CPresetManager::extractPresetName(CString const& fullName)
{
    CString id, name;
    // The name is split from its "id:name" form, and only the name is shown in the list.
    CAudioParamRegistry::separateIdAndName(fullName, id, name);
    return name;
}

int CPresetManager::getListCount(CTextView* list)
{
    // A list showing its placeholder counts as empty. update() runs first so the count reflects
    // values just set.
    if (!list || list->isShowingNoItemsTitle || !list->editor.get())
        return 0;
    list->editor->update();
    return list->editor->getParagraphCount();
}

int CPresetManager::getBankRow() const
{
    // Without a bank list the row reads 0. Callers check bankList themselves before treating that
    // 0 as the session bank.
    return bankList && bankList->editor.get() ? bankList->editor->selectedParagraph : 0;
}

int CPresetManager::getPresetRow() const
{
    if (!presetList || presetList->isShowingNoItemsTitle || !presetList->editor.get())
        return -1;
    return presetList->editor->selectedParagraph;
}

long CPresetManager::onPresetUpdate()
{
    CValueList* presetValues = presetList ? presetList->valueListSource.get() : nullptr;
    if (!presetValues || !presetList->editor.get())
        return 0;
    // The current-program mark is cleared before the rows change. It is set again below only for
    // the session bank.
    presetList->editor->setActiveParagraph(-1);

    CStructArray<CString, 32> names;
    bool markCurrent = false;
    CValueList* bankValues = bankList && bankList->editor.get() ? bankList->valueListSource.get() : nullptr;
    if (!bankValues) {
        // Without a bank list the preset list shows user bank 0.
        getSharedBankPresetValues(0, names);
    } else {
        // Bank rows run 0 for the session bank, 1 for factory, then the user banks from
        // FirstUserBankRow. For example, with three user banks, rows 2 to 4 appear, and selected
        // row 3 shows user bank 1.
        CStructArray<CString, 32> banks;
        banks.add() = CString(SessionBankName);
        banks.add() = CString(FactoryBankName);
        for (int i = 0; i < sharedBanks.getItemCount(); ++i)
            banks.add() = sharedBanks[i].name;
        if (long err = bankValues->setValues(banks))
            return ZIQ_PASS_OBJECT_ERROR(err);
        // The selection is brought within the new rows before getBankRow reads it.
        if (long err = bankList->updateSelectedParagraph(false))
            return ZIQ_PASS_OBJECT_ERROR(err);
        int const b = getBankRow();
        if (b >= FirstUserBankRow) {
            getSharedBankPresetValues(b - FirstUserBankRow, names);
        } else if (registryListenerId != -1) {
            // Row 1 lists the factory presets and row 0 the session programs. Only the session
            // list marks currentProgram.
            CStructArray<CString, 32> const& from = b == 1 ? factoryPresetNames : sessionProgramNames;
            for (int i = 0; i < from.getItemCount(); ++i)
                names.add() = extractPresetName(from[i]);
            markCurrent = b != 1;
        }
    }
    if (long err = presetValues->setValues(names))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = presetList->updateSelectedParagraph(false))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (markCurrent)
        presetList->editor->setActiveParagraph(currentProgram);
    updateButtons();
    // The flag is cleared before the edit box opens, so a failing showEditBox does not reopen the
    // box on every later refresh. The new row is in place by this point.
    if (isEditNewBank) {
        isEditNewBank = false;
        if (bankList) {
            if (long err = bankList->showEditBox(-1, true))
                return ZIQ_PASS_OBJECT_ERROR(err);
        }
    }
    if (isEditNewPreset) {
        isEditNewPreset = false;
        if (long err = presetList->showEditBox(-1, true))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    return 0;
}

long CPresetManager::updateButtons()
{
    int const b = getBankRow();
    // A window without a bank list counts as being on a user bank, namely user bank 0.
    bool const isUserBank = !bankList || b >= FirstUserBankRow;
    int const p = getPresetRow();
    // A preset counts as selected only when the list has real rows and a row is selected.
    bool const isPresetSelected = getListCount(presetList) > 0 && p != -1;

    // Every button starts enabled. The bank add, load and save buttons are never disabled here.
    bool disabled[ButtonCount] = {};
    disabled[BankDelete] = !isUserBank;
    disabled[PresetAdd] = !isUserBank;
    disabled[PresetDelete] = !isUserBank || !isPresetSelected;
    // Replace follows delete's state.
    disabled[PresetReplace] = disabled[PresetDelete];
    disabled[PresetSave] = !isPresetSelected;
    disabled[PresetActivate] = !isPresetSelected;
    disabled[PresetSetDefault] = !isPresetSelected;
    if (!bankList) {
        // Loading goes into user bank 0, the only bank such a window has.
        disabled[PresetLoad] = false;
    } else if (b == 0) {
        // Into the session bank only over the current program.
        int const active = presetList && presetList->editor.get() ? presetList->editor->activeParagraph : -1;
        // For example, with the current program at row 3, load is enabled with row 3 selected and
        // disabled with row 2 selected.
        disabled[PresetLoad] = !(active != -1 && active == p && isPresetSelected);
    } else {
        // The factory row (b = 1) always disables load. On a user bank row isUserBank holds, so
        // load stays enabled there.
        disabled[PresetLoad] = b == 1 || (!isPresetSelected && !isUserBank);
    }

    for (int i = 0; i < ButtonCount; ++i) {
        // A missing button is skipped. A failure on one button is logged, and the remaining
        // buttons are still set.
        if (!buttons[i])
            continue;
        long err = buttons[i]->setIsDisabled(disabled[i]);
        if (err)
            presetManagerLog(err);
    }
    return 0;
}

long CPresetManager::onSharedBanksUpdate()
{
    // The reload reads through the store's cache. A failure is logged and the event still reports
    // success.
    if (long err = loadSharedBanks(false))
        presetManagerLog(err);
    return 0;
}

long CPresetManager::_onPresetUpdate(CObject* object)
{
    // Unlike presetManagerRun, this handler does not touch changeLock.
    if (long err = static_cast<CPresetManager*>(object)->onPresetUpdate())
        return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, CString());
    return 0;
}

long CPresetManager::_onSharedBanksUpdate(CObject* object)
{
    if (long err = static_cast<CPresetManager*>(object)->onSharedBanksUpdate())
        return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, CString());
    return 0;
}

} // namespace ziq
