/*
 * Builds, stores and announces the list's entries. init reads the three flags, and initChilds runs
 * the first rebuild before sending ValueListReady. Later rebuilds come from a changed
 * "max-capacity" or an UpdateValues event. doUpdateValues puts the leading entries ("---", then
 * the children's texts when asked) ahead of what the virtual updateValues appends. It then applies
 * the capacity limit and derives the short forms from the full ones. It stores and sends
 * ValuesChanged only when either form differs from what is held. setValues skips all of this and
 * always announces.
 */
#include "UI/Params/CValueList.h"

#include "Core/App/CErrorCodeInfo.h"
#include "UI/Params/CParamEvents.h"

namespace ziq {

namespace {

// Equal only with the same count and the same texts in the same order. Two empty arrays compare
// equal, so a first rebuild that yields nothing sends no ValuesChanged.
bool sameEntries(CStructArray<CString, 32> const& a, CStructArray<CString, 32> const& b)
{
    if (a.getItemCount() != b.getItemCount())
        return false;
    for (int i = 0; i < a.getItemCount(); ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

} // namespace

CValueList::~CValueList() = default;

CObject* CValueList::create()
{
    return new CValueList;
}

void CValueList::registerHandlers(CObjectHandlers& handlers)
{
    CObject::registerHandlers(handlers);
    handlers.regAttribute("max-capacity", &_attrMaxCapacity);
    handlers.regEvent(CParamEvents::UpdateValues, &_onUpdateValues);
}

long CValueList::_attrMaxCapacity(CObject* object, CAttribute& value)
{
    if (long code = static_cast<CValueList*>(object)->attrMaxCapacity(value))
        return ZIQ_PASS_ERROR(code);
    return 0;
}

long CValueList::_onUpdateValues(CObject* object)
{
    if (long code = static_cast<CValueList*>(object)->onUpdateValues())
        return ZIQ_PASS_ERROR(code);
    return 0;
}

// The flags are read once here; doUpdateValues depends on them, so init has to run before the
// first rebuild in initChilds.
long CValueList::init()
{
    if (long code = CObject::init())
        return ZIQ_PASS_OBJECT_ERROR(code);
    isAddEmptyValue = getBoolAttribute("add-empty-value");
    isAddManualItems = getBoolAttribute("is-add-manual-items");
    separator = getStringAttribute("separator-char");
    return 0;
}

// An error from the base or from the rebuild returns before ValueListReady, so listeners only see
// "ready" after a successful first rebuild.
long CValueList::initChilds()
{
    if (long code = CObject::initChilds())
        return ZIQ_PASS_OBJECT_ERROR(code);
    if (long code = doUpdateValues())
        return ZIQ_PASS_OBJECT_ERROR(code);
    if (long code = sendEvent(CParamEvents::ValueListReady, false))
        return ZIQ_PASS_OBJECT_ERROR(code);
    return 0;
}

long CValueList::setValues(CStructArray<CString, 32> const& values)
{
    shortValues = values;
    fullValues = values;
    if (long code = sendEvent(CParamEvents::ValuesChanged, false))
        return ZIQ_PASS_OBJECT_ERROR(code);
    return 0;
}

// A missing or non-numeric value reads as 0, and 0 or less means no limit in doUpdateValues. Only
// an actual change triggers a rebuild.
long CValueList::attrMaxCapacity(CAttribute& value)
{
    int const capacity = value.getInt(0);
    if (capacity == maxCapacity)
        return 0;
    maxCapacity = capacity;
    if (long code = doUpdateValues())
        return ZIQ_PASS_OBJECT_ERROR(code);
    return 0;
}

long CValueList::onUpdateValues()
{
    if (long code = doUpdateValues())
        return ZIQ_PASS_OBJECT_ERROR(code);
    return 0;
}

long CValueList::updateValues(CStructArray<CString, 32>& values)
{
    convertObjectToStrings(this, values);
    return 0;
}

long CValueList::doUpdateValues()
{
    CStructArray<CString, 32> entries;
    if (isAddEmptyValue)
        entries.add(CString(EmptyValue));
    if (isAddManualItems)
        convertObjectToStrings(this, entries);
    // The limit counts only what updateValues adds after these leading entries. Example: "---"
    // plus 2 manual items gives 3 leading; with maxCapacity 3 and 5 appended, 8 entries are cut to
    // 3 + 3 = 6.
    leadingItemCount = entries.getItemCount();
    if (long code = updateValues(entries))
        return ZIQ_PASS_OBJECT_ERROR(code);

    if (maxCapacity > 0 && entries.getItemCount() > leadingItemCount + maxCapacity)
        entries.setItemCount(leadingItemCount + maxCapacity);
    // The full forms are copied before the cut, so each entry keeps its part after the separator
    // there.
    CStructArray<CString, 32> full = entries;
    if (!separator.isEmpty()) {
        for (int i = 0; i < entries.getItemCount(); ++i) {
            // The cut is at the last occurrence: with separator "|", "Gain|dB|x" becomes
            // "Gain|dB". Entries without the separator stay whole.
            int const at = entries[i].rfind(separator);
            if (at >= 0)
                entries[i] = entries[i].substr(0, at);
        }
    }

    // Both forms are compared, since a change after the separator alters only the full form and
    // must still be announced.
    if (sameEntries(entries, shortValues) && sameEntries(full, fullValues))
        return 0;
    shortValues = entries;
    fullValues = full;
    if (long code = sendEvent(CParamEvents::ValuesChanged, false))
        return ZIQ_PASS_OBJECT_ERROR(code);
    return 0;
}

// "content" values and "[BR]" markers accumulate into one pending entry. A "ui:textview-p" adds
// its own "content" to that pending text, stores it as one entry and then recurses into its
// children, whose entries follow it. Example: content "A", a break, content "B", then a paragraph
// with content "C" gives "A[BR]BC". Other tags are skipped without recursion. Empty pending text
// is never stored.
void CValueList::convertObjectToStrings(CObject const* object, CStructArray<CString, 32>& values)
{
    CString pending;
    for (int i = 0; i < object->getChildCount(); ++i) {
        CObject const* child = object->getChild(i);
        CString const& tag = child->getTag();
        if (tag == "content") {
            pending += child->getStringAttribute("value");
        } else if (tag == "ui:textview-br") {
            pending += "[BR]";
        } else if (tag == "ui:textview-p") {
            pending += child->getStringAttribute("content");
            if (!pending.isEmpty()) {
                values.add(pending);
                pending.clear();
            }
            convertObjectToStrings(child, values);
        }
    }
    if (!pending.isEmpty())
        values.add(pending);
}

} // namespace ziq
