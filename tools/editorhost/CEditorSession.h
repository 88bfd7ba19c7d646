#pragma once
// An effect's editor in a window of the host's, opened in the order a Linux
// host (Ardour) uses, run on the host's poll loop and driven by a script.
// Every step and what the effect answers or asks of the host goes out as a
// line of text; window ids and descriptors never do, so runs compare.
#include <functional>
#include <memory>
#include <string>

#include "Audio/VST/IPlugView.h"
#include "CEditorAudio.h"
#include "CEditorScript.h"
#include "CPollRunLoop.h"
#include "CVST3Effect.h"
#include "HostObjects.h"
#include "Platform/X11/CPlatX11HostWindow.h"

namespace ziq {

class CEditorSession {
public:
    // The effect and the run loop (shared by every editor of the host) stay
    // the caller's and must outlive the session. An empty display name
    // means $DISPLAY.
    CEditorSession(CVST3Effect& effect, CPollRunLoop& runLoop, std::string displayName,
                   std::function<void(std::string const&)> print);
    ~CEditorSession();
    CEditorSession(CEditorSession const&) = delete;
    CEditorSession& operator=(CEditorSession const&) = delete;

    // Opens the editor; empty on success, else the message (the display is
    // opened only once there is an editor to show).
    std::string open();
    // Empty on success, else the message; the editor stays as it is.
    std::string run(CEditorCommand const& command);
    void close();
    bool isOpen() const { return view != nullptr; }

    // Breaches of the host's contract seen so far (handlers left registered,
    // references kept); each was printed.
    int getFaults() const { return faults; }

private:
    class Frame : public vst3host::HostUnknown<vst::IPlugFrame> {
    public:
        explicit Frame(CEditorSession& session) : session(session) {}
        vst::tresult queryInterface(vst::TUID const queryId, void** obj) override;
        vst::tresult resizeView(vst::IPlugView* view, vst::ViewRect* newSize) override;

    private:
        CEditorSession& session;
    };

    void say(std::string const& line);
    void fault(std::string const& line);
    // Prints the edits that reached the component handler since last time.
    void showEdits();
    // The loop's pass, then the window's size the view asked for.
    void runLoopFor(int milliseconds);
    // Press, moves with the loop run between them, release; empty on success.
    std::string drag(CEditorCommand const& command);
    // Every top-level window of the display, one line each.
    void listWindows();
    std::string shoot(std::string const& path);
    std::string shootPopup(std::string const& path);
    // click-, drag-, move- and shot-window on a window that getOtherWindows lists.
    std::string otherWindow(CEditorCommand const& command);
    std::string resize(int width, int height);

    // How long the loop runs after each move of a drag.
    static constexpr int DragStepMilliseconds = 15;

    CVST3Effect& effect;
    CEditorAudio audio{effect};
    std::string displayName;
    std::function<void(std::string const&)> print;
    CPollRunLoop& runLoop;
    Frame frame{*this};
    vst::IPlugView* view = nullptr;
    bool isAttached = false;
    std::unique_ptr<CPlatX11HostWindow> window;
    vst::ViewRect pendingSize{}; // asked for by the view, not yet the window's
    bool isResizePending = false;
    size_t editsShown = 0;
    long timerCallsSeen = 0; // the run loop's timer calls at the last "timers"
    int faults = 0;
};

} // namespace ziq
