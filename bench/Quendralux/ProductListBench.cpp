// A popup list of 1,024 items, a bank's presets, in a text view on the
// product's base font inside a headless window 200 pixels high: filled from
// a value list (argument 0) and from a computed list (argument 1), hovered
// item by item and scrolled through one item at a time. Items are list
// items.
#include <benchmark/benchmark.h>

#include <string>

#include "Core/App/CApplication.h"
#include "Core/App/CLocalSettings.h"
#include "Core/Threads/CNotifyServer.h"
#include "Core/Threads/CTimer.h"
#include "ProductStart.h"
#include "UI/Graphics/CDynamicPalette.h"
#include "UI/Params/CDynListObject.h"
#include "UI/Params/CValueList.h"
#include "UI/Text/CTextView.h"
#include "UI/Views/CView.h"
#include "UI/Windows/CStdEventBridge.h"
#include "UI/Windows/Renderer/CWindowRenderer.h"
#include "UI/Windows/CWindowSharedData.h"
#include "WindowBenchSupport.h"

using namespace ziq;
using ziqbench::made;
using ziqbench::registerOnce;

namespace {

// Hover and scroll wrap their item index modulo this count.
constexpr int ListBenchItems = 1024;

CString listBenchItem(int i)
{
    // For example, item 7 reads "Hall 7 of the bank"; both sources produce the same strings.
    return CString("Hall ") + CString::itos(i) + " of the bank";
}

// The bank as a computed list.
class CListBenchPresets : public CDynListObject {
public:
    static CObject* create() { return new CListBenchPresets; }
    // Ignores its int argument and fills the same 1,024 items as the value list, so the two
    // arguments differ only in their source.
    void generateList(int, CStructArray<CString, 32>& items) override
    {
        for (int i = 0; i < ListBenchItems; ++i)
            items.add(listBenchItem(i));
    }
};

// root { ui (thread owner) { shared data, palette, the two lists, window { renderer, list } } }
struct CListBenchTree {
    // The root owns the whole tree, which `destroyTree` takes down in the destructor.
    CObject* root = new CObject;
    CTextView* list = nullptr;

    explicit CListBenchTree(bool isComputed)
    {
        // Registration happens before anything is made by tag; `registerOnce` lets each benchmark
        // build a fresh tree.
        registerOnce(CStdEventBridge::Tag, &CStdEventBridge::create, &CObject::registerHandlers);
        registerOnce(CWindowSharedData::Tag, &CWindowSharedData::create, &CWindowSharedData::registerHandlers);
        registerOnce(CDynamicPalette::Tag, &CDynamicPalette::create, &CDynamicPalette::registerHandlers);
        registerOnce(CView::Tag, &CView::create, &CView::registerHandlers);
        registerOnce(CWindowRenderer::Tag, &CWindowRenderer::create, &CWindowRenderer::registerHandlers);
        registerOnce(CTimer::Tag, &CTimer::create, &CTimer::registerHandlers);
        registerOnce(CTextView::Tag, &CTextView::create, &CTextView::registerHandlers);
        registerOnce(CValueList::Tag, &CValueList::create, &CValueList::registerHandlers);
        registerOnce("bench:list-presets", &CListBenchPresets::create, &CObject::registerHandlers);
        // A scale of 1.0 keeps the window at the 240 by 200 pixels given below.
        LocalSettings.uiScale = 1.0;
        root->initRoot();
        root->setNotifyServer(new CNotifyServer);
        CObject* ui = made(root, CStdEventBridge::Tag, "ui", {});
        made(ui, CWindowSharedData::Tag, "window-shared-data", {});
        made(ui, CDynamicPalette::Tag, "palette", {});
        auto* values = static_cast<CValueList*>(made(ui, CValueList::Tag, "values", {}));
        CStructArray<CString, 32> entries;
        for (int i = 0; i < ListBenchItems; ++i)
            entries.add(listBenchItem(i));
        // The value list is filled before the list view exists, so the view's first read finds all
        // items.
        values->setValues(entries);
        made(ui, "bench:list-presets", "presets", {});
        auto* window = static_cast<CView*>(made(
            ui, CView::Tag, "win",
            {{"is-root-view", "true"}, {"window-alignment", "bottom"}, {"width", "240"}, {"height", "200"}}, false));
        // Zero render threads keep the rendering on the calling thread.
        auto* renderer = made(window, CWindowRenderer::Tag, "window-renderer", {{"num-threads", "0"}}, false);
        made(renderer, CTimer::Tag, "render-timer", {{"fps", "30"}});
        // The renderer's children are initialized once its timer is added; the window's are
        // initialized after the list is added.
        renderer->initChilds();
        // The source is "ui.presets" for argument 1 and "ui.values" for 0; no item starts
        // selected, and hovering and selecting are enabled.
        list = static_cast<CTextView*>(made(window, CTextView::Tag, "list",
                                            {{"placement", "full"},
                                             {"width", "full"},
                                             {"height", "full"},
                                             {"is-scrollable", "true"},
                                             {"font-name", "shared::font.base"},
                                             {"text-alignment", "left"},
                                             {"text-source", isComputed ? "ui.presets" : "ui.values"},
                                             {"text-source-single-value", "-1"},
                                             {"dynamic-list-parent-id", "-1"},
                                             {"selected-paragraph", "-1"},
                                             {"is-paragraph-hoverable", "true"},
                                             {"is-paragraph-selectable", "true"}}));
        window->initChilds();
        // Applies the pending layout so no benchmark times the first layout.
        window->updateDelayedOperations();
    }
    ~CListBenchTree() { ziqbench::destroyTree(root); }
};

// The list's font is "shared::font.base", so without that shared object the benchmark is skipped
// instead of drawing.
bool listBenchStart(benchmark::State& state)
{
    if (ziqbench::startProduct() && CObject::SharedObject.get() &&
        CObject::SharedObject.get()->findObjectInternal("font.base"))
        return true;
    state.SkipWithError("the product's shared data did not load");
    return false;
}

// The whole list taken from its source again.
void ListFill(benchmark::State& state)
{
    if (!listBenchStart(state))
        return;
    CListBenchTree tree(state.range(0) != 0);
    for (auto _ : state) {
        // Reads all 1,024 items from the source again; `DoNotOptimize` on the resulting height
        // keeps the work observable.
        tree.list->runEvent("text-source-update");
        benchmark::DoNotOptimize(tree.list->editor->textHeight);
    }
    state.SetItemsProcessed(state.iterations() * ListBenchItems);
}

// The pointer moves down the list, one item per move.
void ListHover(benchmark::State& state)
{
    if (!listBenchStart(state))
        return;
    CListBenchTree tree(state.range(0) != 0);
    CTextEditor& text = *tree.list->editor;
    // Lays the paragraphs out first, so the tops read below are valid.
    text.update();
    int item = 0;
    CAttributeMap move;
    move["x"] = 10.0;
    for (auto _ : state) {
        // Two pixels below an item's top and ten from the left puts the pointer inside that item;
        // after item 1023 it returns to item 0.
        move["y"] = text.getParagraph(item)->top + 2.0;
        tree.list->runEvent("mouse-move", move);
        item = (item + 1) % ListBenchItems;
    }
    state.SetItemsProcessed(state.iterations());
}

// The list scrolls to each item in turn and lays itself out there.
void ListScroll(benchmark::State& state)
{
    if (!listBenchStart(state))
        return;
    CListBenchTree tree(state.range(0) != 0);
    int item = 0;
    for (auto _ : state) {
        // The target is set, then scrolled to, then the delayed layout is applied, so each pass
        // includes its layout.
        tree.list->scrollToParagraph = item;
        tree.list->doScrollToParagraph();
        tree.list->updateDelayedOperations();
        item = (item + 1) % ListBenchItems;
    }
    state.SetItemsProcessed(state.iterations());
    // Where the last pass left the text: above 0 once it scrolled at all.
    state.counters["offset"] = tree.list->getDoubleAttribute("offset-y");
}

} // namespace

// Argument 0 fills from the value list and 1 from the computed list.
BENCHMARK(ListFill)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(ListHover)->Arg(0)->Arg(1);
BENCHMARK(ListScroll)->Arg(0)->Arg(1);
