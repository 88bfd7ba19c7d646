#include <cstring>

#include "Audio/CAudioWrapper.h"
#include "Audio/Registry/CAudioParamRegistry.h"
#include "Audio/Registry/CAudioPreset.h"
#include "Core/CCompressedBlock.h"
#include "Core/CErrorCodeInfo.h"
#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"

namespace ziq {

namespace {

using CByteBuffer = CBuffer<unsigned char, 48, CZiqMemAllocator>;

constexpr int MemoryHeaderSize = 16;
// A preset record of this size is damage, never a real instance's state.
constexpr int MaxStateRecordSize = 16 * 1024 * 1024;

long fail(int line, char const* message, CString const& arg = CString::EmptyString)
{
    return createErrorCode(0, ZIQ_SOURCE_PATH, line, getFullName(), message, arg);
}

} // namespace

long CAudioWrapper::storePresetData(COutputStream& out)
{
    CWriteSeqBuffer record(2048);
    if (long err = paramRegistry->acquirePreset(false, -1, -1, record))
        return ZIQ_PASS_ERROR(err);
    CByteBuffer flat;
    record.moveToBuffer(flat);
    if (long err = out.writeCompressedData(flat, BlockIdPreset))
        return ZIQ_PASS_ERROR(err);
    return 0;
}

long CAudioWrapper::storePresetData(CByteBuffer& out, bool preset, int header)
{
    CWriteSeqBuffer buffer(16384);
    long const err = preset ? paramRegistry->acquirePreset(false, -1, -1, buffer)
                            : paramRegistry->acquireBank(false, buffer);
    if (err)
        return ZIQ_PASS_ERROR(err);
    buffer.moveToBuffer(out);
    if (header)
        for (int i = 0; i < MemoryHeaderSize / 4; ++i)
            if (long e = buffer.writeInt32(0))
                return ZIQ_PASS_ERROR(e);
    if (long e = buffer.writeCompressedData(out, preset ? BlockIdPreset : BlockIdBank))
        return ZIQ_PASS_ERROR(e);
    buffer.moveToBuffer(out);
    return 0;
}

long CAudioWrapper::loadPresetData(CInputStream& in)
{
    CByteBuffer raw;
    if (long err = in.readCompressedData(raw, BlockIdPreset))
        return ZIQ_PASS_ERROR(err);
    if (raw.getSize() > MaxStateRecordSize)
        return fail(__LINE__,
                    "@ziqstr_CAudioWrapper_loadPresetData_TooLarge Host state record of %1 bytes is too large.",
                    CString::itos(raw.getSize()));
    CMemoryReader reader(raw);
    CAudioPreset record;
    if (long err = record.importData(reader))
        return ZIQ_PASS_ERROR(err);
    long long position = 0;
    if (long err = reader.getPosition(position))
        return ZIQ_PASS_ERROR(err);
    // The record must fill the block exactly: bytes left over mean the
    // lengths inside it do not add up.
    if (position != raw.getSize())
        return fail(__LINE__,
                    "@ziqstr_CAudioWrapper_loadPresetData_SizeMismatch Host state holds %1 bytes beyond its preset "
                    "record.",
                    CString::itos(int(raw.getSize() - position)));
    if (!paramRegistry->isPresetCompatible(record))
        return fail(__LINE__, "@ziqstr_CAudioParamRegistry_activatePreset_IncompatiblePreset Incompatible preset.");
    // The host's project load is not an edit: no undo step records it.
    CAudioParamRegistry::CRegistryLock hold(*paramRegistry);
    if (long err = paramRegistry->activatePreset(record, nullptr, true, -1))
        return ZIQ_PASS_ERROR(err);
    return 0;
}

long CAudioWrapper::loadPresetData(void const* data, int size, bool preset, bool header)
{
    if (!data || size < 0)
        return fail(__LINE__, "@ziqstr_CAudioWrapper_loadPresetData_NoData Host state of %1 bytes holds no preset "
                              "data.",
                    CString::itos(size));
    unsigned char const* bytes = static_cast<unsigned char const*>(data);
    if (header) {
        // Nothing behind the header is no state at all, not an empty one.
        if (size <= MemoryHeaderSize)
            return fail(__LINE__, "@ziqstr_CAudioWrapper_loadPresetData_NoData Host state of %1 bytes holds no "
                                  "preset data.",
                        CString::itos(size));
        bytes += MemoryHeaderSize;
        size -= MemoryHeaderSize;
    }
    CMemoryReader in(bytes, size);
    CByteBuffer raw;
    if (long err = in.readCompressedData(raw, preset ? BlockIdPreset : BlockIdBank))
        return ZIQ_PASS_ERROR(err);
    CMemoryReader reader(raw);
    if (preset) {
        if (long err = paramRegistry->activatePreset(reader, true, -1))
            return ZIQ_PASS_ERROR(err);
    } else if (long err = paramRegistry->activateBank(reader, true)) {
        return ZIQ_PASS_ERROR(err);
    }
    return 0;
}

} // namespace ziq
