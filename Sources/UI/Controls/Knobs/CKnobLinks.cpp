// Linked knobs that follow a leading knob's gesture, and the multi-change
// popup that lists the parameter's value in each active channel group.
#include <algorithm>

#include "Core/App/CErrorCodeInfo.h"
#include "Core/App/CLocalSettings.h"
#include "Core/Objects/CObjectCreate.h"
#include "UI/Controls/Knobs/CKnob.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Params/CValueList.h"

namespace ziq {

namespace {

// Marks a list item asked to go: it may stay a child for a moment.
constexpr char const* KnobReleasedItem = "is-multichange-released";

} // namespace

// Builds the linked-knob targets from the space-separated names in "linked-knob", each resolved
// from the parent with ".knob-base" appended. It returns while the list already holds targets, so
// repeated calls add nothing. A target may later resolve to null, which checkLinkedKnob allows
// for.
void CKnob::updateLinkedKnob()
{
    if (!linkedKnobs.isEmpty())
        return;
    CObject* parent = getParent();
    if (!parent)
        return;
    CStructArray<CString, 32> pieces;
    getStringAttribute("linked-knob").split(pieces, ' ', false);
    for (int i = 0; i < pieces.getItemCount(); ++i) {
        CString const name = parent->buildObjectName(pieces[i] + ".knob-base");
        // A knob that names itself is skipped, so its own gesture never starts a drag on itself.
        if (name == getFullName())
            continue;
        auto* target = new CTarget<CKnob*>;
        target->bindRequired(this, name, CString(), nullptr, CString());
        linkedKnobs.add(target);
    }
}

// Starts (drive true) or stops the drag of every resolved linked knob. The linked knobs get this
// knob's linear mode, position and double-click flag, and this knob as the leader.
// isLinkedDragActive pairs the calls: a second start is ignored until a stop, and a stop without a
// start does nothing.
void CKnob::checkLinkedKnob(bool drive, double x, double y, bool isDoubleClick)
{
    if (drive) {
        if (isLinkedDragActive)
            return;
        // Set before the loop, so a start that comes back into this method from a linked knob
        // returns at once.
        isLinkedDragActive = true;
        for (int i = 0; i < linkedKnobs.getItemCount(); ++i) {
            if (CKnob* k = linkedKnobs[i]->get())
                k->startDrag(dragMode == DragLinear, x, y, isDoubleClick, this);
        }
        return;
    }
    if (!isLinkedDragActive)
        return;
    for (int i = 0; i < linkedKnobs.getItemCount(); ++i) {
        if (CKnob* k = linkedKnobs[i]->get())
            k->stopDrag();
    }
    isLinkedDragActive = false;
}

// Does nothing when the popup is missing or already in the asked state. If setting the popup's
// state fails, the flag and the controller stay unchanged, so a later call tries again.
long CKnob::updateMultiChangeVisibility(bool show)
{
    CView* popup = multiChangePopup.get();
    if (!popup || show == isMultiChangeShown)
        return 0;
    if (show) {
        if (long err = popup->setState("show", false))
            return ZIQ_PASS_OBJECT_ERROR(err);
    } else {
        if (long err = popup->unsetState("show", false))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    if (controller)
        controller->isMultiChange = show;
    isMultiChangeShown = show;
    return 0;
}

// Counts children not marked released; each bool adds 0 or 1.
int CKnob::countLiveItems(CView* items)
{
    int n = 0;
    for (int i = 0; i < items->getChildCount(); ++i)
        n += !items->getChild(i)->getBoolAttribute(KnobReleasedItem);
    return n;
}

// Makes the popup's ".items" match the group list, in three passes. Surplus live items are marked
// and released from the end. Missing items are created. Then the live items get names and values
// in child order. Example: 5 children with child 4 already released and n = 2 gives live = 4; the
// first loop skips child 4, marks children 3 and 2, and children 0 and 1 get the two entries.
long CKnob::updateMultiChange()
{
    CView* popup = multiChangePopup.get();
    if (!popup || !isMultiChangeShown)
        return 0;
    CStructArray<CString, 32> names, values;
    if (long err = obtainGroupValueList(names, values))
        return ZIQ_PASS_OBJECT_ERROR(err);
    cptr<CView*> items;
    if (long err = popup->findObjectChecked(items, ".items"))
        return ZIQ_PASS_OBJECT_ERROR(err);
    int const n = names.getItemCount();
    // Items already on their way out are neither counted nor reused.
    int live = countLiveItems(items.get());
    for (int i = items->getChildCount() - 1; i >= 0 && live > n; --i) {
        CObject* child = items->getChild(i);
        if (child->getBoolAttribute(KnobReleasedItem))
            continue;
        if (long err = child->setAttributeLiteral(KnobReleasedItem, "true", false))
            return ZIQ_PASS_OBJECT_ERROR(err);
        child->releaseBridged();
        --live;
    }
    CString const itemTag = popup->getStringAttribute("multichange-item-tag");
    for (; live < n; ++live) {
        CView* made = nullptr;
        if (long err = items->createChild<CView>(made, itemTag, CString("item"), false, nullptr, nullptr))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    int i = 0;
    for (int c = 0; c < items->getChildCount() && i < n; ++c) {
        CObject* child = items->getChild(c);
        if (child->getBoolAttribute(KnobReleasedItem))
            continue;
        if (long err = child->setAttribute("group-name", names[i], true))
            return ZIQ_PASS_OBJECT_ERROR(err);
        if (long err = child->setAttribute("value", values[i], true))
            return ZIQ_PASS_OBJECT_ERROR(err);
        ++i;
    }
    // Run before the widths below are read, after the item changes.
    if (long err = updateDelayedOperations())
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (!viewArea || !popup->viewArea || !rootView || !rootView->viewArea)
        return 0;
    // left centres the popup on the knob, ((wk - wp) / 2), but keeps it at or right of the root's
    // x 0 (left ≥ -xk). The min applied last keeps its right edge within the root's width, and
    // that wins if the two bounds conflict. Example: xk 10, wk 40, wp 100, wr 800 gives max(-10,
    // -30) = -10, then min(690, -10) = -10.
    double const wk = viewArea->totalRect.width, xk = viewArea->totalRect.x;
    double const wp = popup->viewArea->totalRect.width, wr = rootView->viewArea->totalRect.width;
    double const left = std::min(wr - xk - wp, std::max(-xk, (wk - wp) * 0.5));
    double const scale = LocalSettings.uiScale > 0 ? LocalSettings.uiScale : 1.0;
    CGlobalSettings* settings = globalSettings.get();
    // The popup sits higher (62 rather than 50 unscaled) when knob labels are shown. A scale that
    // is not positive counts as 1.
    double const top = (settings && settings->isShowKnobLabels ? -62.0 : -50.0) * scale;
    popup->viewArea->setOuterBorderLeft(left);
    popup->viewArea->setOuterBorderTop(top);
    return 0;
}

// Fills two parallel lists from "active-audio-groups" entries of the form "name;number". Both
// lists are cleared first, so they stay empty without a parameter. Entries without exactly two
// pieces are skipped. The number is one-based: "A;3" asks the parameter for the text at index 2.
// An unparsable number passes -1.
long CKnob::obtainGroupValueList(CStructArray<CString, 32>& names, CStructArray<CString, 32>& values)
{
    names.clear();
    values.clear();
    if (!uiParam)
        return 0;
    cptr<CValueList*> list;
    if (long err = findObjectByAttr(list, "active-audio-groups", true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    CStructArray<CString, 32> const& entries = list->getValues(true);
    CStructArray<CString, 32> pieces;
    for (int i = 0; i < entries.getItemCount(); ++i) {
        entries[i].split(pieces, ';', true);
        if (pieces.getItemCount() != 2)
            continue;
        names.add(pieces[0]);
        bool ok = false;
        int const number = pieces[1].getInt(0, &ok);
        CString text;
        uiParam->getStringValue(element, text, -1, ok ? number - 1 : -1, 0);
        values.add(text);
    }
    return 0;
}

} // namespace ziq
