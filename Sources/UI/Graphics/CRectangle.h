#pragma once
// Geometry of the editor: rectangles and points in doubles (layout, window
// coordinates) and in ints (pixel areas of bitmaps and sectors).
#include <cmath>
#include <cstdint>

#include "Core/Text/CString.h"

namespace ziq {

struct CRectangle {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    // Below 1e-5 in either extent counts as empty.
    static constexpr double EmptyLimit = 1e-5;

    bool isEmpty() const { return width < EmptyLimit || height < EmptyLimit; }
    // Cuts this rectangle to clip. An empty rectangle stays as it is; an
    // empty clip leaves 0, 0, 0, 0.
    void intersect(const CRectangle& clip);
    // Every value within `tolerance` of other's.
    bool isNear(const CRectangle& other, double tolerance) const;

    // "(x y; width x height)", each value with two decimals.
    operator CString() const;
};

struct CRectangleInt {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

struct CPoint {
    double x = 0;
    double y = 0;

    // A coordinate rounded to a tenth, halves away from zero, so that a
    // later rounding to whole pixels does not flip on the noise of sums.
    static double preroundCoord(double value) { return std::round(value * 10.0) * 0.1; }
};

struct CPointInt {
    int32_t x = 0;
    int32_t y = 0;
};

} // namespace ziq
