#pragma once
// "ui:window-closer": the close queues of one editor. A queue names the
// object that performs the close (the closing window's renderer) and lists
// the root views of the windows that go with it. Each listed view is asked
// with "pre-close-window" and answers on the closer with
// "confirm-close-window" or "deny-close-window", at once or later; once all
// have confirmed the queue is removed and "perform-close-window" goes to the
// performing object. A deny removes the queue and nothing closes.
#include <cstdint>

#include "Core/Containers/CArray.h"
#include "Core/Containers/CMap.h"
#include "Core/Objects/CAttribute.h"
#include "Core/Objects/CObject.h"
#include "Core/Text/CString.h"

namespace ziq {

class CWindowCloser : public CObject {
public:
    static constexpr char const* Tag = "ui:window-closer";

    struct CQueue {
        // Root views' full names in the order added; no duplicate check.
        CStructArray<CString, 32> windows;
        // Per window: it has answered, and its latest answer was yes.
        CArray<bool, 32> reacted;
        CArray<bool, 32> positive;
        // The object that gets "perform-close-window"; empty for a queue
        // made by addWindow or runQueue on an unknown id.
        CString name;
    };

    ~CWindowCloser() override;

    static CObject* create() { return new CWindowCloser; }
    static void registerHandlers(CObjectHandlers& handlers);

    // Ids start at 1 and are never given twice.
    int startNewQueue(CString const& name);
    void addWindow(int queueId, CString const& windowName);
    // Asks each window in order; stops once the queue is gone (completed or
    // cancelled inside an answer). A failing "pre-close-window" cancels the
    // queue: its error is logged and the call succeeds.
    long runQueue(int queueId);
    // Sends "perform-close-window" once every window confirmed and none
    // denied; the queue is removed before the event runs.
    long checkAllPositiveReactions(int queueId);
    void acceptReaction(int queueId, CString const& windowName, bool isPositive);
    // Whether any window of the queue has a negative answer recorded.
    bool hasNegativeReaction(int queueId) const;
    int getQueueCount() const { return queues.getItemCount(); }
    CQueue const* findQueue(int queueId) const;

    virtual long onConfirmCloseWindow(CAttributeMap& params);
    virtual long onDenyCloseWindow(CAttributeMap& params);

    static long _onConfirmCloseWindow(CObject* object, CAttributeMap& params);
    static long _onDenyCloseWindow(CObject* object, CAttributeMap& params);

private:
    CQueue& queueWithCreation(int queueId);
    void removeQueue(int queueId);

    int32_t nextQueueId = 1;
    CMap<int, CQueue> queues;
};

} // namespace ziq
