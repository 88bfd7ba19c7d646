/*
 * Tracks, separately for each thread, how deep it is inside editor requests and listener walks,
 * and from that picks how a message for an editor is delivered. The scope objects raise and lower
 * the two depths. getMode reads them: any open request means Hold, otherwise any open walk means
 * Post. Connectors held during a request wait in a per-thread list until runHeld drains it once no
 * request is open. forget removes a dying connector's entries before they can run.
 */
#include "Other/Interface/CParamInterfaceDelivery.h"

#include "Other/Interface/CParamInterfaceBaseConnector.h"

namespace ziq {

CParamInterfaceDelivery::CThreadState& CParamInterfaceDelivery::state()
{
    // Each thread gets its own depths and held list, so none of these functions takes a lock.
    thread_local CThreadState threadState;
    return threadState;
}

CParamInterfaceDelivery::CRequestScope::CRequestScope()
{
    ++state().requestDepth;
}

CParamInterfaceDelivery::CRequestScope::~CRequestScope()
{
    --state().requestDepth;
}

CParamInterfaceDelivery::CWalkScope::CWalkScope()
{
    ++state().walkDepth;
}

CParamInterfaceDelivery::CWalkScope::~CWalkScope()
{
    --state().walkDepth;
}

CParamInterfaceDelivery::Mode CParamInterfaceDelivery::getMode()
{
    CThreadState const& s = state();
    if (s.requestDepth > 0)
        return Hold;
    // A request outranks a walk: a walk nested inside a request still gives Hold, and Direct is
    // only returned when both depths are zero.
    return s.walkDepth > 0 ? Post : Direct;
}

bool CParamInterfaceDelivery::isInRequest()
{
    return state().requestDepth > 0;
}

void CParamInterfaceDelivery::hold(CParamInterfaceBaseConnector* connector, int clientId)
{
    auto& held = state().held;
    for (auto const& entry : held)
        if (entry.first == connector && entry.second == clientId)
            return;
    // Entries are kept in the order they were first held, and runHeld delivers them in that order.
    held.emplace_back(connector, clientId);
}

void CParamInterfaceDelivery::runHeld()
{
    CThreadState& s = state();
    // A nested call does nothing here; the outermost caller runs the held list after its request
    // scope has closed.
    if (s.requestDepth > 0)
        return;
    // A handler's own request runs what it held itself; the list is shared,
    // so each entry is taken out before its queue runs.
    while (!s.held.empty()) {
        auto const entry = s.held.front();
        s.held.erase(s.held.begin());
        entry.first->deliverHeld(entry.second);
    }
}

void CParamInterfaceDelivery::forget(CParamInterfaceBaseConnector* connector)
{
    auto& held = state().held;
    // Walks the list backwards so that erasing an entry never skips the one after it.
    for (size_t i = held.size(); i-- > 0;)
        if (held[i].first == connector)
            held.erase(held.begin() + long(i));
}

} // namespace ziq
