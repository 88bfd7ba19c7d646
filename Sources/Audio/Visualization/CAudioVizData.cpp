/*
 * Serialises visualisation records and rebuilds them from a stream. Each kind's store writes the
 * shared header through the base store, then its own fields, and its load reads them back in the
 * same order. createAndLoad reads the kind code and payload length in front of a payload and
 * builds the matching subclass. That subclass's load reads through a CPayloadInput limited to that
 * length, and any bytes the record leaves are then skipped. copy makes a new record of the
 * source's runtime class that carries only the header and kind fields.
 */
#include "Audio/Visualization/CAudioVizData.h"

#include "Core/App/CErrorCodeInfo.h"
#include "Core/Streams/CInputStream.h"
#include "Core/Streams/COutputStream.h"

namespace ziq {

namespace {

// Largest spectrum a reader accepts; a count beyond it is damage, not data.
constexpr int MaxBinCount = 1 << 16;

// Writes the values in order and stops at the first failure; values before it are already in the
// stream.
long writeDoubles(COutputStream& out, double const* values, int count)
{
    for (int i = 0; i < count; ++i) {
        if (long err = out.writeDouble(values[i]))
            return ZIQ_PASS_ERROR(err);
    }
    return 0;
}

// One record's payload: reads past its stated length fail, so a damaged
// record cannot swallow the ones after it.
class CPayloadInput : public CInputStream {
public:
    // left starts at the stated payload length and consumed at zero, so their sum stays the full
    // length for the error text.
    CPayloadInput(CInputStream& in, int length) : in(in), left(length) {}

    long read(void* buffer, int count) override
    {
        // A negative count or a read beyond what remains fails before anything is read. For
        // example, a 24-byte payload read as a meter has 0 bytes left after the header, so the
        // next 8-byte readDouble fails here.
        if (count < 0 || count > left)
            return createErrorCode(
                0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                "@ziqstr_CAudioVizData_createAndLoad_Overrun Visualisation record longer than its length %1.",
                CString::itos(length()));
        // The counters move only after the underlying read succeeds, so a failed read leaves left
        // unchanged.
        if (long err = in.read(buffer, count))
            return ZIQ_PASS_ERROR(err);
        left -= count;
        consumed += count;
        return 0;
    }

    long long getBytesLeft() override
    {
        // Reports the smaller of the outer stream's remainder and this payload's remainder; a
        // negative outer value means the outer stream cannot say, and left is used.
        long long const outer = in.getBytesLeft();
        return outer >= 0 && outer < left ? outer : left;
    }

    int length() const { return consumed + left; }

    CInputStream& in;
    int left = 0;
    int consumed = 0;
};

// Fills values in order and stops at the first failure, leaving the remaining elements as they
// were.
long readDoubles(CInputStream& in, double* values, int count)
{
    for (int i = 0; i < count; ++i) {
        if (long err = in.readDouble(values[i]))
            return ZIQ_PASS_ERROR(err);
    }
    return 0;
}

} // namespace

// Three int32 fields, one double and one int32 make 4 + 4 + 4 + 8 + 4 = 24 bytes, matching
// HeaderBytes; kind is not written because the reply writer puts the code in front.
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

// The fields are read into locals and assigned only once all five have been read, so a failure
// inside the header leaves the record's header unchanged.
long CAudioVizData::load(CInputStream& in)
{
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

// time and exportSlot are left alone; copy relies on this so the new record keeps its defaults of
// 0 and -1.
void CAudioVizData::copyHeader(CAudioVizData const& source)
{
    channel = source.channel;
    group = source.group;
    index = source.index;
}

// The caller owns the returned record. A source whose kind code and runtime class disagree falls
// to the plain record and gets only the header.
CAudioVizData* CAudioVizData::copy(CAudioVizData const& source)
{
    // The kind code decides, but only a record of that class is read as one.
    CAudioVizData* made = nullptr;
    auto const* meter = dynamic_cast<CAudioVizDataMeter const*>(&source);
    auto const* info = dynamic_cast<CAudioVizDataInfo const*>(&source);
    auto const* spectrum = dynamic_cast<CAudioVizDataSpectrum const*>(&source);
    auto const* rgb = dynamic_cast<CAudioVizDataRGB const*>(&source);
    if (source.kind == KindMeter && meter) {
        auto* to = new CAudioVizDataMeter;
        to->value1 = meter->value1;
        to->value2 = meter->value2;
        made = to;
    } else if (source.kind == KindInfo && info) {
        auto* to = new CAudioVizDataInfo;
        to->text = info->text;
        to->value = info->value;
        made = to;
    } else if (source.kind == KindSpectrum && spectrum) {
        auto* to = new CAudioVizDataSpectrum;
        // The bins are copied through the buffer's own copy, so the new record gets the same bin
        // count as the source.
        to->bins.copy(spectrum->bins);
        to->real1 = spectrum->real1;
        to->int1 = spectrum->int1;
        to->int2 = spectrum->int2;
        to->real2 = spectrum->real2;
        made = to;
    } else if (source.kind == KindRGB && rgb) {
        auto* to = new CAudioVizDataRGB;
        to->red = rgb->red;
        to->green = rgb->green;
        to->blue = rgb->blue;
        made = to;
    } else {
        made = new CAudioVizData;
    }
    made->copyHeader(source);
    return made;
}

// The code and length are read from the outer stream. Only the payload that follows is bounded.
long CAudioVizData::createAndLoad(CInputStream& in, CPtrKeeper<CAudioVizData*>& out)
{
    int code = 0;
    if (long err = in.readInt32(code))
        return ZIQ_PASS_ERROR(err);
    int length = 0;
    if (long err = in.readInt32(length))
        return ZIQ_PASS_ERROR(err);
    // A negative length is rejected before anything is skipped or allocated.
    if (length < 0)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CAudioVizData_createAndLoad_Length Invalid visualisation record length %1.",
                               CString::itos(length));
    // The record is built into a local keeper and handed to out only at the end, so out is left as
    // it was on any failure.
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
        if (long err = in.skip(length))
            return ZIQ_PASS_ERROR(err);
        out.reset();
        return 0;
    }
    // The payload reader is limited to length bytes, so a record that needs more fails here and
    // cannot consume the next record.
    CPayloadInput payload(in, length);
    if (long err = made->load(payload))
        return ZIQ_PASS_ERROR(err);
    // A longer payload (fields a later writer added) is passed over.
    if (long err = in.skip(payload.left))
        return ZIQ_PASS_ERROR(err);
    out.takeOver(made);
    return 0;
}

// The meter payload is 24 header bytes plus two doubles, 40 bytes in total.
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
    value1 = values[0];
    value2 = values[1];
    return 0;
}

// The text is written in the stream's string format, followed by the int32 value.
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
    if (long err = in.readString(text))
        return ZIQ_PASS_ERROR(err);
    if (long err = in.readInt32(value))
        return ZIQ_PASS_ERROR(err);
    return 0;
}

// The size is clamped at zero so a negative count cannot reach the buffer.
void CAudioVizDataSpectrum::setBinCount(int n)
{
    bins.reset(n < 0 ? 0 : n);
}

// The payload is the 24-byte header, a 4-byte bin count, 8 bytes per bin and a 24-byte trailer: 52
// + 8n bytes, for example 100 bytes for six bins.
long CAudioVizDataSpectrum::store(COutputStream& out) const
{
    if (long err = CAudioVizData::store(out))
        return ZIQ_PASS_ERROR(err);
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
    // The count is checked against MaxBinCount and against what the stream can still supply at 8
    // bytes per bin before any buffer is sized. A damaged count therefore fails without a large
    // allocation and leaves the bins empty.
    if (n < 0 || n > MaxBinCount || !in.canHold(n, 8))
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CAudioVizDataSpectrum_load_BinCount Invalid spectrum bin count %1.",
                               CString::itos(n));
    setBinCount(n);
    if (long err = readDoubles(in, bins.getData(), n))
        return ZIQ_PASS_ERROR(err);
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

// The RGB payload is the header plus three doubles, 48 bytes.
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
    red = values[0];
    green = values[1];
    blue = values[2];
    return 0;
}

} // namespace ziq
