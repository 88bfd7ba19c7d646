/*
 * Shows a bound value list as a computed list. init binds the list by the required "value-list"
 * attribute and routes its "values-changed" to onValuesChanged. That handler announces at once,
 * or, while generateList is running, only marks the change as pending; generateList then sends the
 * event after the items are written, without clearing the cache. appendItems cuts each entry at
 * its last separator into text and value. The static assignValueList is how a control binds its
 * list: a named value list gets a new wrapper child that finds it by full name, and anything else
 * is bound through the target directly.
 */
#include "UI/Params/CDynListValueList.h"

#include "Core/App/CErrorCodeInfo.h"
#include "UI/Params/CParamEvents.h"

namespace ziq {

CDynListValueList::~CDynListValueList()
{
    valueList.reset();
}

CObject* CDynListValueList::create()
{
    return new CDynListValueList;
}

void CDynListValueList::registerHandlers(CObjectHandlers& handlers)
{
    CObject::registerHandlers(handlers);
    handlers.regEvent(CParamEvents::ValuesChanged, &_onValuesChanged);
}

long CDynListValueList::_onValuesChanged(CObject* object)
{
    if (long code = static_cast<CDynListValueList*>(object)->onValuesChanged())
        return ZIQ_PASS_ERROR(code);
    return 0;
}

long CDynListValueList::init()
{
    if (long code = CObject::init())
        return ZIQ_PASS_OBJECT_ERROR(code);
    // The list is required and found through the "value-list" attribute; its changes come back
    // here as "values-changed".
    valueList.bindRequired(this, CString(), CParamEvents::ValuesChanged, this, "value-list");
    // A "values-changed" sent by the value list itself is delivered here under the same name.
    valueList.listen(CParamEvents::ValuesChanged, CParamEvents::ValuesChanged);
    return 0;
}

long CDynListValueList::onValuesChanged()
{
    // The reference resolves lazily, inside a generation: a listener that
    // fetched the items from within it would see them twice, so the news
    // waits for the generation's end.
    if (isGenerating) {
        // The pending flag is cleared only by generateList, which sends the deferred event.
        isChangePending = true;
        return 0;
    }
    if (long code = notifyDynListChange())
        return ZIQ_PASS_OBJECT_ERROR(code);
    return 0;
}

void CDynListValueList::generateList(int listId, CStructArray<CString, 32>& items)
{
    // The flag covers only the append, so a change that arrives while the items are written is
    // deferred and every other change is announced at once.
    isGenerating = true;
    appendItems(listId, items);
    isGenerating = false;
    if (isChangePending) {
        isChangePending = false;
        // The records just written come from the list now resolved: only
        // the listeners are told.
        if (long code = sendEvent(CParamEvents::DynamicListUpdated, false)) {
            code = ZIQ_PASS_OBJECT_ERROR(code);
            // generateList returns nothing, so a listener's error is logged and dropped instead of
            // passed up.
            logAndDrop(code);
        }
    }
}

void CDynListValueList::appendItems(int listId, CStructArray<CString, 32>& items)
{
    CValueList* list = valueList.get();
    // With no list resolved, nothing is added and the item array is left as the caller gave it.
    if (!list)
        return;
    CStructArray<CString, 32> const& entries = list->getValues(true);
    CString const separator = list->getSeparator();
    for (int i = 0; i < entries.getItemCount(); ++i) {
        CString text = entries[i];
        int value = i;
        // rfind finds the last separator, so with "=" the entry "a=b=7" gives the text "a=b" and
        // the value 7; an empty separator splits nothing.
        int const at = separator.isEmpty() ? -1 : text.rfind(separator);
        if (at >= 0) {
            // The number starts after the whole separator, so that a
            // separator of several characters splits as one of a single.
            bool ok = false;
            int const number = text.substr(at + separator.getLength()).getInt(0, &ok);
            // A suffix that is not a number keeps the index as the value, but the text is still
            // cut: "Mode=x" at index 2 shows "Mode" with value 2.
            if (ok)
                value = number;
            text = text.substr(0, at);
        }
        // The value is stored under this list id at the same index as the text added next, so
        // records and texts stay in step.
        touchItem(listId, i).value = value;
        items.add(text);
    }
}

long CDynListValueList::assignValueList(CObject* owner, CTarget<CDynListObject*>& target, CString const& attrName,
                                        CString const& eventName, bool required)
{
    CString const listName = owner->getStringAttribute(attrName);
    // An empty attribute looks nothing up and falls through to the direct binding below.
    CObject* found = listName.isEmpty() ? nullptr : owner->findObjectInternal(listName);
    // Only a value list is wrapped; any other object, or none, is left to the target's own binding
    // by attribute.
    if (auto* values = dynamic_cast<CValueList*>(found)) {
        CAttributeMap params;
        // The wrapper finds its list by full name through its "value-list" attribute, which its
        // init reads.
        params.insertNode(CString("value-list"))->value = values->getFullName();
        // The child's class comes from the owner's "dynlist-value-list-tag" attribute, and its
        // name is the fixed ChildName.
        CString const tag = owner->getStringAttribute("dynlist-value-list-tag");
        CObject* child = nullptr;
        if (long code = owner->createChild<CObject>(child, tag, ChildName, false, &params, nullptr))
            return ZIQ_PASS_ERROR(code);
        if (required)
            target.bindRequired(owner, child->getFullName(), eventName, owner, CString());
        else
            target.bind(owner, child->getFullName(), eventName, owner, CString());
    } else if (required) {
        target.bindRequired(owner, CString(), eventName, owner, attrName);
    } else {
        target.bindByAttr(owner, attrName, eventName, owner);
    }

    bool const resolved = target.get() != nullptr;
    // An optional target is listened to even when it resolved to nothing; only a required target
    // that did not resolve fails.
    if (resolved || !required) {
        // The list's "dynamic-list-updated" runs eventName on the owner; an empty event name adds
        // no listening.
        if (!eventName.isEmpty())
            target.listen(CParamEvents::DynamicListUpdated, eventName);
        return 0;
    }
    return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, owner->getFullName(),
                           "@ziqstr_CControlArray_init_NoTag Name attribute '%1' refers to invalid dynamic/value "
                           "list '%2' (in '%3').",
                           attrName, listName, owner->getFullName());
}

} // namespace ziq
