#pragma once
// The drag state a control keeps while the user drags on it: each pointer
// move becomes a step (`delta`) and an accumulated position (`dragPos`),
// with fine adjustment, limits, axis locks and a parent drag whose steps it
// follows. While it runs it listens to the editor's input-device record, so
// pointer moves the program makes (back to the origin, around the display
// edges) never count as the user's movement. It may hide the pointer for
// the drag and return it to where the drag began; in tablet mode it never
// hides or moves it.
#include "Core/Objects/CTarget.h"
#include "UI/Graphics/CRectangle.h"
#include "UI/Windows/CGlobalSettings.h"
#include "UI/Windows/CHIDInfo.h"

namespace ziq {

class CView;

class CDragInfo : public CHIDInfoUpdateHandler {
public:
    bool isMinX = false;
    bool isMinY = false;
    bool isMaxX = false;
    bool isMaxY = false;
    CPoint minPos;
    CPoint maxPos;
    CTarget<CGlobalSettings*> globalSettings;
    // The limits cut the step of the raw offset (setMinMax) rather than
    // clamp the position (setMinMaxAuto, setMinMaxFromRect).
    bool isOffsetLimited = false;
    // The owner sets the locks and lockPos after start, which clears them.
    bool isLockX = false;
    bool isLockY = false;
    // This drag hid the pointer and owes one show.
    bool isCursorHidden = false;
    bool isReturnToOrigin = false;
    bool isStarted = false;
    // The axis the one-axis limits set: y when true.
    bool isVertical = false;
    CPoint lastPos;
    CPoint delta;
    CDragInfo* parent = nullptr; // not owned
    bool isHideCursor = false;
    CPoint origin;
    CView* view = nullptr; // the owner's view; not owned
    CPoint dragPos;
    // The sum of the steps since the start, before any limit.
    CPoint totalDelta;
    CPoint lockPos;

    CDragInfo() = default;
    CDragInfo(CDragInfo const&) = delete;
    CDragInfo& operator=(CDragInfo const&) = delete;
    // A running drag ends as stop ends it.
    ~CDragInfo() override;

    // A running drag is stopped before it starts again. Always 0.
    long start(CView* dragView, CDragInfo* parentDrag, bool isVerticalAxis, bool isHide, bool isReturn);
    // Takes the pointer's movement since the last update; isFine is Shift.
    void update(bool isFine);
    // The limits and locks applied to the current delta alone.
    void applyDeltaLimits();
    void stop();

    void setMinMax(double min, double max);
    void setMinMaxAuto();
    void setMinMaxFromRect(CRectangle const& outer, CRectangle const& inner);

    void moveCursorToOrigin();
    // Puts the pointer at the centre of rect (view coordinates) and makes
    // that the origin, whether or not a drag runs.
    void center(CRectangle const& rect);
    double getCursorDistance() const;
    // Asks the view's window to carry the pointer across the display when
    // it nears an edge.
    void wrapAroundCursor();

    void handleMouseMove() override;

private:
    CHIDInfo* getHIDInfo() const;
    // Without a settings object a drag has factor 1.0 and no tablet mode.
    bool isTabletMode();
    void hideCursorOnce();
    // The steps of stop after the check that a drag runs.
    void finish();
};

} // namespace ziq
