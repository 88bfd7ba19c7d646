#include "Platform/X11/CPlatX11Window.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include "Platform/CPlatCursor.h"
#include "Platform/CPlatMainLoop.h"
#include "Platform/CPlatWindowEvents.h"
#include "Platform/X11/CPlatX11Clipboard.h"
#include "Platform/X11/CPlatX11Cursor.h"
#include "Platform/X11/CPlatX11Display.h"
#include "Platform/X11/CPlatX11Target.h"
// Last: Xlib's names stand for the pointers from here on.
#include "Platform/X11/CPlatX11Api.h"

namespace ziq {

namespace {

constexpr long WindowEvents = ButtonPressMask | ButtonReleaseMask | PointerMotionMask | LeaveWindowMask |
                              EnterWindowMask | KeyPressMask | KeyReleaseMask | ExposureMask | StructureNotifyMask |
                              FocusChangeMask;

// Whole pixels, at least one: X has no empty windows.
unsigned int pixels(double extent)
{
    if (!(extent >= 1.0))
        return 1;
    return unsigned(std::min<double>(std::ceil(extent), CPlatImage::MaxExtent));
}

int position(double at)
{
    if (!std::isfinite(at))
        return 0;
    return int(std::lround(std::clamp(at, -32768.0, 32767.0)));
}

CPlatX11WindowBackend* shared = nullptr;
std::vector<CPlatX11WindowBackend*> retired;
int sharedUsers = 0;

} // namespace

CPlatX11Window::CPlatX11Window(CPlatX11WindowBackend& backend, Window parent, double x, double y, double width,
                               double height, CPlatWindowClient* client, CPlatX11Window* owner, char const* name)
    : backend(backend), display(backend.getDisplay()->getDisplay()), parent(parent), client(client), width(width),
      height(height), managed(!parent && name), self(std::make_shared<CPlatX11Window*>(this))
{
    CPlatX11Display& connection = *backend.getDisplay();
    int const errorsBefore = connection.getErrorCount();
    XSetWindowAttributes attributes{};
    // No background: the server leaves exposed pixels alone until we blit.
    attributes.background_pixmap = None;
    attributes.event_mask = WindowEvents;
    attributes.override_redirect = parent || managed ? False : True;
    unsigned long const mask = CWBackPixmap | CWEventMask | CWOverrideRedirect;
    Window const under = parent ? parent : connection.getRoot();
    window = XCreateWindow(display, under, parent ? 0 : position(x), parent ? 0 : position(y), pixels(width),
                           pixels(height), 0, CopyFromParent, InputOutput, CopyFromParent, mask, &attributes);
    connection.sync();
    if (!window || connection.isLost() || connection.getErrorCount() != errorsBefore) {
        if (window && !connection.isLost())
            XDestroyWindow(display, window);
        window = 0;
        return;
    }
    connection.addWindow(window, [this](XEvent& event) { handleEvent(event); });
    target = std::make_unique<CPlatX11Target>(display, window);
    if (parent) {
        XMapWindow(display, window);
        mapped = true;
        // Whether the host's window can be seen, followed from now on (asked
        // after selecting, so that no change falls between). A filter, not a
        // window handler: another child of the same windows hears it too.
        // The selections stay with the host's windows: their events then
        // find nobody.
        watchAncestors();
        isVisible = isParentViewable();
        parentFilter = connection.addEventFilter([this](XEvent& event) { return handleParentEvent(event); });
    } else {
        this->owner = owner;
        isVisible = !owner || owner->isShowing();
        if (managed)
            describeToWindowManager(name, x, y);
    }
    XFlush(display);
}

CPlatX11Window::~CPlatX11Window()
{
    *self = nullptr;
    backend.forget(this);
    if (parentFilter)
        backend.getDisplay()->removeEventFilter(parentFilter);
    if (!window)
        return;
    backend.getDisplay()->removeWindow(window);
    target.reset();
    if (isLive()) {
        XDestroyWindow(display, window);
        XFlush(display);
    }
}

void CPlatX11Window::show(bool isKey)
{
    if (parent || !isLive())
        return;
    isShown = true;
    if (!isVisible) {
        // Mapped with its owner.
        wantsFocus = wantsFocus || isKey;
        return;
    }
    if (managed)
        updateTransientFor();
    XMapRaised(display, window);
    if (isKey) {
        if (mapped)
            XSetInputFocus(display, window, RevertToParent, CurrentTime);
        else
            wantsFocus = true;
    }
    backend.raiseModals();
    XFlush(display);
}

void CPlatX11Window::setModal()
{
    if (parent || !isLive())
        return;
    modal = true;
    backend.raiseModals();
    XFlush(display);
}

void CPlatX11Window::setFrame(double x, double y, double toWidth, double toHeight)
{
    width = toWidth;
    height = toHeight;
    if (!isLive())
        return;
    if (parent) {
        XResizeWindow(display, window, pixels(toWidth), pixels(toHeight));
    } else {
        XMoveResizeWindow(display, window, position(x), position(y), pixels(toWidth), pixels(toHeight));
        if (managed)
            setSizeHints(x, y);
    }
    XFlush(display);
}

void CPlatX11Window::getSize(double& w, double& h) const
{
    w = width;
    h = height;
}

void CPlatX11Window::getFrame(double& x, double& y, double& w, double& h) const
{
    x = y = 0.0;
    w = width;
    h = height;
    if (!isLive())
        return;
    Window child = 0;
    int rootX = 0, rootY = 0;
    if (XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &rootX, &rootY, &child)) {
        x = rootX;
        y = rootY;
    }
    backend.getDisplay()->dispatchQueuedLater();
}

void CPlatX11Window::invalidate(int x, int y, int w, int h)
{
    if (!isLive())
        return;
    bool const wasEmpty = dirty.isEmpty();
    dirty.add(x, y, w, h);
    // Pending rectangles of a hidden window wait for its mapping.
    if (wasEmpty && !dirty.isEmpty())
        postFlush();
}

void CPlatX11Window::postFlush()
{
    std::weak_ptr<CPlatX11Window*> weak = self;
    CPlatMainLoop::instance().post([weak] {
        if (auto alive = weak.lock())
            if (*alive)
                (*alive)->flushPaint();
    });
}

void CPlatX11Window::postShown()
{
    std::weak_ptr<CPlatX11Window*> weak = self;
    CPlatMainLoop::instance().post([weak] {
        auto alive = weak.lock();
        if (alive && *alive && (*alive)->isVisible && !(*alive)->dead)
            (*alive)->deliver(CPlatWindowEvents::WindowShown, nullptr);
    });
}

void CPlatX11Window::postHidden()
{
    std::weak_ptr<CPlatX11Window*> weak = self;
    CPlatMainLoop::instance().post([weak] {
        auto alive = weak.lock();
        if (alive && *alive && !(*alive)->isVisible && !(*alive)->dead)
            (*alive)->deliver(CPlatWindowEvents::WindowHidden, nullptr);
    });
}

bool CPlatX11Window::flushPaint()
{
    if (!isVisible || dead)
        return false;
    CPlatEventParams params;
    if (!dirty.take(params) || !isLive())
        return false;
    deliver(CPlatWindowEvents::Paint, &params);
    return true;
}

bool CPlatX11Window::handleParentEvent(XEvent const& event)
{
    if (dead || (event.type != UnmapNotify && event.type != MapNotify && event.type != ReparentNotify &&
                 event.type != PropertyNotify))
        return false;
    // Structure events name the window they were selected on first: only a
    // change of one of the host's windows themselves counts.
    Window const about = event.xany.window;
    Window const changed = event.type == UnmapNotify      ? event.xunmap.window
                           : event.type == MapNotify      ? event.xmap.window
                           : event.type == PropertyNotify ? event.xproperty.window
                                                          : event.xreparent.window;
    auto const found = std::find_if(ancestors.begin(), ancestors.end(),
                                    [about](CAncestor const& each) { return each.window == about; });
    if (about != changed || found == ancestors.end())
        return false;
    if (event.type == PropertyNotify) {
        // The host's top-level window named another window it belongs to
        // (Ardour does so as it shows it): openbox then forgets the windows
        // transient for it, and the host's window, raised, covers them.
        if (event.xproperty.atom == XA_WM_TRANSIENT_FOR)
            backend.restackOwnedBy(this);
        return false;
    }
    if (event.type == ReparentNotify) {
        // A window manager puts the host's top-level window into a frame of
        // its own: the frame is followed from then on.
        watchAncestors();
        // The answers were waited for: events read meanwhile must not wait
        // for more.
        backend.getDisplay()->dispatchQueuedLater();
    } else {
        // Known from the event alone: the host may destroy the window next,
        // and a request about it would fail.
        found->isMapped = event.type == MapNotify;
    }
    setParentViewable(isParentViewable());
    return false;
}

void CPlatX11Window::setParentViewable(bool isViewable)
{
    if (isViewable == isVisible)
        return;
    isVisible = isViewable;
    // Reported once the filters are done: the client may take windows down,
    // and with them filters.
    if (!isViewable) {
        postHidden();
    } else {
        // What changed while hidden and what the host's window now shows of
        // ours: one paint of the whole window.
        dirty.add(0, 0, int(pixels(width)), int(pixels(height)));
        postFlush();
        postShown();
    }
    backend.updateOwnedBy(this);
}

void CPlatX11Window::watchAncestors()
{
    Window const root = backend.getDisplay()->getRoot();
    std::vector<CAncestor> chain;
    Window at = parent;
    // Windows nest only so deep; the bound keeps a damaged answer from
    // holding the editor.
    for (int depth = 0; at && at != root && depth < 64; ++depth) {
        // Selected before its state is asked: no change falls between.
        bool const isKnown =
            std::any_of(ancestors.begin(), ancestors.end(), [at](CAncestor const& each) { return each.window == at; });
        if (!isKnown)
            XSelectInput(display, at, StructureNotifyMask | PropertyChangeMask);
        XWindowAttributes state;
        chain.push_back({at, XGetWindowAttributes(display, at, &state) && state.map_state != IsUnmapped});
        Window rootOf = 0, up = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, at, &rootOf, &up, &children, &count))
            break;
        if (children)
            XFree(children);
        at = up;
    }
    ancestors = std::move(chain);
}

bool CPlatX11Window::isParentViewable() const
{
    return !ancestors.empty() &&
           std::all_of(ancestors.begin(), ancestors.end(), [](CAncestor const& each) { return each.isMapped; });
}

Window CPlatX11Window::findHostTopLevel()
{
    if (!parent || !isLive())
        return 0;
    for (CAncestor const& ancestor : ancestors)
        if (CPlatX11Display::hasManagerState(display, ancestor.window))
            return ancestor.window;
    return ancestors.empty() ? 0 : ancestors.back().window;
}

void CPlatX11Window::describeToWindowManager(char const* name, double x, double y)
{
    auto const atom = [this](char const* atomName) { return XInternAtom(display, atomName, False); };
    auto const put = [this](Atom property, Atom type, int format, void const* data, size_t count) {
        XChangeProperty(display, window, property, type, format, PropModeReplace,
                        static_cast<unsigned char const*>(data), int(count));
    };
    std::string const text = name;
    bool const isAscii = std::all_of(text.begin(), text.end(), [](char c) { return (unsigned char)c < 0x80; });
    Atom const utf8 = atom("UTF8_STRING");
    put(XA_WM_NAME, isAscii ? XA_STRING : utf8, 8, text.data(), text.size());
    put(atom("_NET_WM_NAME"), utf8, 8, text.data(), text.size());
    // The window's own close box draws in it; the manager's would be a
    // second one. Its close request comes as a close of the window.
    long const motifNoDecorations[5] = {2, 0, 0, 0, 0};
    Atom const motif = atom("_MOTIF_WM_HINTS");
    put(motif, motif, 32, motifNoDecorations, 5);
    long const dialog = long(atom("_NET_WM_WINDOW_TYPE_DIALOG"));
    put(atom("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, &dialog, 1);
    long const protocols = long(atom("WM_DELETE_WINDOW"));
    put(atom("WM_PROTOCOLS"), XA_ATOM, 32, &protocols, 1);
    // Input: the keyboard is given to it; normal state when mapped.
    long const hints[9] = {InputHint | StateHint, True, NormalState, 0, 0, 0, 0, 0, 0};
    put(XA_WM_HINTS, XA_WM_HINTS, 32, hints, 9);
    setSizeHints(x, y);
    updateTransientFor();
}

void CPlatX11Window::setSizeHints(double x, double y)
{
    // Placed where the editor puts it, of the editor's size only.
    long const w = long(pixels(width)), h = long(pixels(height));
    long const hints[18] = {USPosition | USSize | PPosition | PSize | PMinSize | PMaxSize,
                            position(x),
                            position(y),
                            w,
                            h,
                            w,
                            h,
                            w,
                            h,
                            0,
                            0,
                            0,
                            0,
                            0,
                            0,
                            0,
                            0,
                            NorthWestGravity};
    XChangeProperty(display, window, XA_WM_NORMAL_HINTS, XA_WM_SIZE_HINTS, 32, PropModeReplace,
                    reinterpret_cast<unsigned char const*>(hints), 18);
}

Window CPlatX11Window::updateTransientFor()
{
    // The nearest owner the window manager knows of: a named window, or the
    // host's top-level window of the embedded one.
    CPlatX11Window* above = owner;
    while (above && !above->parent && !above->managed)
        above = above->owner;
    Window const target = !above ? 0 : above->parent ? above->findHostTopLevel() : above->window;
    if (!target || !isLive())
        return 0;
    long const value = long(target);
    XChangeProperty(display, window, XA_WM_TRANSIENT_FOR, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<unsigned char const*>(&value), 1);
    backend.getDisplay()->dispatchQueuedLater();
    return target;
}

void CPlatX11Window::restackAboveOwner()
{
    if (!managed || !isShown || !isVisible || !isLive())
        return;
    // The same value again: a window manager reads the property anew.
    Window const target = updateTransientFor();
    if (!target)
        return;
    // Just above that window, not above every other program's; through the
    // window manager where there is one (ICCCM's synthetic request).
    XWindowChanges changes{};
    changes.sibling = target;
    changes.stack_mode = Above;
    XReconfigureWMWindow(display, window, DefaultScreen(display), CWSibling | CWStackMode, &changes);
    // It waited for the server's answer.
    backend.getDisplay()->dispatchQueuedLater();
}

bool CPlatX11Window::owns(CPlatX11Window const* other) const
{
    // Owners are few levels deep; the bound keeps a cycle from holding us.
    int depth = 0;
    for (CPlatX11Window const* at = other ? other->owner : nullptr; at && depth < 64; at = at->owner, ++depth)
        if (at == this)
            return true;
    return false;
}

Window CPlatX11Window::findRootChild(Window of) const
{
    Window const root = backend.getDisplay()->getRoot();
    Window at = of;
    for (int depth = 0; at && depth < 64; ++depth) {
        Window rootOf = 0, up = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, at, &rootOf, &up, &children, &count))
            return 0;
        if (children)
            XFree(children);
        if (up == root)
            return at;
        at = up;
    }
    return 0;
}

bool CPlatX11Window::isCovered()
{
    return findCover(nullptr);
}

bool CPlatX11Window::isCoveredAt(int x, int y)
{
    int const at[] = {x, y};
    return findCover(at);
}

bool CPlatX11Window::findCover(int const* at)
{
    if (parent || !isLive() || !mapped)
        return false;
    Window const self = findRootChild(window);
    XWindowAttributes own{};
    if (!self || !XGetWindowAttributes(display, self, &own))
        return false;
    // What the window owns (its lists, the windows it opened) covers nothing.
    std::vector<Window> ours{self};
    for (CPlatX11Window* each : backend.getWindows())
        if (owns(each) && each->isLive())
            ours.push_back(findRootChild(each->window));
    Window rootOf = 0, up = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, backend.getDisplay()->getRoot(), &rootOf, &up, &children, &count))
        return false;
    bool covered = false;
    bool isAbove = false; // bottom first: the windows after ours lie above it
    for (unsigned int i = 0; i < count && !covered; ++i) {
        if (children[i] == self) {
            isAbove = true;
            continue;
        }
        if (!isAbove || std::find(ours.begin(), ours.end(), children[i]) != ours.end())
            continue;
        XWindowAttributes other{};
        if (!XGetWindowAttributes(display, children[i], &other) || other.map_state != IsViewable ||
            other.c_class == InputOnly)
            continue;
        if (at)
            covered =
                other.x <= at[0] && at[0] < other.x + other.width && other.y <= at[1] && at[1] < other.y + other.height;
        else
            covered = other.x < own.x + own.width && own.x < other.x + other.width && other.y < own.y + own.height &&
                      own.y < other.y + other.height;
    }
    if (children)
        XFree(children);
    backend.getDisplay()->dispatchQueuedLater();
    return covered;
}

void CPlatX11Window::bringToFront()
{
    if (!managed) {
        show(false);
        return;
    }
    if (!isShown || !isVisible || !isLive())
        return;
    updateTransientFor();
    XRaiseWindow(display, window);
    if (backend.isOffered("_NET_ACTIVE_WINDOW")) {
        // Asked by a click on the editor's button: a direct request of the
        // user's, as a pager's is (source 2), which no manager refuses.
        XEvent message{};
        message.xclient.type = ClientMessage;
        message.xclient.window = window;
        message.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
        message.xclient.format = 32;
        message.xclient.data.l[0] = 2;
        message.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, backend.getDisplay()->getRoot(), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &message);
    }
    backend.raiseModals();
    XFlush(display);
}

bool CPlatX11Window::beginDesktopMove()
{
    // Only a press of the real pointer: a manager follows the real one, and
    // would wait for a release that a sent press never has.
    if (!managed || !isPressHeld || lastPress.send_event || !isLive() || !backend.isOffered("_NET_WM_MOVERESIZE"))
        return false;
    isPressHeld = false;
    // The press grabbed the pointer for us; the manager needs it.
    XUngrabPointer(display, CurrentTime);
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = window;
    message.xclient.message_type = XInternAtom(display, "_NET_WM_MOVERESIZE", False);
    message.xclient.format = 32;
    message.xclient.data.l[0] = lastPress.x_root;
    message.xclient.data.l[1] = lastPress.y_root;
    message.xclient.data.l[2] = 8; // _NET_WM_MOVERESIZE_MOVE
    message.xclient.data.l[3] = long(lastPress.button);
    message.xclient.data.l[4] = 1; // a normal application
    XSendEvent(display, backend.getDisplay()->getRoot(), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &message);
    XFlush(display);
    // The release goes to the manager: the press ends here, at its point,
    // once the handler that asked is done.
    XButtonEvent release = lastPress;
    release.type = ButtonRelease;
    if (release.button >= 1 && release.button <= 5)
        release.state |= Button1Mask << (release.button - 1);
    std::weak_ptr<CPlatX11Window*> weak = self;
    CPlatMainLoop::instance().post([weak, release]() mutable {
        auto alive = weak.lock();
        if (!alive || !*alive || !(*alive)->isLive())
            return;
        CPlatX11EventTranslate::CResult result;
        if ((*alive)->translate.button(release, result))
            (*alive)->deliver(result);
    });
    return true;
}

void CPlatX11Window::setHidden(bool isHidden)
{
    if (parent || isSelfHidden == isHidden)
        return;
    isSelfHidden = isHidden;
    updateVisibility();
}

void CPlatX11Window::updateVisibility()
{
    if (parent || dead)
        return;
    bool const now = !isSelfHidden && (!owner || owner->isShowing());
    if (now == isVisible)
        return;
    isVisible = now;
    if (isShown && isLive()) {
        if (now) {
            if (managed)
                updateTransientFor();
            XMapRaised(display, window);
            backend.raiseModals();
        } else {
            XUnmapWindow(display, window);
        }
        XFlush(display);
    }
    if (now) {
        dirty.add(0, 0, int(pixels(width)), int(pixels(height)));
        postFlush();
        postShown();
    } else {
        postHidden();
    }
    backend.updateOwnedBy(this);
}

void CPlatX11Window::blit(CPlatImage const& image, int x, int y)
{
    if (!isLive() || !target)
        return;
    target->blit(image, x, y);
    // The blit waits for the server: events it read must not wait for more.
    backend.getDisplay()->dispatchQueuedLater();
}

void CPlatX11Window::rememberFocus()
{
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    // None and PointerRoot are no windows to go back to; our own windows
    // hand the focus among themselves.
    if (focus == None || focus == PointerRoot || focus == window)
        return;
    for (CPlatX11Window* other : backend.getWindows())
        if (other->window == focus)
            return;
    focusBefore = focus;
}

void CPlatX11Window::takeFocus()
{
    if (!isLive())
        return;
    if (mapped) {
        rememberFocus();
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
        XFlush(display);
    } else {
        wantsFocus = true;
    }
}

void CPlatX11Window::passKeyToParent(XEvent const& event)
{
    if (!parent)
        return;
    XEvent passed = event;
    passed.xkey.window = parent;
    passed.xkey.subwindow = window;
    XSendEvent(display, parent, True, event.type == KeyPress ? KeyPressMask : KeyReleaseMask, &passed);
    XFlush(display);
}

void CPlatX11Window::releaseFocus()
{
    if (!isLive())
        return;
    wantsFocus = false;
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    if (focus != window) {
        focusBefore = 0;
        return;
    }
    // Back to where it came from; an embedded window's host window when
    // that one is gone or was none of the host's.
    Window back = focusBefore ? Window(focusBefore) : parent;
    focusBefore = 0;
    if (!back)
        return;
    CPlatX11Display& connection = *backend.getDisplay();
    int const errorsBefore = connection.getErrorCount();
    XSetInputFocus(display, back, RevertToParent, CurrentTime);
    connection.sync();
    if (connection.getErrorCount() != errorsBefore && back != parent && parent && isLive())
        XSetInputFocus(display, parent, RevertToParent, CurrentTime);
    XFlush(display);
}

bool CPlatX11Window::isLive() const
{
    return window && !dead && !backend.getDisplay()->isLost();
}

void CPlatX11Window::lose()
{
    if (dead || !window)
        return;
    dead = true;
    deliver(CPlatWindowEvents::CloseWindow, nullptr);
}

Bool CPlatX11Window::isNextMotion(Display*, XEvent* queued, XPointer arg)
{
    // Asked for the queued events in order: the first that is no motion of
    // the same window and buttons ends the run.
    auto* run = reinterpret_cast<CMotionRun*>(arg);
    if (run->isEnded)
        return False;
    if (queued->type == MotionNotify && queued->xmotion.window == run->window && queued->xmotion.state == run->state)
        return True;
    run->isEnded = true;
    return False;
}

void CPlatX11Window::handleEvent(XEvent& event)
{
    if (!isLive())
        return;
    CPlatX11EventTranslate::CResult result;
    switch (event.type) {
    case ButtonPress:
    case ButtonRelease:
        isPressHeld = event.type == ButtonPress;
        if (isPressHeld)
            lastPress = event.xbutton;
        if (translate.button(event.xbutton, result))
            deliver(result);
        return;
    case MotionNotify: {
        // Moves queued right behind this one stand for it: only the last
        // place counts, however many a busy host let pile up.
        CMotionRun run{event.xmotion.window, event.xmotion.state, false};
        XEvent later;
        while (XCheckIfEvent(display, &later, &CPlatX11Window::isNextMotion, reinterpret_cast<XPointer>(&run)))
            event = later;
        if (translate.motion(event.xmotion, result))
            deliver(result);
        return;
    }
    case LeaveNotify:
        if (translate.leave(event.xcrossing, result))
            deliver(result);
        return;
    case KeyPress: {
        // Looked up without Control: Ctrl+C is "c" with "is-ctrl".
        XKeyEvent plain = event.xkey;
        plain.state &= ~unsigned(ControlMask);
        char text[16];
        KeySym keysym = NoSymbol;
        int const length = XLookupString(&plain, text, int(sizeof text), &keysym, nullptr);
        // A key no view of ours takes belongs to the host, as with any
        // embedded window that does not want it.
        if (!client || !client->isTakingKeys()) {
            passKeyToParent(event);
            return;
        }
        // Every key, in order: keys typed ahead of a slow frame are text too.
        if (CPlatX11EventTranslate::key(event.xkey.state, keysym, text, length, result))
            deliver(result);
        return;
    }
    case KeyRelease:
        if (!client || !client->isTakingKeys())
            passKeyToParent(event);
        return;
    case Expose: {
        CPlatEventParams paint;
        if (exposures.add(event.xexpose, paint))
            deliver(CPlatWindowEvents::Paint, &paint);
        return;
    }
    case MapNotify:
        mapped = true;
        if (wantsFocus) {
            wantsFocus = false;
            rememberFocus();
            XSetInputFocus(display, window, RevertToParent, CurrentTime);
            XFlush(display);
        }
        return;
    case UnmapNotify:
        mapped = false;
        return;
    case FocusOut:
        // The keyboard went to another program's window (the host's, taken
        // back by a click on its title bar): an edit in progress ends rather
        // than keep a caret the keys no longer reach. Grabs and moves among
        // our own windows are no loss.
        if (event.xfocus.mode == NotifyGrab || event.xfocus.mode == NotifyUngrab ||
            event.xfocus.detail == NotifyInferior || event.xfocus.detail == NotifyPointer || backend.hasFocus())
            return;
        deliver(CPlatWindowEvents::FocusLost, nullptr);
        return;
    case ClientMessage:
        // The window manager passes on the user's request to close it.
        if (managed && event.xclient.format == 32 &&
            Atom(event.xclient.data.l[0]) == XInternAtom(display, "WM_DELETE_WINDOW", False))
            deliver(CPlatWindowEvents::CloseWindow, nullptr);
        return;
    case DestroyNotify:
        if (event.xdestroywindow.window != window)
            return;
        // The host took its window down with ours in it.
        dead = true;
        deliver(CPlatWindowEvents::CloseWindow, nullptr);
        return;
    default:
        return;
    }
}

void CPlatX11Window::deliver(CPlatX11EventTranslate::CResult& result)
{
    deliver(result.name, result.hasParams ? &result.params : nullptr);
}

void CPlatX11Window::deliver(char const* name, CPlatEventParams* params)
{
    // The client may take the window down: nothing of it is touched after.
    if (client)
        client->handleWindowEvent(name, params);
}

CPlatX11WindowBackend::CPlatX11WindowBackend(char const* name) : display(CPlatX11Display::acquire(name))
{
    if (display) {
        cursor = std::make_unique<CPlatX11Cursor>(display->getDisplay());
        pump = std::make_unique<CPlatX11EventPump>(*display);
        clipboard = std::make_unique<CPlatX11Clipboard>(display->getDisplay());
        CPlatX11Clipboard* board = clipboard.get();
        clipboardFilter = display->addEventFilter([board](XEvent& event) { return board->handleEvent(event); });
        lossListener = display->addLossListener([this] { handleLoss(); });
    }
}

CPlatX11WindowBackend::~CPlatX11WindowBackend()
{
    detach();
    if (display) {
        display->removeEventFilter(clipboardFilter);
        display->removeLossListener(lossListener);
    }
    clipboard.reset();
    cursor.reset();
    pump.reset();
    CPlatX11Display::release(display);
}

bool CPlatX11WindowBackend::isOpen() const
{
    return display && !display->isLost();
}

void CPlatX11WindowBackend::handleLoss()
{
    detach();
    retire(this);
    // Each window closes as if its host had taken it down; a client may
    // close other windows, or let the backend go, meanwhile.
    std::weak_ptr<bool> const stillHere = alive;
    std::vector<CPlatX11Window*> const closing = windows;
    for (CPlatX11Window* window : closing) {
        if (stillHere.expired())
            return;
        if (std::find(windows.begin(), windows.end(), window) != windows.end())
            window->lose();
    }
}

void CPlatX11WindowBackend::attach()
{
    if (!isOpen())
        return;
    CPlatWindowBackend::attachBackend(this);
    CPlatWindowOrder::attachBackend(this);
    CPlatCursor::attachBackend(cursor.get());
    CPlatEventPump::attachBackend(pump.get());
    CPlatClipboard::attachBackend(clipboard.get());
    attached = true;
}

void CPlatX11WindowBackend::detach()
{
    if (!attached)
        return;
    if (CPlatWindowBackend::get() == this)
        CPlatWindowBackend::attachBackend(nullptr);
    if (CPlatWindowOrder::get() == this)
        CPlatWindowOrder::attachBackend(nullptr);
    if (CPlatCursor::get() == cursor.get())
        CPlatCursor::attachBackend(nullptr);
    if (CPlatEventPump::get() == pump.get())
        CPlatEventPump::attachBackend(nullptr);
    if (CPlatClipboard::getBackend() == clipboard.get())
        CPlatClipboard::attachBackend(nullptr);
    attached = false;
}

CPlatWindow* CPlatX11WindowBackend::createEmbedded(uint64_t parent, double width, double height,
                                                   CPlatWindowClient* client)
{
    if (!isOpen() || !parent || parent > UINT32_MAX)
        return nullptr;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display->getDisplay(), Window(parent), &attributes))
        return nullptr;
    return adopt(std::make_unique<CPlatX11Window>(*this, Window(parent), 0.0, 0.0, width, height, client));
}

CPlatWindow* CPlatX11WindowBackend::createTopLevel(double x, double y, double width, double height,
                                                   CPlatWindowClient* client, CPlatTopLevelOptions const& options)
{
    if (!isOpen())
        return nullptr;
    CPlatX11Window* owner = nullptr;
    for (CPlatX11Window* each : windows)
        if (static_cast<CPlatWindow*>(each) == options.owner)
            owner = each;
    return adopt(std::make_unique<CPlatX11Window>(*this, Window(0), x, y, width, height, client, owner, options.name));
}

CPlatX11Window* CPlatX11WindowBackend::adopt(std::unique_ptr<CPlatX11Window> window)
{
    if (!window->isValid())
        return nullptr;
    windows.push_back(window.get());
    return window.release();
}

void CPlatX11WindowBackend::forget(CPlatX11Window* window)
{
    windows.erase(std::remove(windows.begin(), windows.end(), window), windows.end());
    // What it owned belongs to its owner from now on.
    for (CPlatX11Window* each : windows)
        if (each->owner == window)
            each->owner = window->owner;
}

void CPlatX11WindowBackend::updateOwnedBy(CPlatX11Window* owner)
{
    std::vector<CPlatX11Window*> const owned = windows;
    for (CPlatX11Window* each : owned)
        if (each->owner == owner)
            each->updateVisibility();
}

void CPlatX11WindowBackend::raiseModals()
{
    if (!isOpen())
        return;
    for (CPlatX11Window* window : windows)
        if (window->isModal() && !window->isDead())
            XRaiseWindow(display->getDisplay(), window->getWindow());
}

void CPlatX11WindowBackend::restackOwnedBy(CPlatX11Window* owner)
{
    if (!isOpen())
        return;
    // Made in order: a window's owner is restacked before it.
    std::vector<CPlatX11Window*> const all = windows;
    for (CPlatX11Window* each : all)
        if (std::find(windows.begin(), windows.end(), each) != windows.end() && owner->owns(each))
            each->restackAboveOwner();
    raiseModals();
    XFlush(display->getDisplay());
}

bool CPlatX11WindowBackend::isOffered(char const* hint)
{
    if (!isOpen())
        return false;
    Display* d = display->getDisplay();
    Atom const supported = XInternAtom(d, "_NET_SUPPORTED", True);
    Atom const wanted = XInternAtom(d, hint, True);
    if (supported == None || wanted == None)
        return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    // The list is a few hundred atoms at most.
    if (XGetWindowProperty(d, display->getRoot(), supported, 0, 4096, False, XA_ATOM, &type, &format, &count, &after,
                           &data) == Success &&
        type == XA_ATOM && format == 32 && data) {
        auto const* atoms = reinterpret_cast<long const*>(data);
        found = std::find(atoms, atoms + count, long(wanted)) != atoms + count;
    }
    if (data)
        XFree(data);
    display->dispatchQueuedLater();
    return found;
}

bool CPlatX11WindowBackend::hasFocus()
{
    if (!isOpen())
        return false;
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display->getDisplay(), &focus, &revert);
    display->dispatchQueuedLater();
    return focus != None && std::any_of(windows.begin(), windows.end(), [focus](CPlatX11Window const* each) {
               return each->getWindow() == focus && !each->isDead();
           });
}

CPlatWindow* CPlatX11WindowBackend::findTopLevel(uint64_t handle)
{
    for (CPlatX11Window* each : windows)
        if (each->getHandle() == handle && handle)
            return each;
    return nullptr;
}

CPlatScreen CPlatX11WindowBackend::getScreen(int index)
{
    CPlatScreen screen;
    if (!isOpen() || index != 0)
        return screen;
    Display* d = display->getDisplay();
    screen.width = DisplayWidth(d, DefaultScreen(d));
    screen.height = DisplayHeight(d, DefaultScreen(d));
    screen.visibleWidth = screen.width;
    screen.visibleHeight = screen.height;

    // The work area of the current desktop: four numbers per desktop.
    Window const root = display->getRoot();
    auto readCardinals = [&](char const* name, std::vector<long>& values) {
        Atom const atom = XInternAtom(d, name, True);
        if (atom == None)
            return false;
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        bool const ok = XGetWindowProperty(d, root, atom, 0, 1024, False, XA_CARDINAL, &type, &format, &count, &after,
                                           &data) == Success &&
                        type == XA_CARDINAL && format == 32 && data;
        if (ok) {
            auto const* longs = reinterpret_cast<long const*>(data);
            values.assign(longs, longs + count);
        }
        if (data)
            XFree(data);
        return ok;
    };
    std::vector<long> area, desktop;
    if (!readCardinals("_NET_WORKAREA", area) || area.size() < 4)
        return screen;
    size_t at = 0;
    if (readCardinals("_NET_CURRENT_DESKTOP", desktop) && !desktop.empty() && desktop[0] >= 0 &&
        size_t(desktop[0]) * 4 + 4 <= area.size())
        at = size_t(desktop[0]) * 4;
    // Only the part on the screen counts.
    double const left = std::max<double>(area[at], 0.0), top = std::max<double>(area[at + 1], 0.0);
    double const right = std::min<double>(double(area[at]) + double(area[at + 2]), screen.width);
    double const bottom = std::min<double>(double(area[at + 1]) + double(area[at + 3]), screen.height);
    if (right > left && bottom > top) {
        screen.visibleX = left;
        screen.visibleY = top;
        screen.visibleWidth = right - left;
        screen.visibleHeight = bottom - top;
    }
    return screen;
}

int CPlatX11WindowBackend::indexOf(uint64_t handle)
{
    if (!isOpen() || !handle)
        return -1;
    Window rootReturn = 0, parentReturn = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display->getDisplay(), display->getRoot(), &rootReturn, &parentReturn, &children, &count))
        return -1;
    int index = -1;
    // Bottom to top.
    for (unsigned int i = 0; i < count; ++i)
        if (children[i] == Window(handle))
            index = int(count - 1 - i);
    if (children)
        XFree(children);
    return index;
}

void CPlatX11WindowBackend::retire(CPlatX11WindowBackend* backend)
{
    if (shared != backend)
        return;
    shared = nullptr;
    retired.push_back(backend);
}

CPlatX11WindowBackend* CPlatX11WindowBackend::acquire(char const* name)
{
    if (!shared) {
        auto backend = std::make_unique<CPlatX11WindowBackend>(name);
        if (!backend->isOpen())
            return nullptr;
        backend->attach();
        shared = backend.release();
    }
    ++sharedUsers;
    return shared;
}

void CPlatX11WindowBackend::release()
{
    // A backend whose connection was lost goes once its windows have gone;
    // its users are counted with the open one's.
    for (size_t i = 0; i < retired.size();) {
        if (retired[i]->windows.empty()) {
            delete retired[i];
            retired.erase(retired.begin() + long(i));
        } else {
            ++i;
        }
    }
    if (sharedUsers <= 0 || --sharedUsers > 0 || !shared)
        return;
    delete shared;
    shared = nullptr;
}

} // namespace ziq
