/*
 * Serialises parameter changes as records: eight 32-bit header fields, then either elementCount x
 * elementSize doubles or, for item data, one id per element followed by a list of the items those
 * ids name. store refuses any change outside isWithinLimits. CLoader::load applies the same checks
 * to what it reads, copies the record's items into the loader's own item list and rewrites the ids
 * to match, so a loaded change points into its loader.
 */
#include "Audio/Params/CAudioParamChangeData.h"

#include <cstdint>

#include "Core/App/CErrorCodeInfo.h"
#include "Core/Streams/CInputStream.h"
#include "Core/Streams/COutputStream.h"

namespace ziq {

namespace {

// Error helper for this file's messages; arguments the message does not use default to the empty
// string.
long fail(int line, char const* message, CString const& a1 = CString::EmptyString,
          CString const& a2 = CString::EmptyString, CString const& a3 = CString::EmptyString)
{
    return createErrorCode(0, ZIQ_SOURCE_PATH, line, getFullName(), message, a1, a2, a3);
}

// Accepts the defaults group, or a group from 0 up to MaxGroupCount - 1.
bool isGroupAllowed(int group)
{
    return group == CAudioParamStorage::DefaultsGroup || (group >= 0 && group < CAudioParamStorage::MaxGroupCount);
}

// The sum is taken in 64 bits so that a large first plus count cannot wrap. For example, first=10,
// count=5, elementSize=2 needs (10+5)*2 = 30 numbers, which must not exceed MaxGroupNumbers.
bool isRunAllowed(int first, int count, int elementSize)
{
    return first >= 0 && count >= 0 &&
           (static_cast<int64_t>(first) + count) * elementSize <= CAudioParamStorage::MaxGroupNumbers;
}

} // namespace

bool CAudioParamChangeData::isWithinLimits() const
{
    if (!info.isValid() || !isGroupAllowed(group) || !isRunAllowed(firstElement, elementCount, info.elementSize))
        return false;
    // A run of zero elements needs no numbers, so values may then be null.
    return elementCount == 0 || values != nullptr;
}

long CAudioParamChangeData::store(COutputStream& out) const
{
    if (!isWithinLimits())
        return fail(
            __LINE__,
            "@ziqstr_CAudioParamChangeData_store_Invalid Invalid parameter change (group=%1, first=%2, count=%3).",
            CString::itos(group), CString::itos(firstElement), CString::itos(elementCount));
    // This order is the record format; load reads the same eight fields back in the same order.
    int const head[8] = {group,
                         firstElement,
                         elementCount,
                         isSetCount ? 1 : 0,
                         info.elementSize,
                         info.dataType,
                         info.isSingleGroup ? 1 : 0,
                         info.isSingleElement ? 1 : 0};
    for (int field : head) {
        if (long err = out.writeInt32(field))
            return ZIQ_PASS_ERROR(err);
    }
    if (!info.isItemData()) {
        // For three elements of size 2, six doubles (48 bytes) follow the header; a zero-element
        // change writes nothing more.
        int const numbers = elementCount * info.elementSize;
        if (numbers > 0) {
            if (long err = out.write(values, numbers * static_cast<int>(sizeof(double))))
                return ZIQ_PASS_ERROR(err);
        }
        return 0;
    }
    // The ids 1, 2, 3 ... that the items get in the record's own list.
    CAudioParamData items;
    // Each element's id is passed with data to copyItemOrEmpty, and the id it returns in the
    // record's own list is written in place of the original.
    for (int i = 0; i < elementCount; ++i) {
        int const id =
            CAudioParamStorage::copyItemOrEmpty(items, CAudioParamData::idOfValue(values[i]), data, info.dataType);
        if (long err = out.writeInt32(id))
            return ZIQ_PASS_ERROR(err);
    }
    // The item list follows the ids, which is the order load reads them in.
    if (long err = items.store(out))
        return ZIQ_PASS_ERROR(err);
    return 0;
}

long CAudioParamChangeData::CLoader::load(CInputStream& in, CAudioParamChangeData& change, void* source)
{
    int head[8];
    for (int& field : head) {
        if (long err = in.readInt32(field))
            return ZIQ_PASS_ERROR(err);
    }
    CAudioParamChangeData loaded;
    loaded.group = head[0];
    loaded.firstElement = head[1];
    loaded.elementCount = head[2];
    loaded.isSetCount = head[3] != 0;
    loaded.source = source;
    loaded.info.elementSize = head[4];
    loaded.info.dataType = head[5];
    loaded.info.isSingleGroup = head[6] != 0;
    loaded.info.isSingleElement = head[7] != 0;

    // Each check below fails before anything past the header is read, so a bad record changes
    // neither the loader nor `change`.
    if (!loaded.info.isValid())
        return fail(__LINE__,
                    "@ziqstr_CAudioParamChangeData_load_FormatError Unsupported change format (esize=%1, dtype=%2).",
                    CString::itos(loaded.info.elementSize), CString::itos(loaded.info.dataType));
    if (!isGroupAllowed(loaded.group))
        return fail(__LINE__, "@ziqstr_CAudioParamChangeData_load_GroupError Invalid group %1 in a parameter change.",
                    CString::itos(loaded.group));
    if (!isRunAllowed(loaded.firstElement, loaded.elementCount, loaded.info.elementSize))
        return fail(__LINE__,
                    "@ziqstr_CAudioParamChangeData_load_ElementError Invalid element range (first=%1, count=%2).",
                    CString::itos(loaded.firstElement), CString::itos(loaded.elementCount));

    // Read aside: the loader's numbers and items change only for a whole record.
    bool const isItems = loaded.info.isItemData();
    // Bounded by the isRunAllowed check above, so the count stays within one group's numbers.
    int const numbers = loaded.elementCount * loaded.info.elementSize;
    CBuffer<double, 64, CZiqMemAllocator> read;
    if (long err = CAudioParamStorage::readNumbers(in, numbers, read, isItems))
        return ZIQ_PASS_ERROR(err);
    if (isItems) {
        CAudioParamData items;
        if (long err = items.load(in))
            return ZIQ_PASS_ERROR(err);
        // Every id is checked before any is copied, so a record with one unknown id adds nothing
        // to data.
        for (int i = 0; i < numbers; ++i) {
            int const id = CAudioParamData::idOfValue(read[i]);
            if (!items.getItem(id))
                return fail(__LINE__,
                            "@ziqstr_CAudioParamChangeData_load_ItemError Unknown item id %1 in a parameter change.",
                            CString::itos(id));
        }
        // Each id becomes the value copyItem returns for its item in the loader's data, which
        // keeps the items of every record loaded so far.
        for (int i = 0; i < numbers; ++i)
            read[i] = data.copyItem(CAudioParamData::idOfValue(read[i]), &items);
    }
    // The loader's buffer takes the new numbers in place of those of the change loaded before.
    values.takeOver(read);
    loaded.values = numbers > 0 ? values.getData() : nullptr;
    loaded.data = &data;
    // `change` is written only on success, as one assignment of the completed record.
    change = loaded;
    return 0;
}

} // namespace ziq
