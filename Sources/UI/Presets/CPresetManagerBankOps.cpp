// The preset manager's bank operations: adding, renaming and deleting user
// banks, bank files, and the audio side's bank replies.
#include "Core/App/CConsole.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/Objects/CAttributeReader.h"
#include "Core/Streams/CWriteSeqBuffer.h"
#include "UI/Presets/CPresetManager.h"
#include "UI/Text/CTextView.h"
#include "UI/Windows/CFileDialog.h"
#include "UI/Presets/CPresetEvents.h"
#include "UI/Windows/CWindowEvents.h"

namespace ziq {

namespace {

CFileDialog::CCreateDialogParams presetManagerBankDialog(int mode, char const* resultEvent)
{
    CFileDialog::CCreateDialogParams request;
    request.mode = mode;
    request.fileTypes[CString("cbf")] = CString("Compressed bank files");
    request.title = mode == CFileDialog::ModeSave ? "Save bank" : "Load bank";
    request.resultEvent = resultEvent;
    request.folderItemName = "defpath-bank";
    return request;
}

} // namespace

long CPresetManager::onBankAdd(CAttributeMap& params)
{
    if (!bankList)
        return 0;
    bool const isInsert = CAttributeReader::flag(params, CPresetEventKeys::IsInsert);
    if (!refreshForChange(nullptr, "Adding a bank"))
        return 0;
    // More would make a list that no window reads back.
    if (sharedBanks.getItemCount() >= CAudioPresetBank::MaxListBanks) {
        CConsole::logLine(getFullName(), "Adding a bank: not done, there are %d already.", sharedBanks.getItemCount());
        return runErrorCommand(CPresetEvents::ErrorBanksFull);
    }
    int row = sharedBanks.getItemCount() + FirstUserBankRow;
    if (isInsert) {
        int const b = getBankRow();
        row = b >= FirstUserBankRow && b <= row ? b : FirstUserBankRow;
    }
    sharedBanks.insert(row - FirstUserBankRow).name = getStringAttribute("defbankname");
    if (long err = storeAndShow())
        return ZIQ_PASS_OBJECT_ERROR(err);
    selectAndReveal(bankList, row);
    if (long refresh = onPresetUpdate())
        return ZIQ_PASS_OBJECT_ERROR(refresh);
    // The rebuild the store brings opens the edit box on the new row.
    isEditNewBank = true;
    return 0;
}

long CPresetManager::onBankCanRename()
{
    if (!bankList || getBankRow() < FirstUserBankRow)
        return 0;
    // The edit box is the question; its text names this bank.
    askFor(CPresetEvents::BankRename, markBank(getUserBankIndex()));
    if (long err = bankList->showEditBox(-1, false))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CPresetManager::onBankRename()
{
    CSelectionMark const asked = takeAsked(CPresetEvents::BankRename, CSelectionMark());
    if (!bankList || getBankRow() < FirstUserBankRow)
        return 0;
    int const b = getBankRow();
    // The edited text, before a reload rebuilds the rows.
    CString const text = getRowText(bankList, b);
    // The bank whose edit box was opened, when this row is the one.
    CSelectionMark mark =
        asked.hasBank && asked.bankIndex == b - FirstUserBankRow ? asked : markBank(b - FirstUserBankRow);
    if (!mark.hasBank || !refreshForChange(&mark, "Renaming the bank"))
        return 0;
    sharedBanks[mark.bankIndex].name = text;
    if (long err = storeAndShow())
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CPresetManager::onBankDelete()
{
    // The bank the question named, as it was then, not the one its row
    // shows now.
    CSelectionMark mark = takeAsked(CPresetEvents::BankDelete, markBank(getUserBankIndex()));
    if (!bankList || !mark.hasBank || !refreshForChange(&mark, "Deleting the bank"))
        return 0;
    sharedBanks.erase(mark.bankIndex);
    if (long err = storeAndShow())
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CPresetManager::onBankLoad()
{
    askFor(CPresetEvents::PerformBankLoad, markRow(getUserBankIndex(), -1));
    if (long err =
            CFileDialog::createDialog(this, presetManagerBankDialog(CFileDialog::ModeOpen, CPresetEvents::OnBankLoad)))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CPresetManager::onPerformBankLoad(CAttributeMap& params)
{
    // The file's bank goes after the bank the dialog was opened on.
    CSelectionMark mark = takeAsked(CPresetEvents::PerformBankLoad, markRow(getUserBankIndex(), -1));
    CString const fileName = CAttributeReader::text(params, CWindowEventKeys::FileName);
    if (fileName.isEmpty())
        return 0;
    CAudioPresetBank loaded;
    if (long err = loaded.load(CAttributeReader::text(params, CWindowEventKeys::Path) + fileName)) {
        logAndDrop(err);
        return runErrorCommand(CPresetEvents::ErrorBankLoad);
    }
    // One preset of another registry refuses the whole file.
    for (int i = 0; i < loaded.presets.getItemCount(); ++i) {
        if (!adoptPreset(loaded.presets[i]))
            return runErrorCommand(CPresetEvents::ErrorBankLoad);
    }
    if (!refreshForChange(mark.hasBank ? &mark : nullptr, "Loading the bank"))
        return 0;
    if (sharedBanks.getItemCount() >= CAudioPresetBank::MaxListBanks) {
        CConsole::logLine(getFullName(), "Loading the bank: not done, there are %d already.",
                          sharedBanks.getItemCount());
        return runErrorCommand(CPresetEvents::ErrorBankLoad);
    }
    int u = mark.bankIndex;
    if (u < 0)
        u = -1;
    if (u >= sharedBanks.getItemCount())
        u = sharedBanks.getItemCount() - 1;
    sharedBanks.insert(u + 1) = loaded;
    // A list that would hold more than a reader takes is a file refused.
    if (long err = storeAndShow(CPresetEvents::ErrorBankLoad))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (bankList) {
        selectAndReveal(bankList, u + 1 + FirstUserBankRow);
        if (long refresh = onPresetUpdate())
            return ZIQ_PASS_OBJECT_ERROR(refresh);
    }
    return 0;
}

long CPresetManager::onBankSave()
{
    askFor(CPresetEvents::PerformBankSave, markRow(getUserBankIndex(), -1));
    CFileDialog::CCreateDialogParams request =
        presetManagerBankDialog(CFileDialog::ModeSave, CPresetEvents::OnBankSave);
    // Without a bank list the window's only bank is the one saved.
    CString const name = bankList                         ? getRowText(bankList, getBankRow())
                         : sharedBanks.getItemCount() > 0 ? sharedBanks[0].name
                                                          : CString();
    request.fileName = getStringAttribute("filename-prefix") + name;
    if (long err = CFileDialog::createDialog(this, request))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CPresetManager::onPerformBankSave(CAttributeMap& params)
{
    // The bank the dialog was opened on.
    CSelectionMark mark = takeAsked(CPresetEvents::PerformBankSave, markRow(getUserBankIndex(), -1));
    CString const fileName = CAttributeReader::text(params, CWindowEventKeys::FileName);
    if (fileName.isEmpty())
        return 0;
    CString const path = CAttributeReader::text(params, CWindowEventKeys::Path) + fileName;
    if (mark.bankIndex == -2 || mark.bankIndex == -1) {
        CAction action;
        action.isSaveBankFile = true;
        action.fileName = path;
        requestBank(action, mark.bankIndex == -1);
        return 0;
    }
    if (!mark.hasBank) {
        CConsole::logLine(getFullName(), "No bank selected: nothing saved.");
        return 0;
    }
    if (!refreshForRead(mark, "Saving the bank"))
        return 0;
    int const u = mark.bankIndex;
    CWriteSeqBuffer out(2048);
    if (long err = sharedBanks[u].exportData(out))
        return reportSaveFailure(err, path, CPresetEvents::ErrorBankSave);
    CBuffer<unsigned char, 48, CZiqMemAllocator> bytes;
    out.moveToBuffer(bytes);
    if (long err = saveBank(path, bytes))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CPresetManager::onRegistryBankData(int tag, CAudioPresetBank const& bank)
{
    auto* node = actions.findNode(tag);
    if (!node)
        return 0;
    CAction const action = node->value;
    actions.erase(tag);
    if (!action.isSaveBankFile)
        return 0;
    CWriteSeqBuffer out(2048);
    if (long err = bank.exportData(out))
        return reportSaveFailure(err, action.fileName, CPresetEvents::ErrorBankSave);
    CBuffer<unsigned char, 48, CZiqMemAllocator> bytes;
    out.moveToBuffer(bytes);
    if (long err = saveBank(action.fileName, bytes))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

} // namespace ziq
