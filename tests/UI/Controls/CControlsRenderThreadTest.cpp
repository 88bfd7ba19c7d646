// Framed, textured, lit and gradient panels drawn by the window renderer:
// worker threads draw the pixels the main thread draws alone. Also built
// into the ThreadSanitizer executable.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UI/Controls/ControlsTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

// A layer of w x h whose alpha runs in a pattern, so blending shows.
void addControlsRenderPatternLayer(CImage& image, int w, int h, int slot)
{
    // RGBA at 4 bytes per pixel, all set to 255, so the colour channels are white and only alpha
    // varies.
    std::vector<uint8_t> raster(size_t(w) * h * 4, 255);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            raster[(size_t(y) * w + x) * 4 + 3] = uint8_t((x * 37 + y * 11 + slot * 50) % 256);
    // The 32 passed here matches the 4 bytes per pixel of the raster.
    image.addLayer().compile(slot, raster.data(), w, h, 32, 0, 0, 0, 0, 0.0, 1, 0.0);
}

class ControlsRenderThreads : public ControlsFixture {
protected:
    void SetUp() override
    {
        ControlsFixture::SetUp();
        for (int i = 0; i < 8; ++i) {
            // Frame image sizes differ by slot: slots 0 and 3 are 3 wide, slots 1 and 2 are 5
            // high, and the rest are 7×6, so slot 0 is 3×6 and slot 1 is 7×5.
            int const w = i == 0 || i == 3 ? 3 : 7, h = i == 1 || i == 2 ? 5 : 6;
            addControlsRenderPatternLayer(*frameImages.putImage(i, new CImage), w, h, 0);
        }
        // All eight shadow images are 9×9; slot 6 is filled before the others.
        addControlsRenderPatternLayer(*shadowImages.putImage(6, new CImage), 9, 9, 0);
        for (int i : {0, 1, 2, 3, 4, 5, 7})
            addControlsRenderPatternLayer(*shadowImages.putImage(i, new CImage), 9, 9, 0);
        addControlsRenderPatternLayer(*textureImages.putImage(0, new CImage), 24, 20, 0);
        addControlsRenderPatternLayer(*lightImages.putImage(0, new CImage), 200, 150, 0);
    }

    // A 400 x 300 window of three panels, each a frame with a shadow, a
    // tiled texture, the light and a gradient.
    CPaintView* panelWindow(char const* name, char const* numThreads)
    {
        Recipe recipe;
        // 2105376 is 0x202020, the window colour that the pixel check at the end compares against.
        recipe.root = {{"rgb", "2105376"}, {"palette", "Blue"}};
        // "0" draws on the main thread alone and "2" uses two workers; the window is otherwise the
        // same.
        recipe.renderer = {{"num-threads", numThreads}};
        recipe.fill = [&](CView* root) {
            // panels is shared by both windows a test makes, so it is cleared to hold only this
            // window's frames, which frames() then resizes.
            panels.clear();
            for (int i = 0; i < 3; ++i) {
                // Widths 125 + 140 + 125 give 390 of the window's 400 pixels, and 290 of its 300
                // in height.
                auto* panel = static_cast<CFrame*>(view(root, ("panel" + std::to_string(i)).c_str(),
                                                        {{"placement", "left"},
                                                         {"width", i == 1 ? "140" : "125"},
                                                         {"height", "290"},
                                                         {"has-borders", "true"}},
                                                        nullptr, CFrame::Tag));
                panel->imageSet = &frameImages;
                panels.push_back(panel);
                Attrs const full{{"placement", "overlay"}, {"width", "100%"}, {"height", "100%"}};
                // Prepends the three full-size overlay entries to the child's own attributes.
                auto withFull = [&](Attrs more) {
                    more.insert(more.begin(), full.begin(), full.end());
                    return more;
                };
                auto* shadow = static_cast<CFrame*>(view(
                    panel, "shadow", withFull({{"has-borders", "true"}, {"draw-opacity", "0.4"}, {"color", "Shadow"}}),
                    nullptr, CFrame::ShadowTag));
                shadow->imageSet = &shadowImages;
                auto* texture = static_cast<CPicture*>(view(panel, "texture",
                                                            withFull({{"is-tiling-x", "true"},
                                                                      {"is-tiling-y", "true"},
                                                                      {"draw-opacity", "0.33"},
                                                                      {"crop", "L3 T3 R3 B3"}}),
                                                            nullptr, CPicture::Tag));
                texture->imageSet = &textureImages;
                auto* light = static_cast<CGlobalTexture*>(view(panel, "light",
                                                                withFull({{"pos-x", "0.3"},
                                                                          {"pos-y", "0.2"},
                                                                          {"crop", "0"},
                                                                          {"draw-opacity", "0.5"},
                                                                          {"color", "PanelText"}}),
                                                                nullptr, CGlobalTexture::Tag));
                light->imageSet = &lightImages;
                // The gradient is the only layer given no image set.
                view(panel, "gradient",
                     withFull({{"is-tiling-x", "true"},
                               {"is-tiling-y", "true"},
                               {"draw-opacity", "0.66"},
                               {"crop", "0"},
                               {"color", "PanelText"}}),
                     nullptr, CGradient::Tag);
            }
        };
        return makeWindow(name, 400, 300, recipe);
    }

    // The framebuffer after each of a few frames: the first, then panels
    // that grow (new cells, light positions and gradient images).
    std::vector<std::vector<int>> frames(CPaintView* root)
    {
        // Frame 0 is drawn as built; frames 1 and 2 set each panel's height to 290 − 37·frame,
        // that is 253 and then 216.
        CWindowRenderer* r = rendererOf(root);
        std::vector<std::vector<int>> out;
        for (int frame = 0; frame < 3; ++frame) {
            if (frame > 0) {
                for (CFrame* p : panels)
                    EXPECT_EQ(p->setAttribute("height", std::to_string(290 - 37 * frame).c_str(), true), 0);
                // Applies the queued height changes before the redraw; it must return 0.
                EXPECT_EQ(root->updateDelayedOperations(), 0);
                root->redrawAll();
            }
            out.push_back(renderedPixels(r, 400, 300));
        }
        return out;
    }

    // Fixture members, so the image sets outlive every view that holds a pointer to them.
    CImageSet frameImages, shadowImages, textureImages, lightImages;
    std::vector<CFrame*> panels;
};

TEST_F(ControlsRenderThreads, WorkersDrawThePanelsAsTheMainThreadAlone)
{
    auto const alone = frames(panelWindow("alone", "0"));
    auto const shared = frames(panelWindow("shared", "2"));
    ASSERT_EQ(alone.size(), shared.size());
    // Whole framebuffers must match exactly for every frame, not just the first.
    for (size_t f = 0; f < alone.size(); ++f)
        EXPECT_TRUE(alone[f] == shared[f]) << "frame " << f + 1;
    // The panels drew something over the window's colour, and moved.
    EXPECT_NE(alone[0][size_t(150) * 400 + 60], 0x202020);
    // The first and last frames differ because the panels were resized between them.
    EXPECT_NE(alone.front(), alone.back());
}

} // namespace
