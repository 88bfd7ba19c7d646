// Whole frames of a window of 798 x 215 (four fifths of the editor) of text
// views in the product's base font and palette: 40 labels and a list of 200 paragraphs
// with a selected and a hovered row, redrawn entirely and painted into a
// headless window with 0 and 2 worker threads; beside a plain loop that
// fills as many pixels once. Counter "fps": frames a second.
#include <benchmark/benchmark.h>

#include <string>

#include "ProductWindowBench.h"
#include "UI/Text/CTextView.h"

using namespace ziq;
using namespace ziqbench;

namespace {

// Four columns of ten labels and a list of 200 paragraphs in the product's
// window.
struct CTextViewWindow : CProductBenchWindow {
    explicit CTextViewWindow(int workers)
    {
        if (!open(workers, "font.base"))
            return;
        registerOnce(CTextView::Tag, &CTextView::create, &CTextView::registerHandlers);
        BenchAttrs const text{{"font-name", "shared::font.base"},
                              {"text-color", "Text"},
                              {"is-read-only", "true"},
                              {"text-alignment", "left"}};
        auto withText = [&](BenchAttrs more) {
            more.insert(more.begin(), text.begin(), text.end());
            return more;
        };
        for (int c = 0; c < 4; ++c) {
            CObject* column = made(window, CView::Tag, "column",
                                   {{"placement", "left"}, {"width", "125"}, {"height", "100%"}}, false);
            for (int i = 0; i < 10; ++i) {
                std::string const title = "Label " + std::to_string(c * 10 + i) + " [C1]dB[/C1]";
                if (!made(column, CTextView::Tag, "label",
                          withText({{"placement", "top"}, {"height", "20"}, {"title", title}})))
                    return;
            }
            column->initChilds();
        }
        auto* list = static_cast<CTextView*>(made(window, CTextView::Tag, "list",
                                                  withText({{"placement", "left"},
                                                            {"width", "298"},
                                                            {"height", "100%"},
                                                            {"is-paragraph-selectable", "true"},
                                                            {"is-paragraph-hoverable", "true"},
                                                            {"paragraph-hover-color", "/HoveredParagraph"},
                                                            {"paragraph-select-color", "/Selection"},
                                                            {"paragraph-select-text-color", "/SelectionText"},
                                                            {"disabled-paragraph-opacity", "0.33"},
                                                            {"title", "Preset 0: a large hall"}})));
        // Without the product's font nothing would be drawn.
        if (!list || !list->editor || !list->editor->fontRegular)
            return;
        for (int i = 1; i < 200; ++i)
            list->addParagraph(("Preset " + std::to_string(i) + ": a room of [B]wood[/B] and stone").c_str(), i == 199);
        list->editor->selectParagraph(3);
        list->editor->hoveredParagraph = 5;
        window->initChilds(); // "content-ready": the window and its first frame
        isMade = true;
    }
};

// Arg: worker threads.
void ProductTextViewRedraw_ours(benchmark::State& state)
{
    CTextViewWindow tree(int(state.range(0)));
    productWindowRedraws(state, tree, "the text views could not be made");
}

// As many pixels filled once, row by row.
void ProductTextViewRedraw_base(benchmark::State& state)
{
    plainWindowFill(state, CProductBenchWindow::Width, CProductBenchWindow::Height);
}

} // namespace

BENCHMARK(ProductTextViewRedraw_ours)->Arg(0)->Arg(2)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(ProductTextViewRedraw_base)->Arg(0)->Arg(2)->Unit(benchmark::kMicrosecond)->UseRealTime();
