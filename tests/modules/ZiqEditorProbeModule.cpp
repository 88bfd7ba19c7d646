// A module whose effect has a small X11 editor, for the editor host's tests:
// a child window in the host's on its own display connection, drawn in one
// colour, red at first; a click turns it green and sends an edit of
// parameter 7, a key turns it blue and asks the host for a larger size. It
// registers its connection and a timer with the host's run loop while
// attached; with ZIQ_EDITOR_PROBE_LEAVE_HANDLERS set it leaves them there,
// with ZIQ_EDITOR_PROBE_NO_EDITOR set it has no editor.
#include <X11/Xlib.h>

#include <cstdlib>

#include "Audio/VST/CPluginFactory.h"
#include "Audio/VST/IPlugView.h"
#include "Audio/VST/SingleComponentEffect.h"

using namespace ziq::vst;

namespace {

// The view's count starts at 1 for its creator, and it holds a reference on the effect until that
// count reaches zero; display events and the timer reach it only through the frame's run loop.
class EditorProbeView final : public IPlugView, public IEventHandler, public ITimerHandler {
public:
    explicit EditorProbeView(SingleComponentEffect* effect) : effect(effect) { effect->addRef(); }

    tresult queryInterface(TUID const queryId, void** obj) override
    {
        // FUnknown queries get the IPlugView base; each successful query adds a reference that the
        // caller must release.
        if (IPlugView::iid.matches(queryId) || FUnknown::iid.matches(queryId))
            *obj = static_cast<IPlugView*>(this);
        else if (IEventHandler::iid.matches(queryId))
            *obj = static_cast<IEventHandler*>(this);
        else if (ITimerHandler::iid.matches(queryId))
            *obj = static_cast<ITimerHandler*>(this);
        else {
            *obj = nullptr;
            return kNoInterface;
        }
        ++refs;
        return kResultOk;
    }
    uint32 addRef() override { return uint32(++refs); }
    uint32 release() override
    {
        // The last release drops the effect reference taken in the constructor and deletes the
        // view; with the destructor private, this is the only way to destroy it.
        int const left = --refs;
        if (left == 0) {
            effect->release();
            delete this;
        }
        return uint32(left);
    }

    tresult isPlatformTypeSupported(FIDString type) override
    {
        return type && std::string(type) == kPlatformTypeX11EmbedWindowID ? kResultTrue : kResultFalse;
    }
    tresult attached(void* parent, FIDString) override
    {
        // The view opens a display connection of its own, apart from the host's; without one,
        // attaching fails and no window exists.
        display = XOpenDisplay(nullptr);
        if (!display)
            return kResultFalse;
        // The parent pointer carries the host's window id; the child starts at the current size,
        // borderless, and gets its colour at the first draw.
        window = XCreateSimpleWindow(display, Window(reinterpret_cast<uintptr_t>(parent)), 0, 0, unsigned(width),
                                     unsigned(height), 0, 0, 0);
        XSelectInput(display, window, ButtonPressMask | KeyPressMask | ExposureMask);
        XMapWindow(display, window);
        XFlush(display);
        // Without a run loop from setFrame, no events or timer reach the view, so clicks and keys
        // are never handled.
        if (runLoop) {
            runLoop->registerEventHandler(this, ConnectionNumber(display));
            runLoop->registerTimer(this, 20);
        }
        return kResultOk;
    }
    tresult removed() override
    {
        if (runLoop && !std::getenv("ZIQ_EDITOR_PROBE_LEAVE_HANDLERS")) {
            runLoop->unregisterEventHandler(this);
            runLoop->unregisterTimer(this);
        }
        if (display) {
            XDestroyWindow(display, window);
            XCloseDisplay(display);
        }
        display = nullptr;
        return kResultOk;
    }
    tresult onWheel(float) override { return kResultFalse; }
    tresult onKeyDown(char16, int16, int16) override { return kResultFalse; }
    tresult onKeyUp(char16, int16, int16) override { return kResultFalse; }
    tresult getSize(ViewRect* size) override
    {
        if (!size)
            return kInvalidArgument;
        *size = ViewRect{0, 0, width, height};
        return kResultOk;
    }
    tresult onSize(ViewRect* size) override
    {
        // The size is kept even while detached, so the next attach makes a window of that size.
        width = size->getWidth();
        height = size->getHeight();
        if (display) {
            XResizeWindow(display, window, unsigned(width), unsigned(height));
            draw();
        }
        return kResultOk;
    }
    tresult onFocus(TBool) override { return kResultOk; }
    tresult setFrame(IPlugFrame* newFrame) override
    {
        // Drops the earlier run loop's reference before asking the new frame for one; a null frame
        // leaves none.
        if (runLoop)
            runLoop->release();
        runLoop = nullptr;
        frame = newFrame;
        void* obj = nullptr;
        if (frame && frame->queryInterface(IRunLoop::iid.data(), &obj) == kResultOk)
            runLoop = static_cast<IRunLoop*>(obj);
        return kResultOk;
    }
    tresult canResize() override { return kResultTrue; }
    // A proposal of 30 x 100 becomes 50 x 100; sizes at or above the minimum pass unchanged, and
    // the check always accepts.
    tresult checkSizeConstraint(ViewRect* rect) override
    {
        // At least 50 x 40.
        rect->right = rect->left + std::max(rect->getWidth(), 50);
        rect->bottom = rect->top + std::max(rect->getHeight(), 40);
        return kResultTrue;
    }

    void onFDIsSet(int) override
    {
        // Drains every queued event, since one readable descriptor may carry several; the last
        // click or key sets the colour, which is drawn once afterwards.
        while (display && XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == ButtonPress) {
                colour = 0x00ff00;
                // Parameter 7 goes to 0.25 inside a begin and end pair, so the host sees one whole
                // edit.
                effect->beginEdit(7);
                effect->performEdit(7, 0.25);
                effect->endEdit(7);
            } else if (event.type == KeyPress) {
                colour = 0x0000ff;
                // Asks for 40 more pixels of width and 20 more of height on each key, so 120 x 80
                // becomes 160 x 100; width and height change only when the host answers with
                // onSize.
                ViewRect larger{0, 0, width + 40, height + 20};
                frame->resizeView(this, &larger);
            }
        }
        draw();
    }
    void onTimer() override { draw(); }

private:
    ~EditorProbeView() = default;

    void draw()
    {
        if (!display)
            return;
        // Sets the background and clears to it, so the whole window shows the one colour.
        XSetWindowBackground(display, window, colour);
        XClearWindow(display, window);
        XFlush(display);
    }

    SingleComponentEffect* effect;
    int refs = 1;
    IPlugFrame* frame = nullptr;
    IRunLoop* runLoop = nullptr;
    Display* display = nullptr;
    Window window = 0;
    int width = 120, height = 80;
    unsigned long colour = 0xff0000; // a 24-bit TrueColor screen
};

class EditorProbeEffect final : public SingleComponentEffect {
public:
    IPlugView* createView(FIDString name) override
    {
        // Only a view named "editor" is made, and none at all when ZIQ_EDITOR_PROBE_NO_EDITOR is
        // set.
        if (!name || std::string(name) != "editor" || std::getenv("ZIQ_EDITOR_PROBE_NO_EDITOR"))
            return nullptr;
        return new EditorProbeView(this);
    }
};

FUnknown* createEditorProbe(void*)
{
    return static_cast<IComponent*>(new EditorProbeEffect);
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) IPluginFactory* GetPluginFactory()
{
    // The factory is made on the first call; later calls return the same factory with one more
    // reference for the caller.
    if (!gPluginFactory) {
        static unsigned char const classId[16] = {0x5a, 0x69, 0x71, 0x45, 0x64, 0x69, 0x74, 0x50,
                                                  0x72, 0x6f, 0x62, 0x65, 0x00, 0x00, 0x00, 0x01};
        gPluginFactory = new CPluginFactory(PFactoryInfo("ziq", "", "", PFactoryInfo::kUnicode));
        gPluginFactory->registerClass(PClassInfo2(classId, PClassInfo::kManyInstances, "Audio Module Class",
                                                  "Editor Probe", 0, "Fx", "ziq", "1.0", "VST 3.5.1"),
                                      createEditorProbe);
    } else {
        gPluginFactory->addRef();
    }
    return gPluginFactory;
}

__attribute__((visibility("default"))) bool ModuleEntry(void*)
{
    return true;
}
__attribute__((visibility("default"))) bool ModuleExit()
{
    return true;
}
}
