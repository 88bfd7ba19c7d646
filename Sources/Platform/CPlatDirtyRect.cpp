/*
 * Grows a rectangle to the union of every non-empty rectangle added, and hands it over as paint
 * parameters, leaving it empty.
 */
#include "Platform/CPlatDirtyRect.h"

#include <algorithm>
#include <cstdint>

#include "Platform/CPlatWindowEvents.h"

namespace ziq {

void CPlatDirtyRect::add(int rx, int ry, int rw, int rh)
{
    if (rw <= 0 || rh <= 0)
        return;
    if (isEmpty()) {
        x = rx;
        y = ry;
        width = rw;
        height = rh;
        return;
    }
    // Edges are computed in 64 bits so that x + width cannot overflow; with x = 2000000000 and
    // width = 500000000 the right edge is 2500000000, and the width is then clamped to INT32_MAX.
    int64_t const left = std::min<int64_t>(x, rx), top = std::min<int64_t>(y, ry);
    int64_t const right = std::max<int64_t>(int64_t(x) + width, int64_t(rx) + rw);
    int64_t const bottom = std::max<int64_t>(int64_t(y) + height, int64_t(ry) + rh);
    x = int(left);
    y = int(top);
    width = int(std::min<int64_t>(right - left, INT32_MAX));
    height = int(std::min<int64_t>(bottom - top, INT32_MAX));
}

bool CPlatDirtyRect::take(CPlatEventParams& paint)
{
    if (isEmpty())
        return false;
    paint.setDouble(CPlatWindowEventKeys::X, x);
    paint.setDouble(CPlatWindowEventKeys::Y, y);
    paint.setDouble(CPlatWindowEventKeys::Width, width);
    paint.setDouble(CPlatWindowEventKeys::Height, height);
    // Zeroed so that isEmpty holds until the next add.
    x = y = width = height = 0;
    return true;
}

} // namespace ziq
