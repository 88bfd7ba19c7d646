// An editable text view in an editor window on an X display of the test's
// own: X key events type into it, the editing shortcuts arrive as their
// codes, and its text goes to another client through the CLIPBOARD and
// comes back from it.
#include <gtest/gtest.h>

#if ZIQ_HAVE_X11

#include <X11/keysym.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "UI/RendererTestSupport.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/TextTestSupport.h"

// Xlib's macros ("Bool", "None") come after the framework's headers.
#include "Platform/X11/CPlatX11Clipboard.h"
#include "UI/X11HostTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

// Notes the key codes that reach it.
class CTextViewX11Field : public CTextView {
public:
    // Registration tag for this test class; SetUp pairs it with CTextView's own handlers, so the
    // field behaves as a plain text view.
    static constexpr char const* Tag = "test:text-view-x11";
    // Every key code the field receives, in arrival order, including those the view then treats as
    // editing shortcuts rather than text.
    std::vector<int> codes;
    static CObject* create() { return new CTextViewX11Field; }
    // The code is recorded before delegating, so it is noted whatever the base view then does with
    // the key.
    long onKeyPress(CAttributeMap& params) override
    {
        codes.push_back(params["keycode"].getInt(0));
        return CTextView::onKeyPress(params);
    }
};

// Another client in a child process on a connection of its own: it reads
// the CLIPBOARD and sends back what it found, or owns it with a text,
// says "ready" and serves it until the test lets it go.
class CTextViewX11Peer {
public:
    // Two pipes: "up" carries the child's single line to the test, and "down" is held open by the
    // test and closed to tell the child to quit. If a pipe cannot be made, no child starts and
    // receive only times out.
    CTextViewX11Peer(std::string const& displayName, std::string const& offer)
    {
        int up[2], down[2];
        if (pipe(up) != 0 || pipe(down) != 0)
            return;
        pid = fork();
        // The child closes the ends it does not use; without closing down[1] here, the test
        // closing its copy would never produce end-of-file for the child's poll.
        if (pid == 0) {
            close(up[0]);
            close(down[1]);
            if (Display* display = XOpenDisplay(displayName.c_str()))
                run(display, offer, up[1], down[0]);
            // _exit skips the atexit handlers and stdio flushing the child inherited from the test
            // process.
            _exit(0);
        }
        // The parent drops the child's ends, so a read on fromPeer sees end-of-file once the child
        // exits.
        close(up[1]);
        close(down[0]);
        fromPeer = up[0];
        toPeer = down[1];
    }

    // The order matters: closing toPeer first is what lets the child's loop return, so waiting
    // before closing it would block forever.
    ~CTextViewX11Peer()
    {
        if (toPeer >= 0)
            close(toPeer);
        if (pid > 0)
            waitpid(pid, nullptr, 0);
        if (fromPeer >= 0)
            close(fromPeer);
    }

    // The peer's line; `pump` keeps this side answering meanwhile.
    bool receive(std::string& line, std::function<void()> const& pump)
    {
        // Overall limit of 20 seconds for one line; on expiry receive returns false.
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            // Lines can arrive split over several reads or together; the remainder stays in buffer
            // for the next call.
            auto const end = buffer.find('\n');
            if (end != std::string::npos) {
                line = buffer.substr(0, end);
                buffer.erase(0, end + 1);
                return true;
            }
            // The peer's clipboard traffic needs answers from this process's windows, so pump runs
            // between each 20 ms wait; without it the peer would stall until its own read timeout.
            pump();
            pollfd p{fromPeer, POLLIN, 0};
            if (poll(&p, 1, 20) > 0) {
                char chunk[256];
                ssize_t const r = read(fromPeer, chunk, sizeof chunk);
                // Zero means the child closed its end without sending a full line; negative is a
                // read error. Either way no line will come.
                if (r <= 0)
                    return false;
                buffer.append(chunk, size_t(r));
            }
        }
        return false;
    }

private:
    // An empty offer selects read mode; any other text makes the child the CLIPBOARD owner of that
    // text.
    static void run(Display* display, std::string const& offer, int toTest, int fromTest)
    {
        CPlatX11Clipboard clipboard(display);
        std::string line;
        if (offer.empty()) {
            // The read gives up after five seconds, so an owner that never answers still yields a
            // "read " line.
            clipboard.setReadTimeout(std::chrono::seconds(5));
            clipboard.synchronize();
            std::vector<unsigned char> data;
            if (clipboard.getItemCount() > 0 && clipboard.copyFlavorData(0, "UTF8_STRING", data))
                line.assign(data.begin(), data.end());
            // The prefix is sent even when nothing was found, so an empty clipboard reads back as
            // "read " with no text.
            line = "read " + line + "\n";
        } else {
            // "ready" is only sent once the text is in place, so the test never asks for it before
            // the peer can serve it.
            bool const put = clipboard.clear() &&
                             clipboard.putFlavor(0, CPlatClipboard::Flavor{"UTF8_STRING", CPlatClipboard::KindUTF8Text},
                                                 reinterpret_cast<unsigned char const*>(offer.data()), offer.size());
            line = put ? "ready\n" : "failed\n";
        }
        if (write(toTest, line.data(), line.size()) < 0)
            return;
        // The child keeps handling its X events, such as requests for the text it owns, until its
        // pipe from the test becomes readable, which happens at end-of-file when the test closes
        // toPeer.
        for (;;) {
            XFlush(display);
            while (XPending(display)) {
                XEvent event;
                XNextEvent(display, &event);
                clipboard.handleEvent(event);
            }
            pollfd p[2] = {{fromTest, POLLIN, 0}, {ConnectionNumber(display), POLLIN, 0}};
            poll(p, 2, 20);
            if (p[0].revents)
                return;
        }
    }

    pid_t pid = -1;
    int fromPeer = -1;
    int toPeer = -1;
    std::string buffer;
};

class CTextViewFocusX11Test : public RendererFixture, public X11HostFixture {
protected:
    void SetUp() override
    {
        RendererFixture::SetUp();
        // A scale of 1 keeps the sizes given in the recipe as given.
        LocalSettings.uiScale = 1.0;
        ensureClass(CTextViewX11Field::Tag, &CTextViewX11Field::create, &CTextView::registerHandlers);
        addTextResources();
        // Without an X server the test is skipped rather than failed.
        if (!start())
            GTEST_SKIP() << "Xvfb did not start";
    }
    void TearDown() override
    {
        // The renderer's windows go before the X connection is detached.
        RendererFixture::TearDown();
        if (x11)
            x11->detach();
        x11.reset();
    }

    // A key as a host forwards it to our window.
    void key(Window to, KeySym symbol, unsigned int state = 0)
    {
        // The host's connection sends a synthetic KeyPress, its keycode looked up in the host's
        // keymap from the keysym; settle lets our window handle it before the next key.
        XEvent event{};
        event.xkey.type = KeyPress;
        event.xkey.window = to;
        event.xkey.keycode = XKeysymToKeycode(host.get(), symbol);
        event.xkey.state = state;
        XSendEvent(host.get(), to, False, KeyPressMask, &event);
        settle();
    }
};

} // namespace

TEST_F(CTextViewFocusX11Test, KeysTypeAndTheClipboardReachesAnotherClient)
{
    Window const parent = hostWindow(30, 40, 300, 200);
    // Our window is created inside the host window through this parent handle.
    holder->setAttributePlain<void*>("ParentWindow", reinterpret_cast<void*>(uintptr_t(parent)), false);
    CTextViewX11Field* field = nullptr;
    Recipe recipe;
    recipe.renderer = {{"is-main-window", "true"}};
    recipe.rendererTag = CWindowRenderer::Tag;
    recipe.timers = {"render-timer", "cursor-timer"};
    recipe.fill = [&](CView* root) {
        field = static_cast<CTextViewX11Field*>(add(root, "field", CTextViewX11Field::Tag));
        for (auto const& [name, value] : Attrs{{"font-name", "shared::font.mono"},
                                               {"placement", "top"},
                                               {"width", "full"},
                                               {"height", "30"},
                                               {"is-focusable", "true"},
                                               {"title", "x"}})
            EXPECT_EQ(field->setAttribute(name, value, false), 0);
        EXPECT_EQ(field->init(), 0);
        EXPECT_EQ(field->initAttrs(), 0);
        EXPECT_EQ(field->initChilds(), 0);
    };
    CPaintView* win = makeWindow("win", 300, 200, recipe);
    auto* renderer = dynamic_cast<CWindowRenderer*>(win->findObject(".window-renderer"));
    ASSERT_NE(renderer, nullptr);
    auto* native = dynamic_cast<CPlatX11Window*>(renderer->nativeWindow);
    ASSERT_NE(native, nullptr);
    Window const ours = native->getWindow();
    settle();
    // As by Tab: the whole text selected, so typing replaces it.
    ASSERT_EQ(shared->setFocusedView(renderer, field, true), 0);
    settle();

    // The whole "x" is selected, so "h" replaces it; then Ctrl+A selects "hi" and Ctrl+C puts it
    // on the CLIPBOARD.
    key(ours, XK_h);
    key(ours, XK_i);
    key(ours, XK_a, ControlMask);
    key(ours, XK_c, ControlMask);
    std::string line;
    {
        // The reader lives only in this block; its destructor releases and reaps the child once
        // the line is in.
        CTextViewX11Peer reader(server.name, "");
        // settle keeps our window answering the peer's request for the selection while the test
        // waits.
        ASSERT_TRUE(reader.receive(line, [&] { settle(); }));
    }
    EXPECT_EQ(line, "read hi");

    {
        // The owner must stay alive while the paste runs, so the Shift+Insert is sent inside this
        // block.
        CTextViewX11Peer owner(server.name, "from the peer");
        ASSERT_TRUE(owner.receive(line, [&] { settle(); }));
        ASSERT_EQ(line, "ready");
        // Shift+Insert pastes; settle inside key lets our window fetch the peer's text before the
        // owner is let go.
        key(ours, XK_Insert, ShiftMask);
    }
    // The two letters arrive as themselves; the three shortcuts arrive as these codes rather than
    // as "a", "c" or Insert.
    EXPECT_EQ(field->codes, std::vector<int>({'h', 'i', 0x7F14, 0x7F16, 0x7F17}));
    field->editor->update();
    ASSERT_EQ(field->editor->getParagraphCount(), 1);
    EXPECT_EQ(narrow(field->editor->getParagraph(0)->text), "from the peer");
    // No X protocol error was counted on our connection during the whole exchange.
    EXPECT_EQ(x11->getDisplay()->getErrorCount(), 0);
}

#endif
