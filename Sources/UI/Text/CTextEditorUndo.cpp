// The editor's clipboard exchange and its own edit history.
#include <algorithm>

#include "Core/App/CClipboard.h"
#include "UI/Text/CTextEditor.h"
#include "UI/Text/CTextOwner.h"

namespace ziq {

void CTextEditor::copyToClipboard()
{
    CLine const* startLine = getCursorLine(selectionStart);
    CLine const* endLine = getCursorLine(selectionEnd);
    if (!startLine || !endLine || isSelectionEmpty())
        return;
    int p1 = startLine->paragraph;
    int q1 = selectionStart.position;
    int p2 = endLine->paragraph;
    int q2 = selectionEnd.position;
    normalizeRange(p1, q1, p2, q2);
    CString result;
    if (p1 == p2) {
        result = getParagraph(p1)->text.substr(q1, q2 - q1);
    } else {
        // Paragraphs go out as lines; a line feed inside one would read back
        // as a paragraph break, so it travels as the markup tag.
        for (int p = p1; p <= p2; ++p) {
            CString const& text = getParagraph(p)->text;
            CString part = p == p1 ? text.substr(q1) : p == p2 ? text.substr(0, q2) : text;
            part.replace("\n", "[BR]");
            result += part;
            if (p < p2)
                result += "\r\n";
        }
    }
    CClipboard::setText(result);
}

void CTextEditor::pasteFromClipboard()
{
    CString text;
    CClipboard::getText(text);
    if (!acceptChars.isEmpty()) {
        CString accepted;
        for (int i = 0; i < text.getLength(); ++i) {
            if (isCharAccepted(static_cast<int>(text[i])))
                accepted += static_cast<int>(text[i]);
        }
        text = accepted;
    }
    CStructArray<CString, 32> lines;
    text.split(lines, 10, true);
    int const p = getCursorParagraph();
    if (p < 0 || lines.isEmpty()) {
        collapseSelection();
        return;
    }
    // Line by line as typed: each line goes in at the cursor while the
    // paragraph has room, and each but the last ends its paragraph. The new
    // paragraphs go in at once and the text is laid out once.
    CString const old = getParagraph(p)->text;
    int const limit = maxParagraphLength > 0 ? maxParagraphLength : 999999999;
    int const k = std::clamp(cursor.position, 0, old.getLength());
    CString const tail = old.substr(k);
    CString head = old.substr(0, k);
    CStructArray<CString, 32> ended; // the paragraphs the line breaks close
    for (int i = 0; i < lines.getItemCount(); ++i) {
        CString line = lines[i];
        line.replace("\r", "");
        line.replace("[BR]", "\n");
        int const room = limit - head.getLength() - tail.getLength();
        if (room >= 1)
            head += line.substr(0, std::min(line.getLength(), room));
        if (i + 1 < lines.getItemCount()) {
            ended.add(head);
            head = CString();
        }
    }
    endRedoBranch();
    int const last = p + ended.getItemCount();
    for (int n = 0; n < ended.getItemCount(); ++n)
        redrawParagraph(p + n);
    if (!ended.isEmpty()) {
        changeParagraph(p, ended[0]);
        ended.erase(0);
        CString lastText = head;
        lastText += tail;
        ended.add(lastText);
        insertParagraphs(p + 1, ended);
    } else {
        CString whole = head;
        whole += tail;
        changeParagraph(p, whole);
    }
    update();
    for (int n = p; n <= last; ++n)
        redrawParagraph(n);
    getCursorFromOffset(last, head.getLength(), cursor, true, true, false);
    collapseSelection();
}

void CTextEditor::storeSnapshot(int index)
{
    update();
    CUndoItem& item = undoItems[index];
    item.cursor = cursor;
    item.lineNumber = -1;
    for (CLine const* line = getCursorLine(cursor); line; line = line->previous)
        ++item.lineNumber;
    item.paragraphTexts.clear();
    for (int p = 0; p < paragraphs.getItemCount(); ++p)
        item.paragraphTexts.add(paragraphs[p].text);
    // The oldest steps go first once the history is full.
    while (undoItems.getItemCount() > MaxUndoItems) {
        undoItems.erase(0);
        --undoIndex;
    }
}

void CTextEditor::makeUndoSnapshot()
{
    ++undoIndex;
    undoItems.setItemCount(undoIndex + 1); // drops the redo branch
    storeSnapshot(undoIndex);
}

void CTextEditor::endRedoBranch()
{
    // While the text shown is a stored item (after an undo or a redo, even
    // a redo back to the newest), the edit starts a new newest step; else
    // an undo would skip over the edit and lose it.
    if (undoIndex + 1 < undoItems.getItemCount())
        makeUndoSnapshot();
}

void CTextEditor::undo()
{
    if (undoIndex < 0)
        return;
    if (undoIndex == undoItems.getItemCount() - 1) {
        // The newest edit is in no snapshot yet: keep it for redo.
        undoItems.setItemCount(undoIndex + 2);
        storeSnapshot(undoIndex + 1);
    }
    restoreHistoryState(undoIndex);
    --undoIndex;
}

void CTextEditor::redo()
{
    // The text shown is the item after undoIndex.
    if (undoIndex + 2 > undoItems.getItemCount() - 1)
        return;
    ++undoIndex;
    restoreHistoryState(undoIndex + 1);
}

void CTextEditor::restoreHistoryState(int index)
{
    if (index < 0 || index >= undoItems.getItemCount())
        return;
    CUndoItem const& item = undoItems[index];
    clearParagraphs();
    for (int p = 0; p < item.paragraphTexts.getItemCount(); ++p)
        addParagraph(item.paragraphTexts[p]);
    update();
    cursor.position = item.cursor.position;
    cursor.x = item.cursor.x;
    cursor.targetX = item.cursor.targetX;
    CLine const* line = lineIndex.getItemCount() == 0 ? nullptr : lineIndex.begin()->value;
    for (int n = 0; n < item.lineNumber && line; ++n)
        line = line->next;
    cursor.lineTop = line ? line->indexTop : -1.0;
    collapseSelection();
    if (ownerView)
        ownerView->redrawWholeView();
}

} // namespace ziq
