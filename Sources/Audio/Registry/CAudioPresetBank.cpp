#include "Audio/Registry/CAudioPresetBank.h"

#include <memory>
#include <utility>
#include <vector>

#include "Core/App/CErrorCodeInfo.h"
#include "Core/Streams/CInputStream.h"
#include "Core/Streams/COutputStream.h"
#include "Core/Streams/CResourceReader.h"
#include "Core/Threads/CSyncObject.h"

namespace ziq {

CAudioPresetBank::CAudioPresetBank(const CAudioPresetBank& other)
    : CCheckedObject(), name(other.name), presets(other.presets)
{
}

CAudioPresetBank& CAudioPresetBank::operator=(const CAudioPresetBank& other)
{
    if (&other == this)
        return *this;
    name = other.name;
    presets.setItemCount(other.presets.getItemCount());
    for (int i = 0; i < other.presets.getItemCount(); ++i)
        presets[i] = other.presets[i];
    return *this;
}

int CAudioPresetBank::addItem(const CString& presetName)
{
    int index = presets.getItemCount();
    presets.add().name = presetName;
    return index;
}

long CAudioPresetBank::exportData(COutputStream& out) const
{
    if (long err = out.writeString(name))
        return ZIQ_PASS_ERROR(err);
    if (long err = out.writeInt32(presets.getItemCount()))
        return ZIQ_PASS_ERROR(err);
    for (int i = 0; i < presets.getItemCount(); ++i) {
        if (long err = presets[i].exportData(out))
            return ZIQ_PASS_ERROR(err);
    }
    return 0;
}

long CAudioPresetBank::readRecord(CInputStream& in, CAudioPreset::CReadBudget& budget)
{
    CString newName;
    int count = 0;
    if (long err = in.readString(newName))
        return ZIQ_PASS_ERROR(err);
    if (long err = in.readInt32(count))
        return ZIQ_PASS_ERROR(err);
    if (count < 0 || !in.canHold(count, CAudioPreset::MinRecordBytes))
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CAudioPresetBank_importData_CountError Invalid preset count %1 in bank '%2'.",
                               CString::itos(count), newName);
    // Each preset counts as an item of the budget, so a list of empty
    // presets costs no more than one of full ones.
    if (count > MaxPresets || count > budget.items)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CAudioPresetBank_importData_TooManyPresets Bank '%1' has %2 presets, more "
                               "than the %3 allowed.",
                               newName, CString::itos(count),
                               CString::itos(count > MaxPresets ? MaxPresets : budget.items));
    budget.items -= count;
    // The bank changes only once all of its presets were read.
    CStructArray<CAudioPreset, 32> loaded;
    // Only while the stream's bytes stay in memory may keys point at them.
    CAudioPreset::CKeyMemo memo;
    CAudioPreset::CKeyMemo* const keys = in.getDataPtr() ? &memo : nullptr;
    for (int i = 0; i < count; ++i) {
        if (long err = loaded.add().readRecord(in, budget, keys))
            return ZIQ_PASS_ERROR(err);
    }
    name = std::move(newName);
    takePresets(loaded);
    return 0;
}

void CAudioPresetBank::takePresets(CStructArray<CAudioPreset, 32>& loaded)
{
    int const count = loaded.getItemCount();
    if (presets.isEmpty()) {
        // No preset to reuse: the presets change hands without copying a
        // single item.
        presets.takeItems(loaded);
        return;
    }
    presets.setItemCount(count);
    for (int i = 0; i < count; ++i)
        presets[i].takeContents(loaded[i]);
}

long CAudioPresetBank::importData(CInputStream& in)
{
    CAudioPreset::CReadBudget budget{MaxItems, MaxRecordBytes};
    // readRecord changes the bank only once the whole record was read.
    if (long err = readRecord(in, budget))
        return ZIQ_PASS_ERROR(err);
    return 0;
}

long CAudioPresetBank::importList(CInputStream& in, CBankList& banks)
{
    int count = 0;
    if (long err = in.readInt32(count))
        return ZIQ_PASS_ERROR(err);
    if (count < 0 || count > MaxListBanks || !in.canHold(count, MinRecordBytes))
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CAudioPresetBank_importList_CountError Invalid bank count %1 in a bank list "
                               "(at most %2).",
                               CString::itos(count), CString::itos(MaxListBanks));
    // One budget for the whole list: its banks together are no larger
    // than one bank may be.
    CAudioPreset::CReadBudget budget{MaxItems, MaxRecordBytes};
    CBankList loaded;
    for (int i = 0; i < count; ++i) {
        if (long err = loaded.add().readRecord(in, budget))
            return ZIQ_PASS_ERROR(err);
    }
    banks.setItemCount(count);
    for (int i = 0; i < count; ++i) {
        banks[i].name = std::move(loaded[i].name);
        banks[i].takePresets(loaded[i].presets);
    }
    return 0;
}

long CAudioPresetBank::load(const CString& resourceName)
{
    if (long err = CAudioPreset::loadBlock(*this, resourceName, BlockIdBank, MaxRecordBytes))
        return ZIQ_PASS_ERROR(err);
    return 0;
}

namespace {

// Banks read from embedded resources, by the resource's bytes and the name
// given (empty: the name the record holds): a name registered again with
// other bytes is read anew. Never changed once added.
struct CAudioPresetBankShared {
    const unsigned char* data;
    int size;
    CString name;
    std::shared_ptr<const CAudioPresetBank> bank;
};

struct CAudioPresetBankCache {
    CSyncObject sync;
    std::vector<CAudioPresetBankShared> banks;
};

CAudioPresetBankCache& sharedBanks()
{
    static CAudioPresetBankCache cache;
    return cache;
}

// The cached bank of an embedded resource, read when not cached yet; null
// with err set when it cannot be read.
std::shared_ptr<const CAudioPresetBank> findOrRead(const CResourceReader::CResourceInfo& info,
                                                   const CString& resourceName, const CString& bankName, long& err)
{
    CAudioPresetBankCache& cache = sharedBanks();
    CSyncKeeper keep(cache.sync);
    for (const auto& entry : cache.banks)
        if (entry.data == info.data && entry.size == info.size && entry.name == bankName)
            return entry.bank;
    auto read = std::make_shared<CAudioPresetBank>();
    if ((err = read->load(resourceName)) != 0)
        return nullptr;
    if (!bankName.isEmpty())
        read->name = bankName;
    cache.banks.push_back({info.data, info.size, bankName, read});
    return read;
}

} // namespace

long CAudioPresetBank::loadShared(const CString& resourceName)
{
    auto* resource = CResourceReader::MemoryResList.findNode(resourceName);
    if (!resource)
        return load(resourceName);
    long err = 0;
    const std::shared_ptr<const CAudioPresetBank> shared = findOrRead(resource->value, resourceName, CString(), err);
    if (!shared)
        return ZIQ_PASS_ERROR(err);
    // Only read from here on, so copies run on any thread at once.
    *this = *shared;
    return 0;
}

std::shared_ptr<const CAudioPresetBank> CAudioPresetBank::loadReadOnly(const CString& resourceName,
                                                                       const CString& bankName, long& err)
{
    err = 0;
    auto* resource = CResourceReader::MemoryResList.findNode(resourceName);
    if (resource) {
        std::shared_ptr<const CAudioPresetBank> shared = findOrRead(resource->value, resourceName, bankName, err);
        if (!shared)
            err = ZIQ_PASS_ERROR(err);
        return shared;
    }
    auto read = std::make_shared<CAudioPresetBank>();
    if ((err = read->load(resourceName)) != 0) {
        err = ZIQ_PASS_ERROR(err);
        return nullptr;
    }
    read->name = bankName;
    return read;
}

} // namespace ziq
