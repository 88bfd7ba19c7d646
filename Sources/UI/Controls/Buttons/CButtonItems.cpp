// The button's item list: stepping through it, announcing a choice with
// "popup-result", and the popup that lists it.
#include "Core/App/CErrorCodeInfo.h"
#include "UI/Controls/Buttons/CButton.h"
#include "UI/Params/CDynListObject.h"
#include "UI/Params/CValueList.h"
#include "UI/Text/CTextWrapper.h"
#include "UI/Views/CViewEvents.h"

namespace ziq {

// A bound value list wins over a computed list; the computed list is read only when no value list
// is bound.
bool CButton::getItems(CStructArray<CString, 32>& titles)
{
    // Cleared first, so a caller's array never keeps titles from an earlier call, even when false
    // is returned.
    titles.clear();
    CValueList* list = itemList.get();
    if (!list) {
        CDynListObject* computed = itemDynList.get();
        if (!computed)
            return false;
        // Only list 0 of the computed list is read; true is returned even when it yields no
        // titles.
        computed->getListItems(0, titles, false);
        return true;
    }
    CStructArray<CString, 32> const& values = list->getValues(false);
    for (int i = 0; i < values.getItemCount(); ++i)
        titles.add(values[i]);
    return true;
}

// An index outside the titles, such as -1 or the count, counts as available, so this check alone
// never blocks it.
bool CButton::isItemUnavailable(CStructArray<CString, 32> const& titles, int index)
{
    CString const prefix(CTextWrapper::DisabledPrefix);
    if (index < 0 || index >= titles.getItemCount())
        return false; // the empty title
    CString const& title = titles[index];
    // The length check comes first, so a title shorter than the prefix is never cut and compared.
    return title.getLength() >= prefix.getLength() && title.substr(0, prefix.getLength()) == prefix;
}

// The markers written here feed handleIsDisabled, which reads "is-item-list-empty".
long CButton::onItemListUpdated()
{
    if (long err = updateDisabledState())
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

// The passed value is ignored: the disabled decision is made again from the current "is-disabled",
// so an empty list can disable the button while "is-disabled" is false.
long CButton::attrIsItemListEmpty(CAttribute&)
{
    if (long err = handleIsDisabled(getBoolAttribute("is-disabled")))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

// With no list bound, getItems is false and the popup toggles as usual.
long CButton::onPopupToggleCheckPress(CAttributeMap& params)
{
    CStructArray<CString, 32> titles;
    // Two items or fewer step on the release instead.
    if (getItems(titles) && titles.getItemCount() <= 2)
        return 0;
    if (long err = runEvent(CViewEvents::PopupToggle, params))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CButton::onPopupToggleCheckRelease()
{
    CStructArray<CString, 32> titles;
    if (!getItems(titles))
        return 0;
    int const count = titles.getItemCount();
    // Three or more opened the popup on the press; an empty list has
    // nothing to announce.
    if (count >= 3 || count == 0)
        return 0;
    int const current = getIntAttribute("selected-item");
    // Wraps to the first item: with 2 items, selected 1 gives 0 and selected 0 gives 1; a
    // selection of -1 or past the end also gives 0 or 1.
    int const next = current + 1 < count ? current + 1 : 0;
    // An unavailable next item stops the step; no other item is tried.
    if (isItemUnavailable(titles, next))
        return 0;
    CAttributeMap result;
    result[CViewEventKeys::Index] = next;
    if (long err = runEvent(CViewEvents::PopupResult, result))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CButton::selectNextItem(int step, bool combineChanges)
{
    CStructArray<CString, 32> titles;
    if (!getItems(titles))
        return 0;
    int const start = getIntAttribute("selected-item");
    int const count = titles.getItemCount();
    int index = start;
    bool found = false;
    // Tries drop only on unavailable items, so the loop ends after at most count steps; with 0
    // items it never runs. Example with 4 items, step 1 from 3: 4 wraps to 0; step -1 from 0: -1
    // wraps to 3.
    for (int tries = count; tries > 0 && !found;) {
        index += step;
        if (index < 0)
            index = count - 1;
        if (index >= count)
            index = 0;
        // A computed list may mark an item disabled without the prefix.
        CDynListObject* computed = itemList.get() ? nullptr : itemDynList.get();
        if (isItemUnavailable(titles, index) || (computed && computed->getIsListItemDisabled(0, index)))
            --tries;
        else
            found = true;
    }
    // Coming back round to the start (only one available item) announces nothing.
    if (!found || index == start)
        return 0;
    CAttributeMap result;
    result[CViewEventKeys::Index] = index;
    result[CViewEventKeys::CombineChanges] = combineChanges ? 1 : 0;
    if (long err = runEvent(CViewEvents::PopupResult, result))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CButton::onPopupToggle(CAttributeMap& params)
{
    if (long err = CFrame::onPopupToggle(params))
        return ZIQ_PASS_OBJECT_ERROR(err);
    // Only the opening of the popup changes the look here; closing is handled in onPopupClosed.
    if (!isPopupOpen)
        return 0;
    // The open-popup look never writes the parameter.
    if (long err = isReadOnly() ? 0 : followActive(true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    // Clearing the flag here is what makes onMousePress skip the pushed look after its command
    // opened the popup.
    isPushed = false;
    if (long err = unsetState(CString("pushed"), false))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = updatePushedState(0))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = updateShadow(0))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

// Undoes the active look the opening set, again without writing the parameter.
long CButton::onPopupClosed()
{
    if (long err = CFrame::onPopupClosed())
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = isReadOnly() ? 0 : followActive(false))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

} // namespace ziq
