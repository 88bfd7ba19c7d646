/*
 * Implements the rectangle's clipping, its tolerance comparison and its text form. The text form
 * fills a fixed 160-byte buffer through two helpers that share a moving write pointer and keep the
 * text zero-terminated, so an overlong value is cut short instead of overrunning the buffer.
 */
#include "UI/Graphics/CRectangle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ziq {

namespace {

// Hundredths rounded half away from zero; a value that rounds to 0 prints
// without a sign.
void appendValue(char*& out, char const* end, double v)
{
    // Far beyond any window: kept printable rather than exact.
    if (!(std::fabs(v) < 1e15))
        v = std::isnan(v) ? 0.0 : (v < 0 ? -1e15 : 1e15);
    // Example: 0.125 gives 12.5 hundredths, and llround makes that 13, printed as "0.13". -0.004
    // gives -0.4, which rounds to 0 and prints as "0.00" with no sign.
    long long hundredths = std::llround(v * 100.0);
    char const* sign = hundredths < 0 ? "-" : "";
    // Negating in unsigned arithmetic avoids signed overflow when taking the magnitude.
    unsigned long long magnitude = hundredths < 0 ? 0ULL - static_cast<unsigned long long>(hundredths)
                                                  : static_cast<unsigned long long>(hundredths);
    int n = std::snprintf(out, static_cast<size_t>(end - out), "%s%llu.%02llu", sign, magnitude / 100, magnitude % 100);
    // snprintf reports the length it wanted, not what it wrote. When the text was cut, the pointer
    // stops on the last byte, where snprintf put the terminator.
    if (n > 0)
        out += n < end - out ? n : end - out - 1;
}

void appendText(char*& out, char const* end, char const* text)
{
    while (*text && out < end - 1)
        *out++ = *text++;
    *out = 0;
}

} // namespace

// Each edge is clamped into the clip. A rectangle wholly outside collapses to zero width or height
// at the clip's border, not to 0, 0, 0, 0. Example: 20, 0, 5, 5 cut to 0, 0, 10, 10 gives x 10 and
// width 0.
void CRectangle::intersect(const CRectangle& clip)
{
    if (isEmpty())
        return;
    if (clip.isEmpty()) {
        *this = CRectangle{};
        return;
    }
    double const cl = clip.x, cr = clip.x + clip.width;
    double const ct = clip.y, cb = clip.y + clip.height;
    double const left = std::min(cr, std::max(cl, x));
    double const right = std::min(cr, std::max(cl, x + width));
    double const top = std::min(cb, std::max(ct, y));
    double const bottom = std::min(cb, std::max(ct, y + height));
    x = left;
    y = top;
    width = right - left;
    height = bottom - top;
}

bool CRectangle::isNear(const CRectangle& o, double tolerance) const
{
    return std::fabs(x - o.x) <= tolerance && std::fabs(y - o.y) <= tolerance &&
           std::fabs(width - o.width) <= tolerance && std::fabs(height - o.height) <= tolerance;
}

CRectangle::operator CString() const
{
    char text[160];
    char* out = text;
    char const* end = text + sizeof text;
    *out = 0;
    appendText(out, end, "(");
    appendValue(out, end, x);
    appendText(out, end, " ");
    appendValue(out, end, y);
    appendText(out, end, "; ");
    appendValue(out, end, width);
    appendText(out, end, " x ");
    appendValue(out, end, height);
    appendText(out, end, ")");
    return CString(text);
}

} // namespace ziq
