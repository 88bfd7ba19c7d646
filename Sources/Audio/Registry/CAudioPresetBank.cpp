#include "Audio/Registry/CAudioPresetBank.h"

#include <utility>

#include "Core/CErrorCodeInfo.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"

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

long CAudioPresetBank::importData(CInputStream& in)
{
    CString newName;
    int count = 0;
    if (long err = in.readString(newName))
        return ZIQ_PASS_ERROR(err);
    if (long err = in.readInt32(count))
        return ZIQ_PASS_ERROR(err);
    if (count < 0)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CAudioPresetBank_importData_CountError Invalid preset count %1 in bank '%2'.",
                               CString::itos(count), newName);
    // Presets are made as their records arrive, so a damaged count fails at
    // the end of the stream; the bank changes only once all of them were read.
    CStructArray<CAudioPreset, 32> loaded;
    for (int i = 0; i < count; ++i) {
        if (long err = loaded.add().readRecord(in))
            return ZIQ_PASS_ERROR(err);
    }
    name = std::move(newName);
    presets.setItemCount(count);
    for (int i = 0; i < count; ++i)
        presets[i].takeContents(loaded[i]);
    return 0;
}

long CAudioPresetBank::load(const CString& resourceName)
{
    if (long err = CAudioPreset::loadBlock(*this, resourceName, BlockIdBank))
        return ZIQ_PASS_ERROR(err);
    return 0;
}

} // namespace ziq
