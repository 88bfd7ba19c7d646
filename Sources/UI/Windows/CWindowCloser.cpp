/*
 * Builds and runs the close queues: startNewQueue and addWindow fill a queue, runQueue sends
 * "pre-close-window" to each listed view, and the confirm and deny handlers record answers through
 * acceptReaction. Each queue keeps three parallel arrays sharing one index: window name, answered,
 * and latest answer. A queue completes only through checkAllPositiveReactions, which removes it
 * before sending "perform-close-window". A deny or a failing ask removes it with nothing sent, so
 * callers look the queue up again after any event.
 */
#include "UI/Windows/CWindowCloser.h"

#include "Core/App/CSystem.h"
#include "Core/Objects/CAttributeReader.h"
#include "Core/Objects/CObjectCreate.h"
#include "UI/Views/CView.h"
#include "UI/Windows/CWindowEvents.h"
#include "UI/Views/CViewEvents.h"

namespace ziq {

CWindowCloser::~CWindowCloser() = default;

void CWindowCloser::registerHandlers(CObjectHandlers& handlers)
{
    CObject::registerHandlers(handlers);
    handlers.regEvent(CWindowEvents::ConfirmCloseWindow, &_onConfirmCloseWindow);
    handlers.regEvent(CWindowEvents::DenyCloseWindow, &_onDenyCloseWindow);
}

CWindowCloser::CQueue& CWindowCloser::queueWithCreation(int queueId)
{
    // Returns the queue for this id, or a new empty one for an unknown id, with no performer name.
    return queues.insertNode(queueId)->value;
}

void CWindowCloser::removeQueue(int queueId)
{
    queues.erase(queueId);
}

CWindowCloser::CQueue const* CWindowCloser::findQueue(int queueId) const
{
    auto* node = queues.findNode(queueId);
    return node ? &node->value : nullptr;
}

int CWindowCloser::startNewQueue(CString const& name)
{
    // Post-increment: with nextQueueId at 1 this returns 1 and leaves 2, so ids are never reused,
    // even after removal.
    int const id = nextQueueId++;
    queueWithCreation(id).name = name;
    return id;
}

void CWindowCloser::addWindow(int queueId, CString const& windowName)
{
    CQueue& queue = queueWithCreation(queueId);
    // All three arrays grow together, so index i of reacted and positive always belongs to
    // windows[i].
    queue.windows.add(windowName);
    queue.reacted.add(false);
    queue.positive.add(false);
}

long CWindowCloser::runQueue(int queueId)
{
    // Makes sure the queue exists before the loop looks it up again.
    queueWithCreation(queueId);
    // The queue is looked up again after every event: an answer given inside
    // it may complete or cancel the queue, and the close may release windows.
    for (int i = 0;; ++i) {
        CQueue const* queue = findQueue(queueId);
        if (!queue)
            return 0;
        if (i >= queue->windows.getItemCount())
            break;
        cptr<CView*> view;
        // A listed view that cannot be found ends the run with that error and leaves the queue in
        // place.
        if (long err = findObjectChecked(view, queue->windows[i]))
            return ZIQ_PASS_OBJECT_ERROR(err);
        CAttributeMap params;
        // The view answers on the closer named here, quoting this queue id in its confirm or deny.
        params[CWindowEventKeys::QueueId] = queueId;
        params[CWindowEventKeys::WindowCloser].assignOptimal(getFullName());
        if (long err = view->runEvent(CViewEvents::PreCloseWindow, params)) {
            // The window stays open; the reason must not vanish unseen.
            CSystem::echoErrorCodeInfo(err);
            removeQueue(queueId);
            return 0;
        }
    }
    // Reached only while the queue still exists. Any window still to answer makes this a no-op,
    // and each later answer runs the same check.
    if (long err = checkAllPositiveReactions(queueId))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CWindowCloser::checkAllPositiveReactions(int queueId)
{
    CQueue const* queue = findQueue(queueId);
    if (!queue)
        return 0;
    // A window that has not answered, or whose latest answer was no, keeps the queue waiting.
    for (int i = 0; i < queue->windows.getItemCount(); ++i)
        if (!queue->reacted[i] || !queue->positive[i])
            return 0;
    cptr<CObject*> performer;
    // If the performer cannot be found, the error is returned and the queue stays.
    if (long err = findObjectChecked(performer, queue->name))
        return ZIQ_PASS_OBJECT_ERROR(err);
    // Gone before the event: the close may come back here.
    removeQueue(queueId);
    if (long err = performer->runEvent(CWindowEvents::PerformCloseWindow))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

void CWindowCloser::acceptReaction(int queueId, CString const& windowName, bool isPositive)
{
    // Answers for an unknown queue or an unlisted window are ignored.
    auto* node = queues.findNode(queueId);
    if (!node)
        return;
    CQueue& queue = node->value;
    int const index = queue.windows.find(windowName);
    if (index < 0)
        return;
    // A later answer overwrites an earlier one: confirm, then deny leaves reacted true and
    // positive false.
    queue.reacted[index] = true;
    queue.positive[index] = isPositive;
}

bool CWindowCloser::hasNegativeReaction(int queueId) const
{
    // Any recorded deny counts, also one that came before an earlier window
    // answered: such a queue could never complete.
    CQueue const* queue = findQueue(queueId);
    if (!queue)
        return false;
    for (int i = 0; i < queue->windows.getItemCount(); ++i)
        if (queue->reacted[i] && !queue->positive[i])
            return true;
    return false;
}

long CWindowCloser::onConfirmCloseWindow(CAttributeMap& params)
{
    int const queueId = CAttributeReader::integer(params, CWindowEventKeys::QueueId);
    CString const window = params[CWindowEventKeys::Window].getString();
    acceptReaction(queueId, window, true);
    if (long err = checkAllPositiveReactions(queueId))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CWindowCloser::onDenyCloseWindow(CAttributeMap& params)
{
    int const queueId = CAttributeReader::integer(params, CWindowEventKeys::QueueId);
    CString const window = params[CWindowEventKeys::Window].getString();
    acceptReaction(queueId, window, false);
    // True right after a recorded deny. Removing the queue here also makes runQueue stop asking
    // the remaining windows.
    if (hasNegativeReaction(queueId)) {
        // Removed without any event, so nothing closes and the queue id is never used again.
        removeQueue(queueId);
        return 0;
    }
    // Reached only when the deny named no listed window, so the answers are checked as for a
    // confirm.
    if (long err = checkAllPositiveReactions(queueId))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

// The handler table holds only these static adapters; each casts the object and passes any error
// upward.
long CWindowCloser::_onConfirmCloseWindow(CObject* object, CAttributeMap& params)
{
    if (long err = static_cast<CWindowCloser*>(object)->onConfirmCloseWindow(params))
        return ZIQ_PASS_ERROR(err);
    return 0;
}

long CWindowCloser::_onDenyCloseWindow(CObject* object, CAttributeMap& params)
{
    if (long err = static_cast<CWindowCloser*>(object)->onDenyCloseWindow(params))
        return ZIQ_PASS_ERROR(err);
    return 0;
}

} // namespace ziq
