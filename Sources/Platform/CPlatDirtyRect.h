#pragma once
// The part of a window that waits to be painted: the smallest rectangle
// holding every rectangle asked for since the last paint (window pixels).
#include "Platform/CPlatWindow.h"

namespace ziq {

struct CPlatDirtyRect {
    int x = 0, y = 0, width = 0, height = 0;

    bool isEmpty() const { return width <= 0 || height <= 0; }
    // An empty rectangle adds nothing; the union stops at the int range.
    void add(int x, int y, int width, int height);
    // The "paint" parameters "x", "y", "width", "height", then empty; false
    // (nothing put) when empty.
    bool take(CPlatEventParams& paint);
};

} // namespace ziq
