// The text view's edit box: a temporary child made from a template whose
// field ("readout") takes the key focus and reports its text when it loses
// it; the owner then writes the trimmed text into the paragraph. Also the
// on-screen keyboard's keys, turned into the key presses of a real keyboard.
#include "Core/App/CErrorCodeInfo.h"
#include "Core/App/CLocalSettings.h"
#include "Core/Objects/CAttributeReader.h"
#include "UI/Layout/CExpressionSystem.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Text/CTextView.h"
#include "UI/Views/CViewEvents.h"
#include "UI/Text/CTextEvents.h"

namespace ziq {

namespace {

constexpr int EditBoxZIndexLift = 10000;
constexpr int VirtualKeyEscape = 0x7F01;
constexpr int VirtualKeyBackspace = 0x7F04;
constexpr int VirtualKeyTab = 0x7F05;
constexpr int VirtualKeyEnter = 0x7F06;

CString editBoxFieldName(CString const& boxName)
{
    return boxName + ".readout";
}

} // namespace

long CTextView::showEditBox(int paragraphIndex, bool askOwner)
{
    CString const event = getStringAttribute("editbox-can-rename-event");
    if (askOwner && !event.isEmpty()) {
        // The target decides; when it allows the rename it asks again
        // with askOwner off.
        CString const targetPath = getStringAttribute("editbox-can-rename-target");
        CObject* target = targetPath.isEmpty() ? nullptr : findObject(targetPath);
        if (!target)
            return 0;
        if (long err = target->runEvent(event))
            return ZIQ_PASS_OBJECT_ERROR(err);
        return 0;
    }
    editBoxRequestedParagraph = paragraphIndex;
    isEditBoxShowPending = true;
    if (viewArea && viewArea->expressionSystem) {
        // The box is built in the area update, which runs even when the
        // area did not move.
        viewArea->isUpdateForced = true;
        viewArea->expressionSystem->updateObject(viewArea);
    }
    return 0;
}

long CTextView::doShowEditBox()
{
    hideEditBox();
    CTextEditor* e = editor.get();
    if (!e)
        return noEditorError();
    int const index = editBoxRequestedParagraph >= 0 ? editBoxRequestedParagraph : e->selectedParagraph;
    editedParagraph = index;
    CTextWrapper::CParagraph const* paragraph = e->getParagraph(index);
    CString const title = paragraph->text.isEmpty() ? CString(" ") : paragraph->text;

    CAttributeMap attrs;
    attrs["accept-chars"].assignOptimal(getStringAttribute("accept-chars"));
    CString const keyboardTag = getStringAttribute("virtual-keyboard-tag");
    attrs["virtual-keyboard-tag"].assignOptimal(keyboardTag.isEmpty() ? CString("ui:virtual-keyboard") : keyboardTag);
    attrs["max-paragraph-length"] = int(maxParagraphLength);
    attrs["paragraph-index"] = index;
    attrs["placement"].assignOptimal(getStringAttribute("editbox-placement"));
    attrs["placement-match"].assignOptimal(getFullName());
    attrs["readout-placement"].assignOptimal(getStringAttribute("editbox-readout-placement"));
    attrs["readout-placement-match"].assignOptimal(getFullName());
    attrs["tab-group"].assignOptimal(getStringAttribute("tab-group"));
    attrs["text-alignment"].assignOptimal(getStringAttribute("text-alignment"));
    attrs["temp-editbox-owner"].assignOptimal(getFullName());
    // The paragraph's text is the user's: it is stored literally once the
    // box exists, never read as an expression on the way in.
    attrs["title"].assignOptimal(CString(" "));
    attrs["z-index"] = int(getZIndex() + EditBoxZIndexLift);
    bool const isFull = getBoolAttribute("is-editbox-full");
    attrs["width"] = CString(isFull ? "100%" : "compact");
    attrs["height"] = CString(isFull ? "100%" : "compact");
    if (!isFull) {
        // Both values in unscaled units: the border handler scales them.
        double const scale = LocalSettings.uiScale > 0.0 ? LocalSettings.uiScale : 1.0;
        double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;
        if (viewArea)
            viewArea->getInnerBorder(left, top, right, bottom);
        attrs["outer-border"].assignOptimal(CString("L") + CString::ftos(left / scale, 4) + CString(" T") +
                                            CString::ftos(paragraph->top / scale, 4));
    }

    CObject* box = nullptr;
    if (long err = createChild(box, getStringAttribute("editbox-popup-tag"), "temp-editbox", true, &attrs, nullptr)) {
        // No box: the paragraph stays shown, not blanked for an edit that
        // cannot happen.
        editedParagraph = -1;
        redrawAll();
        return ZIQ_PASS_OBJECT_ERROR(err);
    }
    editBoxPopupName = box->getFullName();
    if (long err = box->setAttributeLiteral("title", title, true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    CString const field = editBoxFieldName(editBoxPopupName);
    listenObject(field, CTextEvents::EditBoxTextChanged, CTextEvents::EditBoxTextChanged);
    if (long err = changeFocus(field, true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    e->handleMouseMove(-1.0, -1.0, false);
    redrawAll();
    return 0;
}

void CTextView::hideEditBox()
{
    if (!editBoxPopupName.isEmpty()) {
        if (CObject* box = findObject(editBoxPopupName)) {
            unlistenObject(editBoxFieldName(editBoxPopupName), CTextEvents::EditBoxTextChanged);
            box->releaseBridged();
        }
    }
    editBoxPopupName = CString();
    editedParagraph = -1;
    redrawAll();
}

long CTextView::onEditBoxTextChanged(CAttributeMap& params)
{
    isPressPending = true;
    hideEditBox();
    auto* cancelled = params.findNode(CTextEventKeys::IsCancelled);
    if (cancelled && cancelled->value.getBool(false))
        return 0;
    CString text = CAttributeReader::text(params, CTextEventKeys::Text).trim();
    if (text.isEmpty())
        text = getStringAttribute("editbox-empty-value").trim();
    int index = 0;
    if (!isEditBoxOnDblClick && !isEditBoxOnSingleClick) {
        auto* node = params.findNode(CTextEventKeys::ParagraphIndex);
        index = node ? node->value.getInt(-1) : -1;
    }
    CTextEditor* e = editor.get();
    if (!e)
        return 0;
    e->update();
    // A box opened while nothing was selected reports -1: there is no
    // paragraph to change and nothing to tell anyone.
    if (index < 0 || index >= e->getParagraphCount())
        return 0;
    if (e->getParagraph(index)->text.trim() == text)
        return 0;
    e->changeParagraph(index, text);
    if (long err = updateCompactSize())
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = handleTextChange())
        return ZIQ_PASS_OBJECT_ERROR(err);
    redrawAll();
    if (long err = redrawScrollers())
        return ZIQ_PASS_OBJECT_ERROR(err);
    CAttributeMap report;
    report[CTextEventKeys::ParagraphIndex] = index;
    if (long err = sendEvent(CTextEvents::ParagraphTextChanged, report, false))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CTextView::onEditBoxTimer()
{
    cancelEditBoxTimer();
    if (long err = showEditBox(-1, true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CTextView::onVirtualKeyboardPress(CAttributeMap& params)
{
    CString const key = CAttributeReader::text(params, CTextEventKeys::Key);
    if (key.isEmpty())
        return 0;
    CString const capsPath = CAttributeReader::text(params, CTextEventKeys::CapsButton);
    CObject* caps = capsPath.isEmpty() ? nullptr : findObject(capsPath);
    bool const isCaps = caps && caps->getBoolAttribute("is-active");
    int code = 0;
    bool isSpecialKey = true;
    if (key == CString("OK")) {
        code = VirtualKeyEnter;
    } else if (key == CString("Cancel")) {
        code = VirtualKeyEscape;
    } else if (key == CString("Bkspace")) {
        code = VirtualKeyBackspace;
    } else if (key == CString("Tab")) {
        code = VirtualKeyTab;
    } else if (key == CString("CAPS")) {
        if (!caps)
            return 0;
        if (long err = caps->setAttributePlain<int>("is-active", isCaps ? 0 : 1, true))
            return ZIQ_PASS_OBJECT_ERROR(err);
        return 0;
    } else {
        isSpecialKey = false;
        code = int(key[0]);
        if (!isCaps && code >= 'A' && code <= 'Z')
            code += 'a' - 'A';
    }
    CAttributeMap press;
    press[CViewEventKeys::IsCtrl] = 0;
    press[CViewEventKeys::IsShift] = 0;
    press[CViewEventKeys::KeyCode] = code;
    press[CViewEventKeys::IsSpecialKey] = isSpecialKey ? 1 : 0;
    if (long err = runEvent(CViewEvents::KeyPressed, press))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

} // namespace ziq
