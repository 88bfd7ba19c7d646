// Pointer input of the text view: hover, drag, press and release through the
// editor, then the view's commands of the event's name.
#include "Core/App/CErrorCodeInfo.h"
#include "Core/Objects/CAttributeReader.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Text/CTextView.h"
#include "UI/Views/CViewEvents.h"
#include "UI/Text/CTextEvents.h"

namespace ziq {

// The hover state is set before the view's command for the event runs.
long CTextView::onMouseEnter()
{
    if (long err = setState(CString("hover"), false))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = runCommand(CViewEvents::MouseEnter, nullptr))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CTextView::onMouseExit()
{
    if (long err = unsetState(CString("hover"), false))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = runCommand(CViewEvents::MouseExit, nullptr))
        return ZIQ_PASS_OBJECT_ERROR(err);
    // Moving to (-1, -1), a point left of and above the text, is how the editor's hover is updated
    // when the pointer has left.
    if (CTextEditor* text = editor.get())
        text->handleMouseMove(-1.0, -1.0, false);
    return 0;
}

// Updates only the editor's hover. The view's hover state is left alone and no command runs.
long CTextView::onMouseTopExit()
{
    if (CTextEditor* text = editor.get())
        text->handleMouseMove(-1.0, -1.0, false);
    return 0;
}

long CTextView::onMouseMove(CAttributeMap& params)
{
    if (CTextEditor* text = editor.get()) {
        double const x = CAttributeReader::number(params, CViewEventKeys::X);
        double const y = CAttributeReader::number(params, CViewEventKeys::Y);
        int const before = text->getHoveredParagraph();
        // The editor drags only while a press is held here and the left button is still down.
        bool const drag = isDragging && CAttributeReader::flag(params, CViewEventKeys::IsButtonL);
        text->handleMouseMove(x, y, drag);
        // The window is only reset when the paragraph under the pointer changes.
        if (text->getHoveredParagraph() != before) {
            // Another item under the pointer: the window's auto-click
            // countdown starts again.
            CString const windowPath = rootView ? rootView->getStringAttribute("window") : CString();
            if (CObject* window = windowPath.isEmpty() ? nullptr : findObjectInternal(windowPath)) {
                if (long err = window->runEvent(CViewEvents::ResetAutoClick))
                    return ZIQ_PASS_OBJECT_ERROR(err);
            }
        }
    }
    if (long err = runCommand(CViewEvents::MouseMove, &params))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CTextView::onMousePress(CAttributeMap& params)
{
    bool const doubleClick = CAttributeReader::flag(params, CViewEventKeys::IsDoubleClick);
    double const x = CAttributeReader::number(params, CViewEventKeys::X);
    double const y = CAttributeReader::number(params, CViewEventKeys::Y);
    // Set before any early step, so the move events that follow count as a drag.
    isDragging = true;
    if (CTextEditor* text = editor.get()) {
        // The edit-box and double-click rules apply only to read-only editors. The editor still
        // handles every press.
        if (text->isReadOnly) {
            if (!doubleClick && isEditBoxOnSingleClick) {
                if (long err = showEditBox(0, true))
                    return ZIQ_PASS_OBJECT_ERROR(err);
            } else if (doubleClick && !text->isPositionDisabled(x, y)) {
                if (isEditBoxOnDblClick) {
                    if (long err = showEditBox(0, true))
                        return ZIQ_PASS_OBJECT_ERROR(err);
                } else {
                    // Marks the press as used, so that the release that follows does not start the
                    // edit-box timer.
                    isPressPending = true;
                    if (long err = sendEvent(CTextEvents::ParagraphDblClicked, false))
                        return ZIQ_PASS_OBJECT_ERROR(err);
                }
            }
        }
        text->handleMousePress(x, y, doubleClick);
    }
    if (long err = runCommand(CViewEvents::MousePress, &params))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CTextView::onMouseRelease(CAttributeMap& params)
{
    // The drag ends on any release, even one the view then ignores.
    isDragging = false;
    double const x = CAttributeReader::number(params, CViewEventKeys::X);
    double const y = CAttributeReader::number(params, CViewEventKeys::Y);
    CTextEditor* text = editor.get();
    // A release on a disabled position, or with no editor, stops here, before the MouseRelease
    // command.
    if (!text || text->isPositionDisabled(x, y))
        return 0;

    int const before = text->selectedParagraph;
    text->handleMouseRelease(x, y);
    int const after = text->selectedParagraph;
    bool const changed = after != before;
    bool sameParagraph = false;
    // This counts as a click on the same item only when the selection did not move, an item is
    // selected and the hovered paragraph is enabled.
    if (!changed && after >= 0) {
        int const hovered = text->getHoveredParagraph();
        sameParagraph = hovered >= 0 && !text->getParagraph(hovered)->isDisabled;
    }

    // doSendSameResult reports even when the release left the selection where it was.
    if (changed || doSendSameResult) {
        if (long err = reportSelection())
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    if (sameParagraph) {
        if (long err = closeOnSelectedClick())
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    // Any earlier timer is dropped first, so each release leaves at most one timer.
    cancelEditBoxTimer();
    // A pending double-click press uses up this release, so no timer is started for it.
    if (isPressPending) {
        isPressPending = false;
    } else if (sameParagraph && isEditBoxOnClick) {
        if (long err = startEditBoxTimer())
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    if (long err = runCommand(CViewEvents::MouseRelease, &params))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CTextView::onMouseReleaseR(CAttributeMap& params)
{
    // Only the view's own attribute counts.
    CAttribute const* selects = findAttribute("is-right-click-selects");
    if (selects && selects->getBool(false)) {
        if (long err = onMouseRelease(params))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    if (long err = runCommand(CViewEvents::MouseReleaseR, &params))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CTextView::onMouseWheel(CAttributeMap& params)
{
    // Wheel events are ignored until the view scrolls and its children are set up.
    if (!isScrollable || getState() < StateChildsDone)
        return 0;
    if (long err = resendWheelEventToScroller(params))
        return ZIQ_PASS_OBJECT_ERROR(err);
    // Pending layout work runs before the hover is recomputed below.
    if (long err = updateDelayedOperations())
        return ZIQ_PASS_OBJECT_ERROR(err);
    // The text moved under a resting pointer: the hover follows it.
    CPoint point;
    getCursorCoords(point, false);
    CTextEditor* text = editor.get();
    // The hover is only updated when the cursor lies inside the view area.
    if (text && viewArea && point.x >= 0 && point.y >= 0 && point.x < viewArea->totalRect.width &&
        point.y < viewArea->totalRect.height)
        text->handleMouseMove(point.x, point.y, false);
    return 0;
}

// Lets the editor handle a release at the given point. It opens a sub-list only when that moves
// the selection, and it sends no report.
long CTextView::onAutoClick(CAttributeMap& params)
{
    CTextEditor* text = editor.get();
    if (!text)
        return 0;
    int const before = text->selectedParagraph;
    text->handleMouseRelease(CAttributeReader::number(params, CViewEventKeys::X),
                             CAttributeReader::number(params, CViewEventKeys::Y));
    if (text->selectedParagraph != before) {
        bool opened = false;
        if (long err = openDynamicSubList(text->selectedParagraph, opened))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    return 0;
}

} // namespace ziq
