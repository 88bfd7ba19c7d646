// The description record: what the audio side sends to the editor.
#include "Audio/Params/CAudioParamInfo.h"

#include "Core/App/CErrorCodeInfo.h"
#include "Core/Streams/CInputStream.h"
#include "Core/Streams/COutputStream.h"
#include "Core/Streams/CWriteSeqBuffer.h"

namespace ziq {

namespace {

// Records come from the other side of the plug-in and from stored state: every
// count is checked before it is used, and storage grows only with what was
// actually read, so a damaged count ends at the end of the stream.
constexpr int MaxGroupCount = 4096;
// Caps on the numbers of one group and on the states, checked together with how much the stream
// still holds.
constexpr int MaxGroupNumbers = 1 << 20;
constexpr int MaxStateCount = 1 << 16;
// How many numbers are read between two growths of a group buffer.
constexpr int ReadChunk = 256;

long writeBool(COutputStream& out, bool value)
{
    return out.writeInt32(value ? 1 : 0);
}

// Any nonzero number reads as true; after a failed read the value is false.
long readBool(CInputStream& in, bool& value)
{
    int v = 0;
    long err = in.readInt32(v);
    value = v != 0;
    return err;
}

long countError(int line, CString const& context, char const* what, int count)
{
    return createErrorCode(0, ZIQ_SOURCE_PATH, line, context,
                           "@ziqstr_CAudioParamInfo_load_CountError Invalid %1 count %2 in the parameter "
                           "description.",
                           what, CString::itos(count));
}

} // namespace

// The layout is 1, three flags, the visual name, name and registry name, element size, data type,
// two flags, then a converter name, minimum and maximum per component. After that come the group
// count, the group data, and the states as pairs of name and short name. An undefined description
// is just 0.
long CAudioParamInfo::store(COutputStream& out) const
{
    if (!isDefined) {
        if (long err = out.writeInt32(0))
            return ZIQ_PASS_ERROR(err);
        return 0;
    }
    long err = out.writeInt32(1);
    if (!err)
        err = writeBool(out, isGlobal);
    if (!err)
        err = writeBool(out, isStorable);
    if (!err)
        err = writeBool(out, isPersistent);
    if (!err)
        err = out.writeString(visualName);
    if (!err)
        err = out.writeString(name);
    if (!err)
        err = out.writeString(registryName);
    if (!err)
        err = out.writeInt32(elementSize);
    if (!err)
        err = out.writeInt32(dataType);
    if (!err)
        err = writeBool(out, isSingleGroup);
    if (!err)
        err = writeBool(out, isSingleElement);
    for (int k = 0; !err && k < elementSize; ++k) {
        // Missing entries are written as an empty name or 0, so load always finds elementSize
        // triples.
        err = out.writeString(k < converterNames.getItemCount() ? converterNames[k] : CString::EmptyString);
        if (!err)
            err = out.writeDouble(k < minValues.getItemCount() ? minValues[k] : 0.0);
        if (!err)
            err = out.writeDouble(k < maxValues.getItemCount() ? maxValues[k] : 0.0);
    }
    int const groupCount = defValues.getItemCount();
    if (!err)
        err = out.writeInt32(groupCount);
    if (err)
        return ZIQ_PASS_ERROR(err);

    // Each real group is its count followed by that many doubles.
    if (dataType == DataReal) {
        for (int g = 0; g < groupCount; ++g) {
            CAudioParamGroupValues const& values = defValues[g];
            err = out.writeInt32(values.getSize());
            for (int i = 0; !err && i < values.getSize(); ++i)
                err = out.writeDouble(values[i]);
            if (err)
                return ZIQ_PASS_ERROR(err);
        }
    } else {
        // Every number gets its own copy of its item, numbered in record
        // order; the list has to precede the ids, so the ids wait in a buffer.
        CAudioParamData items;
        CWriteSeqBuffer ids(2048);
        long bufferErr = 0;
        for (int g = 0; g < groupCount && !bufferErr; ++g) {
            CAudioParamGroupValues const& values = defValues[g];
            bufferErr = ids.writeInt32(values.getSize());
            for (int i = 0; !bufferErr && i < values.getSize(); ++i) {
                // Ids are renumbered into a fresh list, so the record never carries defData's own
                // ids.
                int id = items.copyItem(CAudioParamData::idOfValue(values[i]), &defData);
                // A number naming no item still gets one, so the record stays readable.
                if (!id)
                    id = dataType == DataString ? items.addString(CString::EmptyString) : items.addEmptyRawData();
                bufferErr = ids.writeInt32(id);
            }
        }
        if (bufferErr)
            return ZIQ_PASS_ERROR(bufferErr);
        // The order is fixed: first the item list, then the counts and ids, which load reads the
        // same way.
        err = items.store(out);
        if (!err)
            err = ids.exportToStream(out);
        if (err)
            return ZIQ_PASS_ERROR(err);
    }

    // A missing short name is written as empty.
    err = out.writeInt32(stateNames.getItemCount());
    for (int i = 0; !err && i < stateNames.getItemCount(); ++i) {
        err = out.writeString(stateNames[i]);
        if (!err)
            err = out.writeString(i < stateShortNames.getItemCount() ? stateShortNames[i] : CString::EmptyString);
    }
    if (err)
        return ZIQ_PASS_ERROR(err);
    return 0;
}

// isDefined stays false until the last state is read, so any failure leaves the description
// undefined, although fields read before the failure keep their new values.
long CAudioParamInfo::load(CInputStream& in)
{
    isDefined = false;
    int version = 0;
    if (long err = in.readInt32(version))
        return ZIQ_PASS_ERROR(err);
    // Version 0 is an undefined record; it succeeds with nothing more read.
    if (version == 0)
        return 0;
    if (version != 1)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, name,
                               "@ziqstr_CAudioParamInfo_load_VersionError Unsupported data set version %1.",
                               CString::itos(version));

    int size = 0, type = 0;
    long err = readBool(in, isGlobal);
    if (!err)
        err = readBool(in, isStorable);
    if (!err)
        err = readBool(in, isPersistent);
    if (!err)
        err = in.readString(visualName);
    if (!err)
        err = in.readString(name);
    if (!err)
        err = in.readString(registryName);
    if (!err)
        err = in.readInt32(size);
    if (!err)
        err = in.readInt32(type);
    if (!err)
        err = readBool(in, isSingleGroup);
    if (!err)
        err = readBool(in, isSingleElement);
    if (err)
        return ZIQ_PASS_ERROR(err);
    if (type != DataReal && type != DataString && type != DataRaw)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, name,
                               "@ziqstr_CAudioParamInfo_load_TypeError Unknown data type %1 in the parameter "
                               "description.",
                               CString::itos(type));
    // The element size runs from 1 to MaxElementSize, and string and raw data allow only 1.
    if (size < 1 || size > MaxElementSize || (type != DataReal && size != 1))
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, name,
                               "@ziqstr_CAudioParamInfo_load_ElementSizeError Invalid element size %1 for data type "
                               "%2 in the parameter description.",
                               CString::itos(size), CString::itos(type));
    elementSize = size;
    dataType = type;

    converterNames.clear();
    minValues.setItemCount(0);
    maxValues.setItemCount(0);
    // The min and max slots are added at 0 and read in place.
    for (int k = 0; k < elementSize; ++k) {
        CString& converterName = converterNames.add();
        err = in.readString(converterName);
        if (!err)
            err = in.readDouble(minValues.add(0.0));
        if (!err)
            err = in.readDouble(maxValues.add(0.0));
        if (err)
            return ZIQ_PASS_ERROR(err);
    }
    // parseConverterNames appends, hence the clear. The names must resolve in this side's shared
    // tree or the load fails.
    converters.clear();
    if ((err = parseConverterNames()))
        return ZIQ_PASS_ERROR(err);

    defValues.clear();
    defData.clear();
    int groupCount = 0;
    if ((err = in.readInt32(groupCount)))
        return ZIQ_PASS_ERROR(err);
    // Each group needs at least its 4-byte count, so 1000 groups need 4000 bytes left; a damaged
    // count fails here, before anything is allocated for it.
    if (groupCount < 0 || groupCount > MaxGroupCount || !in.canHold(groupCount, 4))
        return countError(__LINE__, name, "group", groupCount);

    CAudioParamData items;
    // For string and raw data the item list comes before the groups, as store wrote it.
    if (dataType != DataReal && (err = items.load(in)))
        return ZIQ_PASS_ERROR(err);
    for (int g = 0; g < groupCount; ++g) {
        int count = 0;
        if ((err = in.readInt32(count)))
            return ZIQ_PASS_ERROR(err);
        // A count must be whole elements and fit in the stream; with elementSize 3, a count of 7
        // fails. Numbers take 8 bytes each for real data and 4 for ids.
        if (count < 0 || count > MaxGroupNumbers || count % elementSize != 0 ||
            !in.canHold(count, dataType == DataReal ? 8 : 4))
            return countError(__LINE__, name, "number", count);
        CAudioParamGroupValues& values = defValues.add();
        for (int done = 0; done < count;) {
            // For example, 600 numbers are read as 256, 256 and 88.
            int const part = count - done < ReadChunk ? count - done : ReadChunk;
            // Room grows by half with the numbers read, never ahead of them.
            values.updateCapacity(done + part);
            for (int end = done + part; done < end; ++done) {
                if (dataType == DataReal) {
                    err = in.readDouble(values[done]);
                } else {
                    int id = 0;
                    err = in.readInt32(id);
                    // The record's id is copied into defData, and the number stored is the new id;
                    // 0 means the list holds no such item.
                    int const copied = err ? 0 : defData.copyItem(id, &items);
                    if (!err && !copied)
                        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, name,
                                               "@ziqstr_CAudioParamInfo_load_ItemError Default value refers to item "
                                               "%1, which the parameter description does not hold.",
                                               CString::itos(id));
                    values[done] = copied;
                }
                if (err)
                    return ZIQ_PASS_ERROR(err);
            }
        }
        values.increaseCapacity(count);
    }

    stateNames.clear();
    stateShortNames.clear();
    int stateCount = 0;
    if ((err = in.readInt32(stateCount)))
        return ZIQ_PASS_ERROR(err);
    // States are refused when the stream has less than 8 bytes left per state.
    if (stateCount < 0 || stateCount > MaxStateCount || !in.canHold(stateCount, 8))
        return countError(__LINE__, name, "state", stateCount);
    for (int i = 0; i < stateCount; ++i) {
        err = in.readString(stateNames.add());
        if (!err)
            err = in.readString(stateShortNames.add());
        if (err)
            return ZIQ_PASS_ERROR(err);
    }
    isDefined = true;
    return 0;
}

} // namespace ziq
