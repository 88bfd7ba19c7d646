/*
 * Serves and reads the X CLIPBOARD selection through a hidden 1x1 window that is both selection
 * owner and requestor of conversions. As owner, putFlavor stores items of flavoured byte entries
 * and claims the selection at a server timestamp. handleEvent then answers requests from item 0,
 * re-encoding its first text entry as needed, and streams large data by INCR through the outgoing
 * list. As reader, the queries cache the owner's TARGETS until ownership changes, and convert
 * waits for replies with waitFor, which handles this clipboard's other events meanwhile. Writes to
 * other clients' windows run inside error traps.
 */
#include "Platform/X11/CPlatX11Clipboard.h"

#include <X11/Xatom.h>
#include <poll.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <utility>

#include "Platform/X11/CPlatX11Display.h"
// Last: Xlib's names stand for the pointers from here on.
#include "Platform/X11/CPlatX11Api.h"

namespace ziq {

namespace {

using Clock = std::chrono::steady_clock;

// An INCR transfer whose requestor stopped taking chunks is dropped.
constexpr auto OutgoingIdleLimit = std::chrono::seconds(10);
// sendProperty refuses a new INCR transfer once this many are in progress. Transfers that fit one
// property are not counted.
constexpr size_t MaxOutgoing = 16;
// More offered targets than this are not looked at.
constexpr int MaxTargets = 256;

// A property written to another client's window fails when that client has
// gone; the error is the clipboard's to see, not the connection's handler's.
class X11ClipboardErrorTrap {
public:
    // first is the serial of the next request, so only errors from requests made from here on
    // count as this trap's. The previous handler is kept for restoring and for chaining older
    // errors. outer links this trap onto the stack of active traps.
    explicit X11ClipboardErrorTrap(Display* display)
        : display(display), first(NextRequest(display)), previous(XSetErrorHandler(onError)), outer(active)
    {
        // This trap becomes the innermost one that onError consults first.
        active = this;
    }
    // An early return still syncs and restores the previous handler. Traps must end in reverse
    // order of creation, which scoped locals give.
    ~X11ClipboardErrorTrap()
    {
        if (!finished)
            finish();
    }
    // Traps are linked by address on the stack, so copying one would leave a dangling link.
    X11ClipboardErrorTrap(X11ClipboardErrorTrap const&) = delete;
    X11ClipboardErrorTrap& operator=(X11ClipboardErrorTrap const&) = delete;

    // False when a request made since the start failed.
    bool finish()
    {
        // XSync makes the server process every request made so far, so their errors reach onError
        // before the handler is restored. Without it, a late error would go to the previous
        // handler.
        XSync(display, False);
        XSetErrorHandler(previous);
        // Pops this trap; an inner trap must already have finished.
        active = outer;
        finished = true;
        return !failed;
    }

private:
    // Walks from the innermost trap outwards, and the first trap on the same display with first <=
    // serial claims the error. Example: trap A starts at serial 100 and inner trap B at 120. An
    // error at 110 skips B and is claimed by A. An error at 90 skips both and goes to A's previous
    // handler, because chained ends as the outermost trap's saved handler.
    static int onError(Display* d, XErrorEvent* error)
    {
        // The innermost trap that had started when the request was made.
        XErrorHandler chained = nullptr;
        for (X11ClipboardErrorTrap* trap = active; trap; trap = trap->outer) {
            if (d == trap->display && error->serial >= trap->first) {
                trap->failed = true;
                return 0;
            }
            chained = trap->previous;
        }
        // Older requests' errors belong to whoever handled errors before.
        return chained ? chained(d, error) : 0;
    }

    // One stack for the whole process, as Xlib's error handler is process-wide.
    static inline X11ClipboardErrorTrap* active = nullptr;
    Display* display;
    // The serial from which this trap's requests' errors count.
    unsigned long first;
    XErrorHandler previous;
    X11ClipboardErrorTrap* outer;
    bool failed = false;
    bool finished = false;
};

// Larger data goes by INCR in pieces of this size, well inside a request.
size_t chunkBytes(Display* display)
{
    // XMaxRequestSize counts 4-byte units, so it is turned into bytes with 1024 left for the
    // request's own fields, then capped at 256 KiB. Example: a limit of 65535 units gives 262140 −
    // 1024 = 261116 bytes, under the 262144 cap.
    return std::min(size_t(XMaxRequestSize(display)) * 4 - 1024, size_t{256} << 10);
}

// Lets unique_ptr free Xlib's property buffer on every return path.
struct X11ClipboardFree {
    void operator()(unsigned char* p) const { XFree(p); }
};

// Text of a flavour as code points; malformed input becomes U+FFFD. Written
// in place: a large clipboard must be converted well within a reader's wait.
std::u32string decodeText(CPlatClipboard::Kind kind, std::vector<unsigned char> const& bytes)
{
    size_t const n = bytes.size();
    unsigned char const* in = bytes.data();
    // Sized for the most code points the input can yield: one per byte for 8-bit and UTF-8, one
    // per two bytes for UTF-16. It is trimmed to the count written at the end.
    std::u32string text(kind == CPlatClipboard::KindUTF16Text ? n / 2 : n, U'\0');
    size_t out = 0;
    if (kind == CPlatClipboard::Kind8BitText) {
        for (; out < n; ++out)
            text[out] = in[out];
    } else if (kind == CPlatClipboard::KindUTF16Text) {
        // An odd last byte of UTF-16 is dropped.
        for (size_t i = 0; i + 1 < n; i += 2) {
            uint16_t unit;
            std::memcpy(&unit, in + i, 2); // machine byte order
            char32_t c = unit;
            // A high surrogate followed by a low one forms one code point. Example: D83D DE00
            // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and i skips the low unit.
            if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < n) {
                uint16_t low;
                std::memcpy(&low, in + i + 2, 2);
                if (low >= 0xDC00 && low < 0xE000) {
                    c = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (low - 0xDC00);
                    i += 2;
                }
            }
            // A surrogate left unpaired, high or low, becomes U+FFFD.
            text[out++] = (c >= 0xD800 && c < 0xE000) ? U'\uFFFD' : c;
        }
    } else {
        for (size_t i = 0; i < n;) {
            unsigned char const b = in[i];
            if (b < 0x80) {
                text[out++] = b;
                ++i;
                continue;
            }
            // The lead byte's top bits give the number of continuation bytes: 110xxxxx one,
            // 1110xxxx two, 11110xxx three. A stray continuation byte or 0xF8 and above gives -1.
            int const extra = (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
            char32_t c = extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
            // All continuation bytes must lie inside the buffer, so a sequence cut off at the end
            // fails.
            bool ok = extra > 0 && i + size_t(extra) < n;
            for (int k = 1; ok && k <= extra; ++k) {
                ok = (in[i + size_t(k)] & 0xC0) == 0x80;
                c = (c << 6) | (in[i + size_t(k)] & 0x3F);
            }
            // least[extra] is read only when ok, so extra is 1 to 3 there. It rejects overlong
            // forms: C0 80 decodes to 0, below 0x80, so it fails.
            char32_t const least[] = {0, 0x80, 0x800, 0x10000};
            ok = ok && c >= least[extra] && c <= 0x10FFFF && !(c >= 0xD800 && c < 0xE000);
            text[out++] = ok ? c : U'\uFFFD';
            // On failure only the lead byte is consumed, so the next byte is tried as a new lead.
            // Example: C0 80 yields two U+FFFD.
            i += ok ? size_t(extra) + 1 : 1;
        }
    }
    text.resize(out);
    return text;
}

std::vector<unsigned char> encodeUTF8(std::u32string const& text)
{
    // Four bytes per code point is the most UTF-8 needs, and the vector is trimmed to what was
    // written. Input from decodeText stays within U+10FFFF and holds no surrogates.
    std::vector<unsigned char> bytes(text.size() * 4);
    unsigned char* out = bytes.data();
    for (char32_t c : text) {
        if (c < 0x80) {
            *out++ = static_cast<unsigned char>(c);
        } else if (c < 0x800) {
            *out++ = static_cast<unsigned char>(0xC0 | (c >> 6));
            *out++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            *out++ = static_cast<unsigned char>(0xE0 | (c >> 12));
            *out++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
            *out++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        } else {
            *out++ = static_cast<unsigned char>(0xF0 | (c >> 18));
            *out++ = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
            *out++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
            *out++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        }
    }
    bytes.resize(size_t(out - bytes.data()));
    return bytes;
}

// STRING is Latin-1: what it lacks becomes '?'.
std::vector<unsigned char> encodeLatin1(std::u32string const& text, bool& lossless)
{
    // lossless turns false at the first code point of 256 or more and stays false.
    std::vector<unsigned char> out(text.size());
    lossless = true;
    for (size_t i = 0; i < text.size(); ++i) {
        lossless = lossless && text[i] < 256;
        out[i] = text[i] < 256 ? static_cast<unsigned char>(text[i]) : '?';
    }
    return out;
}

// ASCII case-insensitive comparison, so a MIME type written as text/plain;charset=UTF-8 also
// matches.
bool sameIgnoringCase(std::string const& a, char const* b)
{
    size_t const n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// Only UTF-8 and STRING targets get text kinds. TEXT and every other name are KindOther, and their
// bytes are passed on untouched.
CPlatClipboard::Kind kindOfTarget(std::string const& name)
{
    if (name == "UTF8_STRING" || sameIgnoringCase(name, "text/plain;charset=utf-8"))
        return CPlatClipboard::KindUTF8Text;
    if (name == "STRING")
        return CPlatClipboard::Kind8BitText;
    return CPlatClipboard::KindOther;
}

// Targets that ask the owner to act or describe the selection, not data.
bool isRequestTarget(std::string const& name)
{
    // These names are left out of the flavours read from other owners, and putFlavor refuses them
    // as flavour types.
    static char const* const names[] = {"TARGETS", "TIMESTAMP",        "MULTIPLE",        "SAVE_TARGETS",
                                        "DELETE",  "INSERT_SELECTION", "INSERT_PROPERTY", "INCR"};
    return std::find_if(std::begin(names), std::end(names), [&](char const* n) { return name == n; }) !=
           std::end(names);
}

// A property's values as bytes: 16- and 32-bit values (which Xlib hands
// out as shorts and longs) as 2 and 4 bytes in machine order.
void appendValues(unsigned char const* raw, int format, unsigned long count, std::vector<unsigned char>& out)
{
    // Xlib hands out format-32 data as longs, which are 8 bytes on 64-bit systems, so each value
    // is narrowed to 4 bytes. Any format other than 8, 16 or 32 adds nothing.
    if (format == 8) {
        out.insert(out.end(), raw, raw + count);
    } else if (format == 16) {
        for (unsigned long i = 0; i < count; ++i) {
            uint16_t v = static_cast<uint16_t>(reinterpret_cast<short const*>(raw)[i]);
            out.insert(out.end(), reinterpret_cast<unsigned char*>(&v), reinterpret_cast<unsigned char*>(&v) + 2);
        }
    } else if (format == 32) {
        for (unsigned long i = 0; i < count; ++i) {
            uint32_t v = static_cast<uint32_t>(reinterpret_cast<long const*>(raw)[i]);
            out.insert(out.end(), reinterpret_cast<unsigned char*>(&v), reinterpret_cast<unsigned char*>(&v) + 4);
        }
    }
}

} // namespace

// The window sits off-screen and is never mapped. PropertyChangeMask brings the PropertyNotify
// events that serverTime and incoming INCR reads wait for. Without a display the atoms and window
// stay 0, so isUsable is false.
CPlatX11Clipboard::CPlatX11Clipboard(Display* display) : display(display)
{
    char const* names[] = {"CLIPBOARD",
                           "TARGETS",
                           "TIMESTAMP",
                           "INCR",
                           "UTF8_STRING",
                           "TEXT",
                           "text/plain;charset=utf-8",
                           "ZIQ_CLIPBOARD_DATA",
                           "ZIQ_CLIPBOARD_TIME"};
    Atom atoms[std::size(names)] = {};
    if (display) {
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, 0, 0);
        XSelectInput(display, window, PropertyChangeMask);
        // One round trip interns every name. The order of names must match the assignments below.
        XInternAtoms(display, const_cast<char**>(names), int(std::size(names)), False, atoms);
    }
    clipboardAtom = atoms[0];
    targetsAtom = atoms[1];
    timestampAtom = atoms[2];
    incrAtom = atoms[3];
    utf8Atom = atoms[4];
    textAtom = atoms[5];
    utf8MimeAtom = atoms[6];
    dataAtom = atoms[7];
    stampAtom = atoms[8];
    stringAtom = XA_STRING;
    integerAtom = XA_INTEGER;
    atomAtom = XA_ATOM;
}

CPlatX11Clipboard::~CPlatX11Clipboard()
{
    // Without a window there is nothing to destroy and nothing selected on other windows.
    if (!isUsable())
        return;
    X11ClipboardErrorTrap trap(display);
    // Stops listening on requestors of unfinished INCR transfers. The trap absorbs errors for
    // windows that are already gone.
    for (Outgoing const& o : outgoing)
        XSelectInput(display, o.requestor, NoEventMask);
    XDestroyWindow(display, window);
    trap.finish();
}

// --- Events ---

Bool CPlatX11Clipboard::isClipboardEvent(Display*, XEvent* event, XPointer self)
{
    // Serves both as the XCheckIfEvent predicate and as handleEvent's filter. A PropertyNotify on
    // another client's window counts only while an INCR transfer goes to that window.
    auto const* c = reinterpret_cast<CPlatX11Clipboard const*>(self);
    switch (event->type) {
    case SelectionRequest:
        return event->xselectionrequest.owner == c->window;
    case SelectionClear:
        return event->xselectionclear.window == c->window;
    case SelectionNotify:
        return event->xselection.requestor == c->window;
    case PropertyNotify:
        return event->xproperty.window == c->window || c->isOutgoingWindow(event->xproperty.window);
    default:
        return False;
    }
}

bool CPlatX11Clipboard::handleEvent(XEvent& event)
{
    // false tells the caller the event is not this clipboard's to handle.
    if (!isUsable() || !isClipboardEvent(display, &event, reinterpret_cast<XPointer>(this)))
        return false;
    // Idle transfers are dropped before this event can start or continue one.
    dropStaleOutgoing();
    switch (event.type) {
    case SelectionRequest:
        serveRequest(event.xselectionrequest);
        break;
    case SelectionClear:
        if (event.xselectionclear.selection == clipboardAtom)
            loseSelection();
        break;
    case PropertyNotify:
        // A deletion on a requestor's window is its request for the next INCR chunk. Property
        // events on the clipboard's own window belong to reads and timestamps, and are ignored
        // here.
        if (event.xproperty.state == PropertyDelete && event.xproperty.window != window)
            continueOutgoing(event.xproperty);
        break;
    default:
        // A SelectionNotify that arrives here has no waiting read left.
        break; // a reply that came after its wait ended
    }
    return true;
}

template <class Match>
bool CPlatX11Clipboard::waitFor(XEvent& found, Match match)
{
    // readEnd is the whole read's deadline inside convert and the far future otherwise. So each
    // wait lasts at most readTimeout and never past readEnd.
    auto const deadline = std::min(Clock::now() + readTimeout, readEnd);
    for (;;) {
        // A lost connection brings nothing more.
        if (!isUsable())
            return false;
        // Only this clipboard's events are taken; the rest stay queued in
        // their order for the connection.
        XEvent event;
        // Clipboard events that are not the awaited one are handled on the spot. Other clients'
        // requests are therefore still served while this clipboard waits on a read of its own.
        while (XCheckIfEvent(display, &event, isClipboardEvent, reinterpret_cast<XPointer>(this))) {
            if (match(event)) {
                found = event;
                return true;
            }
            handleEvent(event);
        }
        auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            // Only running out inside convert is recorded for takeReadTimedOut.
            if (readEnd != Clock::time_point::max())
                readTimedOut = true;
            return false;
        }
        // Short slices: events read into the queue by other calls do not
        // wake the poll.
        pollfd p{ConnectionNumber(display), POLLIN, 0};
        // Sleeps min(left, 20) + 1 ms. Example: with 5 ms left it waits 6, so the next pass finds
        // the deadline passed.
        poll(&p, 1, int(std::min<long long>(left, 20)) + 1);
    }
}

bool CPlatX11Clipboard::isUsable() const
{
    // window is 0 when there was no display, and a lost connection makes every operation fail.
    return window && !CPlatX11Display::isLost(display);
}

Time CPlatX11Clipboard::serverTime()
{
    // A zero-length append changes nothing but brings a stamped event.
    unsigned char none = 0;
    // The server stamps the PropertyNotify with its own time. The selection is claimed at that
    // time because CurrentTime would not order ownership against other clients' claims.
    XChangeProperty(display, window, stampAtom, stampAtom, 8, PropModeAppend, &none, 0);
    XEvent event;
    bool const got = waitFor(event, [this](XEvent const& e) {
        return e.type == PropertyNotify && e.xproperty.window == window && e.xproperty.atom == stampAtom;
    });
    // If no event arrives in time, the claim falls back to CurrentTime.
    return got ? event.xproperty.time : CurrentTime;
}

// --- Owning the selection ---

bool CPlatX11Clipboard::ownsSelection()
{
    // The owner flag is checked against the server, because another client may have taken the
    // selection before its SelectionClear is processed.
    if (!owner)
        return false;
    // A SelectionClear may still be on its way.
    if (XGetSelectionOwner(display, clipboardAtom) == window)
        return true;
    // The loss is applied now, so callers read the new owner instead of stale items.
    loseSelection();
    return false;
}

void CPlatX11Clipboard::loseSelection()
{
    // Resetting remote makes the next getItemCount read the new owner's targets.
    owner = false;
    ownedSince = CurrentTime;
    items.clear();
    remote = RemoteUnknown;
    remoteFlavors.clear();
}

std::vector<unsigned char> const* CPlatX11Clipboard::textSource(Kind& kind) const
{
    // Only item 0 is searched. The first entry with a text kind, in put order, is the text source.
    // kind is left unchanged when null is returned.
    if (items.empty())
        return nullptr;
    for (Entry const& e : items[0]) {
        if (e.flavor.kind != KindOther) {
            kind = e.flavor.kind;
            return &e.bytes;
        }
    }
    return nullptr;
}

void CPlatX11Clipboard::serveRequest(XSelectionRequestEvent const& request)
{
    // Obsolete clients name no property: the target's name serves.
    Atom const property = request.property != None ? request.property : request.target;
    // A request stamped before ownership began is refused, unless either time is CurrentTime.
    bool const inTime = request.time == CurrentTime || ownedSince == CurrentTime || request.time >= ownedSince;
    // answerTarget writes to the requestor only when every earlier check has passed.
    bool const ok = owner && request.selection == clipboardAtom && inTime && answerTarget(request, property);

    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = display;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    // Property None in the reply tells the requestor the conversion failed.
    reply.property = ok ? property : None;
    reply.time = request.time;
    // The requestor may have gone by now, and its error is absorbed.
    X11ClipboardErrorTrap trap(display);
    XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    trap.finish();
}

bool CPlatX11Clipboard::answerTarget(XSelectionRequestEvent const& request, Atom property)
{
    Atom const target = request.target;
    // TARGETS lists TARGETS, TIMESTAMP, every target of item 0 and, when a text entry exists, the
    // four text targets, each named once. TIMESTAMP gives ownedSince as an INTEGER.
    if (target == targetsAtom || target == timestampAtom) {
        std::vector<long> values;
        if (target == timestampAtom) {
            values.push_back(long(ownedSince));
        } else {
            values = {long(targetsAtom), long(timestampAtom)};
            auto offer = [&](Atom a) {
                if (std::find(values.begin(), values.end(), long(a)) == values.end())
                    values.push_back(long(a));
            };
            Kind kind;
            if (!items.empty()) {
                for (Entry const& e : items[0])
                    offer(e.target);
                if (textSource(kind)) {
                    for (Atom a : {utf8Atom, utf8MimeAtom, stringAtom, textAtom})
                        offer(a);
                }
            }
        }
        X11ClipboardErrorTrap trap(display);
        // Format 32 data is passed as longs, as Xlib expects for 32-bit properties.
        XChangeProperty(display, request.requestor, property, target == timestampAtom ? integerAtom : atomAtom, 32,
                        PropModeReplace, reinterpret_cast<unsigned char*>(values.data()), int(values.size()));
        return trap.finish();
    }
    // Only item 0 can be served, since an X selection holds a single item.
    if (items.empty())
        return false;
    // The writer's own flavours first, with their bytes as put.
    for (Entry const& e : items[0]) {
        if (e.target == target)
            return sendProperty(request.requestor, property, target, e.bytes);
    }
    Kind kind = KindOther;
    std::vector<unsigned char> const* source = textSource(kind);
    if (!source)
        return false;
    // Any text kind is decoded to code points, then encoded for the asked target.
    std::u32string const text = decodeText(kind, *source);
    if (target == utf8Atom || target == utf8MimeAtom)
        return sendProperty(request.requestor, property, target, encodeUTF8(text));
    if (target == stringAtom || target == textAtom) {
        // TEXT goes as Latin-1 when that holds it all, else as UTF-8.
        bool lossless = true;
        std::vector<unsigned char> latin1 = encodeLatin1(text, lossless);
        // Example: "é" (U+E9) fits Latin-1 and TEXT goes as STRING. "€" (U+20AC) does not, so TEXT
        // goes as UTF8_STRING. A STRING request still gets '?' for it.
        if (target == textAtom && !lossless)
            return sendProperty(request.requestor, property, utf8Atom, encodeUTF8(text));
        return sendProperty(request.requestor, property, stringAtom, std::move(latin1));
    }
    return false;
}

bool CPlatX11Clipboard::sendProperty(Window requestor, Atom property, Atom type, std::vector<unsigned char> bytes)
{
    // Data that fits one request is written whole.
    if (bytes.size() <= chunkBytes(display)) {
        X11ClipboardErrorTrap trap(display);
        XChangeProperty(display, requestor, property, type, 8, PropModeReplace, bytes.data(), int(bytes.size()));
        return trap.finish();
    }
    // INCR: the size goes first; each deletion of the property by the
    // requestor asks for the next chunk, and an empty chunk ends.
    for (size_t i = 0; i < outgoing.size(); ++i) {
        if (outgoing[i].requestor == requestor && outgoing[i].property == property) {
            endOutgoing(i);
            break;
        }
    }
    if (outgoing.size() >= MaxOutgoing)
        return false;
    X11ClipboardErrorTrap trap(display);
    long size = long(bytes.size());
    // The requestor's window is watched before the INCR marker is written, so its deletion of the
    // property is not missed.
    XSelectInput(display, requestor, PropertyChangeMask);
    // The marker holds the total size as one 32-bit value.
    XChangeProperty(display, requestor, property, incrAtom, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&size), 1);
    // A failed marker write leaves no transfer, so the window is no longer watched.
    if (!trap.finish()) {
        X11ClipboardErrorTrap cleanup(display);
        XSelectInput(display, requestor, NoEventMask);
        return false;
    }
    // Nothing is sent yet: the first chunk waits for the requestor to delete the marker.
    outgoing.push_back(Outgoing{requestor, property, type, std::move(bytes), 0, Clock::now()});
    return true;
}

bool CPlatX11Clipboard::isOutgoingWindow(Window w) const
{
    return std::any_of(outgoing.begin(), outgoing.end(), [w](Outgoing const& o) { return o.requestor == w; });
}

void CPlatX11Clipboard::continueOutgoing(XPropertyEvent const& event)
{
    for (size_t i = 0; i < outgoing.size(); ++i) {
        Outgoing& o = outgoing[i];
        if (o.requestor != event.window || o.property != event.atom)
            continue;
        // Once everything has gone, n is 0 and an empty property ends the transfer. Example:
        // 600000 bytes in 261116-byte chunks go as 261116, 261116, 77768, then 0.
        size_t const n = std::min(chunkBytes(display), o.bytes.size() - o.sent);
        X11ClipboardErrorTrap trap(display);
        XChangeProperty(display, o.requestor, o.property, o.type, 8, PropModeReplace, o.bytes.data() + o.sent, int(n));
        bool const written = trap.finish();
        o.sent += n;
        o.lastActivity = Clock::now();
        // A failed write ends the transfer as well, since the requestor is gone.
        if (!written || n == 0)
            endOutgoing(i);
        return;
    }
}

void CPlatX11Clipboard::endOutgoing(size_t index)
{
    Window const requestor = outgoing[index].requestor;
    // Erased first, so the check below sees only other transfers to the same window.
    outgoing.erase(outgoing.begin() + std::ptrdiff_t(index));
    // The window stops being watched only when no other transfer still uses it.
    if (!isOutgoingWindow(requestor)) {
        X11ClipboardErrorTrap trap(display);
        XSelectInput(display, requestor, NoEventMask);
    }
}

void CPlatX11Clipboard::dropStaleOutgoing()
{
    auto const now = Clock::now();
    // Walks backwards because endOutgoing erases an entry and shifts the ones after it.
    for (size_t i = outgoing.size(); i-- > 0;) {
        if (now - outgoing[i].lastActivity > OutgoingIdleLimit)
            endOutgoing(i);
    }
}

// --- Reading another owner's selection ---

bool CPlatX11Clipboard::takeReadTimedOut()
{
    // Reports whether a read ran out of its overall deadline since the last call, and clears the
    // flag.
    bool const was = readTimedOut;
    readTimedOut = false;
    return was;
}

CPlatX11Clipboard::Result CPlatX11Clipboard::convert(Atom target, std::vector<unsigned char>& data, Atom& type)
{
    // One deadline for the whole read, however the owner paces its chunks.
    readEnd = Clock::now() + readDeadline;
    // Restores readEnd to the far future on every return, so later waits outside convert have no
    // overall limit.
    struct ReadEndReset {
        Clock::time_point& end;
        ~ReadEndReset() { end = Clock::time_point::max(); }
    } const reset{readEnd};
    data.clear();
    // What a reply that came too late left.
    XDeleteProperty(display, window, dataAtom);
    XConvertSelection(display, clipboardAtom, target, dataAtom, window, CurrentTime);
    XEvent event;
    bool const replied = waitFor(event, [this, target](XEvent const& e) {
        return e.type == SelectionNotify && e.xselection.requestor == window &&
               e.xselection.selection == clipboardAtom && e.xselection.target == target;
    });
    // Failed means no reply in time. Refused means the owner declined or its data was unusable.
    if (!replied)
        return Failed;
    if (event.xselection.property == None)
        return Refused;
    bool incremental = false;
    size_t sizeHint = 0;
    if (!readProperty(event.xselection.property, data, type, incremental, sizeHint))
        return Refused;
    if (!incremental)
        return Done;
    // A declared size over the limit is refused before any chunk is read.
    if (sizeHint > MaxTransferBytes) {
        XDeleteProperty(display, window, event.xselection.property);
        return Refused;
    }
    return receiveIncremental(event.xselection.property, data, type, sizeHint);
}

bool CPlatX11Clipboard::readProperty(Atom property, std::vector<unsigned char>& data, Atom& type, bool& incremental,
                                     size_t& sizeHint)
{
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* raw = nullptr;
    // The length is counted in 32-bit units. Asking for one unit more than MaxTransferBytes makes
    // anything larger leave after > 0, and it is refused.
    int const status = XGetWindowProperty(display, window, property, 0, long(MaxTransferBytes / 4 + 1), False,
                                          AnyPropertyType, &actualType, &format, &count, &after, &raw);
    std::unique_ptr<unsigned char, X11ClipboardFree> holder(raw);
    if (status != Success || actualType == None)
        return false;
    if (actualType == incrAtom) {
        // Left in place: deleting it asks for the first chunk.
        incremental = true;
        sizeHint = format == 32 && count >= 1 ? size_t(static_cast<unsigned long>(reinterpret_cast<long*>(raw)[0])) : 0;
        return true;
    }
    // The property is deleted as soon as it is read. During INCR this deletion asks the owner for
    // the next chunk.
    XDeleteProperty(display, window, property);
    size_t const unit = format == 32 ? 4 : format == 16 ? 2 : 1;
    // count * unit is the number of bytes appendValues would add, so the limit covers the data
    // gathered so far.
    if (after > 0 || data.size() + count * unit > MaxTransferBytes)
        return false;
    // type is set only for data that was accepted.
    type = actualType;
    appendValues(raw, format, count, data);
    return true;
}

CPlatX11Clipboard::Result CPlatX11Clipboard::receiveIncremental(Atom property, std::vector<unsigned char>& data,
                                                                Atom& type, size_t sizeHint)
{
    data.clear();
    // The reserve is bounded, since convert refused sizes over MaxTransferBytes.
    data.reserve(sizeHint);
    // Deleting the INCR marker asks the owner for the first chunk.
    XDeleteProperty(display, window, property);
    for (;;) {
        XEvent event;
        bool const arrived = waitFor(event, [this, property](XEvent const& e) {
            return e.type == PropertyNotify && e.xproperty.window == window && e.xproperty.atom == property &&
                   e.xproperty.state == PropertyNewValue;
        });
        if (!arrived) {
            data.clear();
            return Failed; // the owner stalled or went away
        }
        size_t const before = data.size();
        bool incremental = false;
        size_t ignored = 0;
        // A chunk that announces INCR again is refused.
        if (!readProperty(property, data, type, incremental, ignored) || incremental) {
            data.clear();
            return Refused;
        }
        // A zero-length chunk marks the end of the transfer.
        if (data.size() == before)
            return Done;
    }
}

// Returns false only when the owner did not answer. A refusal still yields readable flavours.
bool CPlatX11Clipboard::readTargets()
{
    remoteFlavors.clear();
    if (XGetSelectionOwner(display, clipboardAtom) == None)
        return true; // nothing on the clipboard
    std::vector<unsigned char> data;
    Atom type = None;
    Result const result = convert(targetsAtom, data, type);
    if (result == Failed)
        return false;
    if (result == Refused) {
        // An owner that lists nothing may still give text.
        remoteFlavors = {Flavor{"UTF8_STRING", KindUTF8Text}, Flavor{"STRING", Kind8BitText}};
        return true;
    }
    std::vector<Atom> atoms;
    // Values are the 4-byte machine-order atoms appendValues wrote. At most MaxTargets are kept,
    // and None entries are skipped.
    for (size_t i = 0; i + 4 <= data.size() && atoms.size() < size_t(MaxTargets); i += 4) {
        uint32_t v;
        std::memcpy(&v, data.data() + i, 4);
        if (v != None)
            atoms.push_back(v);
    }
    if (atoms.empty())
        return true;
    std::vector<char*> names(atoms.size(), nullptr);
    X11ClipboardErrorTrap trap(display);
    XGetAtomNames(display, atoms.data(), int(atoms.size()), names.data());
    // An atom the server does not know keeps a null name and is skipped below.
    trap.finish(); // an atom the server does not know has no name
    for (char* n : names) {
        if (!n)
            continue;
        std::string name(n);
        XFree(n);
        bool const seen =
            std::any_of(remoteFlavors.begin(), remoteFlavors.end(), [&](Flavor const& f) { return f.type == name; });
        // Duplicates and request targets are left out, so each flavour is a distinct data target.
        if (!seen && !isRequestTarget(name))
            remoteFlavors.push_back(Flavor{name, kindOfTarget(name)});
    }
    return true;
}

// --- The clipboard's operations ---

void CPlatX11Clipboard::synchronize()
{
    // While this clipboard owns the selection, its own items answer and nothing is read.
    if (!isUsable() || ownsSelection())
        return;
    remote = readTargets() ? RemoteRead : RemoteUnreadable;
}

int CPlatX11Clipboard::getItemCount()
{
    // -1 means the clipboard cannot be read now: no connection, or an owner that did not answer.
    if (!isUsable())
        return -1;
    if (ownsSelection())
        return int(items.size());
    // Targets are read once and kept until synchronize runs again or ownership changes.
    if (remote == RemoteUnknown)
        synchronize();
    if (remote != RemoteRead)
        return -1;
    // Another owner holds one item at most: 1 when it offers any flavour.
    return remoteFlavors.empty() ? 0 : 1;
}

bool CPlatX11Clipboard::getFlavors(int item, std::vector<Flavor>& flavors)
{
    flavors.clear();
    // getItemCount also refreshes ownership and the cached targets, so owner is current after it.
    if (getItemCount() <= item || item < 0)
        return false;
    if (owner) {
        for (Entry const& e : items[size_t(item)])
            flavors.push_back(e.flavor);
    } else {
        flavors = remoteFlavors;
    }
    return true;
}

bool CPlatX11Clipboard::copyFlavorData(int item, std::string const& type, std::vector<unsigned char>& data)
{
    data.clear();
    if (getItemCount() <= item || item < 0)
        return false;
    if (owner) {
        for (Entry const& e : items[size_t(item)]) {
            if (e.flavor.type == type) {
                data = e.bytes;
                return true;
            }
        }
        return false;
    }
    bool const offered =
        std::any_of(remoteFlavors.begin(), remoteFlavors.end(), [&](Flavor const& f) { return f.type == type; });
    // With only_if_exists set, XInternAtom gives None for a name the server has never interned.
    // Only offered flavours are asked for.
    Atom const target = offered ? XInternAtom(display, type.c_str(), True) : None;
    if (target == None)
        return false;
    Atom got = None;
    Result const result = convert(target, data, got);
    // An owner that stopped answering is not asked again before the next
    // synchronize.
    if (result == Failed)
        remote = RemoteUnreadable;
    if (result != Done)
        data.clear();
    return result == Done;
}

bool CPlatX11Clipboard::clear()
{
    if (!isUsable())
        return false;
    bool const owned = ownsSelection();
    // Releasing at ownedSince keeps the server from ignoring the release as older than the claim.
    // Another owner is released at CurrentTime.
    XSetSelectionOwner(display, clipboardAtom, None, owned ? ownedSince : CurrentTime);
    loseSelection();
    // Fails if another client's claim still stands.
    if (XGetSelectionOwner(display, clipboardAtom) != None)
        return false;
    // An empty clipboard counts as read, so getItemCount gives 0 without asking the server.
    remote = RemoteRead; // known empty
    return true;
}

bool CPlatX11Clipboard::putFlavor(int item, Flavor const& flavor, unsigned char const* data, size_t size)
{
    if (!isUsable() || (data == nullptr && size != 0) || size > MaxTransferBytes || flavor.type.empty() ||
        isRequestTarget(flavor.type))
        return false;
    Atom const target = XInternAtom(display, flavor.type.c_str(), False);
    bool const owned = ownsSelection();
    // While owning, item may name an existing item or the next one. Otherwise only item 0, which
    // starts a new set.
    if (target == None || item < 0 || item > (owned ? int(items.size()) : 0))
        return false;
    if (item == int(items.size()))
        items.emplace_back();
    std::vector<unsigned char> bytes(data, data + size);
    auto& entries = items[size_t(item)];
    auto same =
        std::find_if(entries.begin(), entries.end(), [&](Entry const& e) { return e.flavor.type == flavor.type; });
    // A flavour put again replaces its bytes and kind but keeps its place in the item.
    if (same != entries.end()) {
        same->flavor.kind = flavor.kind;
        same->bytes.swap(bytes);
    } else {
        entries.push_back(Entry{flavor, target, std::move(bytes)});
    }
    // An owner adds entries without claiming again, and later requests see them at once.
    if (owned)
        return true;
    // The first put of a set claims the selection at the server's time, which answerTarget later
    // reports as TIMESTAMP.
    Time const now = serverTime();
    XSetSelectionOwner(display, clipboardAtom, window, now);
    // The claim is checked, because a more recent claim by another client wins. On failure the
    // stored set is dropped.
    if (XGetSelectionOwner(display, clipboardAtom) != window) {
        loseSelection();
        return false;
    }
    owner = true;
    ownedSince = now;
    return true;
}

} // namespace ziq
