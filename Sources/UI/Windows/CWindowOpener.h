#pragma once
// "ui:window-opener": opens windows and popups of the editor on request once
// an object in their way (usually the popup the same click told to close)
// is gone. Requests wait in a queue that is looked at once when a request
// comes and then on each tick of a timer child ("update-timer") that exists
// only while requests wait; a request still waiting after "wait-timeout"
// seconds is dropped. The new window is a child of the owner view, which
// hears "popup-created"; a popup's owner window also hears "popup-changed".
#include "Core/Containers/CArray.h"
#include "Core/Containers/cptr.h"
#include "Core/Objects/CAttribute.h"
#include "Core/Objects/CObject.h"
#include "Core/Text/CString.h"

namespace ziq {

class CView;

class CWindowOpener : public CObject {
public:
    static constexpr char const* Tag = "ui:window-opener";

    struct CQueueItem {
        CString parentPath;
        CString windowTag;
        CString windowName;
        CAttributeMap windowParams;
        bool isShowError = false;
        // Empty: nothing to wait for.
        CString waitObjectPath;
        // Main-loop clock seconds.
        double requestTime = 0.0;
        double waitTimeout = 0.0;
    };

    ~CWindowOpener() override;

    static CObject* create() { return new CWindowOpener; }
    static void registerHandlers(CObjectHandlers& handlers);

    // Queues the request, or overwrites in place the one with the same
    // parent path and tag, then runs an update pass. A request made while a
    // pass runs (from an event the pass sent) is only queued: that pass
    // looks at it before it ends.
    long openWindowDelayed(CString const& parentPath, CString const& windowTag, CString const& windowName,
                           CAttributeMap const& windowParams, CString const& waitObjectPath, bool isShowError);
    // One pass: opens what no longer waits, drops what waited too long,
    // then keeps a timer child exactly while requests wait. Each request
    // leaves the queue before its window is opened, so a failure never
    // opens it twice.
    virtual long onUpdateTimer();
    // Creates the window under the owner view and reports it. An owner that
    // is gone or no view opens nothing. With isShowError the owner shows a
    // failure, also one of the reports, in place of returning it.
    long doOpenWindow(CQueueItem const& item);
    long checkTimerObject();

    int getQueueCount() const { return queue.getItemCount(); }
    CQueueItem const& getQueueItem(int index) const { return queue[index]; }
    CObject* getUpdateTimer() const { return updateTimer; }

    static long _onUpdateTimer(CObject* object);

private:
    long openWindow(CQueueItem const& item, CView& owner);

    CStructArray<CQueueItem, 32> queue;
    cptr<CObject*> updateTimer;
    bool isPassRunning = false;
};

} // namespace ziq
