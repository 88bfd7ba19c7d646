// The audio thread beside an open editor view: the editor document built in
// the host's window, its timers running on the user-interface thread's
// pumps, and inside process() still no allocation, free or lock wait.
#include <gtest/gtest.h>

#include <cstdio>

#include "Audio/CAudioEditorUI.h"
#include "Audio/VST/CAudioWrapperVST3Editor.h"
#include "Audio/VST/RunLoopTestSupport.h"
#include "HostThreadsFixture.h"
#include "UI/Windows/CEditorMainWindow.h"
#include "UI/Windows/Renderer/CWindowRenderer.h"

using namespace ziq;
using namespace ziqtest;

TEST_F(HostThreads, AnOpenEditorViewCostsTheAudioThreadNothing)
{
#ifdef ZIQ_HOST_THREADS_SHORT
    constexpr int blocks = 200;
#else
    constexpr int blocks = 2000;
#endif
    CAudioEditorUI::install(&CEditorMainWindow::instance());
    HostRunLoop hostLoop;
    HostPlugFrame frame(&hostLoop);
    vst::IPlugView* view = effect->createView("editor");
    ASSERT_NE(view, nullptr);
    view->setFrame(&frame);
    ASSERT_EQ(view->attached(reinterpret_cast<void*>(uintptr_t(0x4a00011)), vst::kPlatformTypeX11EmbedWindowID),
              vst::kResultOk);
    auto* renderer = dynamic_cast<CWindowRenderer*>(static_cast<CAudioWrapperVST3Editor*>(view)->getWindowRenderer());
    ASSERT_NE(renderer, nullptr);
    int const framesBefore = renderer->frameCounter;

    Run const result = run(48000.0, 512, blocks);
#ifndef ZIQ_POOLS_USE_SYSTEM_HEAP
    EXPECT_EQ(result.inside.systemAllocations, 0);
    EXPECT_EQ(result.inside.frees, 0);
#endif
    EXPECT_EQ(result.inside.lockWaits, 0);
    EXPECT_EQ(result.refusedBlocks, 0);
    EXPECT_EQ(handler.fromAudio.load(), 0);
    // The editor was alive all along: its render timer ran.
    EXPECT_GT(renderer->frameCounter, framesBefore);
    std::printf("  %ld blocks with the editor view open: %ld system allocations, %ld frees, %ld waits, %d frames\n",
                result.blocks, result.inside.systemAllocations, result.inside.frees, result.inside.lockWaits,
                renderer->frameCounter - framesBefore);

    view->removed();
    view->setFrame(nullptr);
    view->release();
    EXPECT_TRUE(hostLoop.handlers.empty());
    CAudioEditorUI::install(nullptr);
}
