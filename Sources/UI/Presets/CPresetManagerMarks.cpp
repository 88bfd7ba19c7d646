// The preset manager's marks: what a question, a file dialog or a request
// to the audio side named, kept by identity so that its answer acts on that
// bank and preset wherever another instance moved them, or on nothing.
#include "Core/App/CConsole.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/Objects/CAttributeReader.h"
#include "Core/Streams/COutputStream.h"
#include "UI/Presets/CPresetManager.h"
#include "UI/Text/CTextView.h"

namespace ziq {

namespace {

// A record's bytes summed (64-bit FNV-1a): equal records, equal sums.
class CPresetManagerDigest : public COutputStream {
public:
    long write(void const* buffer, int count) override
    {
        auto const* bytes = static_cast<unsigned char const*>(buffer);
        for (int i = 0; i < count; ++i)
            value = (value ^ bytes[i]) * 0x100000001b3ull;
        return 0;
    }
    uint64_t value = 0xcbf29ce484222325ull;
};

template <typename TRecord>
uint64_t presetManagerDigest(TRecord const& record)
{
    CPresetManagerDigest digest;
    // A record that cannot be written whole sums what was written: alike
    // records still sum alike.
    long err = record.exportData(digest);
    if (err)
        isError(err);
    return digest.value;
}

} // namespace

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
    for (int i = 0; i < sharedBanks.getItemCount(); ++i) {
        if (sharedBanks[i].name != bank.name)
            continue;
        if (i < bankIndex)
            ++mark.bankOrdinal;
        ++mark.bankTwins;
    }
    mark.hasPreset = presetRow >= 0 && presetRow < bank.presets.getItemCount();
    if (!mark.hasPreset)
        return mark;
    mark.presetName = bank.presets[presetRow].name;
    mark.presetDigest = presetManagerDigest(bank.presets[presetRow]);
    for (int i = 0; i < bank.presets.getItemCount(); ++i) {
        if (bank.presets[i].name != mark.presetName || presetManagerDigest(bank.presets[i]) != mark.presetDigest)
            continue;
        if (i < presetRow)
            ++mark.presetOrdinal;
        ++mark.presetTwins;
    }
    return mark;
}

CPresetManager::CSelectionMark CPresetManager::markBank(int bankIndex) const
{
    CSelectionMark mark = markRow(bankIndex, -1);
    mark.isWholeBank = true;
    if (!mark.hasBank)
        return mark;
    mark.bankDigest = presetManagerDigest(sharedBanks[bankIndex]);
    mark.bankOrdinal = 0;
    mark.bankTwins = 0;
    for (int i = 0; i < sharedBanks.getItemCount(); ++i) {
        if (sharedBanks[i].name != mark.bankName || presetManagerDigest(sharedBanks[i]) != mark.bankDigest)
            continue;
        if (i < bankIndex)
            ++mark.bankOrdinal;
        ++mark.bankTwins;
    }
    return mark;
}

CPresetManager::CSelectionMark CPresetManager::markSelection() const
{
    return markRow(getUserBankIndex(), getPresetRow());
}

bool CPresetManager::locate(CSelectionMark& mark) const
{
    if (!mark.hasBank)
        return sharedBanks.getItemCount() == 0;
    // The bank: the same one of as many alike as there were.
    int bank = -1;
    int twins = 0;
    for (int i = 0; i < sharedBanks.getItemCount(); ++i) {
        if (sharedBanks[i].name != mark.bankName ||
            (mark.isWholeBank && presetManagerDigest(sharedBanks[i]) != mark.bankDigest))
            continue;
        if (twins++ == mark.bankOrdinal)
            bank = i;
    }
    if (bank < 0 || twins != mark.bankTwins)
        return false;
    int row = mark.presetRow;
    if (mark.hasPreset) {
        row = -1;
        twins = 0;
        CStructArray<CAudioPreset, 32> const& presets = sharedBanks[bank].presets;
        for (int i = 0; i < presets.getItemCount(); ++i) {
            if (presets[i].name != mark.presetName || presetManagerDigest(presets[i]) != mark.presetDigest)
                continue;
            if (twins++ == mark.presetOrdinal)
                row = i;
        }
        if (row < 0 || twins != mark.presetTwins)
            return false;
    } else if (row >= sharedBanks[bank].presets.getItemCount()) {
        // A row past the bank's end named no preset then; it names one
        // neither now, whatever the bank holds.
        row = -1;
    }
    mark.bankIndex = bank;
    mark.presetRow = row;
    return true;
}

void CPresetManager::askFor(char const* answerEvent, CSelectionMark const& mark)
{
    askedMarks[CString(answerEvent)] = mark;
}

CPresetManager::CSelectionMark CPresetManager::takeAsked(char const* answerEvent, CSelectionMark const& current)
{
    CString const key(answerEvent);
    auto* node = askedMarks.findNode(key);
    if (!node)
        return current;
    CSelectionMark const mark = node->value;
    askedMarks.erase(key);
    return mark;
}

long CPresetManager::onQuestionAsked(CAttributeMap& params)
{
    CString const answer = CAttributeReader::text(params, CPresetEventKeys::ConfirmEvent);
    if (answer.isEmpty())
        return 0;
    // A bank to delete is the bank as the user saw it, presets and all.
    bool const isBank = answer == CPresetEvents::BankDelete;
    askedMarks[answer] = isBank ? markBank(getUserBankIndex()) : markSelection();
    return 0;
}

} // namespace ziq
