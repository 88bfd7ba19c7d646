#pragma once
// Cuts a segment to a box in doubles, once per segment (outcodes: left 8,
// right 4, top 2, bottom 1). The start is moved first, then the end, each
// onto the first of the left, right, top and bottom edges its code names.
#include <cmath>

#include "UI/Graphics/CRectangle.h"

namespace ziq {

class CLineClipper {
public:
    double left, top, right, bottom;

    int outcode(CPoint const& p) const
    {
        return (p.x < left ? 8 : 0) | (p.x > right ? 4 : 0) | (p.y < top ? 2 : 0) | (p.y > bottom ? 1 : 0);
    }

    // False when the segment misses the box; a segment with a coordinate
    // that is not finite, or an empty box, misses it too.
    bool clip(CPoint& p, CPoint& q) const
    {
        if (!(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(q.x) && std::isfinite(q.y)))
            return false;
        if (!(left <= right && top <= bottom))
            return false;
        int cp = outcode(p), cq = outcode(q);
        // Each move clears one edge of one end; rounding cannot loop forever.
        for (int moves = 0; moves < 8; ++moves) {
            if ((cp | cq) == 0)
                return true;
            if (cp & cq)
                return false;
            bool const first = cp != 0;
            CPoint& m = first ? p : q;
            CPoint const& o = first ? q : p;
            int const code = first ? cp : cq;
            if (code & 8) {
                m.y += (o.y - m.y) * (left - m.x) / (o.x - m.x);
                m.x = left;
            } else if (code & 4) {
                m.y += (o.y - m.y) * (right - m.x) / (o.x - m.x);
                m.x = right;
            } else if (code & 2) {
                m.x += (o.x - m.x) * (top - m.y) / (o.y - m.y);
                m.y = top;
            } else {
                m.x += (o.x - m.x) * (bottom - m.y) / (o.y - m.y);
                m.y = bottom;
            }
            // Far-out ends can overflow the slide; such a segment is dropped.
            if (!(std::isfinite(m.x) && std::isfinite(m.y)))
                return false;
            (first ? cp : cq) = outcode(m);
        }
        return (cp | cq) == 0;
    }
};

} // namespace ziq
