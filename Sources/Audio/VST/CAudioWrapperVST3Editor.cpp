#include "Audio/VST/CAudioWrapperVST3Editor.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Audio/CAudioEditorUI.h"
#include "Audio/VST/CAudioWrapperVST3.h"
#include "Audio/VST/CRunLoopBackend.h"
#include "Core/App/CApplication.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/App/CSystem.h"
#include "Core/Basics/CFPUState.h"
#include "Core/Objects/CObject.h"
#include "Platform/CPlatMainLoop.h"

namespace ziq {

using namespace vst;

namespace {

// The host run loops the open editors' frames lend, in the order they came:
// the newest drives the main loop, and when its view lets go the one before
// takes over. Several editors of one process share the one main loop.
class CEditorRunLoops {
public:
    CEditorRunLoops()
    {
        backend.setHiddenPace([this] { return isEveryEditorHidden(); },
                              uint64(CAudioWrapper::CatchUpIdleInterval * 1000.0));
    }
    bool lend(CAudioWrapperVST3Editor const* view, IRunLoop* loop)
    {
        giveBack(view);
        if (!backend.attach(loop)) {
            reattachNewest();
            return false;
        }
        loop->addRef();
        entries.push_back({view, loop});
        return true;
    }
    void giveBack(void const* view)
    {
        for (size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].view != view)
                continue;
            bool const wasDriving = i + 1 == entries.size();
            IRunLoop* loop = entries[i].loop;
            entries.erase(entries.begin() + long(i));
            if (wasDriving)
                reattachNewest();
            loop->release();
            return;
        }
    }
    bool isLent(void const* view) const
    {
        for (Entry const& e : entries)
            if (e.view == view)
                return true;
        return false;
    }

private:
    struct Entry {
        CAudioWrapperVST3Editor const* view;
        IRunLoop* loop;
    };
    // Each lending view's editor stands still while the host hides it (its
    // timer group paused); one not shown yet counts as shown.
    bool isEveryEditorHidden() const
    {
        CPlatMainLoop const& loop = CPlatMainLoop::instance();
        return !entries.empty() && std::all_of(entries.begin(), entries.end(), [&loop](Entry const& e) {
            CObject const* root = e.view->getEditorRoot();
            return root && loop.isGroupPaused(root->getSerial());
        });
    }
    void reattachNewest()
    {
        while (!entries.empty()) {
            if (backend.attach(entries.back().loop))
                return;
            entries.back().loop->release();
            entries.pop_back();
        }
        backend.detach();
    }

    CRunLoopBackend backend{CPlatMainLoop::instance()};
    std::vector<Entry> entries;
};

// Made by the first frame that lends a run loop: a view that never gets one
// touches neither the main loop nor the host.
CEditorRunLoops* editorRunLoops(bool make)
{
    static CEditorRunLoops* loops = nullptr;
    if (!loops && make) {
        static CEditorRunLoops made;
        loops = &made;
    }
    return loops;
}

void giveBackRunLoop(void const* view)
{
    if (CEditorRunLoops* loops = editorRunLoops(false))
        loops->giveBack(view);
}

ViewRect editorRect(CAudioWrapperVST3 const* wrapper)
{
    ViewRect r;
    if (wrapper) {
        r.right = wrapper->windowWidth;
        r.bottom = wrapper->windowHeight;
    }
    return r;
}

void logAndFree(long err)
{
    if (auto* info = CErrorCodeInfo::fromCode(err)) {
        info->echoLines();
        CErrorCodeInfo::release(err);
    }
}

} // namespace

CAudioWrapperVST3Editor::CAudioWrapperVST3Editor(CAudioWrapperVST3* owner)
    : EditorView(owner ? static_cast<IAudioProcessor*>(owner) : nullptr, nullptr), wrapper(owner)
{
    ViewRect const r = editorRect(owner);
    rect = r;
    instanceRoot = owner ? owner->getRootObject() : nullptr;
}

CAudioWrapperVST3Editor::~CAudioWrapperVST3Editor()
{
    CFPUState guard;
    releaseEditor();
    // A host that lets go without setFrame(null) leaves no handler behind.
    giveBackRunLoop(this);
}

bool CAudioWrapperVST3Editor::isTypeOf(char const* name, bool askBaseClass) const
{
    if (name && std::strcmp(name, "CAudioWrapperVST3Editor") == 0)
        return true;
    return askBaseClass && EditorView::isTypeOf(name, true);
}

bool CAudioWrapperVST3Editor::isRunLoopAttached() const
{
    CEditorRunLoops const* loops = editorRunLoops(false);
    return loops && loops->isLent(this);
}

tresult CAudioWrapperVST3Editor::setFrame(IPlugFrame* newFrame)
{
    EditorView::setFrame(newFrame);
    if (!newFrame) {
        giveBackRunLoop(this);
        return kResultOk;
    }
    // A frame without a run loop leaves the main loop as it was: posted work
    // then runs at the host's next call on the main thread.
    if (auto loop = queryInterfaceOf<IRunLoop>(newFrame))
        editorRunLoops(true)->lend(this, loop.get());
    else
        giveBackRunLoop(this);
    return kResultOk;
}

tresult CAudioWrapperVST3Editor::attached(void* parentWindow, FIDString type)
{
    CFPUState guard;
    if (editorRoot)
        return kResultFalse;
    if (tresult result = EditorView::attached(parentWindow, type); result != kResultOk)
        return result;
    if (long err = buildEditor()) {
        CSystem::echoErrorCodeInfo(err);
        return kResultFalse;
    }
    return editorRoot ? kResultOk : kResultFalse;
}

long CAudioWrapperVST3Editor::buildEditor()
{
    CAudioEditorUI* ui = CAudioEditorUI::get();
    isEditorOpen = ui != nullptr;
    isDisplayHeld = ui && ui->openEditor(reinterpret_cast<uintptr_t>(parent));
    CObject* root = nullptr;
    if (long err = CApplication::initRootObject(root, CString())) {
        releaseEditor();
        return ZIQ_PASS_ERROR(err);
    }
    editorRoot = root;
    setRootAttributes();
    if (long err = editorRoot->loadXMLData(CString(DocumentName), false)) {
        releaseEditor();
        return ZIQ_PASS_ERROR(err);
    }
    windowRenderer = ui ? ui->findMainWindow(editorRoot) : nullptr;
    if (!windowRenderer)
        releaseEditor();
    return 0;
}

void CAudioWrapperVST3Editor::setRootAttributes()
{
    // The editor's client connector finds the instance through the address
    // of the field that holds its root; the main window through the parent.
    logAndFree(editorRoot->setAttribute(CString("IsVST3"), 1, true));
    logAndFree(
        editorRoot->setAttributePlain<void*>(CString("BaseConnectorRootPtr"), static_cast<void*>(&instanceRoot), true));
    logAndFree(editorRoot->setAttributePlain<void*>(CString("ParentWindow"), parent, true));
    logAndFree(editorRoot->setAttributeLiteral(CString("plugin-tech"), CString(PluginTech), true));
}

void CAudioWrapperVST3Editor::releaseEditor()
{
    CObject* root = editorRoot;
    editorRoot = nullptr;
    windowRenderer = nullptr;
    if (root)
        root->release();
    // The windows went with the tree: the display may close.
    if (isEditorOpen) {
        isEditorOpen = false;
        if (CAudioEditorUI* ui = CAudioEditorUI::get())
            ui->closeEditor(isDisplayHeld);
        isDisplayHeld = false;
    }
}

tresult CAudioWrapperVST3Editor::removed()
{
    CFPUState guard;
    releaseEditor();
    return EditorView::removed();
}

tresult CAudioWrapperVST3Editor::onWheel(float distance)
{
    CFPUState guard;
    CAudioEditorUI* ui = CAudioEditorUI::get();
    if (!windowRenderer || !ui)
        return kResultFalse;
    ui->handleMouseWheel(windowRenderer, distance < 0);
    return kResultTrue;
}

tresult CAudioWrapperVST3Editor::onSize(ViewRect* newSize)
{
    CFPUState guard;
    if (!newSize)
        return kInvalidArgument;
    // The host's rectangle is outside input: its sides are taken apart in 64
    // bits, and only an editor that may resize follows a size it can draw.
    int64_t const width = int64_t(newSize->right) - newSize->left;
    int64_t const height = int64_t(newSize->bottom) - newSize->top;
    bool const drawable = width > 0 && height > 0 && width <= MaxWindowSide && height <= MaxWindowSide;
    if (drawable && canResize() == kResultTrue) {
        if (wrapper)
            wrapper->setWindowSizeParam(int(width), int(height));
        // The platform window follows the host's only here.
        CAudioEditorUI* ui = CAudioEditorUI::get();
        if (windowRenderer && ui) {
            long err = ui->resizeMainWindow(windowRenderer, int(width), int(height));
            CSystem::echoErrorCodeInfo(err);
        }
    }
    return EditorView::onSize(newSize);
}

tresult CAudioWrapperVST3Editor::canResize()
{
    return wrapper && wrapper->useWindowResizing ? kResultTrue : kResultFalse;
}

tresult CAudioWrapperVST3Editor::checkSizeConstraint(ViewRect* r)
{
    CFPUState guard;
    if (!r)
        return kInvalidArgument;
    int minWidth = 0, minHeight = 0;
    if (!wrapper || !wrapper->getMinWindowSize(minWidth, minHeight))
        return kResultFalse;
    // Grown in 64 bits and kept inside the coordinates a rectangle can hold.
    auto grow = [](int32 from, int32& to, int minimum) {
        if (int64_t(to) - from < minimum)
            to = int32(std::min<int64_t>(int64_t(from) + minimum, INT32_MAX));
    };
    grow(r->left, r->right, minWidth);
    grow(r->top, r->bottom, minHeight);
    return kResultTrue;
}

} // namespace ziq
