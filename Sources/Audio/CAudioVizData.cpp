/*
 * Writes and reads visualisation records to streams: a shared header (channel, group and index as
 * 32-bit ints, time as a double, export slot as a 32-bit int) followed by each kind's own fields,
 * in the same order on both sides. createAndLoad reads a kind code and a body length, makes the
 * matching record and loads it, and skips kinds it does not know. copy makes a new record of the
 * same class for the four known kinds. Every read and write stops at the first stream error and
 * passes it up.
 */
#include "Audio/CAudioVizData.h"

#include "Core/CErrorCodeInfo.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"

namespace ziq {

namespace {

// Largest spectrum a reader accepts; a count beyond it is damage, not data.
constexpr int MaxBinCount = 1 << 16;

// Stops at the first failing write and returns its error; values after it are not written.
long writeDoubles(COutputStream& out, double const* values, int count)
{
    for (int i = 0; i < count; ++i) {
        if (long err = out.writeDouble(values[i]))
            return ZIQ_PASS_ERROR(err);
    }
    return 0;
}

// Fills values in order; on a failed read the earlier ones are already set and the later ones
// untouched.
long readDoubles(CInputStream& in, double* values, int count)
{
    for (int i = 0; i < count; ++i) {
        if (long err = in.readDouble(values[i]))
            return ZIQ_PASS_ERROR(err);
    }
    return 0;
}

} // namespace

long CAudioVizData::store(COutputStream& out) const
{
    int const head[3] = {channel, group, index};
    for (int field : head) {
        if (long err = out.writeInt32(field))
            return ZIQ_PASS_ERROR(err);
    }
    if (long err = out.writeDouble(time))
        return ZIQ_PASS_ERROR(err);
    if (long err = out.writeInt32(exportSlot))
        return ZIQ_PASS_ERROR(err);
    return 0;
}

long CAudioVizData::load(CInputStream& in)
{
    // Read into locals first: the fields change only after every read succeeded, so a short stream
    // leaves the record as it was.
    int head[3] = {0, 0, 0};
    for (int& field : head) {
        if (long err = in.readInt32(field))
            return ZIQ_PASS_ERROR(err);
    }
    double due = 0;
    if (long err = in.readDouble(due))
        return ZIQ_PASS_ERROR(err);
    int slot = 0;
    if (long err = in.readInt32(slot))
        return ZIQ_PASS_ERROR(err);
    channel = head[0];
    group = head[1];
    index = head[2];
    time = due;
    exportSlot = slot;
    return 0;
}

// Only channel, group and index are carried over; time and exportSlot are not copied.
void CAudioVizData::copyHeader(CAudioVizData const& source)
{
    channel = source.channel;
    group = source.group;
    index = source.index;
}

CAudioVizData* CAudioVizData::copy(CAudioVizData const& source)
{
    // The new record's class follows source.kind, so the static_casts below rely on kind matching
    // the object's real class; the caller owns the result.
    CAudioVizData* made = nullptr;
    switch (source.kind) {
    case KindMeter: {
        auto const& from = static_cast<CAudioVizDataMeter const&>(source);
        auto* to = new CAudioVizDataMeter;
        to->value1 = from.value1;
        to->value2 = from.value2;
        made = to;
        break;
    }
    case KindInfo: {
        auto const& from = static_cast<CAudioVizDataInfo const&>(source);
        auto* to = new CAudioVizDataInfo;
        to->text = from.text;
        to->value = from.value;
        made = to;
        break;
    }
    case KindSpectrum: {
        auto const& from = static_cast<CAudioVizDataSpectrum const&>(source);
        auto* to = new CAudioVizDataSpectrum;
        to->bins.copy(from.bins);
        to->real1 = from.real1;
        to->int1 = from.int1;
        to->int2 = from.int2;
        to->real2 = from.real2;
        made = to;
        break;
    }
    case KindRGB: {
        auto const& from = static_cast<CAudioVizDataRGB const&>(source);
        auto* to = new CAudioVizDataRGB;
        to->red = from.red;
        to->green = from.green;
        to->blue = from.blue;
        made = to;
        break;
    }
    // A kind not listed gives a plain record, so only the header reaches the copy.
    default:
        made = new CAudioVizData;
        break;
    }
    made->copyHeader(source);
    return made;
}

long CAudioVizData::createAndLoad(CInputStream& in, CPtrKeeper<CAudioVizData*>& out)
{
    // The stream holds a kind code and a body length before the body; the length is used only to
    // skip a body whose kind is not known.
    int code = 0;
    if (long err = in.readInt32(code))
        return ZIQ_PASS_ERROR(err);
    int length = 0;
    if (long err = in.readInt32(length))
        return ZIQ_PASS_ERROR(err);
    CPtrKeeper<CAudioVizData*> made;
    switch (code) {
    case KindMeter:
        made.reset(new CAudioVizDataMeter);
        break;
    case KindInfo:
        made.reset(new CAudioVizDataInfo);
        break;
    case KindSpectrum:
        made.reset(new CAudioVizDataSpectrum);
        break;
    case KindRGB:
        made.reset(new CAudioVizDataRGB);
        break;
    default:
        // A kind this reader does not know (the plain record included) is
        // skipped, so the records after it can still be read.
        if (length < 0)
            return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                                   "@ziqstr_CAudioVizData_createAndLoad_Length Invalid visualisation record length %1.",
                                   CString::itos(length));
        if (long err = in.skip(length))
            return ZIQ_PASS_ERROR(err);
        // Success with an empty out: the caller must accept a null record and read on.
        out.reset();
        return 0;
    }
    // For a known kind the length is not used: load reads exactly the kind's own fields.
    if (long err = made->load(in))
        return ZIQ_PASS_ERROR(err);
    // out receives the record only after a complete load; on failure out is left as it was.
    out.takeOver(made);
    return 0;
}

long CAudioVizDataMeter::store(COutputStream& out) const
{
    if (long err = CAudioVizData::store(out))
        return ZIQ_PASS_ERROR(err);
    double const values[2] = {value1, value2};
    if (long err = writeDoubles(out, values, 2))
        return ZIQ_PASS_ERROR(err);
    return 0;
}

long CAudioVizDataMeter::load(CInputStream& in)
{
    if (long err = CAudioVizData::load(in))
        return ZIQ_PASS_ERROR(err);
    double values[2] = {0, 0};
    if (long err = readDoubles(in, values, 2))
        return ZIQ_PASS_ERROR(err);
    // Assigned only after both reads, so a failed read keeps the old values.
    value1 = values[0];
    value2 = values[1];
    return 0;
}

long CAudioVizDataInfo::store(COutputStream& out) const
{
    if (long err = CAudioVizData::store(out))
        return ZIQ_PASS_ERROR(err);
    if (long err = out.writeString(text))
        return ZIQ_PASS_ERROR(err);
    if (long err = out.writeInt32(value))
        return ZIQ_PASS_ERROR(err);
    return 0;
}

long CAudioVizDataInfo::load(CInputStream& in)
{
    if (long err = CAudioVizData::load(in))
        return ZIQ_PASS_ERROR(err);
    // Unlike the meter, text and value are read straight into the fields, so a failure after the
    // string leaves the new text with the old value.
    if (long err = in.readString(text))
        return ZIQ_PASS_ERROR(err);
    if (long err = in.readInt32(value))
        return ZIQ_PASS_ERROR(err);
    return 0;
}

void CAudioVizDataSpectrum::setBinCount(int n)
{
    // A negative count gives an empty array; for example -3 gives 0 bins.
    bins.reset(n < 0 ? 0 : n);
}

long CAudioVizDataSpectrum::store(COutputStream& out) const
{
    if (long err = CAudioVizData::store(out))
        return ZIQ_PASS_ERROR(err);
    // The bin count is written ahead of the bins so load can size the array before reading them.
    if (long err = out.writeInt32(bins.getSize()))
        return ZIQ_PASS_ERROR(err);
    if (long err = writeDoubles(out, bins.getData(), bins.getSize()))
        return ZIQ_PASS_ERROR(err);
    if (long err = out.writeDouble(real1))
        return ZIQ_PASS_ERROR(err);
    if (long err = out.writeInt32(int1))
        return ZIQ_PASS_ERROR(err);
    if (long err = out.writeInt32(int2))
        return ZIQ_PASS_ERROR(err);
    if (long err = out.writeDouble(real2))
        return ZIQ_PASS_ERROR(err);
    return 0;
}

long CAudioVizDataSpectrum::load(CInputStream& in)
{
    if (long err = CAudioVizData::load(in))
        return ZIQ_PASS_ERROR(err);
    int n = 0;
    if (long err = in.readInt32(n))
        return ZIQ_PASS_ERROR(err);
    // The old array goes before the new one is sized.
    bins.clear();
    // Accepts 0 to 65536 bins; 70000 or -1 fails with the bins already cleared, before any memory
    // is sized.
    if (n < 0 || n > MaxBinCount)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CAudioVizDataSpectrum_load_BinCount Invalid spectrum bin count %1.",
                               CString::itos(n));
    setBinCount(n);
    // Bins are filled in place; on a read failure the array keeps its new size with the values
    // read so far.
    if (long err = readDoubles(in, bins.getData(), n))
        return ZIQ_PASS_ERROR(err);
    // The trailing fields follow in the order store wrote them: real1, int1, int2, real2.
    if (long err = in.readDouble(real1))
        return ZIQ_PASS_ERROR(err);
    if (long err = in.readInt32(int1))
        return ZIQ_PASS_ERROR(err);
    if (long err = in.readInt32(int2))
        return ZIQ_PASS_ERROR(err);
    if (long err = in.readDouble(real2))
        return ZIQ_PASS_ERROR(err);
    return 0;
}

long CAudioVizDataRGB::store(COutputStream& out) const
{
    if (long err = CAudioVizData::store(out))
        return ZIQ_PASS_ERROR(err);
    double const values[3] = {red, green, blue};
    if (long err = writeDoubles(out, values, 3))
        return ZIQ_PASS_ERROR(err);
    return 0;
}

long CAudioVizDataRGB::load(CInputStream& in)
{
    if (long err = CAudioVizData::load(in))
        return ZIQ_PASS_ERROR(err);
    double values[3] = {0, 0, 0};
    if (long err = readDoubles(in, values, 3))
        return ZIQ_PASS_ERROR(err);
    // The components change only after all three reads succeeded.
    red = values[0];
    green = values[1];
    blue = values[2];
    return 0;
}

} // namespace ziq
