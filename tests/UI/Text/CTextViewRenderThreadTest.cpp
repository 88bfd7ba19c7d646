// Labels, a list and a wrapped text drawn by the window renderer at UI scale
// 1 and 2: worker threads draw the pixels the main thread draws alone, from
// what each frame's preparation resolved. Also built into the
// ThreadSanitizer executable.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UI/Text/TextViewDrawTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

class TextViewRenderThreads : public TextViewDrawFixture {
protected:
    // A 320 x 240 window (times the scale): a column of labels, a list with
    // a selected, a hovered and a disabled row, and a centred wrapped text.
    CPaintView* textWindow(char const* name, char const* numThreads, int scale)
    {
        auto px = [scale](int v) { return std::to_string(v * scale); };
        Recipe recipe;
        recipe.root = {{"rgb", "2105376"}, {"palette", "Green"}};
        recipe.renderer = {{"num-threads", numThreads}};
        std::string const labelHeight = px(16), listWidth = px(150), textWidth = px(90);
        recipe.fill = [&, this](CView* root) {
            CView* column = view(root, "labels", {{"placement", "left"}, {"width", "compact"}, {"height", "100%"}});
            for (int i = 0; i < 12; ++i) {
                std::string const title = "Label " + std::to_string(i) + " [C1]x[/C1]";
                textView(("label" + std::to_string(i)).c_str(),
                         {{"placement", "top"}, {"height", labelHeight.c_str()}, {"title", title.c_str()}}, column);
            }
            list = textView("list",
                            {{"placement", "left"},
                             {"width", listWidth.c_str()},
                             {"height", "100%"},
                             {"is-paragraph-selectable", "true"},
                             {"is-paragraph-hoverable", "true"},
                             {"paragraph-select-color", "/SelectRow"},
                             {"paragraph-hover-color", "/HoverRow"},
                             {"paragraph-select-text-color", "/SelectText"},
                             {"disabled-paragraph-opacity", "0.4"},
                             {"title", "Item 0"}},
                            root);
            for (int i = 1; i < 16; ++i) {
                std::string text = (i == 4 ? "[N/A]Item " : "Item ") + std::to_string(i);
                if (i % 3 == 0)
                    text += " [IMG=is.button#Dot:Mark]";
                list->addParagraph(text.c_str(), true);
            }
            text = textView("text",
                            {{"placement", "left"},
                             {"width", textWidth.c_str()},
                             {"height", "100%"},
                             {"is-text-wrapped", "true"},
                             {"text-alignment", "center"},
                             {"text-alignment-v", "center"},
                             {"title", "A text of words wrapped [B]across[/B] lines in the middle"}},
                            root);
        };
        CPaintView* root = makeWindow(name, 320 * scale, 240 * scale, recipe);
        EXPECT_EQ(root->updateDelayedOperations(), 0);
        return root;
    }

    // The framebuffer after each of a few frames: the first, a new selection
    // and hover, then a new text and a narrower list.
    std::vector<std::vector<int>> frames(CPaintView* root, int scale)
    {
        CWindowRenderer* r = rendererOf(root);
        std::vector<std::vector<int>> out;
        for (int f = 0; f < 3; ++f) {
            if (f == 1) {
                EXPECT_TRUE(list->editor->selectParagraph(2));
                list->editor->hoveredParagraph = 7;
                list->updateClipRegions();
            } else if (f == 2) {
                EXPECT_EQ(text->setAttribute("title", "Another [C1]text[/C1], shorter", true), 0);
                EXPECT_EQ(list->setAttribute("width", std::to_string(120 * scale).c_str(), true), 0);
            }
            if (f > 0) {
                EXPECT_EQ(root->updateDelayedOperations(), 0);
                root->redrawAll();
            }
            out.push_back(renderedPixels(r, 320 * scale, 240 * scale));
        }
        return out;
    }

    CTextView* list = nullptr;
    CTextView* text = nullptr;
};

TEST_F(TextViewRenderThreads, WorkersDrawTheTextAsTheMainThreadAlone)
{
    for (int scale : {1, 2}) {
        LocalSettings.uiScale = scale;
        SCOPED_TRACE(scale);
        std::string const suffix = std::to_string(scale);
        auto const alone = frames(textWindow(("alone" + suffix).c_str(), "0", scale), scale);
        auto const shared = frames(textWindow(("shared" + suffix).c_str(), "2", scale), scale);
        ASSERT_EQ(alone.size(), shared.size());
        for (size_t f = 0; f < alone.size(); ++f)
            EXPECT_TRUE(alone[f] == shared[f]) << "frame " << f + 1;
        // Text was drawn over the window's colour, and changed.
        int texts = 0;
        for (int p : alone[0])
            texts += (p >> 16) == RedText;
        EXPECT_GT(texts, 100 * scale * scale);
        EXPECT_NE(alone[0], alone[1]);
        EXPECT_NE(alone[1], alone[2]);
    }
}

} // namespace
