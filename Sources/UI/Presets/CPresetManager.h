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
#include "Core/App/CAppDataBridge.h"
#include "Core/Containers/CMap.h"
#include "Core/Containers/cptr.h"
#include "Core/Objects/CTarget.h"
#include "Other/Interface/CAudioInterfaceClient.h"
#include "Other/Interface/CParamInterfaceRegistryFollower.h"
#include "UI/Controls/Dialogs/CWinDrag.h"
#include "UI/Presets/CPresetEvents.h"

namespace ziq {

class CFileWriter;
class CParamGroupSelector;
class CPresetManager;
class CTextView;
class CWriteSeqBuffer;

// Follows the user-bank item for its window. Called on the storing thread,
// it only queues "shared-banks-update" on the window's own thread.
class CPresetManagerListBridge : public CAppDataEventBridge<CPresetManager> {
public:
    CPresetManagerListBridge() : CAppDataEventBridge(CPresetEvents::SharedBanksUpdate) {}
};

class CPresetManager : public CWinDrag, public CParamInterfaceRegistryFollower {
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

    // What a question, a file dialog or a request named: a user bank and
    // one of its presets, known by their records rather than by their rows,
    // so that the answer finds them again wherever another instance moved
    // them, or finds that they are gone. For the audio side's banks
    // (bankIndex -2 session, -1 factory) only the rows count.
    struct CSelectionMark {
        int32_t bankIndex = 0; // into sharedBanks
        int32_t presetRow = -1;
        bool hasBank = false;     // bankIndex named a user bank
        bool hasPreset = false;   // and presetRow one of its presets
        bool isWholeBank = false; // the bank is known by its whole record, not by its name
        CString bankName;
        CString presetName;        // "id:name"
        uint64_t bankDigest = 0;   // of the bank's record, with isWholeBank
        uint64_t presetDigest = 0; // of the preset's record
        // Which of the banks alike (same name, or same record) the bank was,
        // and how many there were; the same for the preset in its bank.
        int32_t bankOrdinal = 0;
        int32_t bankTwins = 0;
        int32_t presetOrdinal = 0;
        int32_t presetTwins = 0;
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
        CString fileName; // folder followed by the file's name
        // Into sharedBanks; with isBankStore, with presetRow, the selection
        // when the request went.
        int32_t bankIndex = 0;
        int32_t presetRow = -1;
        CSelectionMark mark; // with isBankStore: what the request was made on
    };

    CMap<int, CAction> actions;    // by tag; tags are never reused
    CTextView* bankList = nullptr; // null: the window works on user bank 0
    CView* buttons[ButtonCount] = {};
    CTarget<CAudioInterfaceClient*> interfaceClient;
    bool isCheckRoutingCompatibility = false;
    bool isGlobalData = false;
    bool isMidSide = false;
    bool isSidechain = false;
    int32_t lastActionId = -1; // the next request takes one more
    bool isEditNewBank = false;
    bool isEditNewPreset = false;
    cptr<CParamGroupSelector*> groupSelector; // null: none
    CTextView* presetList = nullptr;          // always there after set-up
    CAudioPresetBank::CBankList sharedBanks;  // the user banks, in bank-list order
    CPresetManagerListBridge listBridge;
    // Set while the stored item did not read completely: the banks shown
    // are not the user's, so nothing is stored over the item.
    bool isSharedBanksDamaged = false;
    // What each open question named, by the event its answer runs.
    CMap<CString, CSelectionMark> askedMarks;
    // The user-bank item's lock, held by a change from its reload to its
    // store, so that no other window or process stores in between; let go
    // once the change is stored, or when its operation ends.
    CAppData::CItemLock changeLock;

    CPresetManager() = default;
    ~CPresetManager() override;

    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    long init() override;
    long initChilds() override;
    void releaseBridges() override;

    // --- the registry, through the interface client ---
    void onRegistryNamesChange() override;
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
    // The same through `out`, which must be empty; `isTooLarge`, when given,
    // tells whether the banks were refused for holding more than a reader
    // takes.
    long storeSharedBanks(CWriteSeqBuffer& out, bool* isTooLarge = nullptr);
    // The item's payload: the bank count, then each bank's record.
    long exportSharedBanks(COutputStream& out) const;

    // --- preset operations ---
    long onPresetActivate();
    long onPresetAdd(CAttributeMap& params);
    long onPresetReplace();
    long onPresetDelete();
    long onPresetCanRename();
    long onPresetRename(CAttributeMap& params);
    long onPresetLoad();
    long onPerformPresetLoad(CAttributeMap& params);
    long onPresetSave();
    long onPerformPresetSave(CAttributeMap& params);

    // --- bank operations ---
    long onBankAdd(CAttributeMap& params);
    long onBankCanRename();
    long onBankRename();
    long onBankDelete();
    long onBankLoad();
    long onPerformBankLoad(CAttributeMap& params);
    long onBankSave();
    long onPerformBankSave(CAttributeMap& params);

    // --- questions ---
    // "question-asked": a confirmation window opens; what the selection
    // names is kept for its answer, the event in "confirm-event".
    long onQuestionAsked(CAttributeMap& params);
    // Keeps what `mark` names for the answer `answerEvent`.
    void askFor(char const* answerEvent, CSelectionMark const& mark);
    // The mark kept for the answer, forgotten now; `current` when no
    // question was asked.
    CSelectionMark takeAsked(char const* answerEvent, CSelectionMark const& current);

    // --- preset and bank files ---
    // Writes the record as the file's one block, through a temporary file
    // that replaces the old one only once complete. A failure runs
    // "error-preset-save" (bank: "error-bank-save"), is logged and returned;
    // the old file stays.
    long savePreset(CString const& path, CBuffer<unsigned char, 48, CZiqMemAllocator> const& data);
    long saveBank(CString const& path, CBuffer<unsigned char, 48, CZiqMemAllocator> const& data);
    // The block written through `file`, committed only when whole.
    static long writeBlockFile(CFileWriter& file, CString const& path,
                               CBuffer<unsigned char, 48, CZiqMemAllocator> const& data, int blockId);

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
    // The user bank the selection names: bank row - 2 (-2 session, -1
    // factory, below: none); 0 without a bank list.
    int getUserBankIndex() const;
    // What the selection names, or bank `bankIndex` and its row `presetRow`
    // (the bank known by its name).
    CSelectionMark markSelection() const;
    CSelectionMark markRow(int bankIndex, int presetRow) const;
    // User bank `bankIndex` known by its whole record.
    CSelectionMark markBank(int bankIndex) const;
    // Finds what the mark names in the user banks now and points its
    // bankIndex and presetRow there. False when it is gone or can no longer
    // be told from its like. A mark that named no bank holds while there is
    // none.
    bool locate(CSelectionMark& mark) const;
    // The text row `row` of the list shows; empty past its rows.
    static CString getRowText(CTextView* list, int row);
    // The preset list's selected row, -1 while it shows its placeholder.
    int getPresetRow() const;
    // Paragraphs of a list, 0 while it shows its placeholder.
    static int getListCount(CTextView* list);

    static long _onPresetUpdate(CObject* object);
    static long _onSharedBanksUpdate(CObject* object);

private:
    // A change of the user banks starts from the item as stored now, so that
    // what another process stored stays. With a mark, the mark is pointed at
    // what it names there; false, logged and told with "error-banks-changed"
    // when that is gone. Without a mark only the reload and its completeness
    // count.
    bool refreshForChange(CSelectionMark* mark, char const* operation);
    // The same for an operation that only reads the banks (a file saved, the
    // default preset set): no lock, and an item that does not read leaves
    // the banks shown.
    bool refreshForRead(CSelectionMark& mark, char const* operation);
    // Points the mark at what it names in the banks held; false, logged and
    // told with "error-banks-changed" when that is gone.
    bool findAgain(CSelectionMark& mark, char const* operation);
    // Stores the user banks after a change, then shows them; a change the
    // store refuses is dropped again, the window shows what is stored, and
    // the user is told with `fullCommand` when the banks would hold more than
    // a reader takes, else with "error-banks-store".
    long storeAndShow(char const* fullCommand = CPresetEvents::ErrorBanksFull);
    // Selects `row` of the list and keeps scrolling it into view a while.
    static void selectAndReveal(CTextView* list, int row);
    // The group the group selector shows; -1 without one.
    int getGroupIndex() const;
    long runErrorCommand(char const* command);
    // Add and replace: asks for the current state, kept with what `mark`
    // names.
    long requestBankStore(CSelectionMark const& mark, bool isInsert, bool isReplace);
    long storePresetReply(CAction const& action, CAudioPreset const& preset);
    // Where a loaded preset file goes: below the selected preset of the
    // selected bank.
    CSelectionMark markPresetLoad() const;
    // Runs the command, logs the failure and returns it.
    long reportSaveFailure(long err, CString const& path, char const* failCommand);
    long saveBlock(CString const& path, CBuffer<unsigned char, 48, CZiqMemAllocator> const& data, int blockId,
                   char const* failCommand);
    // The preset's "id" part checked against this window's registry (or,
    // renamed, "preset-id-compat"); false when it belongs to neither.
    bool adoptPreset(CAudioPreset& preset) const;

    // Runs `handler` on this window on the object's event when the class
    // has that handler; the rest of the table joins as its handlers do.
    void follow(CObject* object, char const* event, char const* handler);
    // The store the user banks and the default preset live in.
    CAppData& dataStore() const;
};

} // namespace ziq
