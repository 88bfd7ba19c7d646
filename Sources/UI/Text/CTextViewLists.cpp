// List results of the text view: the report of a chosen item to the object
// that opened the list, sub-lists opened beside their item, the close on a
// click on the selected item and the timer that opens the edit box after a
// click on it.
#include "Core/App/CErrorCodeInfo.h"
#include "Core/App/CLocalSettings.h"
#include "UI/Params/CDynList.h"
#include "UI/Text/CTextView.h"
#include "UI/Views/CViewEvents.h"
#include "UI/Windows/CWindowEvents.h"
#include "UI/Text/CTextEvents.h"
#include "Core/Threads/CTimerEvents.h"

namespace ziq {

// Announces the new selection, then opens the item's sub-list if it has one. Otherwise it sends
// the result to the view named by result-target: the index goes into one of that view's
// attributes, and a PopupResult goes to the object that view's redirect attribute names.
long CTextView::reportSelection()
{
    if (long err = sendEvent(CTextEvents::SelectedParagraphChanged, false))
        return ZIQ_PASS_OBJECT_ERROR(err);
    CString const& targetPath = getStringAttribute("result-target");
    // An empty path gives no target, without a lookup.
    CObject* target = targetPath.isEmpty() ? nullptr : findObjectInternal(targetPath);
    CTextEditor* text = editor.get();
    // Without an editor the index is -1, which the sub-list lookup and the result both receive.
    int const selected = text ? text->selectedParagraph : -1;

    bool opened = false;
    if (long err = openDynamicSubList(selected, opened))
        return ZIQ_PASS_OBJECT_ERROR(err);
    // Opening a sub-list replaces the result. The chosen value is reported later from the
    // sub-list.
    if (opened || !target)
        return 0;

    CString const& indexAttr = getStringAttribute("result-target-index-attr");
    if (!indexAttr.isEmpty()) {
        if (long err = target->setAttribute(indexAttr, selected, true))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    CString const& redirectAttr = getStringAttribute("result-target-redirect-attr");
    if (redirectAttr.isEmpty())
        return 0;
    CString const receiverPath = target->getStringAttribute(redirectAttr);
    CObject* receiver = receiverPath.isEmpty() ? nullptr : findObjectInternal(receiverPath);
    if (!receiver)
        return 0;

    // The item's own attributes first; the view's entries replace any of
    // the same names.
    CAttributeMap result;
    CDynList* list = dynListSource.get();
    if (list) {
        CMap<CString, CString> itemAttrs;
        if (long err = list->getListItemAttrs(dynListId, selected, itemAttrs))
            return ZIQ_PASS_OBJECT_ERROR(err);
        for (auto it = itemAttrs.begin(); it != itemAttrs.end(); ++it)
            result[it->key].assignOptimal(it->value);
    }
    // The list id is -1 when the source is not a dynamic list.
    result[CViewEventKeys::ListId] = list ? int(dynListId) : -1;
    result[CViewEventKeys::Index] = selected;
    CString itemText;
    // listItems holds the source's full item strings, before any separator cut. It is preferred
    // over the paragraph text, which may have been shortened.
    if (selected >= 0 && selected < listItems.getItemCount())
        itemText = listItems[selected];
    else if (text)
        itemText = text->getParagraph(selected)->text;
    result[CViewEventKeys::Text] = itemText;
    if (long err = receiver->runEvent(CViewEvents::PopupResult, result))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

// Runs only when the attribute is set. An item that has a sub-list keeps the window open.
long CTextView::closeOnSelectedClick()
{
    if (!getBoolAttribute("is-selected-paragraph-click-cancels"))
        return 0;
    CTextEditor* text = editor.get();
    int const selected = text ? text->selectedParagraph : -1;
    CDynList* list = dynListSource.get();
    if (list && list->getSubListId(dynListId, selected) != -1)
        return 0;
    if (long err = runEvent(CViewEvents::CloseWindow))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

// Stops listening before the timer is released. Clearing the pointer makes later calls do nothing.
void CTextView::cancelEditBoxTimer()
{
    if (!editBoxTimer)
        return;
    unlistenObject(editBoxTimer->getFullName(), CTimerEvents::Tick);
    editBoxTimer->releaseBridged();
    editBoxTimer = nullptr;
}

// The timer is a child ticking every 0.5 s, and each tick arrives as EditBoxTimer. onMouseRelease
// cancels any earlier timer first, so at most one runs.
long CTextView::startEditBoxTimer()
{
    CAttributeMap attrs;
    attrs["interval"] = 0.5;
    CObject* timer = nullptr;
    if (long err = createChild(timer, getStringAttribute("timer-tag"), "editbox-timer", false, nullptr, &attrs))
        return ZIQ_PASS_OBJECT_ERROR(err);
    editBoxTimer = timer;
    listenObject(timer->getFullName(), CTimerEvents::Tick, CTextEvents::EditBoxTimer);
    return 0;
}

// Sets opened to true only when the item has a sub-list and the popup is requested for it.
long CTextView::openDynamicSubList(int item, bool& opened)
{
    opened = false;
    CDynList* list = dynListSource.get();
    if (!list)
        return 0;
    // Closes the sub-list this view opened before, if it is still open.
    if (long err = runEvent(CViewEvents::PopupToggle))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (list->getSubListId(dynListId, item) == -1)
        return 0;
    opened = true;

    double top = 0.0;
    if (CTextEditor* text = editor.get()) {
        // The layout is updated before the item's top is read, so the popup lines up with the
        // current position.
        text->update();
        top = text->getParagraph(item)->top;
    }
    // A zero or negative scale counts as 1. For example, a top of 120 at uiScale 2 shifts the
    // popup by 60.
    double const scale = LocalSettings.uiScale > 0.0 ? LocalSettings.uiScale : 1.0;
    CAttributeMap attrs;
    attrs[CViewEventKeys::PopupTag] = CString("ui:window-app-popup-list");
    attrs[CWindowEventKeys::IsLocalPopup] = 1;
    attrs["is-popup-window"] = 0;
    attrs[CViewEventKeys::IsSameWidth] = 0;
    attrs["original-opener"] = CString("{original-opener}");
    attrs["popup-dynamic-list-parent-id"] = int(dynListId);
    attrs["popup-dynamic-list-parent-item"] = item;
    attrs["popup-inner-border"] = CString("LR6");
    attrs["popup-result-target-redirect-attr"] = CString("original-opener");
    attrs["popup-text-alignment"] = CString("left");
    attrs[CViewEventKeys::ShiftX] = -5;
    attrs[CViewEventKeys::ShiftY] = top / scale;
    attrs["window-alignment"] = CString("right");
    if (long err = runEvent(CViewEvents::PopupToggle, attrs))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

} // namespace ziq
