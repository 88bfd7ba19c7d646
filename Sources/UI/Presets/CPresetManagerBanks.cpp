// The preset manager's user banks: the shared item's reader and writer, the
// follower that reloads them after any window's store, and the window's
// remembered selection.
#include "Audio/Registry/CAudioParamRegistry.h"
#include "Audio/Registry/CAudioSharedBanks.h"
#include "Core/App/CConsole.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/Streams/CCompressedBlock.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/Streams/CWriteSeqBuffer.h"
#include "UI/Presets/CPresetManager.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/CTextWrapper.h"

namespace ziq {

// Seconds the preset list keeps scrolling to a restored selection.
constexpr double PresetManagerScrollTime = 1.0;

long CPresetManager::loadSharedBanks(bool bypassCache)
{
    CString const& storeName = getStringAttribute("store-name");
    if (storeName.isEmpty())
        return 0;
    long err = 0;
    CAudioSharedBanks::EState const state =
        CAudioSharedBanks::load(dataStore(), storeName, bypassCache, sharedBanks, err);
    if (state == CAudioSharedBanks::EState::Missing) {
        // Never stored (or gone): nothing of the user's can be lost.
        isSharedBanksDamaged = false;
        return 0;
    }
    if (state == CAudioSharedBanks::EState::Unreadable) {
        if (!isSharedBanksDamaged)
            CConsole::logLine(getFullName(),
                              "The user banks in '%s' did not read completely; they are not stored again until "
                              "they do.",
                              storeName.convertToASCII().c_str());
        isSharedBanksDamaged = true;
    } else {
        isSharedBanksDamaged = false;
    }
    // The lists follow the banks in either case, so rows never name
    // presets the window does not hold.
    if (long refresh = onPresetUpdate()) {
        if (err)
            isError(err);
        return ZIQ_PASS_OBJECT_ERROR(refresh);
    }
    // The damaged item is aside and the banks start empty: this reader
    // found it, and tells the user.
    if (state == CAudioSharedBanks::EState::SetAside)
        logAndDrop(runErrorCommand(CPresetEvents::ErrorBanksDamaged));
    if (err)
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

void CPresetManager::getSharedBankPresetValues(int bankIndex, CStructArray<CString, 32>& values) const
{
    if (bankIndex < 0 || bankIndex >= sharedBanks.getItemCount())
        return;
    CAudioPresetBank const& bank = sharedBanks[bankIndex];
    for (int i = 0; i < bank.presets.getItemCount(); ++i) {
        CAudioPreset const& preset = bank.presets[i];
        CString line = extractPresetName(preset.name);
        if (isCheckRoutingCompatibility &&
            !CAudioParamRegistry::isRoutingPresetCompatible(preset.items, isMidSide, isSidechain))
            line = CString(CTextWrapper::DisabledPrefix) + "(n/a) " + line;
        values.add() = line;
    }
}

long CPresetManager::exportSharedBanks(COutputStream& out) const
{
    if (long err = out.writeInt32(sharedBanks.getItemCount()))
        return ZIQ_PASS_OBJECT_ERROR(err);
    for (int i = 0; i < sharedBanks.getItemCount(); ++i) {
        if (long err = sharedBanks[i].exportData(out))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    return 0;
}

long CPresetManager::storeSharedBanks()
{
    CWriteSeqBuffer out(2048);
    return storeSharedBanks(out);
}

long CPresetManager::storeSharedBanks(CWriteSeqBuffer& out, bool* isTooLarge)
{
    CString const& storeName = getStringAttribute("store-name");
    if (storeName.isEmpty())
        return 0;
    if (isSharedBanksDamaged)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CPresetManager_storeSharedBanks_Damaged The user banks were not stored: "
                               "'%1' did not read completely, and storing would replace it.",
                               storeName);
    // A list cut at a failed bank would not match its count: nothing goes.
    if (long err = exportSharedBanks(out))
        return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CPresetManager_storeSharedBanks_WriteError The user banks were not stored "
                               "in '%1'.",
                               storeName);
    CAppData::CByteBuffer bytes;
    out.moveToBuffer(bytes);
    // Banks grown past what a reader takes would lock every window out of
    // the item: such a list is not stored.
    {
        CMemoryReader reader(bytes);
        CAudioPresetBank::CBankList check;
        if (long err = CAudioPresetBank::importList(reader, check)) {
            if (isTooLarge)
                *isTooLarge = true;
            return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                                   "@ziqstr_CPresetManager_storeSharedBanks_TooLarge The user banks were not stored "
                                   "in '%1': they hold more than it may.",
                                   storeName);
        }
    }
    if (!dataStore().setData(storeName, bytes, this, BlockIdList))
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CPresetManager_storeSharedBanks_NotStored The user banks could not be "
                               "stored in '%1'.",
                               storeName);
    return 0;
}

void CPresetManager::storeSelectedBankAndPreset()
{
    int const b = bankList && bankList->editor.get() ? bankList->editor->selectedParagraph : -1;
    int const p = presetList && presetList->editor.get() ? presetList->editor->selectedParagraph : -1;
    AppDataLocal.setString(CString(SelectionItemName), CString::itos(b) + " " + CString::itos(p), this);
}

long CPresetManager::restoreSelectedBankAndPreset()
{
    CString const text = AppDataLocal.getString(CString(SelectionItemName), CString());
    if (text.isEmpty() || !bankList || !presetList || !bankList->editor.get() || !presetList->editor.get())
        return 0;
    CStructArray<CString, 32> parts;
    text.split(parts, ' ', true);
    if (parts.getItemCount() != 2)
        return 0;
    int const b = parts[0].getInt(0);
    int const p = parts[1].getInt(0);
    if (b < 0 || p < 0 || b >= getListCount(bankList))
        return 0;
    bankList->editor->selectParagraph(b);
    if (long err = onPresetUpdate())
        return ZIQ_PASS_OBJECT_ERROR(err);
    // The row must name a preset of the bank now shown, not of the one
    // shown before the switch.
    if (p >= getListCount(presetList))
        return 0;
    presetList->editor->selectParagraph(p);
    presetList->scrollToParagraph = presetList->editor->selectedParagraph;
    presetList->scrollToDeadline = presetList->getTime() + PresetManagerScrollTime;
    presetList->recompactTextArea();
    updateButtons();
    return 0;
}

} // namespace ziq
