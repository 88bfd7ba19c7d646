#pragma once
// The product's editor as a Linux host opens it, on the headless window
// backend and the manual clock: the instance behind the VST3 adapter with
// its editor attached to a host window, its first frame shown, and the
// helpers its tests click and type with.
#include <cstdint>
#include <string>

#include "Audio/CAudioEditorUI.h"
#include "Audio/VST/CAudioWrapperVST3Editor.h"
#include "Audio/VST/RunLoopTestSupport.h"
#include "Core/MainLoopTestSupport.h"
#include "Core/StringTestSupport.h"
#include "Platform/CPlatHeadlessWindow.h"
#include "Platform/CPlatWindowOrder.h"
#include "UI/Controls/Dialogs/CWinDrag.h"
#include "UI/Presets/CPresetManager.h"
#include "UI/Windows/CEditorMainWindow.h"
#include "plugins/Quendralux/ProductVST3Fixture.h"

namespace ziqtest {

// The message window open in the editor under `object` (a preset window
// aside), or null.
inline ziq::CWinDrag* findMessage(ziq::CObject* object)
{
    if (!object)
        return nullptr;
    auto* w = dynamic_cast<ziq::CWinDrag*>(object);
    if (w && !dynamic_cast<ziq::CPresetManager*>(object) && !w->getStringAttribute("title-message").isEmpty())
        return w;
    for (int i = 0; i < object->getChildCount(); ++i)
        if (ziq::CWinDrag* found = findMessage(object->getChild(i)))
            return found;
    return nullptr;
}

// The message window open in the editor under `root`, as "title: text",
// closed again; "" when none is open.
inline std::string takeMessageIn(ziq::CObject* root)
{
    runLoopFor(0.2);
    drainLoop();
    ziq::CWinDrag* w = findMessage(root);
    if (!w)
        return std::string();
    std::string const text = ziqtest::narrow(w->getStringAttribute("title")) + ": " +
                             ziqtest::narrow(w->getStringAttribute("title-message"));
    EXPECT_EQ(w->runEvent("close-window"), 0);
    runLoopFor(0.2);
    drainLoop();
    return text;
}

class ProductEditor : public ProductVST3 {
protected:
    // The framework's key code of Return.
    static constexpr int KeyEnter = 0x7F06;

    explicit ProductEditor(uintptr_t window) : hostWindow(window) {}

    void SetUp() override
    {
        ProductVST3::SetUp();
        ziq::CAudioEditorUI::install(&ziq::CEditorMainWindow::instance());
        mainLoop().setMainThread();
        useManualLoopClock();
        drainLoop();
        ziq::CPlatHeadlessWindowOrder::instance().frontToBack.clear();
        ziq::CPlatHeadlessWindowBackend::instance().reset();
        view = static_cast<ziq::CAudioWrapperVST3Editor*>(effect->createView("editor"));
        ASSERT_NE(view, nullptr);
        ASSERT_EQ(view->setFrame(&frame), ziq::vst::kResultOk);
        ASSERT_EQ(view->attached(reinterpret_cast<void*>(hostWindow), ziq::vst::kPlatformTypeX11EmbedWindowID),
                  ziq::vst::kResultOk);
        showFrame();
    }
    void TearDown() override
    {
        if (view) {
            view->removed();
            view->setFrame(nullptr);
            view->release();
        }
        drainLoop();
        ziq::CAudioEditorUI::install(nullptr);
        ProductVST3::TearDown();
    }

    // Posted work, then one frame of the render timer and the host's paints.
    static void showFrame()
    {
        drainLoop();
        runLoopFor(1.0 / 30.0 + 0.001);
        ziq::CPlatHeadlessWindowBackend::instance().flushPaints();
    }
    // A press and a release on the object itself, then a frame.
    static void click(ziq::CObject* target)
    {
        ziq::CAttributeMap params;
        ASSERT_EQ(target->runEvent("mouse-press", params), 0);
        ASSERT_EQ(target->runEvent("mouse-release", params), 0);
        showFrame();
    }
    static void pressKey(ziq::CObject* target, int code)
    {
        ziq::CAttributeMap m;
        m[ziq::CString("keycode")] = code;
        m[ziq::CString("is-ctrl")] = 0;
        m[ziq::CString("is-shift")] = 0;
        ASSERT_EQ(target->runEvent("key-press", m), 0);
    }

    uintptr_t const hostWindow;
    HostPlugFrame frame{nullptr};
    ziq::CAudioWrapperVST3Editor* view = nullptr;
};

} // namespace ziqtest
