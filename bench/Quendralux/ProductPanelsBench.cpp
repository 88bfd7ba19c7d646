// Whole frames of a window of 798 x 215 (four fifths of the editor) full of the product's
// panels: framed, shadowed, textured, lit and gradient-covered, drawn with
// the product's image sets and palette, redrawn entirely and painted into a
// headless window with 0 and 2 worker threads; beside a plain loop that
// fills as many pixels once. Counter "fps": frames a second.
#include <benchmark/benchmark.h>

#include <utility>
#include <vector>

#include "ProductWindowBench.h"

using namespace ziq;
using namespace ziqbench;

namespace {

// Two rows of six panels, each with its shadow, texture, light and
// gradient, in the product's window.
struct CPanelsWindow : CProductBenchWindow {
    explicit CPanelsWindow(int workers)
    {
        if (!open(workers, "is.frame"))
            return;
        BenchAttrs const full{{"placement", "overlay"}, {"width", "100%"}, {"height", "100%"}};
        auto withFull = [&](BenchAttrs more) {
            more.insert(more.begin(), full.begin(), full.end());
            return more;
        };
        for (int row = 0; row < 2; ++row) {
            CObject* band =
                made(window, CView::Tag, "row", {{"placement", "top"}, {"width", "full"}, {"height", "107"}}, false);
            for (int i = 0; i < 6; ++i) {
                CObject* panel = made(band, "ui:frame", "panel",
                                      {{"placement", "inline"},
                                       {"width", "133"},
                                       {"height", "107"},
                                       {"has-borders", "true"},
                                       {"image-set", "shared::is.frame"},
                                       {"color", "RealisticPanel"}},
                                      false);
                if (!panel)
                    return;
                made(panel, "ui:shadow", "shadow",
                     withFull({{"has-borders", "true"},
                               {"image-set", "shared::is.shadow"},
                               {"color", "Shadow"},
                               {"draw-opacity", "0.4"}}));
                made(panel, "ui:picture", "texture",
                     withFull({{"image-set", "shared::is.texture"},
                               {"is-tiling-x", "true"},
                               {"is-tiling-y", "true"},
                               {"crop", "0"},
                               {"draw-opacity", "0.33"}}));
                made(panel, "ui:overlay-global-light", "light",
                     withFull({{"image-set", "shared::is.globallight"},
                               {"color", "GlobalLight"},
                               {"crop", "0"},
                               {"pos-x", "0.3"},
                               {"pos-y", "0.2"},
                               {"draw-opacity", "0.33"}}));
                made(panel, "ui:overlay-gradient", "gradient",
                     withFull({{"is-tiling-x", "true"},
                               {"is-tiling-y", "true"},
                               {"crop", "0"},
                               {"color", "RealisticPanelGradient"},
                               {"draw-opacity", "0.66"}}));
                panel->initChilds();
            }
            band->initChilds();
        }
        window->initChilds(); // "content-ready": the window and its first frame
        isMade = true;
    }
};

// Arg: worker threads.
void ProductPanelsRedraw_ours(benchmark::State& state)
{
    CPanelsWindow tree(int(state.range(0)));
    productWindowRedraws(state, tree, "the product's panels could not be made");
}

// As many pixels filled once, row by row.
void ProductPanelsRedraw_base(benchmark::State& state)
{
    plainWindowFill(state, CProductBenchWindow::Width, CProductBenchWindow::Height);
}

} // namespace

BENCHMARK(ProductPanelsRedraw_ours)->Arg(0)->Arg(2)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(ProductPanelsRedraw_base)->Arg(0)->Arg(2)->Unit(benchmark::kMicrosecond)->UseRealTime();
