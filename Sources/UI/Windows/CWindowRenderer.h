#pragma once
// A window's renderer as the views see it: its native handles, its global
// origin, the window that opened it and the events views run on it. It
// names itself in the "window" attribute of its parent, the window's root
// view, which is how every view of the window finds it.
#include <cstdint>

#include "Core/CAttribute.h"
#include "Core/CObject.h"
#include "Core/CString.h"

namespace ziq {

// X11 handles of a window: its own top-level window (0 for a window inside
// the host's view) and the window its content is drawn in. Zeros headless.
struct CWindowOSData {
    uint64_t window = 0;
    uint64_t contentView = 0;
};

class CWindowRenderer : public CObject {
public:
    static constexpr char const* Tag = "ui:window-renderer";

    CWindowOSData osData;
    double actualX = 0.0;
    double actualY = 0.0;
    bool isWindowCreated = false;
    // The root view's "unique-name", read when the renderer starts.
    CString uniqueName;
    // The window whose view opened this one; none for the main window.
    CWindowRenderer* parentWindow = nullptr;  // not owned

    static CObject* create() { return new CWindowRenderer; }
    static void registerHandlers(CObjectHandlers& handlers);

    long init() override;

    CObject* getRootView() const { return getParent(); }
    CWindowRenderer* getMainWindow();
    // Publishes the origin as "actual-x" and "actual-y".
    virtual long updateWindowOrigin();
    // The root view's size (its clip rectangle); 0 x 0 without a laid-out
    // root view.
    void getWindowSize(double& width, double& height) const;
    // Whether this window lies behind `other` in the desktop's order of the
    // editor's windows; also true when either is not listed there (a window
    // inside the host's view never is), so among unlisted windows the one
    // asked about counts as in front.
    bool isBelowWindow(CWindowRenderer const& other) const;
    // Stores the global position in the input-device record and warps the
    // system pointer there.
    virtual long onMoveMouseCursor(CAttributeMap& params);
    // The root view's area changed; the native window follows it once
    // there is one. Nothing to do without.
    virtual long onUpdateWindowBounds(CAttributeMap& params);

    static long _onUpdateWindowOrigin(CObject* object);
    static long _onUpdateWindowBounds(CObject* object, CAttributeMap& params);
    static long _onMoveMouseCursor(CObject* object, CAttributeMap& params);
};

} // namespace ziq
