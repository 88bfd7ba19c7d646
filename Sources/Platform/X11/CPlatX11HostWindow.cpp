#include "Platform/X11/CPlatX11HostWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <dlfcn.h>

#include <chrono>
#include <cstdint>
#include <utility>

#include "Platform/X11/CPlatX11Display.h"
// Last: Xlib's names stand for the pointers from here on.
#include "Platform/X11/CPlatX11Api.h"

namespace ziq {

namespace {

// Requests on windows another client owns can fail when that client lets
// them go; such a failure is noted rather than ending the process (Xlib's
// default handler exits).
bool HostWindowRequestFailed = false;

int onHostWindowError(Display*, XErrorEvent*)
{
    HostWindowRequestFailed = true;
    return 0;
}

class HostWindowErrorTrap {
public:
    explicit HostWindowErrorTrap(Display* display) : display(display)
    {
        XSync(display, False);
        HostWindowRequestFailed = false;
        previous = XSetErrorHandler(onHostWindowError);
    }
    ~HostWindowErrorTrap() { XSetErrorHandler(previous); }
    // Waits for the requests so far; true when none failed.
    bool held()
    {
        XSync(display, False);
        return !HostWindowRequestFailed;
    }

private:
    Display* display;
    XErrorHandler previous = nullptr;
};

int hostWindowChannel(unsigned long pixel, unsigned long mask)
{
    if (mask == 0)
        return 0;
    int shift = 0;
    while (!((mask >> shift) & 1))
        ++shift;
    unsigned long const max = mask >> shift;
    return int(((pixel & mask) >> shift) * 255 / max);
}

// Milliseconds as the server counts them, wrapping as X times do.
Time hostWindowEventTime()
{
    auto const now = std::chrono::steady_clock::now().time_since_epoch();
    return Time(uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()));
}

} // namespace

std::unique_ptr<CPlatX11HostWindow> CPlatX11HostWindow::create(std::string const& displayName, int width, int height,
                                                               std::string& error)
{
    if (width < 1 || height < 1) {
        error =
            "a window needs a size of at least 1 x 1, not " + std::to_string(width) + " x " + std::to_string(height);
        return nullptr;
    }
    Display* display = XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str());
    if (!display) {
        char const* name = XDisplayName(displayName.empty() ? nullptr : displayName.c_str());
        error = std::string("cannot open the X display '") + (name ? name : "") + "'";
        return nullptr;
    }
    std::unique_ptr<CPlatX11HostWindow> host(new CPlatX11HostWindow(display, DisplayString(display)));
    host->makeWindow(width, height);
    return host;
}

CPlatX11HostWindow::CPlatX11HostWindow(Display* display, std::string name)
    : display(display), displayName(std::move(name))
{
}

CPlatX11HostWindow::~CPlatX11HostWindow()
{
    destroyWindow();
    XCloseDisplay(display);
}

bool CPlatX11HostWindow::makeWindow(int newWidth, int newHeight)
{
    if (newWidth < 1 || newHeight < 1)
        return false;
    destroyWindow();
    int const screen = DefaultScreen(display);
    topLevel = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, unsigned(newWidth), unsigned(newHeight),
                                   0, BlackPixel(display, screen), BlackPixel(display, screen));
    // The editor's parent fills the top-level window and stays mapped: the
    // host hides the top-level one, as a host shows an editor inside a
    // window of its own toolkit.
    window = XCreateSimpleWindow(display, topLevel, 0, 0, unsigned(newWidth), unsigned(newHeight), 0,
                                 BlackPixel(display, screen), BlackPixel(display, screen));
    width = newWidth;
    height = newHeight;
    // The embedded child's arrival, moves and size changes; the keys that
    // reach the host's windows.
    XSelectInput(display, window, StructureNotifyMask | SubstructureNotifyMask | KeyPressMask);
    XSelectInput(display, topLevel, StructureNotifyMask | KeyPressMask);
    XStoreName(display, topLevel, "editor host");
    XMapWindow(display, window);
    XSync(display, False);
    return true;
}

void CPlatX11HostWindow::destroyWindow()
{
    for (unsigned long each : covers)
        XDestroyWindow(display, each);
    covers.clear();
    if (topLevel)
        XDestroyWindow(display, topLevel);
    topLevel = window = 0;
    XSync(display, False);
}

int CPlatX11HostWindow::getConnectionFd() const
{
    return ConnectionNumber(display);
}

void CPlatX11HostWindow::resize(int newWidth, int newHeight)
{
    if (newWidth < 1 || newHeight < 1)
        return;
    width = newWidth;
    height = newHeight;
    XResizeWindow(display, topLevel, unsigned(width), unsigned(height));
    XResizeWindow(display, window, unsigned(width), unsigned(height));
    XFlush(display);
}

void CPlatX11HostWindow::map()
{
    XMapWindow(display, topLevel);
    XFlush(display);
}

void CPlatX11HostWindow::raise()
{
    XRaiseWindow(display, topLevel);
    XFlush(display);
}

void CPlatX11HostWindow::unmap()
{
    XUnmapWindow(display, topLevel);
    XFlush(display);
}

void CPlatX11HostWindow::cover(CPlatHostChildGeometry const& other)
{
    int const screen = DefaultScreen(display);
    Window const made =
        XCreateSimpleWindow(display, RootWindow(display, screen), other.x, other.y, unsigned(other.width),
                            unsigned(other.height), 0, WhitePixel(display, screen), WhitePixel(display, screen));
    XStoreName(display, made, "cover");
    // Placed where asked, under a window manager too.
    XSizeHints hints{};
    hints.flags = USPosition | USSize;
    hints.x = other.x;
    hints.y = other.y;
    hints.width = other.width;
    hints.height = other.height;
    XSetWMNormalHints(display, made, &hints);
    XMapRaised(display, made);
    XSync(display, False);
    covers.push_back(made);
}

void CPlatX11HostWindow::processEvents()
{
    XSync(display, False);
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != KeyPress || (event.xkey.window != window && event.xkey.window != topLevel))
            continue;
        KeySym symbol = NoSymbol;
        char text[8];
        XLookupString(&event.xkey, text, int(sizeof text), &symbol, nullptr);
        char const* name = symbol == NoSymbol ? nullptr : XKeysymToString(symbol);
        receivedKeys.push_back(std::string(name ? name : "?") + (event.xkey.send_event ? " (passed)" : ""));
    }
}

std::vector<std::string> CPlatX11HostWindow::takeReceivedKeys()
{
    std::vector<std::string> keys;
    keys.swap(receivedKeys);
    return keys;
}

void CPlatX11HostWindow::takeFocus()
{
    HostWindowErrorTrap trap(display);
    XSetInputFocus(display, topLevel, RevertToParent, CurrentTime);
    trap.held();
}

namespace {

// XTEST's call of the name, loaded at run time: only this tool sends real
// input, and a system without the library still runs the rest. Null with
// the message when the library or the server's extension is missing.
void* hostWindowXTest(Display* display, char const* name, std::string& error)
{
    using Query = int (*)(Display*, int*, int*, int*, int*);
    static void* const library = dlopen("libXtst.so.6", RTLD_LAZY | RTLD_LOCAL);
    void* const call = library ? dlsym(library, name) : nullptr;
    auto const query = library ? reinterpret_cast<Query>(dlsym(library, "XTestQueryExtension")) : nullptr;
    int event = 0, errorBase = 0, major = 0, minor = 0;
    if (!call || !query) {
        error = "no XTEST library (libXtst.so.6)";
        return nullptr;
    }
    if (!query(display, &event, &errorBase, &major, &minor)) {
        error = "the X server has no XTEST extension";
        return nullptr;
    }
    return call;
}

} // namespace

bool CPlatX11HostWindow::moveRealPointer(int rootX, int rootY, std::string& error)
{
    using FakeMotion = int (*)(Display*, int, int, int, unsigned long);
    auto const fake = reinterpret_cast<FakeMotion>(hostWindowXTest(display, "XTestFakeMotionEvent", error));
    if (!fake)
        return false;
    fake(display, -1, rootX, rootY, 0);
    XSync(display, False);
    return true;
}

bool CPlatX11HostWindow::pressRealButton(int button, bool isDown, std::string& error)
{
    using FakeButton = int (*)(Display*, unsigned int, int, unsigned long);
    auto const fake = reinterpret_cast<FakeButton>(hostWindowXTest(display, "XTestFakeButtonEvent", error));
    if (!fake)
        return false;
    fake(display, unsigned(button), isDown ? True : False, 0);
    XSync(display, False);
    return true;
}

bool CPlatX11HostWindow::typeRealKey(std::string const& keyName, std::string& error)
{
    using FakeKey = int (*)(Display*, unsigned int, int, unsigned long);
    auto const fake = reinterpret_cast<FakeKey>(hostWindowXTest(display, "XTestFakeKeyEvent", error));
    if (!fake)
        return false;
    KeySym const symbol = XStringToKeysym(keyName.c_str());
    KeyCode const code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display, symbol);
    if (code == 0) {
        error = "no such X key name";
        return false;
    }
    fake(display, code, True, 0);
    fake(display, code, False, 0);
    XSync(display, False);
    return true;
}

bool CPlatX11HostWindow::sendKeys(std::vector<std::string> const& keyNames)
{
    std::vector<KeyCode> codes;
    for (std::string const& name : keyNames) {
        KeySym const symbol = XStringToKeysym(name.c_str());
        KeyCode const code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display, symbol);
        if (code == 0)
            return false;
        codes.push_back(code);
    }
    CPlatHostChildGeometry const child = getChild();
    if (!child.window)
        return false;
    for (KeyCode code : codes) {
        sendToChild(child, KeyPress, code, 0, 0, 0);
        sendToChild(child, KeyRelease, code, 0, 0, 0);
    }
    return true;
}

void CPlatX11HostWindow::sync()
{
    XSync(display, False);
}

CPlatHostChildGeometry CPlatX11HostWindow::getChild()
{
    return findTopmost(window, false);
}

CPlatHostChildGeometry CPlatX11HostWindow::getPopup()
{
    return findTopmost(DefaultRootWindow(display), true);
}

CPlatHostChildGeometry CPlatX11HostWindow::findTopmost(unsigned long parentWindow, bool popupsOnly)
{
    CPlatHostChildGeometry found;
    HostWindowErrorTrap trap(display);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, parentWindow, &root, &parent, &children, &count))
        return found;
    // Stacking order, bottom first.
    for (unsigned i = count; i-- > 0;) {
        XWindowAttributes attributes{};
        if (children[i] == topLevel || !XGetWindowAttributes(display, children[i], &attributes))
            continue;
        if (popupsOnly && (!attributes.override_redirect || attributes.map_state != IsViewable))
            continue;
        found.window = children[i];
        found.x = attributes.x;
        found.y = attributes.y;
        found.width = attributes.width;
        found.height = attributes.height;
        found.mapped = attributes.map_state != IsUnmapped;
        break;
    }
    if (children)
        XFree(children);
    // A window gone meanwhile is none.
    if (!trap.held())
        found = {};
    return found;
}

bool CPlatX11HostWindow::readBack(std::vector<uint8_t>& rgba, std::string& error)
{
    return readBackWindow(topLevel, rgba, width, height, error);
}

bool CPlatX11HostWindow::readBackScreen(std::vector<uint8_t>& rgba, int& screenWidth, int& screenHeight,
                                        std::string& error)
{
    return readBackWindow(DefaultRootWindow(display), rgba, screenWidth, screenHeight, error);
}

bool CPlatX11HostWindow::readBackPopup(std::vector<uint8_t>& rgba, int& popupWidth, int& popupHeight,
                                       std::string& error)
{
    CPlatHostChildGeometry const popup = getPopup();
    if (!popup.window) {
        error = "no popup is shown";
        return false;
    }
    return readBackWindow(popup.window, rgba, popupWidth, popupHeight, error);
}

unsigned long CPlatX11HostWindow::findClient(unsigned long frame, int depth)
{
    bool const listed = CPlatX11Display::hasManagerState(display, frame);
    if (listed || depth <= 0)
        return listed ? frame : 0;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned number = 0;
    unsigned long client = 0;
    if (XQueryTree(display, frame, &root, &parent, &children, &number))
        for (unsigned i = 0; i < number && !client; ++i)
            client = findClient(children[i], depth - 1);
    if (children)
        XFree(children);
    return client;
}

CPlatHostChildGeometry CPlatX11HostWindow::describeRootChild(CPlatHostChildGeometry const& rootChild,
                                                             bool isOverrideRedirect)
{
    CPlatHostChildGeometry each = rootChild;
    unsigned long const id = rootChild.window;
    // A window manager's frame stands for the window it holds: its place
    // and size are the client's, and events go to the client.
    unsigned long const client = isOverrideRedirect ? 0 : findClient(id, 3);
    XWindowAttributes inner{};
    Window child = 0;
    if (client && client != id && XGetWindowAttributes(display, client, &inner) &&
        XTranslateCoordinates(display, client, DefaultRootWindow(display), 0, 0, &each.x, &each.y, &child)) {
        each.window = client;
        each.width = inner.width;
        each.height = inner.height;
    }
    return each;
}

std::vector<CPlatHostChildGeometry> CPlatX11HostWindow::getOtherWindows()
{
    std::vector<CPlatHostChildGeometry> found;
    HostWindowErrorTrap trap(display);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return found;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes{};
        if (children[i] == topLevel || !XGetWindowAttributes(display, children[i], &attributes) ||
            attributes.map_state != IsViewable || attributes.c_class == InputOnly)
            continue;
        CPlatHostChildGeometry const each =
            describeRootChild({children[i], attributes.x, attributes.y, attributes.width, attributes.height, true},
                              attributes.override_redirect);
        if (each.window != topLevel)
            found.push_back(each);
    }
    if (children)
        XFree(children);
    // Windows gone meanwhile are none.
    if (!trap.held())
        found.clear();
    return found;
}

std::vector<CPlatTopLevelWindow> CPlatX11HostWindow::getTopLevelWindows()
{
    std::vector<CPlatTopLevelWindow> found;
    HostWindowErrorTrap trap(display);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return found;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.c_class == InputOnly)
            continue;
        CPlatTopLevelWindow& each = found.emplace_back();
        each.geometry = describeRootChild({children[i], attributes.x, attributes.y, attributes.width, attributes.height,
                                           attributes.map_state == IsViewable},
                                          attributes.override_redirect);
        each.isHost = each.geometry.window == topLevel;
        each.isOverrideRedirect = attributes.override_redirect;
        each.name = readName(each.geometry.window);
    }
    if (children)
        XFree(children);
    // Windows gone meanwhile are none.
    if (!trap.held())
        found.clear();
    return found;
}

std::string CPlatX11HostWindow::readName(unsigned long id)
{
    // The UTF-8 name a window manager shows first, else WM_NAME.
    Atom const utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string name;
    if (XGetWindowProperty(display, id, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024, False, utf8, &type,
                           &format, &count, &after, &data) == Success &&
        type == utf8 && format == 8 && data)
        name.assign(reinterpret_cast<char const*>(data), count);
    if (data)
        XFree(data);
    char* plain = nullptr;
    if (name.empty() && XFetchName(display, id, &plain) && plain)
        name = plain;
    if (plain)
        XFree(plain);
    return name;
}

bool CPlatX11HostWindow::readBackOther(CPlatHostChildGeometry& other, std::vector<uint8_t>& rgba, std::string& error)
{
    return readBackWindow(other.window, rgba, other.width, other.height, error);
}

bool CPlatX11HostWindow::sendClickToOther(CPlatHostChildGeometry const& other, int x, int y, int button)
{
    if (button < 1 || button > 5 || x < 0 || y < 0 || x >= other.width || y >= other.height)
        return false;
    sendToChild(other, ButtonPress, unsigned(button), 0, x, y);
    sendToChild(other, ButtonRelease, unsigned(button), unsigned(Button1Mask << (button - 1)), x, y);
    return true;
}

bool CPlatX11HostWindow::sendPointerToOther(CPlatHostChildGeometry const& other, OtherPointer what, int x, int y)
{
    if (x < 0 || y < 0 || x >= other.width || y >= other.height)
        return false;
    unsigned const held = Button1Mask;
    switch (what) {
    case OtherPointer::Press:
        sendToChild(other, ButtonPress, 1, 0, x, y);
        break;
    case OtherPointer::Move:
        sendToChild(other, MotionNotify, 0, 0, x, y);
        break;
    case OtherPointer::MoveHeld:
        sendToChild(other, MotionNotify, 0, held, x, y);
        break;
    case OtherPointer::Release:
        sendToChild(other, ButtonRelease, 1, held, x, y);
        break;
    }
    return true;
}

bool CPlatX11HostWindow::readBackWindow(unsigned long id, std::vector<uint8_t>& rgba, int& readWidth, int& readHeight,
                                        std::string& error)
{
    XWindowAttributes attributes{};
    {
        HostWindowErrorTrap trap(display);
        if (!XGetWindowAttributes(display, id, &attributes) || !trap.held()) {
            error = "the window is gone";
            return false;
        }
    }
    if (attributes.map_state != IsViewable) {
        error = "the window is not shown";
        return false;
    }
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates(display, id, attributes.root, 0, 0, &rootX, &rootY, &child);
    Screen* screen = attributes.screen;
    if (rootX < 0 || rootY < 0 || rootX + attributes.width > WidthOfScreen(screen) ||
        rootY + attributes.height > HeightOfScreen(screen)) {
        error = "the window (" + std::to_string(attributes.width) + " x " + std::to_string(attributes.height) +
                ") does not fit on the screen (" + std::to_string(WidthOfScreen(screen)) + " x " +
                std::to_string(HeightOfScreen(screen)) + ")";
        return false;
    }
    HostWindowErrorTrap trap(display);
    XImage* image =
        XGetImage(display, id, 0, 0, unsigned(attributes.width), unsigned(attributes.height), AllPlanes, ZPixmap);
    if (!trap.held() || !image) {
        if (image)
            XDestroyImage(image);
        error = "the server refused to read the window back";
        return false;
    }
    Visual const* visual = attributes.visual;
    rgba.resize(size_t(attributes.width) * size_t(attributes.height) * 4);
    uint8_t* out = rgba.data();
    for (int y = 0; y < attributes.height; ++y) {
        for (int x = 0; x < attributes.width; ++x, out += 4) {
            unsigned long const pixel = XGetPixel(image, x, y);
            out[0] = uint8_t(hostWindowChannel(pixel, visual->red_mask));
            out[1] = uint8_t(hostWindowChannel(pixel, visual->green_mask));
            out[2] = uint8_t(hostWindowChannel(pixel, visual->blue_mask));
            out[3] = 255;
        }
    }
    XDestroyImage(image);
    readWidth = attributes.width;
    readHeight = attributes.height;
    return true;
}

CPlatHostChildGeometry CPlatX11HostWindow::childAt(int x, int y)
{
    CPlatHostChildGeometry const child = getChild();
    if (!child.window || x < child.x || y < child.y || x >= child.x + child.width || y >= child.y + child.height)
        return {};
    return child;
}

bool CPlatX11HostWindow::sendClick(int x, int y, int button)
{
    return sendPress(x, y, button) && sendRelease(button);
}

bool CPlatX11HostWindow::sendPopupClick(int x, int y, int button)
{
    CPlatHostChildGeometry const popup = getPopup();
    if (button < 1 || button > 5 || !popup.window || x < 0 || y < 0 || x >= popup.width || y >= popup.height)
        return false;
    sendToChild(popup, ButtonPress, unsigned(button), 0, x, y);
    sendToChild(popup, ButtonRelease, unsigned(button), unsigned(Button1Mask << (button - 1)), x, y);
    return true;
}

bool CPlatX11HostWindow::sendPress(int x, int y, int button)
{
    if (button < 1 || button > 5)
        return false;
    CPlatHostChildGeometry const child = childAt(x, y);
    if (!child.window)
        return false;
    pointerX = x;
    pointerY = y;
    warpX = warpY = 0;
    isPointerPlaced = queryRealPointer(placedRootX, placedRootY);
    sendToChild(child, ButtonPress, unsigned(button), 0, x - child.x, y - child.y);
    return true;
}

bool CPlatX11HostWindow::sendMotion(int x, int y, int button)
{
    CPlatHostChildGeometry const child = getChild();
    if (button < 1 || button > 5 || !child.window)
        return false;
    followWarp();
    pointerX = x + warpX;
    pointerY = y + warpY;
    sendToChild(child, MotionNotify, 0, unsigned(Button1Mask << (button - 1)), pointerX - child.x, pointerY - child.y);
    return true;
}

bool CPlatX11HostWindow::sendRelease(int button)
{
    CPlatHostChildGeometry const child = getChild();
    if (button < 1 || button > 5 || !child.window)
        return false;
    followWarp();
    isPointerPlaced = false;
    // A release reports the button as held until then.
    sendToChild(child, ButtonRelease, unsigned(button), unsigned(Button1Mask << (button - 1)), pointerX - child.x,
                pointerY - child.y);
    return true;
}

bool CPlatX11HostWindow::queryRealPointer(int& rootX, int& rootY)
{
    Window rootReturn = 0, child = 0;
    int winX = 0, winY = 0;
    unsigned mask = 0;
    return XQueryPointer(display, DefaultRootWindow(display), &rootReturn, &child, &rootX, &rootY, &winX, &winY, &mask);
}

void CPlatX11HostWindow::followWarp()
{
    int rootX = 0, rootY = 0;
    if (!isPointerPlaced || !queryRealPointer(rootX, rootY) || (rootX == placedRootX && rootY == placedRootY))
        return;
    // The editor warped the real pointer: the hand goes on from there, so
    // the drag's points move by as much as the editor moved its point.
    Window child = 0;
    int hostX = 0, hostY = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &hostX, &hostY, &child);
    int const jumpX = rootX - hostX - pointerX, jumpY = rootY - hostY - pointerY;
    warpX += jumpX;
    warpY += jumpY;
    pointerX += jumpX;
    pointerY += jumpY;
    placedRootX = rootX;
    placedRootY = rootY;
}

bool CPlatX11HostWindow::sendKey(std::string const& keyName, unsigned modifiers)
{
    KeySym const symbol = XStringToKeysym(keyName.c_str());
    if (symbol == NoSymbol)
        return false;
    KeyCode const code = XKeysymToKeycode(display, symbol);
    CPlatHostChildGeometry const child = getChild();
    if (code == 0 || !child.window)
        return false;
    unsigned state = 0;
    if (modifiers & ModifierShift)
        state |= ShiftMask;
    if (modifiers & ModifierControl)
        state |= ControlMask;
    if (modifiers & ModifierAlt)
        state |= Mod1Mask;
    sendToChild(child, KeyPress, code, state, 0, 0);
    sendToChild(child, KeyRelease, code, state, 0, 0);
    return true;
}

void CPlatX11HostWindow::sendToChild(CPlatHostChildGeometry const& child, int type, unsigned detail, unsigned state,
                                     int x, int y)
{
    Window const root = DefaultRootWindow(display);
    int rootX = 0, rootY = 0;
    Window over = 0;
    XTranslateCoordinates(display, child.window, root, x, y, &rootX, &rootY, &over);
    HostWindowErrorTrap trap(display);
    XEvent event{};
    // Key, button and motion events share these fields.
    auto const place = [&](auto& e) {
        e.type = type;
        e.x = x, e.y = y, e.x_root = rootX, e.y_root = rootY;
        e.window = child.window;
        e.root = root;
        // A host forwards the real event's time; CurrentTime (0) on every
        // event would make each press at one point a double click.
        e.time = hostWindowEventTime();
        e.same_screen = True;
        e.display = display;
        e.state = state;
    };
    long mask = 0;
    switch (type) {
    case KeyPress:
    case KeyRelease:
        place(event.xkey);
        event.xkey.keycode = detail;
        mask = type == KeyPress ? KeyPressMask : KeyReleaseMask;
        break;
    case ButtonPress:
    case ButtonRelease:
        place(event.xbutton);
        event.xbutton.button = detail;
        mask = type == ButtonPress ? ButtonPressMask : ButtonReleaseMask;
        break;
    default:
        place(event.xmotion);
        event.xmotion.is_hint = NotifyNormal;
        mask = PointerMotionMask | ButtonMotionMask;
        break;
    }
    XSendEvent(display, child.window, False, mask, &event);
    // A child gone meanwhile simply does not get it.
    trap.held();
}

} // namespace ziq
