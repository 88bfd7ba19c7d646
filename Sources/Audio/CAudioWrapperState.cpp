#include <cstring>

#include "Audio/CAudioWrapper.h"
#include "Audio/Registry/CAudioParamRegistry.h"
#include "Audio/Registry/CAudioPreset.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/Streams/CCompressedBlock.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/Streams/CWriteSeqBuffer.h"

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

// Tag, raw length and checksum in front of a block's zlib stream.
constexpr int BlockHeadSize = 12;

// Hands out the block head read ahead, then the rest of the source, so the
// block reader sees the whole block.
class CHeadReplay : public CInputStream {
public:
    CHeadReplay(unsigned char const* head, CInputStream& source) : head(head), source(source) {}

    long read(void* buffer, int count) override
    {
        int const now = take(buffer, count);
        return count > now ? source.read(static_cast<unsigned char*>(buffer) + now, count - now) : 0;
    }
    long readStreamed(void* buffer, int& count) override
    {
        int const now = take(buffer, count);
        if (now > 0) {
            count = now;
            return 0;
        }
        return source.readStreamed(buffer, count);
    }

private:
    int take(void* buffer, int count)
    {
        int const now = count < BlockHeadSize - used ? count : BlockHeadSize - used;
        if (now > 0) {
            std::memcpy(buffer, head + used, size_t(now));
            used += now;
        }
        return now < 0 ? 0 : now;
    }

    unsigned char const* head;
    CInputStream& source;
    int used = 0;
};

// Reads one block, refusing a stated length above the ceiling before the
// inflater makes room for any of it.
long readStateBlock(CInputStream& in, CByteBuffer& raw, int id)
{
    unsigned char head[BlockHeadSize];
    if (long err = in.read(head, BlockHeadSize))
        return ZIQ_PASS_ERROR(err);
    uint32_t length = 0;
    std::memcpy(&length, head + 4, 4);
    int tag = 0;
    std::memcpy(&tag, head, 4);
    // The tag and the checksum are the block reader's to judge.
    if (tag == id && length > uint32_t(MaxStateRecordSize))
        return fail(__LINE__,
                    "@ziqstr_CAudioWrapper_loadPresetData_TooLarge Host state record of %1 bytes is too large.",
                    CString::itos(length));
    CHeadReplay whole(head, in);
    if (long err = whole.readCompressedData(raw, id))
        return ZIQ_PASS_ERROR(err);
    return 0;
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
    long const err =
        preset ? paramRegistry->acquirePreset(false, -1, -1, buffer) : paramRegistry->acquireBank(false, buffer);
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
    if (long err = readStateBlock(in, raw, BlockIdPreset))
        return ZIQ_PASS_ERROR(err);
    if (long err = applyStateRecord(raw.getData(), raw.getSize()))
        return ZIQ_PASS_ERROR(err);
    return 0;
}

long CAudioWrapper::applyStateRecord(unsigned char const* bytes, int size)
{
    CMemoryReader reader(bytes, size);
    CAudioPreset record;
    if (long err = record.importData(reader))
        return ZIQ_PASS_ERROR(err);
    long long position = 0;
    if (long err = reader.getPosition(position))
        return ZIQ_PASS_ERROR(err);
    // The record must fill the block exactly: bytes left over mean the
    // lengths inside it do not add up.
    if (position != size)
        return fail(__LINE__,
                    "@ziqstr_CAudioWrapper_loadPresetData_SizeMismatch Host state holds %1 bytes beyond its preset "
                    "record.",
                    CString::itos(int(size - position)));
    if (!paramRegistry->isPresetCompatible(record))
        return fail(__LINE__, "@ziqstr_CAudioParamRegistry_activatePreset_IncompatiblePreset Incompatible preset.");
    // The host's project load is not an edit: no undo step records it.
    CAudioParamRegistry::CRegistryLock hold(*paramRegistry);
    // Every item is read before the program is switched: a state refused
    // for a damaged item leaves the program and the values as they were.
    if (long err = paramRegistry->checkPresetData(record.items, true))
        return ZIQ_PASS_ERROR(err);
    // The state belongs to the program it was saved from, when the bank
    // still has one of its name.
    paramRegistry->takeProgramNamed(record.name);
    if (long err = paramRegistry->activatePreset(record, nullptr, true, -1))
        return ZIQ_PASS_ERROR(err);
    return 0;
}

long CAudioWrapper::loadPresetData(void const* data, int size, bool preset, bool header)
{
    if (!data || size < 0)
        return fail(__LINE__,
                    "@ziqstr_CAudioWrapper_loadPresetData_NoData Host state of %1 bytes holds no preset "
                    "data.",
                    CString::itos(size));
    unsigned char const* bytes = static_cast<unsigned char const*>(data);
    if (header) {
        // Nothing behind the header is no state at all, not an empty one.
        if (size <= MemoryHeaderSize)
            return fail(__LINE__,
                        "@ziqstr_CAudioWrapper_loadPresetData_NoData Host state of %1 bytes holds no "
                        "preset data.",
                        CString::itos(size));
        bytes += MemoryHeaderSize;
        size -= MemoryHeaderSize;
    }
    CMemoryReader in(bytes, size);
    CByteBuffer raw;
    if (long err = readStateBlock(in, raw, preset ? BlockIdPreset : BlockIdBank))
        return ZIQ_PASS_ERROR(err);
    if (preset) {
        if (long err = applyStateRecord(raw.getData(), raw.getSize()))
            return ZIQ_PASS_ERROR(err);
        return 0;
    }
    CMemoryReader reader(raw);
    if (long err = paramRegistry->activateBank(reader, true))
        return ZIQ_PASS_ERROR(err);
    return 0;
}

} // namespace ziq
