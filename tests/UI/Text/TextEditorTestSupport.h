#pragma once
// An editor on the monospace font for the key, clipboard and history tests:
// glyphs advance 10, lines are 14 high and start at x 2, the wrap width is
// 100, so short paragraphs stay on one line each.
#include <string>
#include <vector>

#include "UI/Text/CTextEditor.h"
#include "UI/Text/TextTestSupport.h"

namespace ziqtest {

class TextEditorFixture : public TextFixture {
protected:
    void SetUp() override
    {
        TextFixture::SetUp();
        ASSERT_EQ(e.setFontObject(fontObject), 0);
        e.setInnerBorder(2.0, 0.0, 4.0, 0.0);
        e.setWrapWidth(100.0);
        e.setTextAlignment(ziq::CTextWrapper::AlignLeft);
    }

    // The paragraphs, and the cursor at a text position with the selection
    // collapsed onto it.
    void start(std::vector<std::string> const& texts, int paragraph, int position)
    {
        e.clearParagraphs();
        for (auto const& text : texts)
            e.addParagraph(ziq::CString(text.c_str()));
        e.update();
        e.getCursorFromOffset(paragraph, position, e.cursor, false, true, false);
        e.resetSelection(false);
    }

    std::vector<std::string> texts()
    {
        std::vector<std::string> out;
        for (int p = 0; p < e.getParagraphCount(); ++p)
            out.emplace_back(e.getParagraph(p)->text.c_str());
        return out;
    }

    // -1 for a cursor on no line.
    int paragraphOf(ziq::CTextEditor::CCursor const& c)
    {
        ziq::CTextWrapper::CLine const* line = c.lineTop < 0.0 ? nullptr : e.getLineAt(c.lineTop, false);
        return line ? line->paragraph : -1;
    }

    ziq::CTextEditor e{&owner};
};

} // namespace ziqtest
