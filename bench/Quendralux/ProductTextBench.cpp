// The text layout on the product's base font, at UI scale 1 and 2 (the
// argument): a list of 1,000 paragraphs and one wrapped paragraph of 10,000
// characters, laid out whole against re-wrapping the one paragraph that
// changed, and line look-ups by y.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "Core/App/CApplication.h"
#include "Core/App/CLocalSettings.h"
#include "ProductStart.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Text/CTextEditor.h"

using namespace ziq;

namespace {

// The product's base font with the glyphs of the scale; the shared tree is
// built anew when the scale changes.
CFontObject* baseFontAt(double scale)
{
    static double loaded = 0.0;
    if (!ziqbench::startProduct())
        return nullptr;
    if (loaded != scale) {
        LocalSettings.uiScale = scale;
        CObject::SharedObject.reset(nullptr);
        if (CApplication::initSharedObject("SharedData.xml") != 0)
            return nullptr;
        loaded = scale;
    }
    return dynamic_cast<CFontObject*>(CObject::SharedObject.get()->findObjectInternal("font.base"));
}

// A list of 1,000 items as the preset manager shows them, or one paragraph
// of 10,000 characters of words wrapped at 300 design pixels.
std::unique_ptr<CTextEditor> makeText(benchmark::State& state, bool longParagraph)
{
    double const scale = static_cast<double>(state.range(0));
    CFontObject* font = baseFontAt(scale);
    if (!font) {
        state.SkipWithError("the product's base font did not load");
        return nullptr;
    }
    auto text = std::make_unique<CTextEditor>(nullptr);
    text->setFontObject(font);
    text->setTextAlignment(CTextWrapper::AlignLeft);
    text->setWrapWidth(300.0 * scale);
    text->setIsWrapped(true);
    if (longParagraph) {
        std::string words;
        for (int i = 0; words.size() < 10000; ++i)
            words += (i % 7 == 0 ? "[B]reverb[/B] " : "decay ") + std::to_string(i) + " ";
        words.resize(10000);
        text->addParagraph(words.c_str());
    } else {
        for (int i = 0; i < 1000; ++i)
            text->addParagraph((std::string("[C1]Hall[/C1] preset ") + std::to_string(i) + " of the bank").c_str());
    }
    text->update();
    return text;
}

// Every paragraph wrapped again on each pass.
void runFullUpdates(benchmark::State& state, bool longParagraph, int items)
{
    auto text = makeText(state, longParagraph);
    if (!text)
        return;
    for (auto _ : state) {
        text->requireFullUpdate();
        text->update();
        benchmark::DoNotOptimize(text->textHeight);
    }
    state.SetItemsProcessed(state.iterations() * items);
}

// One paragraph's text changes on each pass; only it is wrapped again.
void runChanges(benchmark::State& state, bool longParagraph, int index, char const* a, char const* b)
{
    auto text = makeText(state, longParagraph);
    if (!text)
        return;
    while (text->getParagraphCount() <= index)
        text->addParagraph("Caption");
    text->update();
    int round = 0;
    for (auto _ : state) {
        text->changeParagraph(index, (round++ & 1) ? a : b);
        text->update();
        benchmark::DoNotOptimize(text->textHeight);
    }
}

void TextListFullUpdate(benchmark::State& state)
{
    runFullUpdates(state, false, 1000);
}

void TextListChangeOne(benchmark::State& state)
{
    runChanges(state, false, 500, "Plate preset 500", "Room preset 500");
}

void TextLongFullUpdate(benchmark::State& state)
{
    runFullUpdates(state, true, 10000);
}

// A short paragraph beside the long one changes: the long one stays.
void TextLongChangeOther(benchmark::State& state)
{
    runChanges(state, true, 1, "Caption A", "Caption B");
}

void TextListLineAt(benchmark::State& state)
{
    auto text = makeText(state, false);
    if (!text)
        return;
    double const height = text->textHeight;
    double y = 0.0;
    for (auto _ : state) {
        y += 37.3;
        if (y >= height)
            y -= height;
        benchmark::DoNotOptimize(text->getLineAt(y, false));
    }
}

// Outside text that once took time out of proportion: a run of "[", a run
// of "[IMG=:" closed at the very end, and one word longer than its line,
// each of state.range(1) characters, laid out whole (scale 1, wrapped).
void TextHostileLayout(benchmark::State& state)
{
    CFontObject* font = baseFontAt(1.0);
    if (!font) {
        state.SkipWithError("the product's base font did not load");
        return;
    }
    size_t const length = static_cast<size_t>(state.range(1));
    std::string text;
    switch (state.range(0)) {
    case 0:
        text.assign(length, '[');
        break;
    case 1:
        while (text.size() + 6 < length)
            text += "[IMG=:";
        text += "]";
        break;
    default:
        text.assign(length, 'w');
        break;
    }
    CTextEditor wrapper(nullptr);
    wrapper.setFontObject(font);
    wrapper.setTextAlignment(CTextWrapper::AlignLeft);
    wrapper.setWrapWidth(300.0);
    wrapper.setIsWrapped(true);
    wrapper.addParagraph(text.c_str());
    for (auto _ : state) {
        wrapper.requireFullUpdate();
        wrapper.update();
        benchmark::DoNotOptimize(wrapper.textHeight);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(length));
    state.SetLabel(state.range(0) == 0 ? "[" : state.range(0) == 1 ? "[IMG=:" : "one word");
}

BENCHMARK(TextHostileLayout)->ArgsProduct({{0, 1, 2}, {4096, 16384, 65536}})->Unit(benchmark::kMicrosecond);
BENCHMARK(TextListFullUpdate)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(TextListChangeOne)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(TextLongFullUpdate)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(TextLongChangeOther)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(TextListLineAt)->Arg(1)->Arg(2);

} // namespace
