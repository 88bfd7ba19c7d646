#include "Platform/X11/CPlatX11Display.h"

#include <poll.h>

#include "Platform/CPlatMainLoop.h"

namespace ziq {

namespace {

CPlatX11Display* current = nullptr;
constexpr size_t KeptErrors = 32;

} // namespace

CPlatX11Display* CPlatX11Display::acquire(char const* name)
{
    if (!CPlatMainLoop::instance().isMainThread())
        return nullptr;
    if (!current) {
        Display* display = XOpenDisplay(name);
        if (!display)
            return nullptr;
        current = new CPlatX11Display(display);
    }
    ++current->users;
    return current;
}

void CPlatX11Display::release()
{
    if (!current || !CPlatMainLoop::instance().isMainThread())
        return;
    if (--current->users > 0)
        return;
    delete current;
    current = nullptr;
}

CPlatX11Display* CPlatX11Display::get()
{
    return current;
}

CPlatX11Display::CPlatX11Display(Display* display)
    : display(display), self(std::make_shared<CPlatX11Display*>(this))
{
    previousHandler = XSetErrorHandler(&onError);
    fdWatch = CPlatMainLoop::instance().addFdWatch(ConnectionNumber(display), [this] { processEvents(); });
}

CPlatX11Display::~CPlatX11Display()
{
    *self = nullptr;
    CPlatMainLoop::instance().removeFdWatch(fdWatch);
    // The errors of the last requests still come to us.
    XSync(display, False);
    XErrorHandler const installed = XSetErrorHandler(previousHandler);
    // A handler installed after ours chains to ours: it stays.
    if (installed != &onError)
        XSetErrorHandler(installed);
    XCloseDisplay(display);
}

void CPlatX11Display::addWindow(Window window, EventHandler handler)
{
    if (handler)
        windows[window] = std::make_shared<EventHandler>(std::move(handler));
}

void CPlatX11Display::removeWindow(Window window)
{
    windows.erase(window);
}

CPlatX11Display::FilterToken CPlatX11Display::addEventFilter(EventFilter filter)
{
    if (!filter)
        return 0;
    filters[++lastToken] = std::make_shared<EventFilter>(std::move(filter));
    return lastToken;
}

bool CPlatX11Display::removeEventFilter(FilterToken token)
{
    return filters.erase(token) > 0;
}

int CPlatX11Display::processEvents()
{
    int count = 0;
    // XPending reads what the fd holds; the loop also empties Xlib's queue
    // of events read earlier by calls that waited for a reply.
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        dispatch(event);
        ++count;
    }
    return count;
}

bool CPlatX11Display::dispatchNext(bool wait, int waitMs)
{
    while (XPending(display) == 0) {
        if (!wait)
            return false;
        pollfd p{ConnectionNumber(display), POLLIN, 0};
        int const ready = ::poll(&p, 1, waitMs);
        if (ready == 0)
            return false;
        if (ready < 0 || (p.revents & (POLLERR | POLLNVAL)))
            return false;
    }
    XEvent event;
    XNextEvent(display, &event);
    dispatch(event);
    return true;
}

void CPlatX11Display::dispatchQueuedLater()
{
    if (isDispatchPosted || XEventsQueued(display, QueuedAlready) == 0)
        return;
    isDispatchPosted = true;
    std::weak_ptr<CPlatX11Display*> weak = self;
    CPlatMainLoop::instance().post([weak] {
        if (auto alive = weak.lock())
            if (CPlatX11Display* connection = *alive) {
                connection->isDispatchPosted = false;
                connection->processEvents();
            }
    });
}

void CPlatX11Display::sync()
{
    XSync(display, False);
    dispatchQueuedLater();
}

void CPlatX11Display::clearErrors()
{
    errorCount = 0;
    errors.clear();
}

void CPlatX11Display::dispatch(XEvent& event)
{
    // Copies of the lists: a handler may add or remove filters and windows.
    std::vector<std::shared_ptr<EventFilter>> filterList;
    for (auto const& [token, filter] : filters)
        filterList.push_back(filter);
    for (auto const& filter : filterList)
        if ((*filter)(event))
            return;
    auto it = windows.find(event.xany.window);
    if (it == windows.end())
        return;
    std::shared_ptr<EventHandler> handler = it->second;
    (*handler)(event);
}

int CPlatX11Display::onError(Display* display, XErrorEvent* event)
{
    if (current && display == current->display) {
        ++current->errorCount;
        if (current->errors.size() >= KeptErrors)
            current->errors.erase(current->errors.begin());
        current->errors.push_back(
            CError{event->error_code, event->request_code, event->minor_code, event->resourceid});
        return 0;
    }
    // Another connection's error: whoever handled them before us decides.
    if (current && current->previousHandler)
        return current->previousHandler(display, event);
    return 0;
}

} // namespace ziq
