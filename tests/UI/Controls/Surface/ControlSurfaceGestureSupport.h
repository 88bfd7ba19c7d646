#pragma once
// Pointer gestures on control surfaces: presses, moves and releases as the
// window hands them to the view, with the pointer record moved alike, on
// surfaces whose points are laid out from 10 x 10 images.
#include <gtest/gtest.h>

#include <vector>

#include "ControlSurfaceEditSupport.h"
#include "UI/DrawingTestSupport.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Views/CViewEvents.h"

namespace ziqtest {

using CSGestureIndex = ziq::CControlSurfaceStructs::CCSPointIndex;

// Keys and buttons held during a pointer event.
enum CSGestureKeys : unsigned {
    CSShift = 1,
    CSCtrl = 2,
    CSAlt = 4,
    CSBothButtons = 8, // the right button down as well
    CSDoubleClick = 16,
};

class ControlSurfaceGestureFixture : public ControlSurfaceEditFixture {
protected:
    void SetUp() override
    {
        ControlSurfaceEditFixture::SetUp();
        for (int i = 0; i < 4; ++i)
            putSolidImage(gestureImages, i, 10, 10);
        int const sizes[6][2] = {{16, 20}, {16, 20}, {8, 6}, {600, 6}, {10, 6}, {16, 20}};
        for (int k = 0; k < 6; ++k)
            putSolidImage(gestureImages, 200 + k, sizes[k][0], sizes[k][1]);
    }

    // The surface's view at the window's top-left corner, w x h, and its
    // points laid out there.
    void layOut(ziq::CControlSurface* cs, double w, double h)
    {
        cs->imageSet = &gestureImages;
        cs->viewArea->totalRect = ziq::CRectangle{0.0, 0.0, w, h};
        cs->viewArea->clipRect = cs->viewArea->totalRect;
        cs->surfaceArea = ziq::CRectangle{0.0, 0.0, w, h};
        EXPECT_EQ(cs->updateControlSurface(), 0);
    }

    static ziq::CAttributeMap pointerEvent(double x, double y, unsigned keys)
    {
        using K = ziq::CViewEventKeys;
        ziq::CAttributeMap map;
        map[K::X] = x;
        map[K::Y] = y;
        map[K::IsShift] = int((keys & CSShift) != 0);
        map[K::IsCtrl] = int((keys & CSCtrl) != 0);
        map[K::IsAlt] = int((keys & CSAlt) != 0);
        return map;
    }
    long press(ziq::CControlSurface* cs, double x, double y, unsigned keys = 0)
    {
        pointerTo(viewOrigin.x + x, viewOrigin.y + y);
        ziq::CAttributeMap map = pointerEvent(x, y, keys);
        map[ziq::CViewEventKeys::IsDoubleClick] = int((keys & CSDoubleClick) != 0);
        return cs->onMousePress(map);
    }
    // A move with the left button down.
    long move(ziq::CControlSurface* cs, double x, double y, unsigned keys = 0)
    {
        pointerTo(viewOrigin.x + x, viewOrigin.y + y);
        ziq::CAttributeMap map = pointerEvent(x, y, keys);
        map[ziq::CViewEventKeys::Button] = int('L');
        map[ziq::CViewEventKeys::IsButtonL] = 1;
        map[ziq::CViewEventKeys::IsButtonR] = int((keys & CSBothButtons) != 0);
        return cs->onMouseMove(map);
    }
    long release(ziq::CControlSurface* cs, double x, double y, unsigned keys = 0)
    {
        pointerTo(viewOrigin.x + x, viewOrigin.y + y);
        ziq::CAttributeMap map = pointerEvent(x, y, keys);
        return cs->onMouseRelease(map);
    }

    static std::vector<CSGestureIndex> selected(ziq::CControlSurface* cs)
    {
        std::vector<CSGestureIndex> out;
        for (int i = 0; i < cs->selection->getSelectedPointCount(false); ++i)
            out.push_back(*cs->selection->getSelectedPoint(i, false));
        return out;
    }
    static void select(ziq::CControlSurface* cs, std::vector<int> const& points, int layer = 0)
    {
        for (int p : points)
            cs->selection->selectPoint(CSGestureIndex{layer, p}, true);
    }

    ziq::CImageSet gestureImages;
    // Where the view's top-left corner stands on the display.
    ziq::CPoint viewOrigin;
};

} // namespace ziqtest
