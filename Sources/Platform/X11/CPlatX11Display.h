#pragma once
// The process's one connection to the X display, shared by every editor:
// opened for the first user, closed after the last. Xlib is used on the main
// thread only. The connection's fd is watched through the main loop, so its
// events are read and handed to the windows that asked for them whenever
// the loop (or a host's run loop behind it) sees the fd readable.
//
// Errors the server reports for our requests are recorded, never fatal:
// Xlib's default handler would end the host. Errors of other connections go
// on to the handler that was installed before ours.
//
// A lost connection (the server gone, the socket broken) is survived too:
// Xlib's I/O error ends in our handler instead of exit(), the connection is
// marked lost, its fd is no longer watched and its loss listeners hear of it
// once. From then on nothing is asked of Xlib for it (the last release only
// closes it), and the next acquire opens a new connection.
#include <X11/Xlib.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace ziq {

class CPlatX11Display {
public:
    using EventHandler = std::function<void(XEvent&)>;
    // True: the event was the filter's and goes nowhere else.
    using EventFilter = std::function<bool(XEvent&)>;
    using FilterToken = uint64_t;
    using LossListener = std::function<void()>;

    struct CError {
        unsigned char errorCode = 0;
        unsigned char requestCode = 0;
        unsigned char minorCode = 0;
        unsigned long resourceId = 0;
    };

    // Main thread. The open connection, or a new one to `name` (null: the
    // DISPLAY variable's); each successful call wants one release(). Null
    // off the main thread or when no display can be opened.
    static CPlatX11Display* acquire(char const* name = nullptr);
    // Main thread. The last release closes the connection: the open one,
    // or the given one (which may be a lost one).
    static void release();
    static void release(CPlatX11Display* display);
    // The open connection; null when none (a lost one is not open).
    static CPlatX11Display* get();
    // Whether `display` is a connection of ours that was lost.
    static bool isLost(Display* display);
    // Whether a window manager lists `window` as a client of its own: it
    // carries WM_STATE.
    static bool hasManagerState(Display* display, Window window);

    Display* getDisplay() const { return display; }
    Window getRoot() const { return DefaultRootWindow(display); }
    int getUserCount() const { return users; }
    bool isLost() const { return lost; }

    // Called once, from the main loop, when the connection is lost; a
    // listener may remove itself or others.
    FilterToken addLossListener(LossListener listener);
    void removeLossListener(FilterToken token);
    // Finishes a loss seen inside an Xlib call: the fd is unwatched and the
    // listeners are told. Runs by itself on the main loop after a loss.
    void handleLoss();

    // The events whose window is `window` go to `handler` (one per window).
    void addWindow(Window window, EventHandler handler);
    void removeWindow(Window window);
    // Filters see every event first, oldest filter first; 0 for an empty one.
    FilterToken addEventFilter(EventFilter filter);
    bool removeEventFilter(FilterToken token);

    // Reads what has arrived and dispatches every queued event; returns how
    // many were dispatched.
    int processEvents();
    // Dispatches one queued event: true. With none, false at once, or with
    // `wait`, once one arrived (up to `waitMs`; negative: no limit).
    bool dispatchNext(bool wait, int waitMs = -1);
    // Sends the requests made so far and waits for the server's answers, so
    // that the errors they cause are recorded.
    void sync();
    // Events read while a call waited for a reply sit in Xlib's queue and
    // leave the fd unreadable: when there are any, they are dispatched at
    // the main loop's next pump. For whoever made such a call.
    void dispatchQueuedLater();

    // The errors recorded since the last clearErrors(), oldest first (the
    // last 32 are kept; the count goes on).
    int getErrorCount() const { return errorCount; }
    std::vector<CError> const& getErrors() const { return errors; }
    void clearErrors();

private:
    CPlatX11Display(Display* display);
    ~CPlatX11Display();
    void dispatch(XEvent& event);

    static int onError(Display* display, XErrorEvent* event);
    static int onIOError(Display* display);
    static void onIOErrorExit(Display* display, void* self);
    static CPlatX11Display* find(Display* display);
    void markLost();
    void unwatch();

    Display* display;
    int users = 0;
    uint64_t fdWatch = 0;
    bool lost = false;
    bool lossHandled = false;
    std::map<FilterToken, std::shared_ptr<LossListener>> lossListeners;
    std::map<Window, std::shared_ptr<EventHandler>> windows;
    std::map<FilterToken, std::shared_ptr<EventFilter>> filters;
    FilterToken lastToken = 0;
    int errorCount = 0;
    std::vector<CError> errors;
    bool isDispatchPosted = false;
    // Cleared when the connection closes: a posted dispatch finds nobody.
    std::shared_ptr<CPlatX11Display*> self;
};

} // namespace ziq
