/*
 * Builds a text view from its attributes in two phases. init reads the flags, reserves clip
 * regions, creates and configures the text editor and, when a tab group is named, joins it.
 * initChilds then sets the colours, fills the paragraphs from a bound source or from the view's
 * own content, caps the height by an item count and selects the starting paragraph. A tab group is
 * a value list under the root view that holds its members' full names: joinTabGroup adds this
 * view's name and performRelease removes it. updateSelectedParagraph keeps the selection inside
 * the paragraph count.
 */
#include "Core/App/CErrorCodeInfo.h"
#include "Core/App/CLocalSettings.h"
#include "Core/Objects/CObjectCreate.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Text/CTextView.h"
#include "UI/Params/CParamEvents.h"
#include "UI/Text/CTextEvents.h"

namespace ziq {

namespace {

// Path prefix of a tab group's value list. It starts with a dot, which joinTabGroup strips when it
// creates the list.
constexpr char const* TabGroupListPrefix = ".tab-group-value-list-";
// How long after creation the selected paragraph is kept in sight.
constexpr double ScrollToSelectedTime = 1.0;

// Turns a group name into the list path, with every dot replaced by "--". For example, "a.b" gives
// ".tab-group-value-list-a--b".
CString tabGroupListPath(CString const& group)
{
    CString name(group);
    name.replace(".", "--");
    return CString(TabGroupListPrefix) + name;
}

} // namespace

long CTextView::init()
{
    // The base view is set up first. If it fails, nothing below runs.
    if (long err = CView::init())
        return ZIQ_PASS_OBJECT_ERROR(err);
    disabledParagraphOpacity = getDoubleAttribute("disabled-paragraph-opacity");
    separatorChar = getStringAttribute("separator-char");
    // The main clip region is the total one. The regions added below come after it.
    mainClipRegion = totalClipRegionIndex;

    isAcceptEnter = getBoolAttribute("is-accept-enter");
    isEditBoxOnDblClick = getBoolAttribute("is-editbox-on-dblclick");
    // A double click opens the box; single clicks then select only.
    isEditBoxOnSingleClick = !isEditBoxOnDblClick && getBoolAttribute("is-editbox-on-singleclick");
    // Like the single-click option, this option is ignored when a double click opens the box.
    isEditBoxOnClick = !isEditBoxOnDblClick && getBoolAttribute("is-editbox-on-click");

    isDragging = false;
    isSelectAllOnFocus = getBoolAttribute("is-select-all-on-focus");
    isVirtualKeyboardAllowed = getBoolAttribute("is-virtual-keyboard-allowed");
    doSendSameResult = getBoolAttribute("do-send-same-result");
    doUpdateWhenFocused = getBoolAttribute("do-update-when-focused");
    maxParagraphLength = getIntAttribute("max-paragraph-length");

    tabGroupListName = getStringAttribute("tab-group");
    // With no group name the view joins nothing, and findTabGroupList returns null for it later.
    if (!tabGroupListName.isEmpty()) {
        tabGroupListName = tabGroupListPath(tabGroupListName);
        if (long err = joinTabGroup())
            return ZIQ_PASS_OBJECT_ERROR(err);
    }

    // The regions are reserved in a fixed order: cursor, hover, selected paragraph, then one for
    // each entry of selectionClipRegions.
    cursorClipRegion = addClipRegion();
    hoverClipRegion = addClipRegion();
    selectedParagraphClipRegion = addClipRegion();
    for (int32_t& region : selectionClipRegions)
        region = addClipRegion();

    // The editor is created with this view as its owner. Every editor setting below needs it,
    // including the copy of maxParagraphLength read above.
    editor.reset(new CTextEditor(this));
    editor->setIsPassword(getBoolAttribute("is-password"));
    editor->isReadOnly = getBoolAttribute("is-read-only");
    editor->setAcceptChars(getStringAttribute("accept-chars"));
    editor->setActiveParagraphPrefix(getStringAttribute("active-paragraph-prefix"));
    editor->isNoParagraphAllowed = getBoolAttribute("allow-no-paragraphs");
    isTextWrapped = getBoolAttribute("is-text-wrapped");
    editor->setIsWrapped(isTextWrapped);
    editor->maxParagraphLength = maxParagraphLength;
    // This needs the editor to exist, because it reads the editor's selected areas.
    selectionRects = editor->selectedAreas;

    globalSettings.bindRequired(this, "ui.global-settings", CString(), nullptr, CString());
    return 0;
}

// Returns null when there is no root view or no group name. It also returns null when the object
// found under the path is not a value list.
CValueList* CTextView::findTabGroupList() const
{
    if (!rootView || tabGroupListName.isEmpty())
        return nullptr;
    return dynamic_cast<CValueList*>(rootView->findObjectInternal(tabGroupListName));
}

long CTextView::joinTabGroup()
{
    // Without a root view there is nowhere to keep the list, so joining fails with the same error
    // as a failed creation.
    if (!rootView)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CTextView_init_FailTabGroupValueList Unable to create tab group value list");
    CValueList* list = findTabGroupList();
    if (!list) {
        CObject* child = nullptr;
        // The list is created under the name without its leading dot, while lookups use the full
        // dotted path.
        CString const name = tabGroupListName.substr(1);
        if (long err =
                rootView->createChild(child, getStringAttribute("value-list-manual-tag"), name, true, nullptr, nullptr))
            return ZIQ_PASS_OBJECT_ERROR(err);
        list = dynamic_cast<CValueList*>(child);
        if (!list) {
            // Left in place it would hold the name every later member looks up.
            if (child)
                child->release();
            return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                                   "@ziqstr_CTextView_init_FailTabGroupValueList Unable to create tab group value "
                                   "list");
        }
    }
    // The list is read, extended and written back. No existing entry is checked, so joining twice
    // stores the name twice, and performRelease removes one occurrence.
    CStructArray<CString, 32> values = list->getValues(true);
    values.add(getFullName());
    if (long err = list->setValues(values))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CTextView::initChilds()
{
    if (long err = CView::initChilds())
        return ZIQ_PASS_OBJECT_ERROR(err);
    // viewColors may be null, and then the colour attributes are ignored.
    if (viewColors) {
        viewColors->setColor(ColorText, getStringAttribute("text-color"));
        viewColors->setColor(ColorText1, getStringAttribute("text-color1"));
        viewColors->setColor(ColorText2, getStringAttribute("text-color2"));
    }

    // A title has already become the one paragraph.
    if (getStringAttribute("title").isEmpty()) {
        editor->clearParagraphs();
        if (long err = initParagraphSource())
            return ZIQ_PASS_OBJECT_ERROR(err);
    }

    // The height allows one more line than the item count, plus the spacing between items, in
    // unscaled units. For example, 3 items, ascent 10, descent 4, spacing 2 and uiScale 2 give
    // (4·14 + 3·2) / 2 = 31.
    int const maxItems = getIntAttribute("max-item-count");
    if (maxItems > 0) {
        double const lineHeight = editor->ascent + editor->descent;
        double const height =
            ((maxItems + 1) * lineHeight + maxItems * editor->paragraphSpacing) / LocalSettings.uiScale;
        if (long err = setAttribute("max-text-height", height, true))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }

    editor->selectParagraph(getIntAttribute("selected-paragraph"));
    // The scroll target is read back from the editor, so it is whatever index selectParagraph
    // kept, not the raw attribute.
    scrollToParagraph = editor->selectedParagraph;
    scrollToDeadline = getTime() + ScrollToSelectedTime;
    // Runs last, after the paragraphs, the height cap and the selection are all in place.
    recompactTextArea();
    return 0;
}

long CTextView::initParagraphSource()
{
    CString const& source = getStringAttribute("text-source");
    // A dynamic list is tried first. When it binds, the value list is never bound and the view's
    // own content is never read.
    dynListSource.bind(this, source, CString(), nullptr, CString());
    bool isDynList = false;
    if (long err = initDynListSource(isDynList))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (isDynList)
        return 0;

    // When the source is forced, the binding is required. Otherwise a missing source is allowed,
    // and the view falls back to its own content.
    if (getBoolAttribute("is-text-source-forced"))
        valueListSource.bindRequired(this, source, CString(), nullptr, CString());
    else
        valueListSource.bind(this, source, CString(), nullptr, CString());
    // Every change of the values refills the view through TextSourceUpdate.
    valueListSource.listen(CParamEvents::ValuesChanged, CTextEvents::TextSourceUpdate);
    if (valueListSource.get()) {
        if (long err = updateFromTextSource())
            return ZIQ_PASS_OBJECT_ERROR(err);
        return 0;
    }
    CStructArray<CString, 32> texts;
    CValueList::convertObjectToStrings(this, texts);
    // The size is not recomputed for each paragraph. It is updated once after the loop.
    for (int i = 0; i < texts.getItemCount(); ++i)
        addParagraph(texts[i], false);
    if (long err = updateCompactSize())
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

// Removes the first occurrence of this view's full name from its tab group. A failed write is
// logged, and the base release still runs.
void CTextView::performRelease()
{
    if (CValueList* list = findTabGroupList()) {
        CStructArray<CString, 32> values = list->getValues(true);
        for (int i = 0; i < values.getItemCount(); ++i) {
            if (values[i] == getFullName()) {
                values.erase(i);
                break;
            }
        }
        if (long err = list->setValues(values))
            logAndDrop(ZIQ_PASS_OBJECT_ERROR(err));
    }
    CView::performRelease();
}

// Returns the editor's index for the new paragraph. A failure to update the size is logged, not
// returned.
int CTextView::addParagraph(CString const& text, bool updateSize)
{
    int const index = editor->addParagraph(text);
    if (updateSize) {
        if (long err = updateCompactSize())
            logAndDrop(ZIQ_PASS_OBJECT_ERROR(err));
    }
    return index;
}

long CTextView::updateSelectedParagraph(bool sendEvent)
{
    // The editor is updated first so that the paragraph count is current.
    editor->update();
    int const count = editor->getParagraphCount();
    int const selected = editor->selectedParagraph;
    // The selection is clamped to the count. For example, with 5 paragraphs, 7 becomes 4 and -2
    // becomes 0; with none, it becomes -1.
    int clamped = selected;
    if (count == 0)
        clamped = -1;
    else if (selected < 0)
        clamped = 0;
    else if (selected >= count)
        clamped = count - 1;
    // Nothing happens when the index is already in range and its paragraph is enabled. A disabled
    // paragraph still passes on, with the same index handed to selectParagraph.
    if (clamped == selected && !editor->getParagraph(clamped)->isDisabled)
        return 0;
    // Listeners are told before the selection moves: they see the old one.
    if (sendEvent) {
        if (long err = this->sendEvent(CTextEvents::SelectedParagraphChanged, false))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    editor->selectParagraph(clamped);
    return 0;
}

} // namespace ziq
