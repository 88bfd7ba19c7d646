// The X11 clipboard between clients of an Xvfb of the test's own: the other
// client runs in a child process with its own connection, so that each side
// is pumped by its own loop, as two applications are.
#include <gtest/gtest.h>

#if ZIQ_HAVE_X11

#include "Platform/X11/CPlatX11Clipboard.h"

#include <X11/Xatom.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Platform/X11/X11ServerTestSupport.h"

using ziq::CPlatClipboard;
using ziq::CPlatX11Clipboard;
using ziqtest::DisplayCloser;
using ziqtest::X11Server;
using Bytes = std::vector<unsigned char>;

namespace {

Bytes X11ClipboardBytes(std::string const& s)
{
    return Bytes(s.begin(), s.end());
}

// How long a child's read and the test's wait for a record may take: only a
// hung client comes near it. Megabytes converted under a sanitizer on a
// busy machine take seconds, and these reads are not about the wait.
constexpr std::chrono::seconds X11ClipboardPatience{120};

bool X11ClipboardPut(CPlatClipboard& c, char const* type, CPlatClipboard::Kind kind, Bytes const& bytes, int item = 0)
{
    return c.putFlavor(item, CPlatClipboard::Flavor{type, kind}, bytes.data(), bytes.size());
}

// Takes every event queued on the display and gives it to the clipboard.
void X11ClipboardPump(Display* display, CPlatX11Clipboard* clipboard)
{
    XFlush(display);
    while (XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
        if (clipboard)
            clipboard->handleEvent(event);
    }
}

// Records of bytes over a pipe: a length, then the bytes.
void X11ClipboardSend(int fd, Bytes const& bytes)
{
    uint64_t n = bytes.size();
    std::string record(reinterpret_cast<char const*>(&n), sizeof n);
    record.append(bytes.begin(), bytes.end());
    for (size_t done = 0; done < record.size();) {
        ssize_t w = write(fd, record.data() + done, record.size() - done);
        if (w <= 0)
            return;
        done += size_t(w);
    }
}

// A client in a child process on a connection of its own. Its body sends
// records to the test and may wait for the test to close its pipe; while the
// test waits for a record it pumps its own clipboard, which may be serving
// the child.
class X11ClipboardPeer {
public:
    using Body = std::function<void(Display*, int toTest, int fromTest)>;

    X11ClipboardPeer(std::string const& displayName, Body const& body)
    {
        int up[2], down[2];
        if (pipe(up) != 0 || pipe(down) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            close(up[0]);
            close(down[1]);
            Display* display = XOpenDisplay(displayName.c_str());
            if (display)
                body(display, up[1], down[0]);
            // No destructors: the test's server and connections are the
            // parent's.
            _exit(0);
        }
        close(up[1]);
        close(down[0]);
        fromPeer = up[0];
        toPeer = down[1];
    }

    ~X11ClipboardPeer()
    {
        finish();
        if (fromPeer >= 0)
            close(fromPeer);
    }

    // The next record; false when the child ended or took too long.
    bool receive(Bytes& record, Display* display, CPlatX11Clipboard* clipboard)
    {
        auto const deadline = std::chrono::steady_clock::now() + X11ClipboardPatience;
        while (std::chrono::steady_clock::now() < deadline) {
            if (buffer.size() >= 8) {
                uint64_t n;
                std::memcpy(&n, buffer.data(), 8);
                if (buffer.size() >= 8 + n) {
                    record.assign(buffer.begin() + 8, buffer.begin() + 8 + std::ptrdiff_t(n));
                    buffer.erase(buffer.begin(), buffer.begin() + 8 + std::ptrdiff_t(n));
                    return true;
                }
            }
            X11ClipboardPump(display, clipboard);
            pollfd p[2] = {{fromPeer, POLLIN, 0}, {ConnectionNumber(display), POLLIN, 0}};
            poll(p, 2, 20);
            if (p[0].revents) {
                unsigned char chunk[65536];
                ssize_t r = read(fromPeer, chunk, sizeof chunk);
                if (r <= 0)
                    return false;
                buffer.insert(buffer.end(), chunk, chunk + r);
            }
        }
        return false;
    }

    // Tells the child to end (its pipe closes) and waits for it.
    void finish()
    {
        if (toPeer >= 0) {
            close(toPeer);
            toPeer = -1;
        }
        if (pid > 0) {
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }

private:
    pid_t pid = -1;
    int fromPeer = -1;
    int toPeer = -1;
    Bytes buffer;
};

// In the child: pumps the clipboard until the test closes its pipe.
void X11ClipboardServeUntilClosed(Display* display, CPlatX11Clipboard& clipboard, int fromTest)
{
    for (;;) {
        X11ClipboardPump(display, &clipboard);
        pollfd p[2] = {{fromTest, POLLIN, 0}, {ConnectionNumber(display), POLLIN, 0}};
        poll(p, 2, 20);
        if (p[0].revents)
            return;
    }
}

// In the child: a reader's view of the clipboard, as records: the item
// count, then each flavour's type, kind and bytes.
void X11ClipboardReportRead(Display* display, int toTest)
{
    CPlatX11Clipboard reader(display);
    // Neither the wait for a piece nor the whole read's deadline may end a
    // read that makes progress, however loaded the machine.
    reader.setReadTimeout(X11ClipboardPatience);
    reader.setReadDeadline(X11ClipboardPatience);
    reader.synchronize();
    int count = reader.getItemCount();
    X11ClipboardSend(toTest, X11ClipboardBytes(std::to_string(count)));
    std::vector<CPlatClipboard::Flavor> flavors;
    if (count > 0)
        reader.getFlavors(0, flavors);
    for (auto const& f : flavors) {
        Bytes data;
        bool got = reader.copyFlavorData(0, f.type, data);
        X11ClipboardSend(toTest, X11ClipboardBytes(f.type + " " + std::to_string(int(f.kind))));
        X11ClipboardSend(toTest, got ? data : X11ClipboardBytes("<none>"));
    }
    X11ClipboardSend(toTest, X11ClipboardBytes("end"));
}

struct X11ClipboardFlavorRead {
    std::string typeAndKind;
    Bytes data;
};

// What the child reader saw: the count and the flavours in order.
bool X11ClipboardReadInPeer(std::string const& name, Display* display, CPlatX11Clipboard& owner, int& count,
                            std::vector<X11ClipboardFlavorRead>& flavors)
{
    X11ClipboardPeer peer(name, [](Display* d, int toTest, int) { X11ClipboardReportRead(d, toTest); });
    Bytes record;
    if (!peer.receive(record, display, &owner))
        return false;
    count = std::stoi(std::string(record.begin(), record.end()));
    flavors.clear();
    for (;;) {
        if (!peer.receive(record, display, &owner))
            return false;
        std::string head(record.begin(), record.end());
        if (head == "end")
            return true;
        Bytes data;
        if (!peer.receive(data, display, &owner))
            return false;
        flavors.push_back({head, data});
    }
}

class CPlatX11ClipboardTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!server.startXvfb(24))
            GTEST_SKIP() << "Xvfb is not installed or did not start";
        display.reset(XOpenDisplay(server.name.c_str()));
        ASSERT_TRUE(display);
    }

    X11Server server;
    std::unique_ptr<Display, DisplayCloser> display;
};

std::string const X11ClipboardUtf8Type = "text/plain;charset=utf-8";
std::string const X11ClipboardUtf8Kind = X11ClipboardUtf8Type + " " + std::to_string(int(CPlatClipboard::KindUTF8Text));

} // namespace

TEST_F(CPlatX11ClipboardTest, TextGoesToAnotherClientAndBack)
{
    CPlatX11Clipboard clipboard(display.get());
    // Line ends and the backslash go through untouched; the euro sign is not
    // in Latin-1.
    Bytes const text = X11ClipboardBytes("Gr\xC3\xBC\xC3\x9F"
                                         "e\r\n\xE2\x82\xAC a\\b");
    ASSERT_TRUE(X11ClipboardPut(clipboard, X11ClipboardUtf8Type.c_str(), CPlatClipboard::KindUTF8Text, text));
    EXPECT_TRUE(clipboard.isOwner());
    Bytes local;
    ASSERT_TRUE(clipboard.copyFlavorData(0, X11ClipboardUtf8Type, local));
    EXPECT_EQ(local, text);

    int count = 0;
    std::vector<X11ClipboardFlavorRead> read;
    ASSERT_TRUE(X11ClipboardReadInPeer(server.name, display.get(), clipboard, count, read));
    EXPECT_EQ(count, 1);
    // The writer's own flavour first, then the standard text targets.
    auto kindText = [](char const* type, CPlatClipboard::Kind kind) {
        return std::string(type) + " " + std::to_string(int(kind));
    };
    ASSERT_EQ(read.size(), 4u);
    EXPECT_EQ(read[0].typeAndKind, X11ClipboardUtf8Kind);
    EXPECT_EQ(read[0].data, text);
    EXPECT_EQ(read[1].typeAndKind, kindText("UTF8_STRING", CPlatClipboard::KindUTF8Text));
    EXPECT_EQ(read[1].data, text);
    EXPECT_EQ(read[2].typeAndKind, kindText("STRING", CPlatClipboard::Kind8BitText));
    EXPECT_EQ(read[2].data, X11ClipboardBytes("Gr\xFC\xDF"
                                              "e\r\n? a\\b"));
    // TEXT falls back to UTF-8 for what Latin-1 lacks.
    EXPECT_EQ(read[3].typeAndKind, kindText("TEXT", CPlatClipboard::KindOther));
    EXPECT_EQ(read[3].data, text);

    // And back: the other client takes the clipboard and serves it while
    // this one reads. An event of the connection's own waits in the queue
    // through the read.
    Bytes const answer = X11ClipboardBytes("zur\xC3\xBC"
                                           "ck");
    X11ClipboardPeer peer(server.name, [&](Display* d, int toTest, int fromTest) {
        CPlatX11Clipboard other(d);
        bool put = X11ClipboardPut(other, "UTF8_STRING", CPlatClipboard::KindUTF8Text, answer);
        X11ClipboardSend(toTest, X11ClipboardBytes(put ? "ready" : "failed"));
        X11ClipboardServeUntilClosed(d, other, fromTest);
    });
    Bytes record;
    ASSERT_TRUE(peer.receive(record, display.get(), &clipboard));
    ASSERT_EQ(record, X11ClipboardBytes("ready"));

    Window mine = XCreateSimpleWindow(display.get(), DefaultRootWindow(display.get()), 0, 0, 4, 4, 0, 0, 0);
    XEvent note{};
    note.xclient.type = ClientMessage;
    note.xclient.window = mine;
    note.xclient.message_type = XA_STRING;
    note.xclient.format = 8;
    XSendEvent(display.get(), mine, False, NoEventMask, &note);
    XSync(display.get(), False);

    clipboard.synchronize();
    EXPECT_FALSE(clipboard.isOwner());
    ASSERT_EQ(clipboard.getItemCount(), 1);
    std::vector<CPlatClipboard::Flavor> flavors;
    ASSERT_TRUE(clipboard.getFlavors(0, flavors));
    ASSERT_FALSE(flavors.empty());
    EXPECT_EQ(flavors[0].type, "UTF8_STRING");
    EXPECT_EQ(flavors[0].kind, CPlatClipboard::KindUTF8Text);
    Bytes back;
    ASSERT_TRUE(clipboard.copyFlavorData(0, "UTF8_STRING", back));
    EXPECT_EQ(back, answer);
    EXPECT_FALSE(clipboard.getFlavors(1, flavors)); // the selection is one item
    EXPECT_TRUE(XCheckTypedWindowEvent(display.get(), mine, ClientMessage, &note));
    peer.finish();
}

TEST_F(CPlatX11ClipboardTest, TextFlavoursGoOutAsUtf8AndLatin1)
{
    using K = CPlatClipboard::Kind;
    auto utf16 = [](std::u16string const& s) {
        Bytes b(s.size() * 2);
        std::memcpy(b.data(), s.data(), b.size());
        return b;
    };
    struct Case {
        char const* name;
        char const* type;
        K kind;
        Bytes put;
        Bytes utf8;
        Bytes latin1;
    };
    Case const cases[] = {
        // A surrogate pair is one character: one '?' in Latin-1.
        {"UTF-16", "text/plain;charset=utf-16", K::KindUTF16Text, utf16(u"Gr\u00FC\u00DFe \u20AC\U0001F600"),
         X11ClipboardBytes("Gr\xC3\xBC\xC3\x9F"
                           "e \xE2\x82\xAC\xF0\x9F\x98\x80"),
         X11ClipboardBytes("Gr\xFC\xDF"
                           "e ??")},
        {"UTF-16 lone surrogate", "text/plain;charset=utf-16", K::KindUTF16Text,
         utf16(u"a\xD800"
               "b"),
         X11ClipboardBytes("a\xEF\xBF\xBD"
                           "b"),
         X11ClipboardBytes("a?b")},
        {"8-bit", "text/plain;charset=iso-8859-1", K::Kind8BitText, X11ClipboardBytes("caf\xE9"),
         X11ClipboardBytes("caf\xC3\xA9"), X11ClipboardBytes("caf\xE9")},
        {"malformed UTF-8", "text/plain;charset=utf-8", K::KindUTF8Text, X11ClipboardBytes("a\xFF\xC3"),
         X11ClipboardBytes("a\xEF\xBF\xBD\xEF\xBF\xBD"), X11ClipboardBytes("a??")},
        {"empty", "text/plain;charset=utf-8", K::KindUTF8Text, Bytes{}, Bytes{}, Bytes{}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        CPlatX11Clipboard clipboard(display.get());
        // An image ahead of the text: served as put, and passed over for
        // the text targets.
        ASSERT_TRUE(X11ClipboardPut(clipboard, "image/png", K::KindOther, X11ClipboardBytes("\x89PNG")));
        ASSERT_TRUE(X11ClipboardPut(clipboard, c.type, c.kind, c.put));
        int count = 0;
        std::vector<X11ClipboardFlavorRead> read;
        ASSERT_TRUE(X11ClipboardReadInPeer(server.name, display.get(), clipboard, count, read));
        EXPECT_EQ(count, 1);
        std::map<std::string, Bytes> byType;
        std::map<std::string, int> kindOf;
        std::vector<std::string> order;
        for (auto const& f : read) {
            size_t const space = f.typeAndKind.rfind(' ');
            std::string type = f.typeAndKind.substr(0, space);
            byType[type] = f.data;
            kindOf[type] = std::stoi(f.typeAndKind.substr(space + 1));
            order.push_back(f.typeAndKind);
        }
        ASSERT_GE(order.size(), 2u);
        EXPECT_EQ(order[0], "image/png " + std::to_string(int(K::KindOther)));
        EXPECT_EQ(byType["image/png"], X11ClipboardBytes("\x89PNG"));
        EXPECT_EQ(byType["UTF8_STRING"], c.utf8);
        EXPECT_EQ(byType["STRING"], c.latin1);
        // The own type keeps its bytes; only the known names tell a reader
        // it is text.
        EXPECT_EQ(byType[c.type], c.put);
        EXPECT_EQ(kindOf[c.type], c.kind == K::KindUTF8Text ? K::KindUTF8Text : K::KindOther);
        EXPECT_EQ(byType["text/plain;charset=utf-8"], c.kind == K::KindUTF8Text ? c.put : c.utf8);
    }
}

TEST_F(CPlatX11ClipboardTest, LargeTextGoesInPiecesAndTooLargeIsRefused)
{
    CPlatX11Clipboard clipboard(display.get());
    // Far beyond one request: the other client receives it in INCR pieces.
    auto pattern = [](size_t n) {
        Bytes b(n);
        for (size_t i = 0; i < n; ++i)
            b[i] = static_cast<unsigned char>('a' + (i * 7 + i / 1000) % 26);
        return b;
    };
    Bytes const large = pattern(3u << 20);
    ASSERT_TRUE(X11ClipboardPut(clipboard, "UTF8_STRING", CPlatClipboard::KindUTF8Text, large));
    int count = 0;
    std::vector<X11ClipboardFlavorRead> read;
    ASSERT_TRUE(X11ClipboardReadInPeer(server.name, display.get(), clipboard, count, read));
    EXPECT_EQ(count, 1);
    // UTF8_STRING, text/plain;charset=utf-8, STRING, TEXT
    ASSERT_EQ(read.size(), 4u);
    for (auto const& f : read) {
        EXPECT_EQ(f.data.size(), large.size()) << f.typeAndKind;
        EXPECT_TRUE(f.data == large) << f.typeAndKind;
    }

    // More than the limit is refused and leaves the clipboard as it was.
    Bytes const tooLarge(CPlatX11Clipboard::MaxTransferBytes + 1, 'x');
    EXPECT_FALSE(X11ClipboardPut(clipboard, "UTF8_STRING", CPlatClipboard::KindUTF8Text, tooLarge));
    Bytes kept;
    ASSERT_TRUE(clipboard.copyFlavorData(0, "UTF8_STRING", kept));
    EXPECT_EQ(kept.size(), large.size());
}

namespace {

// In the child: a requestor that takes the first INCR step of a large
// flavour and then destroys its window, so that the next piece has nowhere
// to go.
void X11ClipboardVanishingRequestor(Display* d, int toTest)
{
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(d, w, PropertyChangeMask);
    Atom property = XInternAtom(d, "X11ClipboardTestData", False);
    XConvertSelection(d, XInternAtom(d, "CLIPBOARD", False), XInternAtom(d, "UTF8_STRING", False), property, w,
                      CurrentTime);
    XFlush(d);
    for (int slices = 0; slices < 250; ++slices) {
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type != SelectionNotify || e.xselection.property == None)
                continue;
            Atom type = None;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* raw = nullptr;
            XGetWindowProperty(d, w, property, 0, 16, False, AnyPropertyType, &type, &format, &count, &after, &raw);
            if (raw)
                XFree(raw);
            char* name = type != None ? XGetAtomName(d, type) : nullptr;
            X11ClipboardSend(toTest, X11ClipboardBytes(name ? name : "None"));
            if (name)
                XFree(name);
            XDeleteProperty(d, w, property);
            XDestroyWindow(d, w);
            XSync(d, False);
            return;
        }
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        poll(&p, 1, 20);
    }
    X11ClipboardSend(toTest, X11ClipboardBytes("no reply"));
}

} // namespace

TEST_F(CPlatX11ClipboardTest, RequestorGoneInTheMiddleOfIncrLeavesTheOwnerServing)
{
    CPlatX11Clipboard clipboard(display.get());
    Bytes const large(1u << 20, 'q');
    ASSERT_TRUE(X11ClipboardPut(clipboard, "UTF8_STRING", CPlatClipboard::KindUTF8Text, large));
    {
        X11ClipboardPeer requestor(server.name,
                                   [](Display* d, int toTest, int) { X11ClipboardVanishingRequestor(d, toTest); });
        Bytes record;
        ASSERT_TRUE(requestor.receive(record, display.get(), &clipboard));
        EXPECT_EQ(record, X11ClipboardBytes("INCR"));
        requestor.finish();
    }
    // The failed piece was the clipboard's error, not the process's end;
    // the next reader gets the whole text.
    int count = 0;
    std::vector<X11ClipboardFlavorRead> read;
    ASSERT_TRUE(X11ClipboardReadInPeer(server.name, display.get(), clipboard, count, read));
    EXPECT_EQ(count, 1);
    ASSERT_FALSE(read.empty());
    EXPECT_EQ(read[0].data, large);
}

TEST_F(CPlatX11ClipboardTest, NoOwnerReadsAsEmptyAndOwnershipEndsWithTheClipboard)
{
    std::unique_ptr<Display, DisplayCloser> second(XOpenDisplay(server.name.c_str()));
    ASSERT_TRUE(second);
    CPlatX11Clipboard reader(second.get());
    std::vector<CPlatClipboard::Flavor> flavors;
    Bytes data;
    auto expectEmpty = [&] {
        reader.synchronize();
        EXPECT_EQ(reader.getItemCount(), 0);
        EXPECT_FALSE(reader.getFlavors(0, flavors));
        EXPECT_FALSE(reader.copyFlavorData(0, "UTF8_STRING", data));
    };
    {
        SCOPED_TRACE("never written");
        expectEmpty();
    }
    {
        SCOPED_TRACE("cleared by its owner");
        CPlatX11Clipboard writer(display.get());
        ASSERT_TRUE(X11ClipboardPut(writer, "UTF8_STRING", CPlatClipboard::KindUTF8Text, X11ClipboardBytes("x")));
        // Items are numbered from 0 and a new one is the next index.
        EXPECT_FALSE(X11ClipboardPut(writer, "UTF8_STRING", CPlatClipboard::KindUTF8Text, Bytes{}, 2));
        EXPECT_FALSE(X11ClipboardPut(writer, "TARGETS", CPlatClipboard::KindOther, Bytes{}));
        ASSERT_TRUE(writer.clear());
        EXPECT_FALSE(writer.isOwner());
        EXPECT_EQ(writer.getItemCount(), 0);
        expectEmpty();
    }
    {
        SCOPED_TRACE("owner destroyed");
        {
            CPlatX11Clipboard writer(display.get());
            ASSERT_TRUE(X11ClipboardPut(writer, "UTF8_STRING", CPlatClipboard::KindUTF8Text, X11ClipboardBytes("x")));
        }
        XSync(display.get(), False);
        expectEmpty();
    }
}

TEST_F(CPlatX11ClipboardTest, TakenOverSelectionIsReportedAndLeftToTheNewOwner)
{
    std::unique_ptr<Display, DisplayCloser> second(XOpenDisplay(server.name.c_str()));
    ASSERT_TRUE(second);
    CPlatX11Clipboard first(display.get());
    CPlatX11Clipboard other(second.get());
    ASSERT_TRUE(X11ClipboardPut(first, "UTF8_STRING", CPlatClipboard::KindUTF8Text, X11ClipboardBytes("one")));
    ASSERT_TRUE(X11ClipboardPut(other, "UTF8_STRING", CPlatClipboard::KindUTF8Text, X11ClipboardBytes("two")));
    XSync(display.get(), False);
    int claimed = 0, passed = 0;
    while (XPending(display.get())) {
        XEvent event;
        XNextEvent(display.get(), &event);
        (first.handleEvent(event) ? claimed : passed)++;
    }
    EXPECT_GE(claimed, 1); // its SelectionClear
    EXPECT_FALSE(first.isOwner());
    // An event of another window is not the clipboard's.
    XEvent foreign{};
    foreign.xproperty.type = PropertyNotify;
    foreign.xproperty.window = DefaultRootWindow(display.get());
    EXPECT_FALSE(first.handleEvent(foreign));
    EXPECT_TRUE(other.isOwner());
}

namespace {

// A raw owner in a child process that answers TARGETS and then misbehaves
// on the data request as the mode says. The dripping owner sends its data
// by INCR one byte every X11ClipboardDripMs, each chunk well inside the
// reader's wait, and ends after X11ClipboardDripBytes.
enum X11ClipboardRawMode { X11ClipboardSilent, X11ClipboardGoneMidIncr, X11ClipboardHugeIncr, X11ClipboardDrip };
constexpr int X11ClipboardDripMs = 200;
constexpr int X11ClipboardDripBytes = 30;

void X11ClipboardRawOwner(Display* d, int toTest, int fromTest, X11ClipboardRawMode mode)
{
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
    Atom targets = XInternAtom(d, "TARGETS", False);
    Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    Atom incr = XInternAtom(d, "INCR", False);
    XSetSelectionOwner(d, clipboard, w, CurrentTime);
    XSync(d, False);
    X11ClipboardSend(toTest, X11ClipboardBytes("ready"));
    bool sentChunk = false;
    int dripped = 0;
    Window requestor = None;
    Atom property = None;
    for (;;) {
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == SelectionRequest && mode != X11ClipboardSilent) {
                XSelectionRequestEvent const& r = e.xselectionrequest;
                if (r.target == targets) {
                    long list[] = {long(targets), long(utf8)};
                    XChangeProperty(d, r.requestor, r.property, XA_ATOM, 32, PropModeReplace,
                                    reinterpret_cast<unsigned char*>(list), 2);
                } else {
                    long size = mode == X11ClipboardHugeIncr ? long(1) << 30 : 1 << 20;
                    requestor = r.requestor;
                    property = r.property;
                    XSelectInput(d, requestor, PropertyChangeMask);
                    XChangeProperty(d, r.requestor, r.property, incr, 32, PropModeReplace,
                                    reinterpret_cast<unsigned char*>(&size), 1);
                }
                XEvent reply{};
                reply.xselection.type = SelectionNotify;
                reply.xselection.requestor = r.requestor;
                reply.xselection.selection = r.selection;
                reply.xselection.target = r.target;
                reply.xselection.property = r.property;
                reply.xselection.time = r.time;
                XSendEvent(d, r.requestor, False, NoEventMask, &reply);
                XFlush(d);
            } else if (mode == X11ClipboardDrip && e.type == PropertyNotify && e.xproperty.window == requestor &&
                       e.xproperty.atom == property && e.xproperty.state == PropertyDelete) {
                usleep(X11ClipboardDripMs * 1000);
                unsigned char drop = 'd';
                // The empty chunk after the last byte ends the transfer.
                XChangeProperty(d, requestor, property, utf8, 8, PropModeReplace, &drop,
                                dripped < X11ClipboardDripBytes ? 1 : 0);
                XSync(d, False);
                ++dripped;
            } else if (e.type == PropertyNotify && e.xproperty.window == requestor && e.xproperty.atom == property &&
                       e.xproperty.state == PropertyDelete && !sentChunk) {
                // One piece, and then this owner goes away.
                unsigned char piece[1000];
                std::memset(piece, 'p', sizeof piece);
                XChangeProperty(d, requestor, property, utf8, 8, PropModeReplace, piece, int(sizeof piece));
                XSync(d, False);
                sentChunk = true;
                if (mode == X11ClipboardGoneMidIncr)
                    return; // the child exits: its connection closes
            }
        }
        pollfd p[2] = {{fromTest, POLLIN, 0}, {ConnectionNumber(d), POLLIN, 0}};
        poll(p, 2, 20);
        if (p[0].revents)
            return;
    }
}

} // namespace

TEST_F(CPlatX11ClipboardTest, UnresponsiveOrVanishingOwnerEndsTheReadInTime)
{
    struct Case {
        char const* name;
        X11ClipboardRawMode mode;
        int count;      // after synchronize
        int countAfter; // after the failed data read
    };
    Case const cases[] = {
        {"never answers", X11ClipboardSilent, -1, -1},
        {"gone in the middle of INCR", X11ClipboardGoneMidIncr, 1, -1},
        {"announces more than the limit", X11ClipboardHugeIncr, 1, 1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        CPlatX11Clipboard reader(display.get());
        reader.setReadTimeout(std::chrono::milliseconds(300));
        X11ClipboardPeer owner(server.name, [&](Display* d, int toTest, int fromTest) {
            X11ClipboardRawOwner(d, toTest, fromTest, c.mode);
        });
        Bytes record;
        ASSERT_TRUE(owner.receive(record, display.get(), nullptr));
        reader.synchronize();
        EXPECT_EQ(reader.getItemCount(), c.count);
        Bytes data;
        EXPECT_FALSE(reader.copyFlavorData(0, "UTF8_STRING", data));
        EXPECT_TRUE(data.empty());
        EXPECT_EQ(reader.getItemCount(), c.countAfter);
        owner.finish();
        // With the owner gone the clipboard has nothing (the server notices
        // the closed connection in its own time).
        Atom const selection = XInternAtom(display.get(), "CLIPBOARD", False);
        auto const until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (XGetSelectionOwner(display.get(), selection) != None && std::chrono::steady_clock::now() < until)
            usleep(10000);
        reader.synchronize();
        EXPECT_EQ(reader.getItemCount(), 0);
    }
}

TEST_F(CPlatX11ClipboardTest, AnOwnerThatDripsItsDataEndsTheReadAtItsDeadline)
{
    CPlatX11Clipboard reader(display.get());
    reader.setReadTimeout(std::chrono::milliseconds(600));
    reader.setReadDeadline(std::chrono::milliseconds(1500));
    X11ClipboardPeer owner(server.name, [&](Display* d, int toTest, int fromTest) {
        X11ClipboardRawOwner(d, toTest, fromTest, X11ClipboardDrip);
    });
    Bytes record;
    ASSERT_TRUE(owner.receive(record, display.get(), nullptr));
    reader.synchronize();
    ASSERT_EQ(reader.getItemCount(), 1);
    EXPECT_FALSE(reader.takeReadTimedOut());

    // Whole, the drip takes 6 s; no chunk comes later than a wait allows.
    auto const start = std::chrono::steady_clock::now();
    Bytes data;
    EXPECT_FALSE(reader.copyFlavorData(0, "UTF8_STRING", data));
    auto const took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(data.empty());
    EXPECT_TRUE(reader.takeReadTimedOut());
    EXPECT_FALSE(reader.takeReadTimedOut()); // told once
    // Chunks kept coming past one wait; the read ended at its deadline.
    EXPECT_GT(took, std::chrono::milliseconds(1200));
    EXPECT_LT(took, std::chrono::milliseconds(X11ClipboardDripMs * X11ClipboardDripBytes));
    owner.finish();
}

#else

TEST(CPlatX11Clipboard, TextGoesToAnotherClientAndBack)
{
    GTEST_SKIP() << "built without X11";
}

#endif
