/*
 * Builds and serves colour ramps. assign derives 256 shades of one hue by going from sRGB through
 * XYZ to L*a*b* and back, assignARGBIntLinear scales each channel linearly, and the stream methods
 * read or write an opacity plus the planar ramp. The ramp is either a pool block this object frees
 * or stream bytes it only points to. takeOwnedRamp and freeOwnedRamp switch between the two, so
 * after each method here at most one of the two pointers is set. The static converters expose the
 * same helpers on their own.
 */
#include "Other/Graphics/CColor.h"

#include <cmath>
#include <cstring>

#include "Core/App/CErrorCodeInfo.h"
#include "Core/Memory/CMemoryBlockPoolAllocator.h"
#include "Core/Streams/CInputStream.h"
#include "Core/Streams/COutputStream.h"

namespace ziq {

namespace {

// sRGB with the D65 white.
constexpr double WhiteX = 95.047;
constexpr double WhiteY = 100.0;
constexpr double WhiteZ = 108.883;

double linearise(double v)
{
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double compand(double v)
{
    return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

// CIE L*a*b* companding: a cube root above the 0.008856 threshold and a straight line below it.
// labInverse undoes it and tests the cube against the same threshold.
double labF(double t)
{
    return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0;
}

double labInverse(double t)
{
    double const cube = t * t * t;
    return cube > 0.008856 ? cube : (t - 16.0 / 116.0) / 7.787;
}

// Linear RGB (0..1) to XYZ with white Y = 100.
void linearToXYZ(double r, double g, double b, double& x, double& y, double& z)
{
    // The sRGB matrix scaled by 100: linear white (1, 1, 1) gives (95.05, 100, 108.9), the white
    // constants above.
    x = 41.24 * r + 35.76 * g + 18.05 * b;
    y = 21.26 * r + 71.52 * g + 7.22 * b;
    z = 1.93 * r + 11.92 * g + 95.05 * b;
}

// XYZ scaled to white Y = 1 to linear RGB.
void xyzToLinear(double x, double y, double z, double& r, double& g, double& b)
{
    r = 3.2406 * x - 1.5372 * y - 0.4986 * z;
    g = 1.8758 * y + 0.0415 * z - 0.9689 * x;
    b = 0.0557 * x - 0.2040 * y + 1.0570 * z;
}

unsigned char toByte(double v)
{
    // Written as !(v > 0) so that NaN also clamps to 0. Rounding adds 0.5, so 0.5 gives 128 (127.5
    // + 0.5).
    if (!(v > 0.0))
        v = 0.0;
    else if (v > 1.0)
        v = 1.0;
    return static_cast<unsigned char>(static_cast<int>(v * 255.0 + 0.5));
}

} // namespace

// Members start at their defaults, so the assignment finds no owned block to free.
CColor::CColor(CColor const& other)
{
    *this = other;
}

CColor& CColor::operator=(CColor const& other)
{
    if (&other == this)
        return *this;
    opacity = other.opacity;
    rampRef = other.rampRef;
    // other owns its ramp only when its reference is null. Such a ramp is copied into this
    // object's block, reusing it if present. A referencing or empty colour is shared as its
    // pointer, and any block owned here is freed.
    if (!other.rampRef && other.rampOwned) {
        std::memcpy(takeOwnedRamp(), other.rampOwned, RampBytes);
    } else {
        freeOwnedRamp();
        rampRef = other.rampRef;
    }
    return *this;
}

CColor::~CColor()
{
    freeOwnedRamp();
}

unsigned char* CColor::takeOwnedRamp()
{
    if (!rampOwned)
        rampOwned = static_cast<unsigned char*>(CMemoryBlockPoolAllocator::allocmem(RampBytes));
    rampRef = nullptr;
    return rampOwned;
}

void CColor::freeOwnedRamp()
{
    if (rampOwned)
        CMemoryBlockPoolAllocator::freemem(rampOwned);
    rampOwned = nullptr;
}

void CColor::assign(int r, int g, int b, double contrast, double opacityValue, double brightness)
{
    unsigned char* ramp = takeOwnedRamp();
    opacity = opacityValue;

    double x, y, z;
    linearToXYZ(linearise(r / 255.0), linearise(g / 255.0), linearise(b / 255.0), x, y, z);
    double const fx = labF(x / WhiteX);
    double const fy = labF(y / WhiteY);
    double const fz = labF(z / WhiteZ);
    double const lightness = 116.0 * fy - 16.0;
    // a*/500 and b*/200: the hue and chroma every shade keeps.
    double const da = fx - fy;
    double const db = fy - fz;

    double const top = lightness + brightness;
    // The exponent comes from the contrast: 0.5 gives 1 (linear), 1.0 gives 0 (every shade equals
    // top), 0 gives 4. Example: with contrast 0.5, lightness 50 and brightness 0, shade 255 is 50
    // and shades 0 to 8 are 50 * 8 / 255, about 1.57.
    double const e = (2.0 - 2.0 * contrast) * (2.0 - 2.0 * contrast);
    for (int i = 0; i < ShadeCount; ++i) {
        // The darkest shades share one floor.
        double const li = std::pow((i < 8 ? 8 : i) / 255.0, e) * top;
        double const fyi = (li + 16.0) / 116.0;
        // Back to XYZ with white Y = 1: x and z are scaled by their white and divided by 100,
        // while y needs no scale.
        double const xi = WhiteX * labInverse(da + fyi) / 100.0;
        double const yi = labInverse(fyi);
        double const zi = WhiteZ * labInverse(fyi - db) / 100.0;
        double lr, lg, lb;
        xyzToLinear(xi, yi, zi, lr, lg, lb);
        // Planar layout: red fills bytes 0 to 255, green 256 to 511 and blue 512 to 767, each
        // indexed by shade.
        ramp[i] = toByte(compand(lr));
        ramp[ShadeCount + i] = toByte(compand(lg));
        ramp[2 * ShadeCount + i] = toByte(compand(lb));
    }
}

void CColor::assignARGBIntLinear(int argb)
{
    unsigned char* ramp = takeOwnedRamp();
    int const channel[3] = {(argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF};
    for (int c = 0; c < 3; ++c) {
        // Shade i is the channel times i / 255, rounded. For channel 200, shade 128 is 100.4,
        // giving 100; shade 255 is the channel itself and shade 0 is black.
        for (int i = 0; i < ShadeCount; ++i)
            ramp[c * ShadeCount + i] = static_cast<unsigned char>(std::floor(channel[c] * i / 255.0 + 0.5));
    }
}

void CColor::getRGB(unsigned char& r, unsigned char& g, unsigned char& b, int index) const
{
    unsigned char const* ramp = getRamp();
    if (index < 0 || index >= ShadeCount || !ramp) {
        r = g = b = 255;
        return;
    }
    r = ramp[index];
    g = ramp[ShadeCount + index];
    b = ramp[2 * ShadeCount + index];
}

void CColor::getRGB(int& r, int& g, int& b, int index) const
{
    unsigned char cr, cg, cb;
    getRGB(cr, cg, cb, index);
    r = cr;
    g = cg;
    b = cb;
}

long CColor::readFromStream(CInputStream& stream, ERampRead mode)
{
    double value = 0.0;
    if (long code = stream.readDouble(value))
        return ZIQ_PASS_ERROR(code);
    // Drawing turns the opacity into an integer weight.
    if (!(value >= 0.0 && value <= 1.0))
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CColor_readFromStream_InvalidOpacity Invalid colour opacity %1.",
                               CString::ftos(value, 6));

    // When getDataPtr gives null, the copying branch runs even in reference mode.
    unsigned char const* inPlace = mode == ERampRead::ReferenceInMemory ? stream.getDataPtr() : nullptr;
    if (inPlace) {
        // Only a ramp wholly inside the stream's bytes may be referenced.
        if (long code = stream.skip(RampBytes))
            return ZIQ_PASS_ERROR(code);
        freeOwnedRamp();
        rampRef = inPlace;
    } else {
        // The record is read into a local buffer first, so a short read leaves the current ramp as
        // it was.
        unsigned char shades[RampBytes];
        if (long code = stream.read(shades, RampBytes))
            return ZIQ_PASS_ERROR(code);
        std::memcpy(takeOwnedRamp(), shades, RampBytes);
    }
    // Set last: every failure above returns before any member changes.
    opacity = value;
    return 0;
}

long CColor::writeToStream(COutputStream& stream) const
{
    unsigned char const* ramp = getRamp();
    if (!ramp)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CColor_writeToStream_NoRamp Colour without shades cannot be written.");
    long code = stream.writeDouble(opacity);
    if (!code)
        code = stream.write(ramp, RampBytes);
    return code ? ZIQ_PASS_ERROR(code) : 0;
}

void CColor::convertRGBtoXYZ(CColorRGB const& in, CColorXYZ& out)
{
    linearToXYZ(linearise(in.r / 255.0), linearise(in.g / 255.0), linearise(in.b / 255.0), out.x, out.y, out.z);
}

void CColor::convertXYZtoRGB(CColorXYZ const& in, CColorRGB& out)
{
    double r, g, b;
    xyzToLinear(in.x / 100.0, in.y / 100.0, in.z / 100.0, r, g, b);
    // The results are not clamped, so colours outside sRGB can fall outside 0..255. White (95.047,
    // 100, 108.883) gives about 255 on each channel.
    out.r = compand(r) * 255.0;
    out.g = compand(g) * 255.0;
    out.b = compand(b) * 255.0;
}

void CColor::convertXYZtoLAB(CColorXYZ const& in, CColorLAB& out)
{
    double const fx = labF(in.x / WhiteX);
    double const fy = labF(in.y / WhiteY);
    double const fz = labF(in.z / WhiteZ);
    out.l = 116.0 * fy - 16.0;
    out.a = 500.0 * (fx - fy);
    out.b = 200.0 * (fy - fz);
}

void CColor::convertLABtoXYZ(CColorLAB const& in, CColorXYZ& out)
{
    double const fy = (in.l + 16.0) / 116.0;
    out.x = WhiteX * labInverse(in.a / 500.0 + fy);
    out.y = WhiteY * labInverse(fy);
    out.z = WhiteZ * labInverse(fy - in.b / 200.0);
}

} // namespace ziq
