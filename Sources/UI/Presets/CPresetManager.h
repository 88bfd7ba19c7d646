#pragma once
// "ui:preset-manager": the preset manager window. A bank list ("Session
// Bank", "Factory ROM", then the user banks) and a preset list with the
// presets of the selected bank, two rows of buttons enabled by the
// selection. The session and factory banks live on the audio side and are
// reached through the interface client's registry messages; the user banks
// live in one application data item that every window naming it follows, in
// every instance of the process. The window reopens on the bank and preset
// selected when the last one closed.
#include <cstdint>

#include "Audio/Registry/CAudioPresetBank.h"
#include "Core/CAppDataBridge.h"
#include "Core/CMap.h"
#include "Core/CTarget.h"
#include "Core/cptr.h"
#include "Other/CAudioInterfaceClient.h"
#include "Other/CParamInterfaceListener.h"
#include "UI/Controls/CWinDrag.h"

namespace ziq {

class CParamGroupSelector;
class CPresetManager;
class CTextView;
class CWriteSeqBuffer;

// Follows the user-bank item for its window. Called on the storing thread,
// it only queues "shared-banks-update" on the window's own thread.
class CPresetManagerListBridge : public CAppDataBridge<CPresetManager> {
public:
    CPresetManagerListBridge() = default;
    // Leaves the store before the window can no longer take events.
    ~CPresetManagerListBridge() override;

    void onEvent(CBridgeEventData const* data) override;
};

class CPresetManager : public CWinDrag, public CParamInterfaceRegistryListener {
public:
    static constexpr char const* Tag = "ui:preset-manager";
    // The remembered selection: "<bank row> <preset row>", always local.
    static constexpr char const* SelectionItemName = "preset-manager-selection";
    static constexpr char const* SessionBankName = "Session Bank";
    static constexpr char const* FactoryBankName = "Factory ROM";
    // Bank rows of the bank list before the user banks.
    static constexpr int FirstUserBankRow = 2;

    // The buttons, by child name under "bank-buttons-path" (the first four)
    // and "preset-buttons-path" (the rest).
    enum EButton : int {
        BankAdd,
        BankDelete,
        BankLoad,
        BankSave,
        PresetAdd,
        PresetDelete,
        PresetReplace,
        PresetLoad,
        PresetSave,
        PresetActivate,
        PresetSetDefault,
        ButtonCount
    };

    // One request to the audio side awaiting its reply, kept under the
    // request's tag: what to do with the preset or bank that comes back.
    struct CAction {
        bool isSavePresetFile = false;
        bool isSaveBankFile = false;
        bool isBankStore = false;
        bool isInsert = false;  // with isBankStore: at the selected row
        bool isReplace = false; // with isBankStore: over the selected row
        bool isSetDefault = false;
        CString fileName;      // folder followed by the file's name
        int32_t bankIndex = 0; // into sharedBanks
    };

    CMap<int, CAction> actions;    // by tag; tags are never reused
    CTextView* bankList = nullptr; // null: the window works on user bank 0
    CView* buttons[ButtonCount] = {};
    int32_t registryListenerId = -1;              // -1: not listening to a registry
    int32_t currentProgram = -1;                  // the session bank's, from its last update
    CStructArray<CString, 32> factoryPresetNames; // "id:name"
    CTarget<CAudioInterfaceClient*> interfaceClient;
    bool isCheckRoutingCompatibility = false;
    bool isGlobalData = false;
    bool isMidSide = false;
    bool isSidechain = false;
    int32_t lastActionId = -1; // the next request takes one more
    bool isEditNewBank = false;
    bool isEditNewPreset = false;
    cptr<CParamGroupSelector*> groupSelector; // null: none
    CString registryId;                       // prefix of the presets this window makes
    CTextView* presetList = nullptr;          // always there after set-up
    CAudioPresetBank::CBankList sharedBanks;  // the user banks, in bank-list order
    CPresetManagerListBridge listBridge;
    CStructArray<CString, 32> sessionProgramNames; // "id:name"
    // Set while the stored item did not read completely: the banks shown
    // are not the user's, so nothing is stored over the item.
    bool isSharedBanksDamaged = false;

    CPresetManager() = default;
    ~CPresetManager() override;

    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    long init() override;
    long initChilds() override;
    void releaseBridges() override;

    // --- the registry, through the interface client ---
    void onRegistryAttach() override;
    void onRegistryChange(bool isFactory, CString const& registryId, CStructArray<CString, 32> const& names,
                          int current) override;
    // A reply reaches the action it was asked for; an unknown tag is
    // ignored. The action is gone once its reply was handled.
    long onRegistryPresetData(int tag, CAudioPreset const& preset) override;
    long onRegistryBankData(int tag, CAudioPresetBank const& bank) override;
    // Files the action under the next tag, which it returns.
    int addAction(CAction const& action);
    // Files the action under the next tag and asks for a preset (the bank's
    // or the factory bank's preset `index`, -1 the current state) or a bank.
    // The tag, or -1 and nothing filed while the window listens to no
    // registry.
    int requestPreset(CAction const& action, bool isFactory, int index, int group);
    int requestBank(CAction const& action, bool isFactory);

    // --- refresh ---
    // Both lists from the state, the current program marked, the buttons.
    virtual long onPresetUpdate();
    // Reloads the user banks from the store's copy.
    virtual long onSharedBanksUpdate();
    // Each present button's disabled state from the selections.
    long updateButtons();
    // The display part of "id:name"; a name without ':' whole.
    static CString extractPresetName(CString const& fullName);

    // --- user banks ---
    // Replaces the user banks by the stored item when it reads completely,
    // then refreshes; an item that does not leaves them and marks them
    // damaged until a complete read.
    long loadSharedBanks(bool bypassCache);
    // Appends one line per preset of user bank `bankIndex` (nothing for an
    // index that names none).
    void getSharedBankPresetValues(int bankIndex, CStructArray<CString, 32>& values) const;
    // Writes the user banks as the item; an error, and nothing stored or
    // told, when a bank cannot be written, the store refuses the item, or the
    // banks did not read completely.
    long storeSharedBanks();
    // The same through `out`, which must be empty.
    long storeSharedBanks(CWriteSeqBuffer& out);
    // The item's payload: the bank count, then each bank's record.
    long exportSharedBanks(COutputStream& out) const;

    // --- default preset ---
    // "preset-set-default": the selected preset becomes the user's default,
    // from a user bank at once, from the audio side's banks on its reply.
    virtual long onPresetSetDefault();
    // Stores `data`, a preset record, as the local default preset item.
    long setDefaultPreset(CAppData::CByteBuffer const& data);
    // Writes the preset's record and stores it; nothing is stored when the
    // record cannot be written whole. The second form writes through `out`,
    // which must be empty.
    long storeDefaultPreset(CAudioPreset const& preset);
    long storeDefaultPreset(CAudioPreset const& preset, CWriteSeqBuffer& out);

    // --- remembered selection ---
    void storeSelectedBankAndPreset();
    long restoreSelectedBankAndPreset();

    // The bank list's selected row; 0 without a bank list.
    int getBankRow() const;
    // The preset list's selected row, -1 while it shows its placeholder.
    int getPresetRow() const;
    // Paragraphs of a list, 0 while it shows its placeholder.
    static int getListCount(CTextView* list);

    static long _onPresetUpdate(CObject* object);
    static long _onSharedBanksUpdate(CObject* object);
    static long _onPresetSetDefault(CObject* object);

private:
    // Runs `handler` on this window on the object's event when the class
    // has that handler; the rest of the table joins as its handlers do.
    void follow(CObject* object, char const* event, char const* handler);
    // The store the user banks and the default preset live in.
    CAppData& dataStore() const;
};

} // namespace ziq
