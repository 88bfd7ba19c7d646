/*
 * Drives one plug-in editor view inside an X11 host window during a scripted run, logging each
 * step and counting faults. open creates the view, attaches it to a host window and maps it; close
 * tears it down in a fixed order and checks that run-loop registrations and references were given
 * back. run executes one parsed command: it echoes it, dispatches by kind to helpers for drags,
 * resizes, shots and other windows, then turns the loop once and reports keys that reached the
 * host window. Every line goes through say, which first prints the edits gathered since the last
 * line, so edits appear in order with what followed them. The X connection and its loop watch are
 * kept across reopen, while the loop's log always points at the newest session.
 */
#include "CEditorSession.h"

#include <unistd.h>

#include <cstdio>

#include "CPngWriter.h"

namespace ziq {

using namespace vst;

namespace {

// Asked by hosts after setFrame; an answer is given back unused.
constexpr InterfaceId EditorSessionContentScaleId{0x65ED9690, 0x8AC44525, 0x8AADEF7A, 0x72EA703F};
// What an editor uncovered has to be painted in.
constexpr int EditorSessionExposeTime = 30;
// The largest editor this host makes a window for.
constexpr int EditorSessionMaxSide = 16384;
// Passes of the loop that settle the editor's work before a render: enough
// for posts made from posts, bounded for a descriptor that stays readable.
constexpr int EditorSessionSettlePasses = 64;

// Gives "W x H" from the rect's width and height, as used in the log lines.
std::string editorSessionSize(ViewRect const& r)
{
    return std::to_string(r.getWidth()) + " x " + std::to_string(r.getHeight());
}

// The process's resident memory in whole MB; 0 when it cannot be read.
long editorSessionResidentMB()
{
    // The second field of /proc/self/statm is the resident size in pages. For example, 25600 pages
    // of 4096 bytes give 100 MB; the integer division rounds down. A failed read leaves resident
    // at 0.
    long pages = 0, resident = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm)
        return 0;
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
        resident = 0;
    std::fclose(statm);
    return resident * sysconf(_SC_PAGESIZE) / (1024 * 1024);
}

// Both sides must be from 1 to EditorSessionMaxSide, which refuses empty, inverted and oversized
// rects before a window is sized from them.
bool editorSessionUsable(ViewRect const& r)
{
    return r.getWidth() >= 1 && r.getHeight() >= 1 && r.getWidth() <= EditorSessionMaxSide &&
           r.getHeight() <= EditorSessionMaxSide;
}

} // namespace

// Hands out the session's run loop as IRunLoop with a reference added, so a plug-in's reference is
// counted and close can check the count returned to 1. Other interfaces are answered by the base
// class.
tresult CEditorSession::Frame::queryInterface(TUID const queryId, void** obj)
{
    if (IRunLoop::iid.matches(queryId)) {
        session.runLoop.addRef();
        *obj = static_cast<IRunLoop*>(&session.runLoop);
        return kResultOk;
    }
    return HostUnknown<IPlugFrame>::queryInterface(queryId, obj);
}

tresult CEditorSession::Frame::resizeView(IPlugView* asking, ViewRect* newSize)
{
    // Only the session's own view may ask, and only for a usable size; anything else counts a
    // fault.
    if (!asking || asking != session.view || !newSize || !editorSessionUsable(*newSize)) {
        session.fault("frame: refused a resizeView of another view or of an unusable size");
        return kInvalidArgument;
    }
    session.say("frame: resizeView " + editorSessionSize(*newSize));
    ViewRect current{};
    session.view->getSize(&current);
    // As a Linux host does: onSize within the call, the window after it.
    if (current.getWidth() != newSize->getWidth() || current.getHeight() != newSize->getHeight()) {
        // onSize gets a copy that the view may change. pendingSize keeps what the view left, and
        // runLoopFor resizes the window to it after the loop runs, not inside this callback. A
        // request equal to the current size does nothing and is still answered kResultTrue.
        ViewRect given = *newSize;
        tresult const answer = session.view->onSize(&given);
        session.say("view: onSize " + editorSessionSize(given) + (answer == kResultOk ? "" : ", refused"));
        session.pendingSize = given;
        session.isResizePending = true;
    }
    return kResultTrue;
}

CEditorSession::CEditorSession(CVST3Effect& effect, CPollRunLoop& runLoop, std::string displayName,
                               std::function<void(std::string const&)> print)
    : effect(effect), displayName(std::move(displayName)), print(std::move(print)), runLoop(runLoop)
{
}

// close runs first so the view is released while the window and the loop still exist. The watch is
// removed next because its handler captures this session and the loop outlives it.
CEditorSession::~CEditorSession()
{
    close();
    if (window)
        runLoop.unwatch(window->getConnectionFd());
    // The loop outlives the session: its lines no longer come through it.
    runLoop.log = print;
}

// editsShown is an index into the handler's call list; each call is printed once, in order.
void CEditorSession::showEdits()
{
    auto const& calls = effect.getHandler().calls;
    for (; editsShown < calls.size(); ++editsShown)
        print("edit: " + calls[editsShown]);
}

void CEditorSession::say(std::string const& line)
{
    showEdits();
    print(line);
}

// Counts the fault and marks the line with "FAULT " so it stands out in the log.
void CEditorSession::fault(std::string const& line)
{
    ++faults;
    say("FAULT " + line);
}

// Returns empty on success, else a message. Any earlier view is closed first, so open also serves
// as reopen.
std::string CEditorSession::open()
{
    close();
    // The newest editor tells the loop's lines, with its edits before them.
    runLoop.log = [this](std::string const& line) { say(line); };
    IEditController* controller = effect.getController();
    // Hosts ask a throw-away view which platforms it takes.
    IPlugView* probe = controller->createView("editor");
    if (!probe)
        return "the effect has no editor (createView(\"editor\") answered null)";
    tresult const supported = probe->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID);
    probe->release();
    if (supported != kResultTrue)
        return "the editor does not take an X11 window (X11EmbedWindowID)";
    view = controller->createView("editor");
    if (!view)
        return "the effect has no editor (the second createView(\"editor\") answered null)";
    // Counted right after creation, so every later failure path, which calls close, decrements
    // openViews again.
    ++runLoop.openViews;
    say("view: created");
    if (view->setFrame(&frame) != kResultOk)
        say("view: setFrame refused");
    void* contentScale = nullptr;
    // Whatever object answers is released at once.
    if (view->queryInterface(EditorSessionContentScaleId.data(), &contentScale) == kResultOk && contentScale)
        static_cast<FUnknown*>(contentScale)->release();
    ViewRect size{};
    view->getSize(&size);
    view->getSize(&size);
    bool const resizable = view->canResize() == kResultTrue;
    if (!editorSessionUsable(size)) {
        std::string const shown = editorSessionSize(size);
        // close releases the view and lowers the open-view count before the message is returned.
        close();
        return "the editor's size " + shown + " cannot be shown";
    }
    say("view: size " + editorSessionSize(size) + (resizable ? ", resizable" : ", fixed size"));
    // The parent is made before attached and sized after it: at attached it
    // is unmapped and 1 pixel high, as in a real host.
    // One connection for the whole run: a server left without clients
    // between two editors may reset and refuse the next connection.
    if (!window) {
        std::string error;
        // The window is made at the view's width and 1 pixel high.
        window = CPlatX11HostWindow::create(displayName, size.getWidth(), 1, error);
        if (!window) {
            close();
            return error + " (set DISPLAY or give --display)";
        }
        // When the connection's descriptor becomes readable, the loop has the window process its
        // events.
        runLoop.watch(window->getConnectionFd(), [this] { window->processEvents(); });
    } else {
        // Later opens reuse the connection and only make a new window.
        window->makeWindow(size.getWidth(), 1);
    }
    tresult const attached =
        view->attached(reinterpret_cast<void*>(window->getWindowId()), kPlatformTypeX11EmbedWindowID);
    if (attached != kResultOk) {
        close();
        return "the editor refused its window (attached answered " + std::to_string(attached) + ")";
    }
    isAttached = true;
    say("view: attached");
    // The size is asked again because the editor may have changed it while attaching; the window
    // takes that size before it is mapped.
    view->getSize(&size);
    if (!editorSessionUsable(size)) {
        std::string const shown = editorSessionSize(size);
        close();
        return "the editor's size " + shown + " cannot be shown";
    }
    window->resize(size.getWidth(), size.getHeight());
    window->map();
    // The host's window has the keyboard, as a host's shown window does.
    window->takeFocus();
    say("window: " + editorSessionSize(size) + ", mapped");
    // A zero-length turn lets the editor handle the map, and applies any resize it requested
    // meanwhile.
    runLoopFor(0);
    return {};
}

void CEditorSession::close()
{
    // Does nothing with no view, so the destructor and open may call it freely.
    if (!view)
        return;
    // Ardour's teardown order.
    if (isAttached)
        view->removed();
    isAttached = false;
    view->setFrame(nullptr);
    view->release();
    view = nullptr;
    isResizePending = false;
    // Another editor's registrations and references stay while it is open.
    bool const isLast = --runLoop.openViews == 0;
    if (isLast && (runLoop.getEventHandlerCount() || runLoop.getTimerCount())) {
        fault("runloop: " + std::to_string(runLoop.getEventHandlerCount()) + " event handler(s) and " +
              std::to_string(runLoop.getTimerCount()) + " timer(s) still registered after the view was released");
        // Dropped so the next editor starts with an empty loop.
        runLoop.dropPluginHandlers();
    }
    // The frame should hold only its own reference again; the loop's count is checked only at the
    // last view. Both counts are reset so the next open starts from 1.
    if (frame.refs != 1 || (isLast && runLoop.refs != 1)) {
        fault("view: references to the frame or the run loop kept after the view was released");
        frame.refs = 1;
        if (isLast)
            runLoop.refs = 1;
    }
    // Only the window goes; the connection stays for the next open.
    if (window)
        window->destroyWindow();
    say("view: closed");
}

std::string CEditorSession::drag(CEditorCommand const& command)
{
    // The press is at the start point. A failure partway through returns without sending a
    // release.
    if (!window->sendPress(command.x, command.y, 1))
        return "no editor window at " + std::to_string(command.x) + ", " + std::to_string(command.y);
    // Each step is its own event with the loop run after it, as a pointer's
    // moves arrive.
    for (int i = 1; i <= command.steps; ++i) {
        // Integer interpolation: from 0 to 100 in 8 steps, step 1 gives 12, step 4 gives 50 and
        // step 8 gives exactly 100.
        int const x = command.x + (command.toX - command.x) * i / command.steps;
        int const y = command.y + (command.toY - command.y) * i / command.steps;
        if (!window->sendMotion(x, y, 1))
            return "the editor window went during the drag";
        runLoopFor(DragStepMilliseconds);
    }
    if (!window->sendRelease(1))
        return "the editor window went during the drag";
    return {};
}

void CEditorSession::runLoopFor(int milliseconds)
{
    // Flushing first puts the sent events on the server before the loop waits.
    if (window)
        window->sync();
    runLoop.runFor(std::chrono::milliseconds(milliseconds));
    // A resize requested in resizeView is applied to the window only here. One more zero-length
    // pass then lets the editor see the window's new size.
    if (isResizePending && window) {
        isResizePending = false;
        window->resize(pendingSize.getWidth(), pendingSize.getHeight());
        say("window: " + editorSessionSize(pendingSize));
        runLoop.runFor(std::chrono::milliseconds(0));
    }
    // Edits that came in during the loop are printed after its lines.
    showEdits();
}

std::string CEditorSession::resize(int width, int height)
{
    // A fixed-size editor is not an error; the command only logs that it was skipped.
    if (view->canResize() != kResultTrue) {
        say("view: fixed size, not resized");
        return {};
    }
    ViewRect size{0, 0, width, height};
    // The view may change the requested size. Only a result outside the usable range counts as a
    // fault, and no resize happens then.
    view->checkSizeConstraint(&size);
    if (!editorSessionUsable(size)) {
        fault("view: checkSizeConstraint made " + editorSessionSize(size) + " of " + std::to_string(width) + " x " +
              std::to_string(height));
        return {};
    }
    // The host's window first; the view resizes its own in onSize.
    window->resize(size.getWidth(), size.getHeight());
    tresult const answer = view->onSize(&size);
    say("view: onSize " + editorSessionSize(size) + (answer == kResultOk ? "" : ", refused"));
    ViewRect kept{};
    // getSize is logged apart from onSize's answer to show what the view actually kept.
    view->getSize(&kept);
    say("view: getSize " + editorSessionSize(kept));
    say("window: " + editorSessionSize(size));
    return {};
}

std::string CEditorSession::shoot(std::string const& path)
{
    // Another editor's window may cover this one: on top, the editor
    // repaints what it uncovered before the pixels are read.
    window->raise();
    window->sync();
    // Gives the editor time to repaint after the raise; the events are then processed before the
    // pixels are read.
    runLoop.runFor(std::chrono::milliseconds(EditorSessionExposeTime));
    window->processEvents();
    std::vector<uint8_t> rgba;
    std::string error;
    if (!window->readBack(rgba, error))
        return "cannot take the shot: " + error;
    error = CPngWriter::write(path, rgba.data(), window->getWidth(), window->getHeight(), 4);
    if (!error.empty())
        return error;
    // Only the file's base name goes into the log, so the logs do not depend on the directory.
    size_t const slash = path.rfind('/');
    say("shot: " + path.substr(slash == std::string::npos ? 0 : slash + 1) + ", " + std::to_string(window->getWidth()) +
        " x " + std::to_string(window->getHeight()));
    // The editor's own window as the server has it.
    CPlatHostChildGeometry const child = window->getChild();
    // The child geometry is reported after the file is written, so a missing child fails the
    // command even though the PNG exists.
    if (child.window)
        say("child: " + std::to_string(child.width) + " x " + std::to_string(child.height) + " at " +
            std::to_string(child.x) + ", " + std::to_string(child.y) + (child.mapped ? ", mapped" : ", unmapped"));
    else
        say("child: none");
    // An editor that put nothing into the host's window is not shown, whatever
    // the picture holds (it may have opened another display).
    if (!child.window)
        return "the editor put no window into the host's window on the display '" + window->getDisplayName() + "'";
    return {};
}

std::string CEditorSession::shootPopup(std::string const& path)
{
    // No raise here, unlike shoot; the popup's size comes back from readBackPopup.
    window->sync();
    runLoop.runFor(std::chrono::milliseconds(EditorSessionExposeTime));
    window->processEvents();
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;
    std::string error;
    if (!window->readBackPopup(rgba, width, height, error))
        return "cannot take the popup's shot: " + error;
    error = CPngWriter::write(path, rgba.data(), width, height, 4);
    if (!error.empty())
        return error;
    size_t const slash = path.rfind('/');
    say("popup-shot: " + path.substr(slash == std::string::npos ? 0 : slash + 1) + ", " + std::to_string(width) +
        " x " + std::to_string(height));
    return {};
}

std::string CEditorSession::otherWindow(CEditorCommand const& command)
{
    // Events are processed first so the list of other windows is current.
    window->processEvents();
    auto others = window->getOtherWindows();
    if (command.window > int(others.size()))
        return "there is no window " + std::to_string(command.window) + " (" + std::to_string(others.size()) +
               " shown besides the editor's)";
    // The parser keeps window at 1 or more, and the check above keeps it at most the list's size,
    // so the index is in range.
    CPlatHostChildGeometry& other = others[size_t(command.window - 1)];
    std::string const outside = " lies outside window " + std::to_string(command.window);
    using Pointer = CPlatX11HostWindow::OtherPointer;
    if (command.kind == CEditorCommand::Kind::MoveWindow) {
        if (!window->sendPointerToOther(other, Pointer::Move, command.x, command.y))
            return "the point " + std::to_string(command.x) + ", " + std::to_string(command.y) + outside;
        return {};
    }
    if (command.kind == CEditorCommand::Kind::DragWindow) {
        // As a drag in the editor: each move its own event, the loop run after it.
        if (command.toX >= other.width || command.toY >= other.height ||
            !window->sendPointerToOther(other, Pointer::Press, command.x, command.y))
            return "the drag from " + std::to_string(command.x) + ", " + std::to_string(command.y) + " to " +
                   std::to_string(command.toX) + ", " + std::to_string(command.toY) + outside;
        int x = command.x, y = command.y;
        for (int i = 1; i <= command.steps; ++i) {
            x = command.x + (command.toX - command.x) * i / command.steps;
            y = command.y + (command.toY - command.y) * i / command.steps;
            window->sendPointerToOther(other, Pointer::MoveHeld, x, y);
            runLoopFor(DragStepMilliseconds);
        }
        window->sendPointerToOther(other, Pointer::Release, x, y);
        return {};
    }
    if (command.kind == CEditorCommand::Kind::Cover) {
        window->cover(other);
        return {};
    }
    if (command.kind == CEditorCommand::Kind::RealDragWindow) {
        // The real pointer, placed at the window's points on the screen.
        if (command.toX >= other.width || command.toY >= other.height || command.x >= other.width ||
            command.y >= other.height)
            return "the drag from " + std::to_string(command.x) + ", " + std::to_string(command.y) + " to " +
                   std::to_string(command.toX) + ", " + std::to_string(command.toY) + outside;
        std::string why;
        if (!window->moveRealPointer(other.x + command.x, other.y + command.y, why) ||
            !window->pressRealButton(1, true, why))
            return "cannot drag by the real pointer: " + why;
        runLoopFor(DragStepMilliseconds);
        // The moves stop at the first failure recorded in why. The button is still released after
        // a failure, and then why is reported.
        for (int i = 1; i <= command.steps && why.empty(); ++i) {
            window->moveRealPointer(other.x + command.x + (command.toX - command.x) * i / command.steps,
                                    other.y + command.y + (command.toY - command.y) * i / command.steps, why);
            runLoopFor(DragStepMilliseconds);
        }
        window->pressRealButton(1, false, why);
        if (!why.empty())
            return "cannot drag by the real pointer: " + why;
        return {};
    }
    if (command.kind == CEditorCommand::Kind::ClickWindow) {
        if (!window->sendClickToOther(other, command.x, command.y, command.button))
            return "the point " + std::to_string(command.x) + ", " + std::to_string(command.y) +
                   " lies outside window " + std::to_string(command.window);
        return {};
    }
    // Only ShotWindow reaches this point; it reads the other window's pixels and writes them as a
    // PNG.
    std::vector<uint8_t> rgba;
    std::string error;
    if (!window->readBackOther(other, rgba, error))
        return "cannot take the shot of window " + std::to_string(command.window) + ": " + error;
    error = CPngWriter::write(command.text, rgba.data(), other.width, other.height, 4);
    if (!error.empty())
        return error;
    size_t const slash = command.text.rfind('/');
    say("shot: " + command.text.substr(slash == std::string::npos ? 0 : slash + 1) + ", " +
        std::to_string(other.width) + " x " + std::to_string(other.height));
    return {};
}

void CEditorSession::listWindows()
{
    window->processEvents();
    // The shown ones besides the host's are numbered as click-window takes
    // them; the host's own and the hidden ones follow.
    auto const all = window->getTopLevelWindows();
    auto const describe = [](CPlatTopLevelWindow const& each) {
        CPlatHostChildGeometry const& g = each.geometry;
        std::string line = std::to_string(g.width) + " x " + std::to_string(g.height) + " at " + std::to_string(g.x) +
                           ", " + std::to_string(g.y);
        if (each.isOverrideRedirect)
            line += ", override-redirect";
        if (!each.name.empty())
            line += ", \"" + each.name + "\"";
        return line;
    };
    int shown = 0;
    // If there is no host window, host stays 0 and no window is marked as below it.
    size_t host = 0; // the host's window's place, bottom first
    for (size_t i = 0; i < all.size(); ++i) {
        // Only mapped windows that are not the host's are counted and numbered, matching the
        // numbers otherWindow takes.
        shown += all[i].geometry.mapped && !all[i].isHost;
        if (all[i].isHost)
            host = i;
    }
    say("windows: " + std::to_string(shown));
    int number = 0;
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i].geometry.mapped && !all[i].isHost)
            say("window " + std::to_string(++number) + ": " + describe(all[i]) +
                (i < host ? ", below the host's window" : ""));
    for (auto const& each : all)
        if (each.isHost)
            say("host window: " + describe(each) + (each.geometry.mapped ? "" : ", unmapped"));
    for (auto const& each : all)
        if (!each.geometry.mapped && !each.isHost)
            say("hidden window: " + describe(each));
}

// Echoes the command, runs it, and returns the error message or empty. Wait, Reopen and Editor are
// allowed with no view open; the Editor command does nothing within a session.
std::string CEditorSession::run(CEditorCommand const& command)
{
    using Kind = CEditorCommand::Kind;
    say("> " + command.describe());
    if (command.kind != Kind::Wait && command.kind != Kind::Reopen && command.kind != Kind::Editor && !view)
        return "no editor is open";
    std::string error;
    switch (command.kind) {
    case Kind::Click:
        // Events are processed first so the host window's idea of the editor's windows is current
        // before sending.
        window->processEvents();
        if (!window->sendClick(command.x, command.y, command.button))
            error = "no editor window at " + std::to_string(command.x) + ", " + std::to_string(command.y);
        break;
    case Kind::Drag:
        window->processEvents();
        error = drag(command);
        break;
    case Kind::Key: {
        // Translates the script's modifier bits into the X host window's modifier bits.
        unsigned modifiers = 0;
        if (command.modifiers & CEditorCommand::Shift)
            modifiers |= CPlatX11HostWindow::ModifierShift;
        if (command.modifiers & CEditorCommand::Ctrl)
            modifiers |= CPlatX11HostWindow::ModifierControl;
        if (command.modifiers & CEditorCommand::Alt)
            modifiers |= CPlatX11HostWindow::ModifierAlt;
        window->processEvents();
        if (!window->sendKey(command.text, modifiers))
            error = "cannot send the key '" + command.text + "': no such X key name, or no editor window";
        break;
    }
    case Kind::Resize:
        error = resize(command.x, command.y);
        break;
    case Kind::Shot:
        error = shoot(command.text);
        break;
    case Kind::Wait:
        runLoopFor(command.x);
        break;
    case Kind::Close:
        close();
        break;
    case Kind::Reopen:
        error = open();
        break;
    case Kind::Editor:
        break;
    case Kind::Popup: {
        window->processEvents();
        CPlatHostChildGeometry const popup = window->getPopup();
        if (popup.window)
            say("popup: " + std::to_string(popup.width) + " x " + std::to_string(popup.height) + " at " +
                std::to_string(popup.x) + ", " + std::to_string(popup.y));
        else
            say("popup: none");
        break;
    }
    case Kind::PopupClick:
        window->processEvents();
        if (!window->sendPopupClick(command.x, command.y, command.button))
            error = "no popup window at " + std::to_string(command.x) + ", " + std::to_string(command.y);
        break;
    case Kind::PopupShot:
        error = shootPopup(command.text);
        break;
    case Kind::Windows:
        listWindows();
        break;
    case Kind::ClickWindow:
    case Kind::DragWindow:
    case Kind::RealDragWindow:
    case Kind::MoveWindow:
    case Kind::Cover:
    case Kind::ShotWindow:
        error = otherWindow(command);
        break;
    case Kind::Keys:
        window->processEvents();
        if (!window->sendKeys(command.names))
            error = "cannot send the keys: an unknown X key name, or no editor window";
        break;
    case Kind::RealKey: {
        std::string why;
        if (!window->typeRealKey(command.text, why))
            error = "cannot type the key '" + command.text + "': " + why;
        break;
    }
    case Kind::Clicks:
        window->processEvents();
        // Every click uses button 1, and the loop stops at the first click that fails.
        for (int i = 0; i < command.count && error.empty(); ++i)
            if (!window->sendClick(command.x, command.y, 1))
                error = "no editor window at " + std::to_string(command.x) + ", " + std::to_string(command.y);
        break;
    case Kind::Unmap:
        window->unmap();
        break;
    case Kind::Map:
        window->map();
        break;
    case Kind::Memory:
        say("memory: " + std::to_string(editorSessionResidentMB()) + " MB");
        break;
    case Kind::Focus:
        window->takeFocus();
        break;
    case Kind::ShotScreen: {
        window->sync();
        runLoop.runFor(std::chrono::milliseconds(EditorSessionExposeTime));
        std::vector<uint8_t> rgba;
        int width = 0, height = 0;
        std::string why;
        if (!window->readBackScreen(rgba, width, height, why) ||
            !(why = CPngWriter::write(command.text, rgba.data(), width, height, 4)).empty()) {
            error = "cannot take the screen's shot: " + why;
            break;
        }
        size_t const slash = command.text.rfind('/');
        say("shot-screen: " + command.text.substr(slash == std::string::npos ? 0 : slash + 1) + ", " +
            std::to_string(width) + " x " + std::to_string(height));
        break;
    }
    case Kind::Timers:
        // Reports the calls made since the previous timers command, then moves the mark forward.
        say("timers: " + std::to_string(runLoop.timerCalls - timerCallsSeen) + " calls");
        timerCallsSeen = runLoop.timerCalls;
        break;
    case Kind::Render: {
        // What the editor has sent reaches the instance before the click,
        // however long the loop ran before: its pending main-loop work runs
        // now, and the instance takes every change over as it starts
        // processing again.
        if (window)
            window->sync();
        // Bounded to EditorSessionSettlePasses passes so a descriptor that stays readable cannot
        // stall the run.
        runLoop.runUntilIdle(EditorSessionSettlePasses);
        CEditorAudio::Measure measure;
        error = audio.render(command.x, measure);
        if (error.empty()) {
            char text[128];
            // Peak and tail are shown with one decimal and none, energy with two, for example
            // "render: peak -0.5 dBFS, tail 230 ms, energy 12.34 dB".
            std::snprintf(text, sizeof text, "render: peak %.1f dBFS, tail %.0f ms, energy %.2f dB", measure.peakDb,
                          measure.tailMs, measure.energyDb);
            say(text);
        }
        break;
    }
    case Kind::Values:
        for (std::string const& line : audio.values())
            say(line);
        break;
    case Kind::Value: {
        // Read back through the controller, as a host shows it.
        char text[32];
        // %f gives six decimals, so 0.5 prints as "0.500000".
        std::snprintf(text, sizeof text, "%f", effect.getController()->getParamNormalized(ParamID(command.x)));
        say("value " + std::to_string(command.x) + " " + text);
        break;
    }
    }
    // After a successful command with a view still open, one turn of the loop lets the editor
    // react before the next command. This turn is skipped on an error and after a close.
    if (error.empty() && view)
        runLoopFor(0);
    if (window) {
        window->processEvents();
        // Reports keys that reached the host's own window, which tells a key that went to the host
        // apart from one that went to the editor.
        for (std::string const& key : window->takeReceivedKeys())
            say("host: key " + key);
    }
    return error;
}

} // namespace ziq
