#include "Platform/X11/CPlatX11Display.h"

#include <poll.h>

#include <algorithm>

#include "Platform/CPlatMainLoop.h"
// Last: Xlib's names stand for the pointers from here on.
#include "Platform/X11/CPlatX11Api.h"

namespace ziq {

namespace {

CPlatX11Display* current = nullptr;
constexpr size_t KeptErrors = 32;

// Every connection of ours, the lost ones still held included. The error
// handlers are the process's, installed while there is one.
std::vector<CPlatX11Display*> instances;
XErrorHandler previousHandler = nullptr;
XIOErrorHandler previousIOHandler = nullptr;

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
    release(current);
}

void CPlatX11Display::release(CPlatX11Display* display)
{
    if (!display || !CPlatMainLoop::instance().isMainThread() ||
        std::find(instances.begin(), instances.end(), display) == instances.end())
        return;
    if (--display->users > 0)
        return;
    if (current == display)
        current = nullptr;
    delete display;
}

CPlatX11Display* CPlatX11Display::get()
{
    return current;
}

bool CPlatX11Display::isLost(Display* display)
{
    CPlatX11Display const* ours = find(display);
    return ours && ours->lost;
}

bool CPlatX11Display::hasManagerState(Display* display, Window window)
{
    Atom const wmState = XInternAtom(display, "WM_STATE", True);
    if (wmState == None)
        return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool const listed = XGetWindowProperty(display, window, wmState, 0, 0, False, AnyPropertyType, &type, &format,
                                           &count, &after, &data) == Success &&
                        type != None;
    if (data)
        XFree(data);
    return listed;
}

CPlatX11Display* CPlatX11Display::find(Display* display)
{
    for (CPlatX11Display* ours : instances)
        if (ours->display == display)
            return ours;
    return nullptr;
}

CPlatX11Display::CPlatX11Display(Display* display) : display(display), self(std::make_shared<CPlatX11Display*>(this))
{
    if (instances.empty()) {
        previousHandler = XSetErrorHandler(&onError);
        previousIOHandler = XSetIOErrorHandler(&onIOError);
    }
    instances.push_back(this);
    // Xlib's own exit handler would end the process after an I/O error.
    XSetIOErrorExitHandler(display, &onIOErrorExit, nullptr);
    fdWatch = CPlatMainLoop::instance().addFdWatch(ConnectionNumber(display), [this] { processEvents(); });
}

CPlatX11Display::~CPlatX11Display()
{
    *self = nullptr;
    unwatch();
    // The errors of the last requests still come to us.
    if (!lost)
        XSync(display, False);
    // Once, even for a lost connection: it frees what Xlib holds for it. Our
    // handlers stay for it, as closing may find the connection broken.
    XCloseDisplay(display);
    instances.erase(std::remove(instances.begin(), instances.end(), this), instances.end());
    if (instances.empty()) {
        XErrorHandler const installed = XSetErrorHandler(previousHandler);
        // A handler installed after ours chains to ours: it stays.
        if (installed != &onError)
            XSetErrorHandler(installed);
        XIOErrorHandler const installedIO = XSetIOErrorHandler(previousIOHandler);
        if (installedIO != &onIOError)
            XSetIOErrorHandler(installedIO);
    }
}

void CPlatX11Display::unwatch()
{
    if (fdWatch)
        CPlatMainLoop::instance().removeFdWatch(fdWatch);
    fdWatch = 0;
}

CPlatX11Display::FilterToken CPlatX11Display::addLossListener(LossListener listener)
{
    if (!listener)
        return 0;
    lossListeners[++lastToken] = std::make_shared<LossListener>(std::move(listener));
    return lastToken;
}

void CPlatX11Display::removeLossListener(FilterToken token)
{
    lossListeners.erase(token);
}

void CPlatX11Display::markLost()
{
    if (lost)
        return;
    lost = true;
    if (current == this)
        current = nullptr;
    // Inside Xlib now: the rest waits for the main loop. The connection is
    // looked up again there, as it may be gone by then.
    Display* const gone = display;
    CPlatMainLoop::instance().post([gone] {
        if (CPlatX11Display* ours = find(gone))
            ours->handleLoss();
    });
}

void CPlatX11Display::handleLoss()
{
    if (!lost || lossHandled)
        return;
    lossHandled = true;
    unwatch();
    std::vector<std::pair<FilterToken, std::shared_ptr<LossListener>>> const listeners(lossListeners.begin(),
                                                                                       lossListeners.end());
    Display* const gone = display;
    for (auto const& [token, listener] : listeners) {
        // A listener may have removed others, or released the connection.
        if (find(gone) != this)
            return;
        if (lossListeners.count(token))
            (*listener)();
    }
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
    // of events read earlier by calls that waited for a reply. A handler may
    // find the connection lost.
    while (!lost && XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        dispatch(event);
        ++count;
    }
    // A broken connection stays readable: the loop must not spin on it.
    if (lost)
        unwatch();
    return count;
}

bool CPlatX11Display::dispatchNext(bool wait, int waitMs)
{
    for (;;) {
        bool const pending = !lost && XPending(display) > 0;
        if (lost) {
            unwatch();
            return false;
        }
        if (pending)
            break;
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
    if (lost || isDispatchPosted || XEventsQueued(display, QueuedAlready) == 0)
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
    if (lost)
        return;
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
    if (CPlatX11Display* ours = find(display)) {
        ++ours->errorCount;
        if (ours->errors.size() >= KeptErrors)
            ours->errors.erase(ours->errors.begin());
        ours->errors.push_back(CError{event->error_code, event->request_code, event->minor_code, event->resourceid});
        return 0;
    }
    // Another connection's error: whoever handled them before us decides.
    if (previousHandler)
        return previousHandler(display, event);
    return 0;
}

int CPlatX11Display::onIOError(Display* display)
{
    if (CPlatX11Display* ours = find(display)) {
        ours->markLost();
        return 0;
    }
    if (previousIOHandler)
        return previousIOHandler(display);
    return 0;
}

void CPlatX11Display::onIOErrorExit(Display* display, void*)
{
    // Returning is what keeps the process alive.
    if (CPlatX11Display* ours = find(display))
        ours->markLost();
}

} // namespace ziq
