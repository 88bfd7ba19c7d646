#pragma once
// The pointer of an X display: hidden and shown through XFixes on the root
// window (for the whole screen, as the editor's drags expect), warped on
// the root, and asked for where it is and which buttons and keys are held
// (Ctrl is the Control key here).
#include <X11/Xlib.h>

#include "Platform/CPlatCursor.h"

namespace ziq {

class CPlatX11Cursor : public CPlatCursor {
public:
    // The display stays the caller's and must outlive the cursor.
    explicit CPlatX11Cursor(Display* display);
    // A pointer still hidden by this cursor is shown again.
    ~CPlatX11Cursor() override;
    CPlatX11Cursor(CPlatX11Cursor const&) = delete;
    CPlatX11Cursor& operator=(CPlatX11Cursor const&) = delete;

    // The server counts hides per client: each hide wants one show. Without
    // the XFixes extension the pointer stays visible.
    void hide() override;
    void show() override;
    void warp(double x, double y) override;
    CPlatPointerState query() override;

    bool isHidingAvailable() const { return hasFixes; }
    // The hides of this cursor not yet shown again.
    int getHideCount() const { return hidden; }

private:
    Display* display;
    Window root;
    bool hasFixes = false;
    int hidden = 0;
};

} // namespace ziq
