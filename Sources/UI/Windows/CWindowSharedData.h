#pragma once
// What the windows of one editor share ("ui.window-shared-data"), as far as
// the views read and write it: the editor clock, the input-device record,
// the pointer hide count, the popup counter, the delayed window opener, the
// hit test over the windows and the hover view.
#include <cstdint>

#include "Core/CAttribute.h"
#include "Core/CArray.h"
#include "Core/CObject.h"
#include "Core/CString.h"

namespace ziq {

class CView;

// The input devices as the windows last reported them; positions global.
struct CHIDInfo {
    double x = 0.0;
    double y = 0.0;
    double refX = 0.0;
    double refY = 0.0;
    bool isButtonL = false;
    bool isButtonR = false;
    bool isAlt = false;
    bool isCtrl = false;
    bool isShift = false;
};

class CWindowSharedData : public CObject {
public:
    static constexpr char const* Tag = "ui:window-shared-data";

    double time = 0.0;
    CHIDInfo hidInfo;
    int32_t cursorHideCounter = 0;
    bool isCursorHidden = false;
    int32_t popupCounter = 0;

    // Full names of the registered window objects, in registration order.
    CStructArray<CString, 32> registeredWindows;
    // Full names of the hover view and its ancestor views, innermost first.
    CStructArray<CString, 32> hoverChain;
    bool isHoverChanging = false;
    // A hover change asked for while one runs: its view's full name (empty
    // for none), carried out when the running one ends.
    bool isHoverPending = false;
    CString pendingHoverView;

    static CObject* create() { return new CWindowSharedData; }
    static void registerHandlers(CObjectHandlers& handlers) { CObject::registerHandlers(handlers); }

    // Queues the creation of window `windowTag` named `windowName` under the
    // opener, once `waitFor` no longer resolves. The window layer does the
    // work; without it the request is logged and dropped.
    virtual long openWindowDelayed(CString const& openerName, CString const& windowTag, CString const& windowName,
                                   CAttributeMap const& attributes, CString const& waitFor, bool isShowError);

    // A name registered twice stays listed once; a removal closes the gap.
    void registerWindow(CString const& fullName);
    void unregisterWindow(CString const& fullName);
    // The view under a global point, the newest window first; a blocked
    // window is passed over. Null when no window has a view there.
    virtual CView* getViewAt(double x, double y, bool isHintLookup);
    // Makes the view (or none) the hover view, sending "mouse-exit",
    // "mouse-enter" and "mouse-top-exit" along the old and new chains.
    virtual long setHoverView(CView* view);

    int getWindowCount() const { return registeredWindows.getItemCount(); }
    CString const& getWindowName(int index) const { return registeredWindows[index]; }

private:
    long changeHoverView(CString const& viewName);
};

} // namespace ziq
