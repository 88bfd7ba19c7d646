// The text view's keyboard side: gaining and losing the key focus, keys
// the view keeps for itself (Enter in fields that accept it, Tab along the
// tab group) and those it hands to the editor, whole-text copy and paste,
// and the cursor blink.
#include "Core/App/CErrorCodeInfo.h"
#include "Core/Objects/CAttributeReader.h"
#include "UI/Layout/CExpressionSystem.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Text/CTextView.h"
#include "UI/Views/CViewEvents.h"
#include "UI/Windows/Renderer/CWindowRenderer.h"
#include "UI/Text/CTextEvents.h"
#include "Core/Threads/CTimerEvents.h"

namespace ziq {

namespace {

// When a press does not say whether it is a special key, any code at or above this value counts as
// one. Tab and Enter below use the same codes that the on-screen keyboard sends.
constexpr int TextViewKeyFirstSpecial = 0x7F00;
constexpr int TextViewKeyTab = 0x7F05;
constexpr int TextViewKeyEnter = 0x7F06;
// How long a focus that opened the on-screen keyboard survives the window
// losing its own focus to that keyboard.
constexpr double VirtualKeyboardFocusGuard = 0.2;

// The renderer of the view's window, named by its root view.
CWindowRenderer* textViewWindow(CTextView& view)
{
    // Without a root placement there is no window attribute to read, so changeFocus and the focus
    // guard do nothing.
    if (!view.rootPlacement)
        return nullptr;
    CString const& path = view.rootPlacement->getStringAttribute("window");
    return path.isEmpty() ? nullptr : dynamic_cast<CWindowRenderer*>(view.findObject(path));
}

// An empty name, with no root placement, tells onFocus and onBlur to skip listening to the cursor
// timer.
CString textViewCursorTimer(CTextView const& view)
{
    return view.rootPlacement ? view.rootPlacement->getFullName() + ".window-renderer.cursor-timer" : CString();
}

// Both the view's own permission and the global setting must hold. A missing settings object
// counts as off.
bool textViewShowsKeyboard(CTextView& view)
{
    if (!view.isVirtualKeyboardAllowed)
        return false;
    CGlobalSettings* settings = view.globalSettings.get();
    return settings && settings->isShowVirtualKeyboard;
}

// Untrimmed; empty without a paragraph.
CString textViewFirstParagraph(CTextView& view)
{
    CTextEditor* e = view.editor.get();
    if (!e)
        return CString();
    e->update();
    return e->getParagraphCount() > 0 ? e->getParagraph(0)->text : CString();
}

} // namespace

long CTextView::onFocus(CAttributeMap& params)
{
    isFocused = true;
    // Taken before the editor handles the focus, so that a cancelled edit in onBlur can put back
    // exactly this text, untrimmed.
    textAtFocus = textViewFirstParagraph(*this);
    CString const timer = textViewCursorTimer(*this);
    if (!timer.isEmpty())
        listenObject(timer, CTimerEvents::Tick, CTextEvents::CursorTimer);
    if (viewArea) {
        if (long err = viewArea->updateDelayedOperations())
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    // Everything is selected when the view asks for it on focus or when the focus came by Tab. The
    // second flag passes only the view's own setting.
    if (CTextEditor* e = editor.get())
        e->handleFocus(isSelectAllOnFocus || CAttributeReader::flag(params, CViewEventKeys::IsTab), isSelectAllOnFocus);
    if (textViewShowsKeyboard(*this)) {
        isVirtualKeyboardCheckPending = true;
        CWindowRenderer* window = textViewWindow(*this);
        CWindowSharedData* shared = window ? window->windowSharedData.get() : nullptr;
        // Keeps the focus alive while the on-screen keyboard takes the window's focus: at a
        // current time of 10.0 the guard runs until 10.2. onKeyPress clears it to 0 once editing
        // is finished.
        if (shared)
            window->focusKeepUntil = shared->currentTime() + VirtualKeyboardFocusGuard;
        if (viewArea && viewArea->expressionSystem) {
            // The keyboard is opened by the area update, also when the area did not move.
            viewArea->isUpdateForced = true;
            viewArea->expressionSystem->updateObject(viewArea);
        }
    }
    if (long err = runCommand(CViewEvents::Focus, nullptr))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CTextView::onBlur()
{
    // Runs only when onFocus would have opened the keyboard, so a view without the keyboard
    // toggles no popup.
    if (textViewShowsKeyboard(*this)) {
        if (long err = runEvent(CViewEvents::PopupToggle))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    isFocused = false;
    CTextEditor* e = editor.get();
    if (e)
        e->handleBlur();
    CString const timer = textViewCursorTimer(*this);
    if (!timer.isEmpty())
        unlistenObject(timer, CTimerEvents::Tick);
    // Read after handleBlur and before the Blur command runs, so the rest of this method sees the
    // editor's cancel state as it was at blur.
    bool const isCancelled = e && e->isCancelled;
    if (long err = runCommand(CViewEvents::Blur, nullptr))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (isCancelled) {
        // The text as it was, never read as an expression.
        if (long err = setAttributeLiteral("title", textAtFocus, true))
            return ZIQ_PASS_OBJECT_ERROR(err);
    } else if (long err = handleTextChange()) {
        return ZIQ_PASS_OBJECT_ERROR(err);
    }
    // The owner's onEditBoxTextChanged reads this report. The index comes from the paragraph-index
    // attribute that doShowEditBox set on the box, and an edit field without that attribute
    // reports whatever getIntAttribute returns for it.
    CAttributeMap report;
    report[CTextEventKeys::Text] = textViewFirstParagraph(*this);
    report[CTextEventKeys::ParagraphIndex] = getIntAttribute("paragraph-index");
    report[CTextEventKeys::IsCancelled] = isCancelled ? 1 : 0;
    if (long err = sendEvent(CTextEvents::EditBoxTextChanged, report, false))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CTextView::onKeyPress(CAttributeMap& params)
{
    bool const isCtrl = CAttributeReader::flag(params, CViewEventKeys::IsCtrl);
    bool const isShift = CAttributeReader::flag(params, CViewEventKeys::IsShift);
    int const keyCode = CAttributeReader::integer(params, CViewEventKeys::KeyCode);
    // A character may share its code with a special key; a source that does
    // not say which it is goes by the code's range.
    auto* specialNode = params.findNode(CViewEventKeys::IsSpecialKey);
    // Example: code 0x7F06 with no IsSpecialKey entry is taken as Enter. With IsSpecialKey set to
    // 0 it goes to the editor as a character.
    bool const isSpecial = specialNode ? specialNode->value.getBool(false) : keyCode >= TextViewKeyFirstSpecial;
    // Asks the window for no key-focus view at all, ending the edit instead of passing Enter to
    // the editor.
    if (isSpecial && isAcceptEnter && keyCode == TextViewKeyEnter) {
        if (long err = changeFocus(CString(), false))
            return ZIQ_PASS_OBJECT_ERROR(err);
        return 0;
    }
    // Ctrl+Tab is not used for moving along the tab group and goes to the editor like other keys.
    if (isSpecial && keyCode == TextViewKeyTab && !isCtrl) {
        if (long err = processTabKey(isShift))
            return ZIQ_PASS_OBJECT_ERROR(err);
        return 0;
    }
    CTextEditor* e = editor.get();
    if (!e)
        return 0;
    bool isFinished = false;
    e->handleKeyPress(keyCode, isSpecial, isCtrl, isShift, isFinished);
    // The compact size is recomputed after every key the editor receives, whether or not the text
    // changed.
    if (long err = updateCompactSize())
        return ZIQ_PASS_OBJECT_ERROR(err);
    // The focus guard is cleared first so that the window can let the focus go at once.
    if (isFinished) {
        if (CWindowRenderer* window = textViewWindow(*this))
            window->focusKeepUntil = 0.0;
        if (long err = resetFocus())
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    return 0;
}

long CTextView::changeFocus(CString const& viewName, bool isTab)
{
    CWindowRenderer* window = textViewWindow(*this);
    // With no window the request is dropped, and success is still returned.
    if (!window)
        return 0;
    CAttributeMap map;
    map[CViewEventKeys::KeyFocusView] = viewName;
    map[CViewEventKeys::IsTab] = isTab ? 1 : 0;
    if (long err = window->runEvent(CViewEvents::ChangeKeyFocus, map))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CTextView::processTabKey(bool isBackward)
{
    // In an edit field Tab moves on from the view that opened it.
    CTextView* owner = this;
    CString const& ownerPath = getStringAttribute("temp-editbox-owner");
    if (!ownerPath.isEmpty()) {
        if (auto* opener = dynamic_cast<CTextView*>(findObject(ownerPath)))
            owner = opener;
    }
    // Without a tab group name or a root to look it up in, Tab does nothing.
    if (owner->tabGroupListName.isEmpty() || !owner->rootPlacement)
        return 0;
    auto* group = dynamic_cast<CValueList*>(owner->rootPlacement->findObject(owner->tabGroupListName));
    if (!group)
        return 0;
    CStructArray<CString, 32> const& members = group->getValues(true);
    int const count = members.getItemCount();
    // A group of one member has nowhere to move to.
    if (count < 2)
        return 0;
    int index = members.find(owner->getFullName());
    if (index < 0)
        return 0;
    CTextView* target = nullptr;
    // Steps wrap around the list: with 3 members, forward from index 2 gives 0 and backward from 0
    // gives (0+3-1)%3 = 2. The opener, this view, hidden views and disabled views are skipped, and
    // after 2*count steps the search gives up.
    for (int step = 0; step < 2 * count && !target; ++step) {
        index = isBackward ? (index + count - 1) % count : (index + 1) % count;
        auto* candidate = dynamic_cast<CTextView*>(findObject(members[index]));
        if (candidate && candidate != owner && candidate != this && candidate->getIsAreaVisible() &&
            !candidate->getIsDisabled())
            target = candidate;
    }
    if (!target)
        return 0;
    // Views that edit on a click open their edit box for paragraph 0 instead. Passing askOwner may
    // hand the decision to their can-rename event.
    if (!target->isEditBoxOnDblClick && !target->isEditBoxOnSingleClick) {
        if (long err = changeFocus(target->getFullName(), true))
            return ZIQ_PASS_OBJECT_ERROR(err);
        return 0;
    }
    if (long err = target->showEditBox(0, true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CTextView::onCopy()
{
    CTextEditor* e = editor.get();
    if (!e)
        return 0;
    // Copy always takes the whole text and then resets the selection, so a selection the user had
    // is not kept.
    e->selectAll(false);
    e->copyToClipboard();
    e->resetSelection(true);
    return 0;
}

long CTextView::onPaste()
{
    CTextEditor* e = editor.get();
    if (!e)
        return 0;
    e->addParagraph(CString());
    e->selectAll(false);
    e->clearSelection(true);
    e->pasteFromClipboard();
    // Paste reports the change through handleTextChange; copy changes nothing and skips it.
    if (long err = handleTextChange())
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CTextView::onCursorTimer()
{
    // Ticks arrive only between onFocus, which listens to the timer, and onBlur, which stops
    // listening.
    if (CTextEditor* e = editor.get())
        e->handleCursorTimer();
    return 0;
}

void CTextView::redrawWholeView()
{
    redrawAll();
}

} // namespace ziq
