// The preset manager's preset operations: activating, adding, replacing,
// deleting and renaming presets, preset files, and the audio side's preset
// replies.
#include "Audio/Registry/CAudioParamRegistry.h"
#include "Core/App/CConsole.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/Objects/CAttributeReader.h"
#include "Core/Streams/CCompressedBlock.h"
#include "Core/Streams/CWriteSeqBuffer.h"
#include "UI/Params/CParamGroupSelector.h"
#include "UI/Presets/CPresetManager.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/CTextWrapper.h"
#include "UI/Windows/CFileDialog.h"
#include "UI/Presets/CPresetEvents.h"
#include "UI/Text/CTextEvents.h"
#include "UI/Windows/CWindowEvents.h"

namespace ziq {

namespace {

// Seconds a list keeps scrolling to a row it was asked to show.
constexpr double PresetManagerRevealTime = 1.0;

// Fills the file dialog request shared by preset load and save: only the "cpf" type is offered,
// ModeSave gets the "Save preset" title and any other mode gets "Load preset", and the dialog
// answers with resultEvent.
CFileDialog::CCreateDialogParams presetManagerPresetDialog(int mode, char const* resultEvent)
{
    CFileDialog::CCreateDialogParams request;
    request.mode = mode;
    request.fileTypes[CString("cpf")] = CString("Compressed preset files");
    request.title = mode == CFileDialog::ModeSave ? "Save preset" : "Load preset";
    request.resultEvent = resultEvent;
    request.folderItemName = "defpath-preset";
    return request;
}

} // namespace

// Locks the stored user banks under the "store-name" attribute when it is set, then rereads them.
// A failed lock stops before any read, and a damaged read also refuses the change. A change that
// goes ahead must end in storeAndShow, which releases the lock.
bool CPresetManager::refreshForChange(CSelectionMark* mark, char const* operation)
{
    CString const& storeName = getStringAttribute("store-name");
    if (!storeName.isEmpty()) {
        if (long err = changeLock.lock(dataStore(), storeName)) {
            CConsole::logLine(getFullName(), "%s: not done, the stored user banks could not be locked.", operation);
            logAndDrop(err);
            logAndDrop(runErrorCommand(CPresetEvents::ErrorBanksStore));
            return false;
        }
    }
    // A failed load is only logged; isSharedBanksDamaged alone decides whether the change may go
    // on.
    if (long err = loadSharedBanks(true))
        logAndDrop(err);
    if (isSharedBanksDamaged) {
        CConsole::logLine(getFullName(), "%s: not done, the stored user banks did not read completely.", operation);
        logAndDrop(runErrorCommand(CPresetEvents::ErrorBanksStore));
        return false;
    }
    // A null mark means no item has to survive the reload, so the answer is true.
    return !mark || findAgain(*mark, operation);
}

bool CPresetManager::refreshForRead(CSelectionMark& mark, char const* operation)
{
    // Nothing of the item changes: it is read again without its lock, and
    // one that does not read leaves the banks the window shows.
    if (long err = loadSharedBanks(true))
        logAndDrop(err);
    return findAgain(mark, operation);
}

// Succeeds when locate finds the marked item in the reloaded banks. Otherwise it logs the
// operation and runs ErrorBanksChanged, so the caller drops the change instead of applying it to
// another item.
bool CPresetManager::findAgain(CSelectionMark& mark, char const* operation)
{
    if (locate(mark))
        return true;
    CConsole::logLine(getFullName(), "%s: dropped, the user banks changed meanwhile.", operation);
    logAndDrop(runErrorCommand(CPresetEvents::ErrorBanksChanged));
    return false;
}

// Serialises all shared banks, releases the change lock and refreshes the window. When the store
// fails, the runErrorCommand call picks fullCommand for a too-large store and ErrorBanksStore for
// any other failure. An error from onPresetUpdate or from that command is returned in place of the
// store error, which is then only logged.
long CPresetManager::storeAndShow(char const* fullCommand)
{
    CWriteSeqBuffer out(2048);
    bool isTooLarge = false;
    long const err = storeSharedBanks(out, &isTooLarge);
    // Released before any early return below, so every change that passed refreshForChange gives
    // the lock back here, whether it was stored or not.
    changeLock.unlock();
    // A change that was not stored is dropped: the window shows the item,
    // read into no banks, so that none is shown while none is stored.
    if (err) {
        sharedBanks.clear();
        if (long reload = loadSharedBanks(true))
            logAndDrop(reload);
    }
    if (long refresh = onPresetUpdate()) {
        logAndDrop(err);
        return ZIQ_PASS_OBJECT_ERROR(refresh);
    }
    if (!err)
        return 0;
    if (long commandErr = runErrorCommand(isTooLarge ? fullCommand : CPresetEvents::ErrorBanksStore)) {
        logAndDrop(err);
        return ZIQ_PASS_OBJECT_ERROR(commandErr);
    }
    return ZIQ_PASS_OBJECT_ERROR(err);
}

// Rebuilds the editor's rows from the current banks before selecting, then scrolls to the
// paragraph the editor actually selected. The scrolling lasts until one PresetManagerRevealTime
// second past now.
void CPresetManager::selectAndReveal(CTextView* list, int row)
{
    if (!list || !list->editor.get())
        return;
    list->editor->update();
    list->editor->selectParagraph(row);
    list->scrollToParagraph = list->editor->selectedParagraph;
    list->scrollToDeadline = list->getTime() + PresetManagerRevealTime;
    list->recompactTextArea();
}

// Bounds-checked against getListCount, so a row of -1 (nothing selected) or one past the end gives
// an empty string.
CString CPresetManager::getRowText(CTextView* list, int row)
{
    if (row < 0 || row >= getListCount(list))
        return CString();
    return list->editor->getParagraph(row)->text;
}

// -1 when no group selector exists.
int CPresetManager::getGroupIndex() const
{
    return groupSelector.get() ? groupSelector->getGroupIndex() : -1;
}

long CPresetManager::runErrorCommand(char const* command)
{
    if (long err = runCommand(CString(command), nullptr))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

// Accepts a preset whose id matches registryId. When "preset-id-compat" is set and the id equals
// it, the preset is renamed to registryId, ":" and its display name, and accepted. Any other id is
// refused.
bool CPresetManager::adoptPreset(CAudioPreset& preset) const
{
    CString id, name;
    CAudioParamRegistry::separateIdAndName(preset.name, id, name);
    CString const compat = getStringAttribute("preset-id-compat");
    if (!compat.isEmpty() && id == compat) {
        preset.name = registryId + ":" + name;
        return true;
    }
    return id == registryId;
}

// The bank row picks the target: row 0 passes the preset row to setCurrentProgram, and row 1
// passes it to activateFactoryPreset. Any other row, or no bank list, activates a copy from the
// shared user banks together with the group index, but only when both indexes are in range.
long CPresetManager::onPresetActivate()
{
    CAudioInterfaceClient* client = listeningClient(interfaceClient.get());
    if (!client)
        return 0;
    int const s = getPresetRow();
    // The audio side checks the row: -1 or one past the end changes nothing.
    if (bankList && getBankRow() == 0) {
        client->setCurrentProgram(registryListenerId, s);
    } else if (bankList && getBankRow() == 1) {
        client->activateFactoryPreset(registryListenerId, s);
    } else {
        int const u = getUserBankIndex();
        if (u >= 0 && u < sharedBanks.getItemCount() && s >= 0 && s < sharedBanks[u].presets.getItemCount())
            client->activatePreset(registryListenerId, sharedBanks[u].presets[s], getGroupIndex());
    }
    return 0;
}

// Asks the audio side for its current state; the reply arrives in onRegistryPresetData. It does
// nothing without a listener id and registry id, or for a negative bank index when a bank list
// exists. The action keeps the mark and the selection as it is now, so storePresetReply can tell
// whether the user moved.
long CPresetManager::requestBankStore(CSelectionMark const& mark, bool isInsert, bool isReplace)
{
    if (registryListenerId == -1 || registryId.isEmpty())
        return 0;
    if (bankList && mark.bankIndex < 0)
        return 0;
    CAction action;
    action.isBankStore = true;
    action.isInsert = isInsert;
    action.isReplace = isReplace;
    action.mark = mark;
    // A question's answer may come after a reload moved the selection: the
    // reply checks the selection as it is now.
    action.bankIndex = getUserBankIndex();
    action.presetRow = getPresetRow();
    // A window without banks gets its first one with the first reply.
    bool const isFirstBank = sharedBanks.getItemCount() == 0 && mark.bankIndex == 0;
    if (!action.mark.hasBank && !isFirstBank)
        return 0;
    // The current state, as a preset.
    requestPreset(action, false, -1, getGroupIndex());
    return 0;
}

long CPresetManager::onPresetAdd(CAttributeMap& params)
{
    return requestBankStore(markSelection(), CAttributeReader::flag(params, CPresetEventKeys::IsInsert), false);
}

// Uses the mark saved when the replace question was asked, or the current selection when there is
// none.
long CPresetManager::onPresetReplace()
{
    return requestBankStore(takeAsked(CPresetEvents::PresetReplace, markSelection()), false, true);
}

// Puts the audio side's state into a user bank, under a fresh change lock. The caller unlocks
// whatever happens here.
long CPresetManager::storePresetReply(CAction const& action, CAudioPreset const& preset)
{
    // The reply acts on the bank and preset the request was made on,
    // wherever they are now, and only while the user stays where the
    // request left the selection.
    CSelectionMark mark = action.mark;
    if (getUserBankIndex() != action.bankIndex || getPresetRow() != action.presetRow) {
        CConsole::logLine(getFullName(), "The stored state was dropped: the selection changed before it arrived.");
        return 0;
    }
    // The reload may normalise the list's selection; the mark holds.
    if (!refreshForChange(&mark, "Storing the state"))
        return 0;
    // The only case that creates a bank: the request was made on bank 0 of an empty window.
    if (sharedBanks.getItemCount() == 0 && mark.bankIndex == 0)
        sharedBanks.add(); // unnamed, stored with this preset
    if (mark.bankIndex < 0 || mark.bankIndex >= sharedBanks.getItemCount())
        return 0;
    CAudioPresetBank& bank = sharedBanks[mark.bankIndex];
    int const s = mark.presetRow;
    int const n = bank.presets.getItemCount();
    bool isReplace = action.isReplace;
    int p;
    // Insert puts the new preset at the selected row and moves the old one down. With 3 presets
    // and s = 1, the new one is row 1 and the old row 1 becomes row 2. Replace overwrites row s.
    // Any other case, such as s = -1, appends at row n and is treated as an add.
    if (action.isInsert && s >= 0 && s < n) {
        bank.presets.insert(s);
        p = s;
    } else if (isReplace && s >= 0 && s < n) {
        p = s;
    } else {
        isReplace = false;
        p = bank.addItem(CString());
    }
    // A replace keeps the stored name. An add builds registryId, ":" and the incoming display
    // name, falling back to the "defpresetname" attribute when that is empty.
    CString name = bank.presets[p].name;
    if (!isReplace) {
        CString display = extractPresetName(preset.name);
        if (display.isEmpty())
            display = getStringAttribute("defpresetname");
        name = registryId + ":" + display;
    }
    // The whole preset is overwritten, so the name is put back right after.
    bank.presets[p] = preset;
    bank.presets[p].name = name;
    if (long err = storeAndShow())
        return ZIQ_PASS_OBJECT_ERROR(err);
    // A replaced row is only reselected. An added row is revealed and flagged through
    // isEditNewPreset.
    if (isReplace) {
        if (presetList && presetList->editor.get())
            presetList->editor->selectParagraph(p);
    } else {
        selectAndReveal(presetList, p);
        isEditNewPreset = true;
    }
    updateButtons();
    return 0;
}

// Matches the reply to its request by tag and ignores unknown tags. The action is copied before
// erase because erase destroys the node; erasing first also makes a second reply with the same tag
// do nothing.
long CPresetManager::onRegistryPresetData(int tag, CAudioPreset const& preset)
{
    auto* node = actions.findNode(tag);
    if (!node)
        return 0;
    CAction const action = node->value;
    actions.erase(tag);
    if (action.isBankStore) {
        long const err = storePresetReply(action, preset);
        // Unlocks on every path, since storePresetReply can return after refreshForChange locked
        // without reaching storeAndShow.
        changeLock.unlock();
        if (err)
            return ZIQ_PASS_OBJECT_ERROR(err);
        return 0;
    }
    // One reply can serve both a default store and a file save; a failed default store is only
    // logged.
    if (action.isSetDefault)
        logAndDrop(storeDefaultPreset(preset));
    if (action.isSavePresetFile) {
        CWriteSeqBuffer out(2048);
        if (long err = preset.exportData(out))
            return reportSaveFailure(err, action.fileName, CPresetEvents::ErrorPresetSave);
        CBuffer<unsigned char, 48, CZiqMemAllocator> bytes;
        out.moveToBuffer(bytes);
        if (long err = savePreset(action.fileName, bytes))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    return 0;
}

// The mark must still name a preset after the reload; the erase then uses indexes that
// refreshForChange confirmed.
long CPresetManager::onPresetDelete()
{
    // The preset the question named, not the one its row shows now.
    CSelectionMark mark = takeAsked(CPresetEvents::PresetDelete, markSelection());
    if (!mark.hasPreset || !refreshForChange(&mark, "Deleting the preset"))
        return 0;
    sharedBanks[mark.bankIndex].presets.erase(mark.presetRow);
    if (long err = storeAndShow())
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (bankList) {
        if (long err = bankList->updateSelectedParagraph(true))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    return 0;
}

// Does nothing without a preset list or on bank row 1. Otherwise it records the selection before
// opening the edit box, so onPresetRename can rename the preset the box was opened on.
long CPresetManager::onPresetCanRename()
{
    if (!presetList || (bankList && getBankRow() == 1))
        return 0;
    // The edit box is the question; its text names this preset.
    askFor(CPresetEvents::PresetRename, markSelection());
    if (long err = presetList->showEditBox(-1, false))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

// The saved question is always taken, even when the row is invalid, so a stale mark cannot serve a
// later rename.
long CPresetManager::onPresetRename(CAttributeMap& params)
{
    int const r = CAttributeReader::integer(params, CTextEventKeys::ParagraphIndex, -1);
    CSelectionMark const asked = takeAsked(CPresetEvents::PresetRename, CSelectionMark());
    if (r < 0)
        return 0;
    // The edited text, before a reload rebuilds the rows.
    CString const text = getRowText(presetList, r);
    // On bank row 0 the audio side renames by row; nothing is stored here.
    if (bankList && getBankRow() == 0) {
        if (CAudioInterfaceClient* client = listeningClient(interfaceClient.get()))
            client->renamePreset(registryListenerId, r, text);
        return 0;
    }
    if (bankList && getBankRow() == 1)
        return 0;
    // The preset whose edit box was opened, when this row is the one.
    CSelectionMark mark = asked.hasPreset && asked.presetRow == r ? asked : markRow(getUserBankIndex(), r);
    if (!mark.hasPreset || !refreshForChange(&mark, "Renaming the preset"))
        return 0;
    CAudioPreset& preset = sharedBanks[mark.bankIndex].presets[mark.presetRow];
    CString id, name;
    CAudioParamRegistry::separateIdAndName(preset.name, id, name);
    // Keeps the id part and replaces only the display name with the edited text.
    preset.name = id + ":" + text;
    if (long err = storeAndShow())
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

// The mark's row is the one after which a loaded preset goes. A row below -1 or an empty list
// becomes -1, so the insert at row + 1 lands at the top.
CPresetManager::CSelectionMark CPresetManager::markPresetLoad() const
{
    // Below the selected preset, or at the top when none is selected or
    // the list shows its placeholder.
    int row = getPresetRow();
    if (row < -1 || getListCount(presetList) == 0)
        row = -1;
    return markRow(getUserBankIndex(), row);
}

long CPresetManager::onPresetLoad()
{
    // Recorded before the dialog opens, so the result inserts where the selection was at that
    // time.
    askFor(CPresetEvents::PerformPresetLoad, markPresetLoad());
    if (long err = CFileDialog::createDialog(
            this, presetManagerPresetDialog(CFileDialog::ModeOpen, CPresetEvents::OnPresetLoad)))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

// Loads a preset file, refuses one with a foreign id, and adds it to a bank after the marked row.
long CPresetManager::onPerformPresetLoad(CAttributeMap& params)
{
    CSelectionMark mark = takeAsked(CPresetEvents::PerformPresetLoad, markPresetLoad());
    CString const fileName = CAttributeReader::text(params, CWindowEventKeys::FileName);
    if (fileName.isEmpty())
        return 0;
    CAudioPreset preset;
    if (long err = preset.load(CAttributeReader::text(params, CWindowEventKeys::Path) + fileName)) {
        logAndDrop(err);
        return runErrorCommand(CPresetEvents::ErrorPresetLoad);
    }
    if (!adoptPreset(preset))
        return runErrorCommand(CPresetEvents::ErrorPresetLoad);

    // With a bank list and bank index -2, the file goes straight to the audio side instead of a
    // bank; a false result from activatePreset reports ErrorPresetType. Other negative indexes do
    // nothing.
    if (bankList && mark.bankIndex == -2) {
        CAudioInterfaceClient* client = listeningClient(interfaceClient.get());
        if (client && !client->activatePreset(registryListenerId, preset, -1))
            return runErrorCommand(CPresetEvents::ErrorPresetType);
        return 0;
    }
    if (bankList && mark.bankIndex < 0)
        return 0;
    if (!refreshForChange(&mark, "Loading the preset"))
        return 0;
    // A window without a bank list loads into its only bank, made now.
    if (!bankList && sharedBanks.getItemCount() == 0)
        sharedBanks.add();
    int const u = mark.bankIndex;
    int const row = mark.presetRow;
    // Row -1 passes this check and inserts at 0. Row 2 inserts at 3, and row 3 is then selected.
    if (u < 0 || u >= sharedBanks.getItemCount() || row >= sharedBanks[u].presets.getItemCount())
        return 0;
    sharedBanks[u].presets.insert(row + 1) = preset;
    if (long err = storeAndShow())
        return ZIQ_PASS_OBJECT_ERROR(err);
    selectAndReveal(presetList, row + 1);
    updateButtons();
    return 0;
}

long CPresetManager::onPresetSave()
{
    askFor(CPresetEvents::PerformPresetSave, markSelection());
    CFileDialog::CCreateDialogParams request =
        presetManagerPresetDialog(CFileDialog::ModeSave, CPresetEvents::OnPresetSave);
    // The default file name is the "filename-prefix" attribute plus the selected row's text, or
    // the prefix alone when nothing is selected.
    request.fileName = getStringAttribute("filename-prefix") + getRowText(presetList, getPresetRow());
    if (long err = CFileDialog::createDialog(this, request))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CPresetManager::onPerformPresetSave(CAttributeMap& params)
{
    // The preset the dialog was opened on.
    CSelectionMark mark = takeAsked(CPresetEvents::PerformPresetSave, markSelection());
    CString const fileName = CAttributeReader::text(params, CWindowEventKeys::FileName);
    if (fileName.isEmpty() || mark.presetRow < 0)
        return 0;
    CString const path = CAttributeReader::text(params, CWindowEventKeys::Path) + fileName;
    // For bank index -2 or -1 the preset comes from the audio side: requestPreset is passed
    // whether the index is -1, and the file is written when the reply reaches
    // onRegistryPresetData.
    if (bankList && (mark.bankIndex == -2 || mark.bankIndex == -1)) {
        CAction action;
        action.isSavePresetFile = true;
        action.fileName = path;
        requestPreset(action, mark.bankIndex == -1, mark.presetRow, -1);
        return 0;
    }
    // A user bank preset is only read, so the banks are reread without taking the change lock.
    if (!mark.hasPreset || !refreshForRead(mark, "Saving the preset"))
        return 0;
    CWriteSeqBuffer out(2048);
    if (long err = sharedBanks[mark.bankIndex].presets[mark.presetRow].exportData(out))
        return reportSaveFailure(err, path, CPresetEvents::ErrorPresetSave);
    CBuffer<unsigned char, 48, CZiqMemAllocator> bytes;
    out.moveToBuffer(bytes);
    if (long err = savePreset(path, bytes))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

} // namespace ziq
