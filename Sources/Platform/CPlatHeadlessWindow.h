#pragma once
// The window backend without a display: windows are records (rectangle,
// shown, key, level, place in the desktop order) that paint into memory
// framebuffers. Invalidated rectangles collect until a test flushes the
// paints; input is handed to a window's client as the native layer would.
// The pointer, its buttons and the modifier keys are the headless cursor's
// (CPlatHeadlessCursor), the clock is the main loop's manual clock.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/CPlatDirtyRect.h"
#include "Platform/CPlatHeadlessTarget.h"
#include "Platform/CPlatWindow.h"
#include "Platform/CPlatWindowEvents.h"

namespace ziq {

class CPlatHeadlessWindowBackend;

class CPlatHeadlessWindow : public CPlatWindow {
public:
    // Levels: inside the host, above the host's windows, above those.
    enum ELevel { LevelEmbedded = 0, LevelTopLevel = 10, LevelModal = 11 };

    uint64_t const handle;
    uint64_t const parent; // the host's window of an embedded window; else 0
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
    bool isShown = false;
    bool isKey = false;
    int level = LevelEmbedded;
    // What the window was made with (top-level windows).
    CPlatHeadlessWindow* owner = nullptr;
    std::string name;
    bool isSelfHidden = false;
    // The union of the rectangles asked to be painted since the last flush.
    CPlatDirtyRect dirty;
    int setFrameCalls = 0;

    CPlatHeadlessWindow(CPlatHeadlessWindowBackend& backend, uint64_t handle, uint64_t parent, double x, double y,
                        double width, double height, CPlatWindowClient* client);
    ~CPlatHeadlessWindow() override;

    uint64_t getHandle() const override { return parent ? 0 : handle; }
    bool isEmbedded() const override { return parent != 0; }
    void show(bool isKey) override;
    void setModal() override;
    void setFrame(double x, double y, double width, double height) override;
    void getSize(double& w, double& h) const override;
    // An embedded window is where a test has put it (x, y), as a host would.
    void getFrame(double& fx, double& fy, double& w, double& h) const override;
    void invalidate(int x, int y, int width, int height) override;
    void detachClient() override { client = nullptr; }
    void blit(CPlatImage const& image, int x, int y) override;

    // The framebuffer, of the window's size (whole pixels).
    CPlatHeadlessTarget const& getTarget() const { return *target; }
    // Runs "paint" with the collected rectangle, if any; true when it ran.
    bool flushPaint();
    // Hands an event to the client as the native layer would; nothing
    // once the client is detached.
    void deliver(char const* name, CPlatEventParams* params);
    // The host destroys the window under the renderer: "close-window",
    // unless the client was detached.
    void hostDestroyed() { deliver(CPlatWindowEvents::CloseWindow, nullptr); }
    // The host hides (unmaps) or shows its window with an embedded one in
    // it: "window-hidden" and "window-shown", as the native layer reports.
    // Top-level windows it owns follow it.
    void hostHidden(bool isHidden);
    bool isShowing() const override;
    void setHidden(bool isHidden) override;

private:
    friend class CPlatHeadlessWindowBackend;
    // Hidden or shown with its owner and setHidden: reported on a change,
    // to the windows it owns as well.
    void updateShowing();

    CPlatHeadlessWindowBackend& backend;
    CPlatWindowClient* client;
    bool wasShowing = true;
    std::unique_ptr<CPlatHeadlessTarget> target;
};

class CPlatHeadlessWindowBackend : public CPlatWindowBackend {
public:
    // The screens reported, main screen first: 1440 x 900 with a panel of
    // 22 pixels at the top unless a test sets others.
    std::vector<CPlatScreen> screens;
    int createdCount = 0;
    int destroyedCount = 0;

    CPlatHeadlessWindowBackend() { reset(); }

    CPlatWindow* createEmbedded(uint64_t parent, double width, double height, CPlatWindowClient* client) override;
    CPlatWindow* createTopLevel(double x, double y, double width, double height, CPlatWindowClient* client,
                                CPlatTopLevelOptions const& options = {}) override;
    CPlatWindow* findTopLevel(uint64_t handle) override;
    int getScreenCount() override { return int(screens.size()); }
    CPlatScreen getScreen(int index) override;

    // The live windows, in creation order.
    std::vector<CPlatHeadlessWindow*> const& getWindows() const { return windows; }
    // The live window with the handle (for embedded ones: their parent); null when none.
    CPlatHeadlessWindow* find(uint64_t handleOrParent) const;
    // Paints every window with a pending rectangle, in creation order;
    // returns how many painted.
    int flushPaints();
    // Default screens and counters; live windows stay.
    void reset();

    static CPlatHeadlessWindowBackend& instance();

private:
    friend class CPlatHeadlessWindow;
    void forget(CPlatHeadlessWindow* window);

    std::vector<CPlatHeadlessWindow*> windows;
    uint64_t nextHandle = 0x1000;
};

} // namespace ziq
