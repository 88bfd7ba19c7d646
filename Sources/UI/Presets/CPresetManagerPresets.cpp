// The preset manager's preset operations: activating, adding, replacing,
// deleting and renaming presets, preset files, and the audio side's preset
// replies.
#include "Audio/Registry/CAudioParamRegistry.h"
#include "Core/App/CConsole.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/Objects/CAttributeReader.h"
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

bool CPresetManager::CSelectionMark::operator==(CSelectionMark const& other) const
{
    return bankIndex == other.bankIndex && presetRow == other.presetRow && hasBank == other.hasBank &&
           hasPreset == other.hasPreset && bankName == other.bankName && presetName == other.presetName;
}

int CPresetManager::getUserBankIndex() const
{
    return bankList ? getBankRow() - FirstUserBankRow : 0;
}

CPresetManager::CSelectionMark CPresetManager::markRow(int bankIndex, int presetRow) const
{
    CSelectionMark mark;
    mark.bankIndex = bankIndex;
    mark.presetRow = presetRow;
    mark.hasBank = bankIndex >= 0 && bankIndex < sharedBanks.getItemCount();
    if (!mark.hasBank)
        return mark;
    CAudioPresetBank const& bank = sharedBanks[bankIndex];
    mark.bankName = bank.name;
    mark.hasPreset = presetRow >= 0 && presetRow < bank.presets.getItemCount();
    if (mark.hasPreset)
        mark.presetName = bank.presets[presetRow].name;
    return mark;
}

CPresetManager::CSelectionMark CPresetManager::markSelection() const
{
    return markRow(getUserBankIndex(), getPresetRow());
}

bool CPresetManager::refreshForChange(CSelectionMark const* mark, char const* operation)
{
    if (long err = loadSharedBanks(true))
        logAndDrop(err);
    if (isSharedBanksDamaged) {
        CConsole::logLine(getFullName(), "%s: not done, the stored user banks did not read completely.", operation);
        return false;
    }
    if (mark && !(markRow(mark->bankIndex, mark->presetRow) == *mark)) {
        CConsole::logLine(getFullName(), "%s: dropped, the user banks changed meanwhile.", operation);
        return false;
    }
    return true;
}

long CPresetManager::storeAndShow()
{
    long const err = storeSharedBanks();
    // A change that was not stored is dropped: the window shows the item.
    if (err) {
        if (long reload = loadSharedBanks(true))
            logAndDrop(reload);
    }
    if (long refresh = onPresetUpdate()) {
        logAndDrop(err);
        return ZIQ_PASS_OBJECT_ERROR(refresh);
    }
    return err ? ZIQ_PASS_OBJECT_ERROR(err) : 0;
}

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

CString CPresetManager::getRowText(CTextView* list, int row)
{
    if (row < 0 || row >= getListCount(list))
        return CString();
    return list->editor->getParagraph(row)->text;
}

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
        CSelectionMark const mark = markSelection();
        if (mark.hasPreset)
            client->activatePreset(registryListenerId, sharedBanks[mark.bankIndex].presets[mark.presetRow],
                                   getGroupIndex());
    }
    return 0;
}

long CPresetManager::requestBankStore(bool isInsert, bool isReplace)
{
    if (registryListenerId == -1 || registryId.isEmpty())
        return 0;
    if (bankList && getBankRow() < FirstUserBankRow)
        return 0;
    CAction action;
    action.isBankStore = true;
    action.isInsert = isInsert;
    action.isReplace = isReplace;
    action.mark = markSelection();
    action.bankIndex = action.mark.bankIndex;
    // A window without banks gets its first one with the first reply.
    bool const isFirstBank = sharedBanks.getItemCount() == 0 && action.bankIndex == 0;
    if (!action.mark.hasBank && !isFirstBank)
        return 0;
    // The current state, as a preset.
    requestPreset(action, false, -1, getGroupIndex());
    return 0;
}

long CPresetManager::onPresetAdd(CAttributeMap& params)
{
    return requestBankStore(CAttributeReader::flag(params, CPresetEventKeys::IsInsert), false);
}

long CPresetManager::onPresetReplace()
{
    return requestBankStore(false, true);
}

long CPresetManager::storePresetReply(CAction const& action, CAudioPreset const& preset)
{
    // The reply acts on the bank and row the request was made on, and only
    // while they still hold the preset they held then.
    CSelectionMark const& mark = action.mark;
    auto const isSelectionKept = [&] {
        return getUserBankIndex() == mark.bankIndex && getPresetRow() == mark.presetRow;
    };
    if (!isSelectionKept()) {
        CConsole::logLine(getFullName(), "The stored state was dropped: the selection changed before it arrived.");
        return 0;
    }
    // The reload may normalise the list's selection; the mark holds.
    if (!refreshForChange(&mark, "Storing the state"))
        return 0;
    if (sharedBanks.getItemCount() == 0 && mark.bankIndex == 0)
        sharedBanks.add(); // unnamed, stored with this preset
    if (mark.bankIndex < 0 || mark.bankIndex >= sharedBanks.getItemCount())
        return 0;
    CAudioPresetBank& bank = sharedBanks[mark.bankIndex];
    int const s = mark.presetRow;
    int const n = bank.presets.getItemCount();
    bool isReplace = action.isReplace;
    int p;
    if (action.isInsert && s >= 0 && s < n) {
        bank.presets.insert(s);
        p = s;
    } else if (isReplace && s >= 0 && s < n) {
        p = s;
    } else {
        isReplace = false;
        p = bank.addItem(CString());
    }
    CString name = bank.presets[p].name;
    if (!isReplace) {
        CString display = extractPresetName(preset.name);
        if (display.isEmpty())
            display = getStringAttribute("defpresetname");
        name = registryId + ":" + display;
    }
    bank.presets[p] = preset;
    bank.presets[p].name = name;
    if (long err = storeAndShow())
        return ZIQ_PASS_OBJECT_ERROR(err);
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

long CPresetManager::onRegistryPresetData(int tag, CAudioPreset const& preset)
{
    auto* node = actions.findNode(tag);
    if (!node)
        return 0;
    CAction const action = node->value;
    actions.erase(tag);
    if (action.isBankStore) {
        if (long err = storePresetReply(action, preset))
            return ZIQ_PASS_OBJECT_ERROR(err);
        return 0;
    }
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

long CPresetManager::onPresetDelete()
{
    if (bankList && getBankRow() < FirstUserBankRow)
        return 0;
    CSelectionMark const mark = markSelection();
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

long CPresetManager::onPresetCanRename()
{
    if (!presetList || (bankList && getBankRow() == 1))
        return 0;
    if (long err = presetList->showEditBox(-1, false))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CPresetManager::onPresetRename(CAttributeMap& params)
{
    int const r = CAttributeReader::integer(params, CTextEventKeys::ParagraphIndex, -1);
    if (r < 0)
        return 0;
    // The edited text, before a reload rebuilds the rows.
    CString const text = getRowText(presetList, r);
    if (bankList && getBankRow() == 0) {
        if (CAudioInterfaceClient* client = listeningClient(interfaceClient.get()))
            client->renamePreset(registryListenerId, r, text);
        return 0;
    }
    if (bankList && getBankRow() == 1)
        return 0;
    CSelectionMark const mark = markRow(getUserBankIndex(), r);
    if (!mark.hasPreset || !refreshForChange(&mark, "Renaming the preset"))
        return 0;
    CAudioPreset& preset = sharedBanks[mark.bankIndex].presets[r];
    CString id, name;
    CAudioParamRegistry::separateIdAndName(preset.name, id, name);
    preset.name = id + ":" + text;
    if (long err = storeAndShow())
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CPresetManager::onPresetLoad()
{
    if (long err = CFileDialog::createDialog(
            this, presetManagerPresetDialog(CFileDialog::ModeOpen, CPresetEvents::OnPresetLoad)))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CPresetManager::onPerformPresetLoad(CAttributeMap& params)
{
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

    int row = getPresetRow();
    if (row < -1 || getListCount(presetList) == 0)
        row = -1;
    if (bankList && getBankRow() == 0) {
        CAudioInterfaceClient* client = listeningClient(interfaceClient.get());
        if (client && !client->activatePreset(registryListenerId, preset, -1))
            return runErrorCommand(CPresetEvents::ErrorPresetType);
        return 0;
    }
    if (bankList && getBankRow() == 1)
        return 0;
    CSelectionMark const mark = markRow(getUserBankIndex(), row);
    if (!refreshForChange(&mark, "Loading the preset"))
        return 0;
    // A window without a bank list loads into its only bank, made now.
    if (!bankList && sharedBanks.getItemCount() == 0)
        sharedBanks.add();
    int const u = mark.bankIndex;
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
    CFileDialog::CCreateDialogParams request =
        presetManagerPresetDialog(CFileDialog::ModeSave, CPresetEvents::OnPresetSave);
    request.fileName = getStringAttribute("filename-prefix") + getRowText(presetList, getPresetRow());
    if (long err = CFileDialog::createDialog(this, request))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CPresetManager::onPerformPresetSave(CAttributeMap& params)
{
    CString const fileName = CAttributeReader::text(params, CWindowEventKeys::FileName);
    int const s = getPresetRow();
    if (fileName.isEmpty() || s < 0)
        return 0;
    CString const path = CAttributeReader::text(params, CWindowEventKeys::Path) + fileName;
    if (bankList && (getBankRow() == 0 || getBankRow() == 1)) {
        CAction action;
        action.isSavePresetFile = true;
        action.fileName = path;
        requestPreset(action, getBankRow() == 1, s, -1);
        return 0;
    }
    CSelectionMark const mark = markSelection();
    if (!mark.hasPreset)
        return 0;
    CWriteSeqBuffer out(2048);
    if (long err = sharedBanks[mark.bankIndex].presets[s].exportData(out))
        return reportSaveFailure(err, path, CPresetEvents::ErrorPresetSave);
    CBuffer<unsigned char, 48, CZiqMemAllocator> bytes;
    out.moveToBuffer(bytes);
    if (long err = savePreset(path, bytes))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

} // namespace ziq
