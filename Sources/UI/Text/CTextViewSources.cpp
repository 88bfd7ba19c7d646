// Text sources: a text view filled from a computed list or a value list, one
// paragraph per item.
#include "Core/App/CErrorCodeInfo.h"
#include "Other/Graphics/CImage.h"
#include "UI/Params/CDynList.h"
#include "UI/Resources/CImageSetObject.h"
#include "UI/Text/CTextView.h"
#include "UI/Params/CParamEvents.h"
#include "UI/Text/CTextEvents.h"

namespace ziq {

namespace {

// The text up to the last occurrence of the separator; whole without one.
CString textViewSourceCut(CString const& text, CString const& separator)
{
    // For example, with the separator "|", "a|b|c" gives "a|b". An empty separator keeps the text
    // whole.
    if (separator.isEmpty())
        return text;
    int const at = text.rfind(separator);
    return at >= 0 ? text.substr(0, at) : text;
}

bool textViewSourceHasPrefix(CString const& text, CString const& prefix)
{
    return text.getLength() >= prefix.getLength() && text.substr(0, prefix.getLength()) == prefix;
}

} // namespace

// Rebuilds every paragraph from the bound source, preferring a dynamic list to a value list.
// listItems keeps the full item strings for reportSelection.
long CTextView::updateFromTextSource()
{
    CTextEditor* text = editor.get();
    if (!text)
        return 0;
    isShowingNoItemsTitle = false;
    text->clearParagraphs();

    int added = 0;
    if (CDynList* list = dynListSource.get()) {
        // The list shown depends on the parent id and item read at bind time, so a sub-list view
        // shows its parent's sub-list.
        dynListId = list->getSubListId(dynListParentId, dynListParentItem);
        list->getListItems(dynListId, listItems, false);
        CString const disabledPrefix(CTextWrapper::DisabledPrefix);
        for (; added < listItems.getItemCount(); ++added) {
            CString item = textViewSourceCut(listItems[added], separatorChar);
            // A disabled item gets the prefix once, even if it already starts with it.
            if (list->getIsListItemDisabled(dynListId, added) && !textViewSourceHasPrefix(item, disabledPrefix))
                item = disabledPrefix + item;
            text->addParagraph(item);
        }
        text->setActiveParagraph(list->getActiveItem(dynListId));
    } else if (CValueList* values = valueListSource.get()) {
        listItems = values->getValues(false);
        int const single = getIntAttribute("text-source-single-value");
        // A non-negative index shows only that value. An index past the end shows an empty
        // paragraph, but it still counts as an item, so the view stays enabled.
        if (single >= 0) {
            CString const item = single < listItems.getItemCount() ? listItems[single] : CString();
            text->addParagraph(textViewSourceCut(item, separatorChar));
            added = 1;
        } else {
            for (; added < listItems.getItemCount(); ++added)
                text->addParagraph(textViewSourceCut(listItems[added], separatorChar));
        }
    }

    // The source decides the disabled state on every fill. What the fill
    // added counts: the layout keeps a paragraph of its own in an empty
    // view.
    if (added == 0) {
        if (long err = setAttribute("is-disabled", 1, true))
            return ZIQ_PASS_OBJECT_ERROR(err);
        // The placeholder is added after the view is disabled, and isShowingNoItemsTitle marks it
        // as not an item.
        text->addParagraph(getStringAttribute("no-items-title"));
        isShowingNoItemsTitle = true;
    } else if (long err = setAttribute("is-disabled", 0, true)) {
        return ZIQ_PASS_OBJECT_ERROR(err);
    }
    // Layout, size, clip regions and redraw come in that order, each using the previous step's
    // result.
    text->update();
    if (long err = updateCompactSize())
        return ZIQ_PASS_OBJECT_ERROR(err);
    updateClipRegions();
    redrawAll();
    return 0;
}

// isBound is true only when a dynamic list is bound. The caller then skips the value list.
long CTextView::initDynListSource(bool& isBound)
{
    isBound = false;
    if (!dynListSource.get())
        return 0;
    isBound = true;
    dynListParentId = getIntAttribute("dynamic-list-parent-id");
    dynListParentItem = getIntAttribute("dynamic-list-parent-item");
    dynListSource.listen(CParamEvents::DynamicListUpdated, CTextEvents::TextSourceUpdate);
    // The sub-list arrow is looked up once, and stays null if the image is missing.
    if (!subListArrowImage) {
        CImage* arrow = CImageSetObject::findImage("is.button", "DynListArrow", false);
        subListArrowImage = arrow ? arrow->getFirstLayer() : nullptr;
    }
    if (long err = updateFromTextSource())
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CTextView::onTextSourceUpdate()
{
    if (long err = updateFromTextSource())
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

} // namespace ziq
