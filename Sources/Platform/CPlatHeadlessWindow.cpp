/*
 * Simulates windows in memory for tests. A shared backend tracks every live window and hands out
 * handles, and a desktop order lists shown top-level windows front to back. Each window draws into
 * its own CPlatHeadlessTarget, gathers invalidated areas until flushPaint sends one Paint to its
 * client, and reports changes in showing state. Those changes pass down the owner chain, and
 * hostHidden moves embedded windows along with their host.
 */
#include "Platform/CPlatHeadlessWindow.h"

#include <algorithm>
#include <cmath>

#include "Platform/CPlatWindowEvents.h"
#include "Platform/CPlatWindowOrder.h"

namespace ziq {

namespace {

int pixels(double extent)
{
    // The negated test also turns NaN into 0. Positive sizes round up, so 10.2 becomes 11, and are
    // capped at CPlatImage::MaxExtent.
    if (!(extent > 0))
        return 0;
    return int(std::min<double>(std::ceil(extent), CPlatImage::MaxExtent));
}

std::vector<uint64_t>& desktopOrder()
{
    return CPlatHeadlessWindowOrder::instance().frontToBack;
}

void dropFromOrder(uint64_t handle)
{
    auto& order = desktopOrder();
    order.erase(std::remove(order.begin(), order.end(), handle), order.end());
}

} // namespace

CPlatHeadlessWindow::CPlatHeadlessWindow(CPlatHeadlessWindowBackend& backend, uint64_t handle, uint64_t parent,
                                         double x, double y, double width, double height, CPlatWindowClient* client)
    : handle(handle), parent(parent), x(x), y(y), width(width), height(height),
      level(parent ? LevelEmbedded : LevelTopLevel), backend(backend), client(client),
      target(std::make_unique<CPlatHeadlessTarget>(pixels(width), pixels(height)))
{
    // An embedded window shows with its host.
    isShown = parent != 0;
}

CPlatHeadlessWindow::~CPlatHeadlessWindow()
{
    dropFromOrder(handle);
    backend.forget(this);
    // Windows it owned belong to its owner from now on.
    for (CPlatHeadlessWindow* other : backend.getWindows())
        if (other->owner == this)
            other->owner = owner;
}

bool CPlatHeadlessWindow::isShowing() const
{
    if (parent)
        return isShown;
    // A top-level window shows only when it is not hidden itself and every owner up the chain
    // shows.
    return !isSelfHidden && (!owner || owner->isShowing());
}

void CPlatHeadlessWindow::setHidden(bool isHidden)
{
    if (parent || isSelfHidden == isHidden)
        return;
    isSelfHidden = isHidden;
    updateShowing();
}

void CPlatHeadlessWindow::updateShowing()
{
    bool const now = isShowing();
    // Events go out only when the state actually flips, so repeated calls stay silent.
    if (now == wasShowing)
        return;
    wasShowing = now;
    deliver(now ? CPlatWindowEvents::WindowShown : CPlatWindowEvents::WindowHidden, nullptr);
    // A client may close windows meanwhile: a copy, each looked up again.
    std::vector<CPlatHeadlessWindow*> const copy = backend.getWindows();
    for (CPlatHeadlessWindow* other : copy) {
        // The live list is fetched again on each pass because a window closed by a client is gone
        // from it.
        auto const& live = backend.getWindows();
        if (std::find(live.begin(), live.end(), other) != live.end() && other->owner == this)
            other->updateShowing();
    }
}

void CPlatHeadlessWindow::show(bool makeKey)
{
    if (parent)
        return;
    isShown = true;
    // Only this window ends up as key, and every other window loses that flag.
    if (makeKey)
        for (CPlatHeadlessWindow* other : backend.getWindows())
            other->isKey = other == this;
    dropFromOrder(handle);
    // Removing the handle first keeps each handle in the order only once, then this window goes to
    // the front.
    desktopOrder().insert(desktopOrder().begin(), handle);
}

void CPlatHeadlessWindow::setModal()
{
    if (parent)
        return;
    level = LevelModal;
    // A modal window that is already shown is brought to the front. A hidden one is only marked
    // modal.
    if (isShown) {
        dropFromOrder(handle);
        desktopOrder().insert(desktopOrder().begin(), handle);
    }
}

void CPlatHeadlessWindow::setFrame(double toX, double toY, double toWidth, double toHeight)
{
    ++setFrameCalls;
    // An embedded window keeps its position and only its size changes.
    if (!parent) {
        x = toX;
        y = toY;
    }
    // The framebuffer is replaced only when the pixel size changes, which clears it to zero.
    // Fractional changes within the same pixel size keep the contents.
    if (pixels(toWidth) != target->getWidth() || pixels(toHeight) != target->getHeight())
        target = std::make_unique<CPlatHeadlessTarget>(pixels(toWidth), pixels(toHeight));
    width = toWidth;
    height = toHeight;
}

void CPlatHeadlessWindow::getSize(double& w, double& h) const
{
    w = width;
    h = height;
}

void CPlatHeadlessWindow::getFrame(double& fx, double& fy, double& w, double& h) const
{
    fx = x;
    fy = y;
    w = width;
    h = height;
}

void CPlatHeadlessWindow::invalidate(int rx, int ry, int rw, int rh)
{
    dirty.add(rx, ry, rw, rh);
}

void CPlatHeadlessWindow::blit(CPlatImage const& image, int bx, int by)
{
    target->blit(image, bx, by);
}

bool CPlatHeadlessWindow::flushPaint()
{
    CPlatEventParams params;
    // Returns false without sending anything when nothing was invalidated since the last paint.
    if (!dirty.take(params))
        return false;
    deliver(CPlatWindowEvents::Paint, &params);
    return true;
}

void CPlatHeadlessWindow::deliver(char const* name, CPlatEventParams* params)
{
    if (client)
        client->handleWindowEvent(name, params);
}

void CPlatHeadlessWindow::hostHidden(bool isHidden)
{
    // Only embedded windows follow their host, and only when the state actually changes.
    if (!parent || isShown == !isHidden)
        return;
    isShown = !isHidden;
    updateShowing();
}

CPlatWindow* CPlatHeadlessWindowBackend::createEmbedded(uint64_t parentWindow, double width, double height,
                                                        CPlatWindowClient* client)
{
    if (!parentWindow)
        return nullptr;
    // Handles come from a running counter, so every window gets a new one. A zero parent is
    // rejected because zero marks a top-level window.
    auto* window = new CPlatHeadlessWindow(*this, nextHandle++, parentWindow, 0.0, 0.0, width, height, client);
    windows.push_back(window);
    ++createdCount;
    return window;
}

CPlatWindow* CPlatHeadlessWindowBackend::createTopLevel(double x, double y, double width, double height,
                                                        CPlatWindowClient* client, CPlatTopLevelOptions const& options)
{
    auto* window = new CPlatHeadlessWindow(*this, nextHandle++, 0, x, y, width, height, client);
    // The owner is taken only if it is one of this backend's live windows, and any other pointer
    // leaves the window without an owner.
    for (CPlatHeadlessWindow* other : windows)
        if (other == options.owner)
            window->owner = other;
    window->name = options.name ? options.name : "";
    // Starting from the present state means the first updateShowing reports only a real change.
    window->wasShowing = window->isShowing();
    windows.push_back(window);
    ++createdCount;
    return window;
}

CPlatWindow* CPlatHeadlessWindowBackend::findTopLevel(uint64_t topLevel)
{
    for (CPlatHeadlessWindow* window : windows)
        if (!window->parent && window->handle == topLevel)
            return window;
    return nullptr;
}

CPlatScreen CPlatHeadlessWindowBackend::getScreen(int index)
{
    if (index < 0 || index >= int(screens.size()))
        return CPlatScreen{};
    return screens[size_t(index)];
}

CPlatHeadlessWindow* CPlatHeadlessWindowBackend::find(uint64_t handleOrParent) const
{
    for (CPlatHeadlessWindow* window : windows)
        if (window->handle == handleOrParent || (window->parent && window->parent == handleOrParent))
            return window;
    return nullptr;
}

int CPlatHeadlessWindowBackend::flushPaints()
{
    int painted = 0;
    // A paint may close windows: walk a copy and skip the ones gone meanwhile.
    std::vector<CPlatHeadlessWindow*> const copy = windows;
    for (CPlatHeadlessWindow* window : copy)
        if (std::find(windows.begin(), windows.end(), window) != windows.end())
            painted += window->flushPaint();
    return painted;
}

void CPlatHeadlessWindowBackend::reset()
{
    // Resets to one screen and zeroes the counters. Windows that still exist are not touched.
    screens.assign(1, CPlatScreen{0, 0, 1440, 900, 0, 22, 1440, 878});
    createdCount = 0;
    destroyedCount = 0;
}

void CPlatHeadlessWindowBackend::forget(CPlatHeadlessWindow* window)
{
    windows.erase(std::remove(windows.begin(), windows.end(), window), windows.end());
    // Counts as destroyed even when the window was not in the list.
    ++destroyedCount;
}

CPlatHeadlessWindowBackend& CPlatHeadlessWindowBackend::instance()
{
    static CPlatHeadlessWindowBackend backend;
    return backend;
}

} // namespace ziq
