// The storage record: version, layout, group count, then the groups (real
// data) or the item list followed by the groups of item ids.
#include <cstdint>

#include "Audio/Params/CAudioParamChangeData.h"
#include "Audio/Params/CAudioParamStorage.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/Containers/CArray.h"
#include "Core/Streams/CInputStream.h"
#include "Core/Streams/COutputStream.h"
#include "Core/Streams/CWriteSeqBuffer.h"

namespace ziq {

namespace {

// load rejects any record whose first number differs from this.
constexpr int RecordVersion = 1;

// Builds an error code tagged with this source file, the given line and the message, with up to
// four arguments filled in.
long fail(int line, char const* message, CString const& a1 = CString::EmptyString,
          CString const& a2 = CString::EmptyString, CString const& a3 = CString::EmptyString,
          CString const& a4 = CString::EmptyString)
{
    return createErrorCode(0, ZIQ_SOURCE_PATH, line, getFullName(), message, a1, a2, a3, a4);
}

} // namespace

// Example: a count of 2500 is read in parts of 1024, 1024 and 452 numbers, with the room grown to
// 1024, 2048 and 2500 before each part, so a record that ends early costs at most one chunk more
// than it held.
long CAudioParamStorage::readNumbers(CInputStream& in, int count, CAudioParamDefElements& out, bool asIds)
{
    // Room grows with what has been read, so a count larger than the record
    // fails at the end of the stream instead of taking memory first.
    constexpr int Chunk = 1024;
    out.clear();
    int done = 0;
    while (done < count) {
        int const part = count - done < Chunk ? count - done : Chunk;
        out.updateCapacity(done + part);
        double* to = out.getData() + done;
        if (asIds) {
            // Ids take 4 bytes each in the record and are widened to doubles here; the array
            // limits a part to Chunk ids.
            int32_t ids[Chunk];
            if (long err = in.read(ids, part * 4))
                return ZIQ_PASS_ERROR(err);
            for (int i = 0; i < part; ++i)
                to[i] = ids[i];
        } else if (long err = in.read(to, part * static_cast<int>(sizeof(double)))) {
            return ZIQ_PASS_ERROR(err);
        }
        done += part;
    }
    // Callers index the result up to count, so its size is brought to count if the capacity calls
    // left it otherwise.
    if (out.getSize() != count)
        out.increaseCapacity(count);
    return 0;
}

long CAudioParamStorage::store(COutputStream& out, int group) const
{
    bool const all = group == -1;
    // A single group is written as a record with a group count of 1, so load gives it group number
    // 0.
    int const written = all ? groupCount : 1;
    long err = out.writeInt32(RecordVersion);
    if (!err)
        err = out.writeInt32(info.elementSize);
    if (!err)
        err = out.writeInt32(info.dataType);
    if (!err)
        err = out.writeInt32(written);
    if (err)
        return ZIQ_PASS_ERROR(err);

    if (!info.isItemData()) {
        for (int i = 0; i < written; ++i) {
            int const g = all ? i : group;
            int const n = getElementCount(g);
            if ((err = out.writeInt32(n)))
                return ZIQ_PASS_ERROR(err);
            // An empty group has no array to write, so only its count of 0 goes out.
            if (n > 0 && (err = out.write(groupValues[g], n * info.elementSize * static_cast<int>(sizeof(double)))))
                return ZIQ_PASS_ERROR(err);
        }
        return 0;
    }

    // Items are renumbered 1, 2, 3 ... in element order; the ids go after
    // the item list, so they are gathered aside first.
    CAudioParamData items;
    // load expects the item list before any group, so the counts and ids are buffered here and
    // exported after items.store.
    CWriteSeqBuffer ids(2048);
    for (int i = 0; i < written && !err; ++i) {
        int const g = all ? i : group;
        int const n = getElementCount(g);
        err = ids.writeInt32(n);
        for (int e = 0; e < n && !err; ++e)
            err = ids.writeInt32(
                copyItemOrEmpty(items, CAudioParamData::idOfValue(groupValues[g][e]), &data, info.dataType));
    }
    if (!err)
        err = items.store(out);
    if (!err)
        err = ids.exportToStream(out);
    return err ? ZIQ_PASS_ERROR(err) : 0;
}

long CAudioParamStorage::load(CInputStream& in)
{
    int version = 0, esize = 0, dtype = 0, count = 0;
    if (long err = in.readInt32(version))
        return ZIQ_PASS_ERROR(err);
    if (version != RecordVersion)
        return fail(__LINE__, "@ziqstr_CAudioParamStorage_load_VersionError Unsupported data set version %1.",
                    CString::itos(version));
    long err = in.readInt32(esize);
    if (!err)
        err = in.readInt32(dtype);
    if (err)
        return ZIQ_PASS_ERROR(err);
    // Only a storage that already has a valid layout loads, and only a record of exactly that
    // element size and data type; the record's layout never replaces the storage's.
    if (!isInfoSet || !info.isValid() || esize != info.elementSize || dtype != info.dataType)
        return fail(__LINE__,
                    "@ziqstr_CAudioParamStorage_load_FormatError Unsupported storage format (esize=%1, dtype=%2; "
                    "should be: esize=%3, dtype=%4).",
                    CString::itos(esize), CString::itos(dtype), CString::itos(info.elementSize),
                    CString::itos(info.dataType));
    if ((err = in.readInt32(count)))
        return ZIQ_PASS_ERROR(err);
    // The count is checked against MaxGroupCount, and against what the stream can still hold,
    // before any group is read.
    if (count < 0 || count > MaxGroupCount || !in.canHold(count, 4))
        return fail(__LINE__, "@ziqstr_CAudioParamStorage_load_GroupCountError Invalid group count %1 (at most %2).",
                    CString::itos(count), CString::itos(MaxGroupCount));

    // The whole record is read aside; the storage changes only once it is whole.
    bool const isItems = info.isItemData();
    CAudioParamData items;
    if (isItems && (err = items.load(in)))
        return ZIQ_PASS_ERROR(err);
    CStructArray<CAudioParamDefElements, 32> groups;
    CBuffer<int, 48, CZiqMemAllocator> counts;
    counts.reset(count);
    for (int g = 0; g < count; ++g) {
        int n = 0;
        if ((err = in.readInt32(n)))
            return ZIQ_PASS_ERROR(err);
        // Computed in 64 bits so n times esize cannot wrap: n = 2^30 with esize 4 would overflow
        // int. With esize 2, n = 600000 gives 1200000 numbers, which is above MaxGroupNumbers
        // (1048576), so the load fails.
        int64_t const numberCount = static_cast<int64_t>(n) * esize;
        if (n < 0 || numberCount > MaxGroupNumbers || !in.canHold(numberCount, isItems ? 4 : 8))
            return fail(__LINE__,
                        "@ziqstr_CAudioParamStorage_load_ElementCountError Invalid element count %1 in group %2.",
                        CString::itos(n), CString::itos(g));
        counts[g] = n;
        CAudioParamDefElements& numbers = groups.add(CAudioParamDefElements());
        if ((err = readNumbers(in, n * esize, numbers, isItems)))
            return ZIQ_PASS_ERROR(err);
        // Every id must name an item in the record's list, so no element is left referring to
        // nothing.
        for (int e = 0; isItems && e < n; ++e) {
            int const id = CAudioParamData::idOfValue(numbers[e]);
            if (!items.getItem(id))
                return fail(__LINE__, "@ziqstr_CAudioParamStorage_load_ItemError Unknown item id %1 in group %2.",
                            CString::itos(id), CString::itos(g));
        }
    }

    // Nothing has changed up to here, since every failure above returned first. Groups beyond
    // count are dropped, then each group is replaced whole, with isSetCount making its element
    // count exactly counts[g].
    setGroupCount(count);
    for (int g = 0; g < count; ++g) {
        CAudioParamChangeData change;
        change.group = g;
        change.elementCount = counts[g];
        change.isSetCount = true;
        change.info = info;
        change.values = groups[g].getData();
        change.data = &items;
        setElements(change);
    }
    return 0;
}

} // namespace ziq
