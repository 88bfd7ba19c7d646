/*
 * Holds and computes the shades of one colour record. The constructor only allocates empty ramps.
 * update stores the six parameters and fills every ramp and the hover ramp from them. The stream
 * methods copy parameters and shades to and from the palette's cache in one fixed layout. Records
 * come from the block pool through the class's own new and delete.
 */
#include "UI/Graphics/CDynamicColorData.h"

#include <cfloat>
#include <cmath>

#include "Core/App/CErrorCodeInfo.h"
#include "Core/Memory/CMemoryBlockPoolAllocator.h"
#include "Core/Streams/CInputStream.h"
#include "Core/Streams/COutputStream.h"

namespace ziq {

namespace {

struct CChannels {
    int r, g, b;
};

CChannels split(int tone)
{
    // Worked: 0x336699 gives 0x33, 0x66 and 0x99; bits above 23 are dropped.
    return {tone >> 16 & 0xFF, tone >> 8 & 0xFF, tone & 0xFF};
}

int blend(int a, int b, double t)
{
    double const value = a + (b - a) * t;
    // Rounds halves away from zero: blend(0, 255, 0.5) gives 127.5 and so 128.
    return static_cast<int>(value < 0.0 ? value - 0.5 : value + 0.5);
}

bool same(double a, double b)
{
    // An absolute tolerance: for values of magnitude 2 or more it is plain equality.
    return std::fabs(a - b) <= DBL_EPSILON;
}

} // namespace

CDynamicColorData::CDynamicColorData(int gradientSize, bool hasHover)
{
    for (int i = 0; i < gradientSize; ++i)
        ramps.add().reset(new CColor);
    if (hasHover)
        hoverRamp.reset(new CColor);
}

CDynamicColorData::~CDynamicColorData() = default;

void* CDynamicColorData::operator new(std::size_t size)
{
    return CMemoryBlockPoolAllocator::allocmem(size);
}

void CDynamicColorData::operator delete(void* p)
{
    CMemoryBlockPoolAllocator::freemem(p);
}

bool CDynamicColorData::update(double newBrightness, double newContrast, double newOpacity, int newTone, int newTone2,
                               int newTone3)
{
    // The stored parameters start at -1 and NoTone, so a first update with exactly those computes
    // nothing.
    if (same(brightness, newBrightness) && same(contrast, newContrast) && same(opacity, newOpacity) &&
        tone == newTone && tone2 == newTone2 && tone3 == newTone3)
        return false;
    brightness = newBrightness;
    contrast = newContrast;
    opacity = newOpacity;
    tone = newTone;
    tone2 = newTone2;
    tone3 = newTone3;

    CChannels const c1 = split(tone), c2 = split(tone2), c3 = split(tone3);
    int const n = ramps.getItemCount();
    for (int i = 0; i < n; ++i) {
        CChannels const* from = &c1;
        CChannels const* to = &c2;
        double s = 0.0;
        // A single ramp takes the first tone alone, since s stays 0.
        if (n > 1) {
            double const t = static_cast<double>(i) / (n - 1);
            s = t;
            // With three tones, the first half runs from tone to tone2 and the second from tone2
            // to tone3. Worked, 5 ramps: t 0, 0.25, 0.5, 0.75 and 1 give tone, halfway to tone2,
            // tone2, halfway to tone3, and tone3.
            if (tone3 != NoTone) {
                if (t < 0.5) {
                    s = 2.0 * t;
                } else {
                    from = &c2;
                    to = &c3;
                    s = (t - 0.5) * 2.0;
                }
            }
        }
        ramps[i]->assign(blend(from->r, to->r, s), blend(from->g, to->g, s), blend(from->b, to->b, s), contrast,
                         opacity, brightness);
    }
    if (hoverRamp)
        hoverRamp->assign(c1.r, c1.g, c1.b, contrast, opacity, brightness + 10.0);
    return true;
}

long CDynamicColorData::readFromStream(CInputStream& stream)
{
    double readBrightness = 0.0, readContrast = 0.0, readOpacity = 0.0;
    int readTone = 0, readTone2 = 0, readTone3 = 0, count = 0;
    long code = stream.readDouble(readBrightness);
    if (!code)
        code = stream.readDouble(readContrast);
    if (!code)
        code = stream.readDouble(readOpacity);
    if (!code)
        code = stream.readInt32(readTone);
    if (!code)
        code = stream.readInt32(readTone2);
    if (!code)
        code = stream.readInt32(readTone3);
    if (!code)
        code = stream.readInt32(count);
    if (code)
        return ZIQ_PASS_ERROR(code);
    // Checked before any ramp is made, so a damaged count cannot ask for a huge gradient.
    if (count < 0 || count > MaxRampCount)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CDynamicColorData_readFromStream_RampCount Invalid colour ramp count %1 (at "
                               "most %2).",
                               CString::itos(count), CString::itos(MaxRampCount));

    // Ramps are made as their bytes arrive, so a count the stream cannot
    // back costs no memory up front; the record changes only once all is read.
    CStructArray<CPtrKeeper<CColor*>, 32> readRamps;
    for (int i = 0; i < count; ++i) {
        CPtrKeeper<CColor*>& ramp = readRamps.add();
        ramp.reset(new CColor);
        if (long err = ramp->readFromStream(stream, CColor::ERampRead::AlwaysCopy))
            return ZIQ_PASS_ERROR(err);
    }
    // Any nonzero flag byte means a hover ramp follows.
    unsigned char flag = 0;
    if (long err = stream.read(&flag, 1))
        return ZIQ_PASS_ERROR(err);
    CPtrKeeper<CColor*> readHover;
    if (flag) {
        readHover.reset(new CColor);
        if (long err = readHover->readFromStream(stream, CColor::ERampRead::AlwaysCopy))
            return ZIQ_PASS_ERROR(err);
    }

    // Everything has been read; only now is the record changed, each ramp taking over its read
    // shade.
    brightness = readBrightness;
    contrast = readContrast;
    opacity = readOpacity;
    tone = readTone;
    tone2 = readTone2;
    tone3 = readTone3;
    ramps.setItemCount(count);
    for (int i = 0; i < count; ++i)
        ramps[i].takeOver(readRamps[i]);
    hoverRamp.takeOver(readHover);
    return 0;
}

long CDynamicColorData::writeToStream(COutputStream& stream) const
{
    // The layout is the one readFromStream expects: three doubles, three int32 tones, the ramp
    // count, each ramp, a hover flag byte and the hover ramp if any. A failure stops writing but
    // leaves the bytes already written in the stream.
    long code = stream.writeDouble(brightness);
    if (!code)
        code = stream.writeDouble(contrast);
    if (!code)
        code = stream.writeDouble(opacity);
    if (!code)
        code = stream.writeInt32(tone);
    if (!code)
        code = stream.writeInt32(tone2);
    if (!code)
        code = stream.writeInt32(tone3);
    if (!code)
        code = stream.writeInt32(ramps.getItemCount());
    for (int i = 0; !code && i < ramps.getItemCount(); ++i)
        code = ramps[i]->writeToStream(stream);
    if (!code)
        code = stream.writeByte(hoverRamp ? 1 : 0);
    if (!code && hoverRamp)
        code = hoverRamp->writeToStream(stream);
    return code ? ZIQ_PASS_ERROR(code) : 0;
}

} // namespace ziq
