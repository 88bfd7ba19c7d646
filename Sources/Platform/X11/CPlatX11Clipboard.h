#pragma once
// The desktop's clipboard as the CLIPBOARD selection of an X display.
//
// Writing makes this process the selection's owner: item 0 is offered under
// each flavour's own type and, from its first text flavour, as UTF8_STRING
// and "text/plain;charset=utf-8" (UTF-16 text goes out as UTF-8), STRING
// (Latin-1, '?' for what it lacks) and TEXT (Latin-1 when that holds it
// all, else UTF-8). Reading asks the owner for its TARGETS
// and offers them as one item; UTF8_STRING and "text/plain;charset=utf-8"
// are UTF-8 text, STRING 8-bit text, any other type an opaque flavour (an
// owner that refuses TARGETS is asked for UTF8_STRING and STRING).
// While this process owns the selection, reads come from its own items.
//
// Every wait for another client is bounded (readTimeout, restarted by each
// chunk of an incremental transfer), and so is one whole read, chunks and
// all (readDeadline): an owner that drips its data cannot hold the caller
// for longer. Each wait pumps only this clipboard's events
// from the connection; everything else stays queued for the caller (read
// from the socket already, so the caller drains XPending after a clipboard
// call rather than wait for its fd to wake). Data
// larger than MaxTransferBytes is refused both ways; data larger than a
// request goes through INCR.
//
// Main thread only, like the display connection it lives on, which must
// pass every event to handleEvent.
#include <X11/Xlib.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "Platform/CPlatClipboard.h"

namespace ziq {

class CPlatX11Clipboard : public CPlatClipboard {
public:
    static constexpr size_t MaxTransferBytes = size_t{16} << 20;

    // The display stays the caller's and must outlive the clipboard. A small
    // unmapped window of the clipboard's own holds the selection.
    explicit CPlatX11Clipboard(Display* display);
    // The selection goes with the window; transfers still running end.
    ~CPlatX11Clipboard() override;
    CPlatX11Clipboard(CPlatX11Clipboard const&) = delete;
    CPlatX11Clipboard& operator=(CPlatX11Clipboard const&) = delete;

    // True when the event was the clipboard's (a request to or the loss of
    // its selection, a reply to it, a property change of its window or of a
    // window it sends to); it has then been handled.
    bool handleEvent(XEvent& event);

    Window getWindow() const { return window; }
    bool isOwner() const { return owner; }
    void setReadTimeout(std::chrono::milliseconds timeout) { readTimeout = timeout; }
    void setReadDeadline(std::chrono::milliseconds deadline) { readDeadline = deadline; }
    bool takeReadTimedOut() override;

    void synchronize() override;
    int getItemCount() override;
    bool getFlavors(int item, std::vector<Flavor>& flavors) override;
    bool copyFlavorData(int item, std::string const& type, std::vector<unsigned char>& data) override;
    bool clear() override;
    bool putFlavor(int item, Flavor const& flavor, unsigned char const* data, size_t size) override;

private:
    struct Entry {
        Flavor flavor;
        Atom target = None;
        std::vector<unsigned char> bytes;
    };
    // An INCR transfer to another client: the next chunk goes when the
    // requestor deletes the property.
    struct Outgoing {
        Window requestor = None;
        Atom property = None;
        Atom type = None;
        std::vector<unsigned char> bytes;
        size_t sent = 0;
        std::chrono::steady_clock::time_point lastActivity;
    };
    enum Remote { RemoteUnknown, RemoteUnreadable, RemoteRead };
    // Failed: the owner did not answer in time (or went away meanwhile).
    enum Result { Done, Refused, Failed };

    bool ownsSelection();
    void loseSelection();
    Time serverTime();
    void serveRequest(XSelectionRequestEvent const& request);
    bool answerTarget(XSelectionRequestEvent const& request, Atom property);
    bool sendProperty(Window requestor, Atom property, Atom type, std::vector<unsigned char> bytes);
    void continueOutgoing(XPropertyEvent const& event);
    void endOutgoing(size_t index);
    void dropStaleOutgoing();
    bool isOutgoingWindow(Window w) const;
    std::vector<unsigned char> const* textSource(Kind& kind) const;

    Result convert(Atom target, std::vector<unsigned char>& data, Atom& type);
    bool readProperty(Atom property, std::vector<unsigned char>& data, Atom& type, bool& incremental, size_t& sizeHint);
    Result receiveIncremental(Atom property, std::vector<unsigned char>& data, Atom& type, size_t sizeHint);
    bool readTargets();

    // False when nothing matched before readTimeout or the end of the read.
    template <class Match>
    bool waitFor(XEvent& found, Match match);
    // A window on a connection that was not lost.
    bool isUsable() const;
    static Bool isClipboardEvent(Display*, XEvent* event, XPointer self);

    Display* display;
    Window window = None;
    Atom clipboardAtom, targetsAtom, timestampAtom, incrAtom, utf8Atom, textAtom, utf8MimeAtom, dataAtom, stampAtom;
    Atom stringAtom, integerAtom, atomAtom;
    std::chrono::milliseconds readTimeout{1000};
    std::chrono::milliseconds readDeadline{3000};
    // The end of the read under way; none outside convert.
    std::chrono::steady_clock::time_point readEnd = std::chrono::steady_clock::time_point::max();
    bool readTimedOut = false;

    bool owner = false;
    Time ownedSince = CurrentTime;
    std::vector<std::vector<Entry>> items;
    std::vector<Outgoing> outgoing;

    Remote remote = RemoteUnknown;
    std::vector<Flavor> remoteFlavors;
};

} // namespace ziq
