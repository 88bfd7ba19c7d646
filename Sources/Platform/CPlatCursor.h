#pragma once
// The system pointer as the editor drives it: hide, show and warp, and what
// pointer and keyboard report now. A backend reaches the desktop (X11 while
// the editor holds a display connection); without one the headless store
// keeps the state, which tests read and set.
namespace ziq {

// The pointer's global position, the primary and secondary buttons and the
// Alt, Ctrl and Shift keys as they are held now.
struct CPlatPointerState {
    double x = 0.0;
    double y = 0.0;
    bool isButtonL = false;
    bool isButtonR = false;
    bool isAlt = false;
    bool isCtrl = false;
    bool isShift = false;
};

class CPlatCursor {
public:
    virtual ~CPlatCursor() = default;

    virtual void hide() = 0;
    virtual void show() = 0;
    // Moves the pointer to a global (screen) position.
    virtual void warp(double x, double y) = 0;
    virtual CPlatPointerState query() = 0;

    // The process-wide cursor; never null: the attached backend while there
    // is one, otherwise the headless store.
    static CPlatCursor* get();
    // Null goes back to the headless store. The caller keeps the backend
    // alive until it detaches it.
    static void attachBackend(CPlatCursor* backend);
};

// Remembers what was asked of the pointer instead of doing it; a warp moves
// the position that query reports, tests set the buttons and keys.
class CPlatHeadlessCursor : public CPlatCursor {
public:
    bool isHidden = false;
    bool isButtonL = false;
    bool isButtonR = false;
    bool isAlt = false;
    bool isCtrl = false;
    bool isShift = false;
    int hideCalls = 0;
    int showCalls = 0;
    int warpCalls = 0;
    double x = 0.0;
    double y = 0.0;

    void hide() override;
    void show() override;
    void warp(double toX, double toY) override;
    CPlatPointerState query() override;
    void reset() { *this = CPlatHeadlessCursor(); }

    static CPlatHeadlessCursor& instance();
};

} // namespace ziq
