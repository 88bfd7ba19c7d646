#pragma once
// The window drag body ("ui:window-drag"): a frame that moves its window
// while the left button drags it (or has the window manager move it) and
// asks the window to come back onto the screen on release. Whether a window
// may be dragged is its root view's "is-window-draggable", read once. Base
// of the helper windows' bodies.
#include "Core/Objects/CTarget.h"
#include "UI/Controls/Display/CFrame.h"
#include "UI/Windows/CDragInfo.h"

namespace ziq {

class CWinDrag : public CFrame {
public:
    static constexpr char const* Tag = "ui:window-drag";

    CDragInfo dragInfo;
    // The root view's own flag as it read it; the body's copy hides it.
    bool isWindowDraggable = false;
    bool isDragging = false;
    // The drag's first move still asks the desktop to take it over.
    bool isDesktopMoveAsked = false;
    // The window's "actual-x" and "actual-y" at the last accepted press.
    double windowStartX = 0.0;
    double windowStartY = 0.0;
    // The renderer named by the root view's "window".
    CTarget<CObject*> window;

    ~CWinDrag() override;
    static CObject* create();

    long init() override;
    void performRelease() override;
    long onMouseMove(CAttributeMap& params) override;
    long onMousePress(CAttributeMap& params) override;
    long onMouseRelease(CAttributeMap& params) override;
};

} // namespace ziq
