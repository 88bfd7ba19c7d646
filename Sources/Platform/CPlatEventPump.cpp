/*
 * Gives out the attached event pump or a headless one that runs scripted callbacks oldest first,
 * then one piece of the main loop's posted work.
 */
#include "Platform/CPlatEventPump.h"

#include "Platform/CPlatMainLoop.h"

namespace ziq {

namespace {
CPlatEventPump* attached = nullptr;
}

CPlatEventPump* CPlatEventPump::get()
{
    return attached ? attached : &CPlatHeadlessEventPump::instance();
}

void CPlatEventPump::attachBackend(CPlatEventPump* backend)
{
    attached = backend;
}

bool CPlatHeadlessEventPump::dispatchNext(bool)
{
    if (!events.empty()) {
        // Off the queue before it runs: the event may script or pump more.
        Event event = std::move(events.front());
        events.pop_front();
        event();
        return true;
    }
    // True only when the main loop had posted work to run; the wait flag changes nothing here.
    return CPlatMainLoop::instance().runOnePosted();
}

void CPlatHeadlessEventPump::script(Event event)
{
    if (event)
        events.push_back(std::move(event));
}

CPlatHeadlessEventPump& CPlatHeadlessEventPump::instance()
{
    static CPlatHeadlessEventPump pump;
    return pump;
}

} // namespace ziq
