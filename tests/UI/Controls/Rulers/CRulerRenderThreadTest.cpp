// The product's two rulers, left and right of a stand-in for the ruled view,
// drawn with the product's tick images by the window renderer: each tick's
// image in its place, and worker threads drawing the pixels the main thread
// draws alone. Also built into the ThreadSanitizer executable.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Core/App/CLocalSettings.h"
#include "UI/Controls/ControlsTestSupport.h"
#include "UI/Controls/Rulers/CRuler.h"
#include "UI/Params/CMinMax.h"
#include "UI/Resources/CImageSetObject.h"

using namespace ziq;
using namespace ziqtest;

namespace {

// Builds the same two-ruler window twice and renders it, once with "num-threads" 0 and once with
// 2. The first render is checked pixel by pixel against positions worked out from each ruler's
// tickPoints, and the second must match the first byte for byte. SetUp registers the classes and
// loads the image set the rulers name as "shared::is.ruler", so it runs before any window is made.
// rulerWindow refills the member rulers on each call, so the test copies it before making the
// second window. Both windows use these 200 x 240 sizes, which the row-major pixel indexing relies
// on.
constexpr int RulerRenderWidth = 200;
constexpr int RulerRenderHeight = 240;

class RulerRenderThreads : public ControlsFixture {
protected:
    void SetUp() override
    {
        ControlsFixture::SetUp();
        ensureClass(CRuler::Tag, &CRuler::create, &CRuler::registerHandlers);
        ensureClass(CMinMax::Tag, &CMinMax::create, &CMinMax::registerHandlers);
        ensureClass(CImageSetObject::Tag, &CImageSetObject::create, &CImageSetObject::registerHandlers);
        CObject* is = add(CObject::SharedObject.get(), "is");
        CObject* set = add(is, "ruler", CImageSetObject::Tag);
        // The set sits under the shared object as "is", then "ruler", which is the path each
        // ruler's "image-set" attribute refers to.
        EXPECT_EQ(set->setAttribute("file", ZIQ_GFX_DIR "/Imagesets/ruler.is", true), 0);
    }

    // Adds the child and sets every attribute with false as the last argument. It then runs init,
    // initAttrs and initChilds in that order, expecting 0 from each; a failing attribute is named
    // by its key in the test output.
    CObject* rulerRenderMade(CObject* parent, char const* name, char const* tag, Attrs const& attrs)
    {
        CObject* o = add(parent, name, tag);
        for (auto const& [key, value] : attrs)
            EXPECT_EQ(o->setAttribute(key, value, false), 0) << key;
        EXPECT_EQ(o->init(), 0);
        EXPECT_EQ(o->initAttrs(), 0);
        EXPECT_EQ(o->initChilds(), 0);
        return o;
    }

    // A window with a panel of 160 x 201: a range of 0 to 24, the product's
    // "ruler1" and "ruler2" and the stand-in "center" between them.
    CPaintView* rulerWindow(char const* name, char const* numThreads)
    {
        Recipe recipe;
        recipe.root = {{"rgb", "0"}, {"palette", "Blue"}};
        recipe.renderer = {{"num-threads", numThreads}};
        // The lambda captures by reference and pushes into rulers, so makeWindow must call it
        // before this function returns.
        recipe.fill = [&](CView* root) {
            CObject* panel = rulerRenderMade(
                root, "panel", CView::Tag,
                {{"placement", "overlay"}, {"outer-border", "L20 T20"}, {"width", "160"}, {"height", "201"}});
            rulerRenderMade(panel, "min-max", CMinMax::Tag, {{"min", "0"}, {"max", "24"}});
            // Both rulers get identical attributes except placement, so one sits on each side of
            // the ruled view.
            for (auto [ruler, placement] : {std::pair{"ruler1", "left"}, std::pair{"ruler2", "right"}}) {
                rulers.push_back(static_cast<CRuler*>(rulerRenderMade(panel, ruler, CRuler::Tag,
                                                                      {{"placement", placement},
                                                                       {"width", "10"},
                                                                       {"height", "100%"},
                                                                       {"color", "PanelText"},
                                                                       {"ruled-view", "^center"},
                                                                       {"min-max", "^min-max"},
                                                                       {"ruler-stepping", "1/6"},
                                                                       {"ruler-size", "10"},
                                                                       {"is-show-hairlines", "true"},
                                                                       {"is-show-labels", "false"},
                                                                       {"is-hairline-inward", "false"},
                                                                       {"label-format", "%.0f"},
                                                                       {"label-shift", "3.0"},
                                                                       {"label-size", "13.0"},
                                                                       {"label-font-height", "14"},
                                                                       {"label-tag", "ui:ruler-label"},
                                                                       {"image-set", "shared::is.ruler"}})));
            }
            // The widths fill the panel exactly: 10 for the left ruler, 140 for "center" and 10
            // for the right ruler make 160.
            rulerRenderMade(panel, "center", CView::Tag, {{"placement", "left"}, {"width", "140"}, {"height", "100%"}});
        };
        LocalSettings.uiScale = 1.0;
        // Cleared here so the vector holds only this window's two rulers, in the order ruler1 then
        // ruler2.
        rulers.clear();
        CPaintView* root = makeWindow(name, RulerRenderWidth, RulerRenderHeight, recipe);
        // The ruled view comes after the rulers: its first area reaches
        // them in the next pass.
        for (int pass = 0; pass < 2; ++pass)
            EXPECT_EQ(root->updateDelayedOperations(), 0);
        return root;
    }

    // Rewritten by each rulerWindow call; a caller that needs an earlier window's rulers must copy
    // it first.
    std::vector<CRuler*> rulers;
};

} // namespace

TEST_F(RulerRenderThreads, EachTickDrawsItsImageAndWorkersDrawTheSame)
{
    CPaintView* aloneRoot = rulerWindow("alone", "0");
    // Copied now because the second rulerWindow call clears rulers.
    std::vector<CRuler*> const aloneRulers = rulers;
    // One value per pixel, row by row: pixel (x, y) is at y * 200 + x.
    auto const alone = renderedPixels(rendererOf(aloneRoot), RulerRenderWidth, RulerRenderHeight);

    // The lit pixels: for each tick, 3, 5 or 8 pixels by level, pointing
    // out of the ruled view's edge into the ruler.
    std::set<std::pair<int, int>> want;
    int ticks = 0;
    for (CRuler* r : aloneRulers) {
        ASSERT_TRUE(r->isVertical);
        bool const isLeft = r->getStringAttribute("placement") == "left";
        int levels = 0;
        // Each tickPoints node is one level. Key 0 gives 3 pixels, key 1 gives 5, and any other
        // key gives 8.
        for (auto it = r->tickPoints.begin(); it != r->tickPoints.end(); ++it, ++levels) {
            int const length = it->key == 0 ? 3 : (it->key == 1 ? 5 : 8);
            for (int i = 0; i < it->value.getItemCount(); ++i, ++ticks) {
                CPointInt const p = it->value[i];
                for (int k = 0; k < length; ++k)
                    want.insert({isLeft ? p.x - 1 - k : p.x + k, p.y});
            }
        }
        EXPECT_EQ(levels, 3);
    }
    // With a range of 0 to 24 and a fine step of 1 there are 25 whole values per ruler, so both
    // rulers together must give more than 50 ticks.
    EXPECT_GT(ticks, 2 * 25);
    std::set<std::pair<int, int>> lit;
    for (int y = 0; y < RulerRenderHeight; ++y) {
        for (int x = 0; x < RulerRenderWidth; ++x) {
            // The root's rgb is 0, so any nonzero value counts as drawn.
            if (alone[size_t(y) * RulerRenderWidth + x] != 0)
                lit.insert({x, y});
        }
    }
    // Set equality: every expected pixel is drawn and no other pixel is.
    EXPECT_EQ(lit, want);

    CPaintView* sharedRoot = rulerWindow("shared", "2");
    auto const shared = renderedPixels(rendererOf(sharedRoot), RulerRenderWidth, RulerRenderHeight);
    // The two-worker render is compared as whole buffers, so any difference in any pixel fails.
    EXPECT_TRUE(alone == shared);
}
