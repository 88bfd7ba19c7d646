// The control array's children and what they show.
#include "UI/Lists/CControlArray.h"

#include "Core/App/CConsole.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/Basics/clampr.h"
#include "Core/Text/CRange.h"
#include "UI/Layout/CExpressionSystem.h"
#include "UI/Params/CDynListValueList.h"
#include "UI/Params/CUIParam.h"
#include "UI/Text/CTextWrapper.h"
#include "UI/Params/CParamEvents.h"
#include "UI/Lists/CListEvents.h"

namespace ziq {

namespace {

// Placeholder for a missing title or value title; updateFromCurrentValues treats any value title
// equal to it as missing and sets the error state.
char const* const ControlArrayMissingTitle = "?";

bool controlArrayStartsWith(CString const& text, CString const& prefix)
{
    // The length test comes first, so substr is never asked for more than the text holds; an empty
    // prefix matches any text.
    return text.getLength() >= prefix.getLength() && text.substr(0, prefix.getLength()) == prefix;
}

} // namespace

CControlArray::~CControlArray()
{
    interfaceClient.reset();
    titleList.reset();
    valueList.reset();
}

CObject* CControlArray::create()
{
    return new CControlArray;
}

void CControlArray::registerHandlers(CObjectHandlers& handlers)
{
    // The attribute and event handlers are the static trampolines defined by the macros at the
    // end; each forwards to the member of the same name without the underscore.
    CView::registerHandlers(handlers);
    handlers.regAttribute("element", &_attrElement);
    handlers.regAttribute("selected-object", &_attrSelectedObject);
    handlers.regEvent(CListEvents::ObjectTitleListUpdate, CPlainEventHandler(&_onObjectTitleListUpdate));
    handlers.regEvent(CListEvents::ObjectValueListUpdate, CPlainEventHandler(&_onObjectValueListUpdate));
    handlers.regEvent(CListEvents::SetObjectValueByString, CAttrEventHandler(&_onSetObjectValueByString));
    handlers.regEvent(CListEvents::ToggleDefaultValue, CAttrEventHandler(&_onToggleDefaultValue));
}

long CControlArray::init()
{
    if (long err = CView::init())
        return ZIQ_PASS_OBJECT_ERROR(err);
    // The undo group gets the interface client only if binding found one.
    interfaceClient.bind(this, CString(), CString(), nullptr, "interface-client");
    if (CAudioInterfaceClient* client = interfaceClient.get())
        groupUndo.setInterfaceClient(client);
    isAttrMode = getBoolAttribute("is-attr-mode");
    isCallPopupResult = getBoolAttribute("is-call-popup-result");
    isDisableValuesUpdate = getBoolAttribute("is-disable-values-update");
    isIgnoreInactiveValues = getBoolAttribute("is-ignore-inactive-values");
    isUniqueValuesOnly = getBoolAttribute("is-unique-values-only");
    valueSeparator = getStringAttribute("value-separator-char");
    objectTag = getStringAttribute("object-tag");
    // Every child is created from this tag, so an array without one fails to initialise.
    if (objectTag.isEmpty())
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CControlArray_init_NoTag Object tag not defined.");
    return 0;
}

long CControlArray::initChilds()
{
    if (long err = CView::initChilds())
        return ZIQ_PASS_OBJECT_ERROR(err);
    titleList.bind(this, CString(), CString(), nullptr, "object-title-list");
    titleList.listen(CParamEvents::ValuesChanged, CListEvents::ObjectTitleListUpdate);
    // The count comes from the title list when one is bound. Otherwise it comes from object-count,
    // unless a count parameter is registered; -1 leaves the count unchanged.
    if (CValueList* titles = titleList.get()) {
        if (long err = changeObjectCount(titles->getValues(false).getItemCount()))
            return ZIQ_PASS_OBJECT_ERROR(err);
    } else if (!countParam) {
        int const count = getIntAttribute("object-count");
        if (count != -1) {
            if (long err = changeObjectCount(count))
                return ZIQ_PASS_OBJECT_ERROR(err);
        }
    }
    if (long err = sendEvent(CListEvents::ControlArrayReady, false))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

// --- disabled state ---

long CControlArray::setIsDisabled(bool value)
{
    if (long err = CView::setIsDisabled(value))
        return ZIQ_PASS_OBJECT_ERROR(err);
    // Disabling blanks the children's value titles, so they are refreshed after every change of
    // the disabled state.
    if (long err = updateFromCurrentValues())
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CControlArray::attrIsDisabled(CAttribute& value)
{
    if (long err = handleIsDisabled(value.getBool(false)))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CControlArray::updateCumulativeDisabledState()
{
    if (long err = CView::updateCumulativeDisabledState())
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = updateFromCurrentValues())
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CControlArray::handleIsDisabled(bool requested)
{
    bool disabled = requested;
    // The array counts as disabled when asked to be or when any registered parameter is inactive;
    // unregistered ones are skipped, and the loop stops at the first reason.
    for (CUIParam* param : {countParam, selectedObjectParam, valuesParam}) {
        if (disabled)
            break;
        if (param && !param->checkActiveState())
            disabled = true;
    }
    if (long err = setIsDisabled(disabled))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

// --- UI parameters ---

void CControlArray::registerParam(CUIParam* param)
{
    CString const& name = param->getStringAttribute("name");
    // Parameters are told apart by their name attribute. A later one with the same name replaces
    // the earlier, and unknown names are ignored.
    if (name == "ui-param-count")
        countParam = param;
    else if (name == "ui-param-selected-object")
        selectedObjectParam = param;
    else if (name == "ui-param-values")
        valuesParam = param;
}

void CControlArray::logDropped(long code)
{
    logAndDrop(code);
}

void CControlArray::activateParam(CUIParam*)
{
    // These callbacks return nothing, so an error is logged and dropped.
    logDropped(handleIsDisabled(getBoolAttribute("is-disabled")));
}

void CControlArray::deactivateParam(CUIParam*)
{
    logDropped(handleIsDisabled(getBoolAttribute("is-disabled")));
}

int CControlArray::roundValue(double value)
{
    // A parameter may hold anything; held far inside int, so that the
    // difference of two values stays there too.
    return clampr(int(CRange::roundHalfAway(value)), -1000000000, 1000000000);
}

long CControlArray::updateParamState(CUIParam* param, int, int)
{
    if (!param)
        return 0;
    if (param == countParam) {
        if (long err = changeObjectCount(roundValue(countParam->getRealValue(0, -1)[0])))
            return ZIQ_PASS_OBJECT_ERROR(err);
        return 0;
    }
    if (param == selectedObjectParam) {
        selectedObject = roundValue(selectedObjectParam->getRealValue(0, -1)[0]);
        return 0;
    }
    if (param == valuesParam) {
        if (long err = updateFromCurrentValues())
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    return 0;
}

// --- attributes and list changes ---

long CControlArray::attrElement(CAttribute& value)
{
    element = value.getInt(0);
    return 0;
}

long CControlArray::attrSelectedObject(CAttribute& value)
{
    // While a parameter drives the selection, the attribute is ignored.
    if (!selectedObjectParam)
        selectedObject = value.getInt(0);
    return 0;
}

long CControlArray::onObjectTitleListUpdate()
{
    CValueList* titles = titleList.get();
    if (!titles)
        return 0;
    // The count is adjusted first so the title loop below covers each child, and the values are
    // fetched again after the count change.
    if (long err = changeObjectCount(titles->getValues(false).getItemCount()))
        return ZIQ_PASS_OBJECT_ERROR(err);
    CStructArray<CString, 32> const& values = titles->getValues(false);
    for (int i = 0; i < children.getItemCount(); ++i) {
        CString const title = i < values.getItemCount() ? values[i] : CString(ControlArrayMissingTitle);
        if (long err = children[i]->setAttribute("object-title", title, true))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    return 0;
}

long CControlArray::onObjectValueListUpdate()
{
    long err = 0;
    // Attribute mode reads values from attributes, so it refreshes directly; otherwise only a
    // bound values parameter leads to a refresh.
    if (isAttrMode)
        err = updateFromCurrentValues();
    else if (valuesParam)
        err = updateParamState(valuesParam, 0, 0);
    if (err)
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

// --- values and texts ---

long CControlArray::findDynamicLists()
{
    // A wrapper is made once: every refresh would make another one while
    // it is no computed list.
    if (valueList.get() || isAssigningList || isWrapperMade)
        return 0;
    // Bound before by the attribute, which the reference follows: again only
    // for a value list that has come since and needs its wrapper.
    CString const name = getStringAttribute("object-value-list");
    // Wrapping applies when the attribute names an existing CValueList; only then is an assignment
    // after the first one tried.
    bool const isWrapping = !name.isEmpty() && dynamic_cast<CValueList*>(findObject(name));
    if (isValueListAssigned && !isWrapping)
        return 0;
    // The flag stops a re-entrant call from starting a second assignment while this one runs.
    isAssigningList = true;
    long const err = CDynListValueList::assignValueList(this, valueList, "object-value-list",
                                                        CListEvents::ObjectValueListUpdate, false);
    isAssigningList = false;
    // Both flags are set even when the assignment fails, so the same attempt is not repeated on
    // every refresh.
    isValueListAssigned = true;
    isWrapperMade = isWrapping;
    if (err)
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (isWrapping && !valueList.get())
        CConsole::logLine(CString::EmptyString,
                          "Control array %s: the wrapper of value list '%s' is no computed list "
                          "(dynlist-value-list-tag '%s')",
                          getFullName().convertToASCII().c_str(), name.convertToASCII().c_str(),
                          getStringAttribute("dynlist-value-list-tag").convertToASCII().c_str());
    return 0;
}

int CControlArray::roundedMinimum()
{
    // Needs valuesParam; getParamValue checks it before calling.
    return roundValue(valuesParam->getMinValue(0));
}

int CControlArray::getParamValue(int index)
{
    // In attribute mode every index gets the same object-value attribute.
    if (isAttrMode)
        return getIntAttribute("object-value");
    if (!valuesParam)
        return -1;
    // Values are offset by the parameter's minimum so the first step is 0, e.g. minimum 1 and
    // value 4 give 3. With a value list, the result is then looked up with findItemByValue.
    int const value = roundValue(valuesParam->getRealValue(index, -1)[0]) - roundedMinimum();
    CDynListObject* list = valueList.get();
    if (!list)
        return value;
    return list->findItemByValue(0, value);
}

CString CControlArray::getValueTitle(int value)
{
    CString title(ControlArrayMissingTitle);
    CDynListObject* list = valueList.get();
    if (!list)
        return title;
    CStructArray<CString, 32> items;
    list->getListItems(0, items, true);
    // Negative or too large values, including the -1 from getParamValue, give the placeholder.
    if (value < 0 || value >= items.getItemCount())
        return title;
    title = items[value];
    CString const prefix(CTextWrapper::DisabledPrefix);
    // A disabled-item prefix is stripped. With a separator set, the text from its last occurrence
    // on is cut, e.g. "Loud|3" with separator "|" gives "Loud".
    if (controlArrayStartsWith(title, prefix))
        title = title.substr(prefix.getLength(), -1);
    if (!valueSeparator.isEmpty()) {
        int const at = title.rfind(valueSeparator);
        if (at >= 0)
            title = title.substr(0, at);
    }
    return title;
}

CView* CControlArray::findStateView(CView* child) const
{
    CString const& path = child->getStringAttribute("object-state-path");
    if (!path.isEmpty()) {
        // A child may name a descendant view to carry its states; a path that finds no view falls
        // back to the child.
        if (auto* view = dynamic_cast<CView*>(child->findObject(path)))
            return view;
    }
    return child;
}

void CControlArray::queueAreaUpdate()
{
    if (!viewArea)
        return;
    // Forced, so the area reports to its view even when its rectangles come out unchanged.
    viewArea->isUpdateForced = true;
    if (viewArea->expressionSystem)
        viewArea->expressionSystem->updateObject(viewArea);
}

long CControlArray::changeObjectCount(int count)
{
    // A count from a parameter may be anything.
    int const wanted = count < 0 ? 0 : count > MaxObjectCount ? MaxObjectCount : count;
    int const current = children.getItemCount();
    if (wanted == current)
        return 0;
    if (wanted < current) {
        // Shrinking hides and releases the trailing children before the array is cut, e.g. going
        // from 5 to 3 removes children 3 and 4.
        for (int i = wanted; i < current; ++i) {
            if (long err = children[i]->setAttribute("is-hidden", 1, true))
                return ZIQ_PASS_OBJECT_ERROR(err);
            children[i]->releaseBridged();
        }
        children.setItemCount(wanted);
        queueAreaUpdate();
        return 0;
    }

    CStructArray<CString, 32> titles;
    if (CValueList* list = titleList.get()) {
        CStructArray<CString, 32> const& values = list->getValues(false);
        for (int i = 0; i < values.getItemCount(); ++i)
            titles.add(values[i]);
    }
    // Here the value list is looked up only when children are added, since new children need its
    // items.
    if (long err = findDynamicLists())
        return ZIQ_PASS_OBJECT_ERROR(err);
    CDynListObject* list = valueList.get();
    CStructArray<CString, 32> items;
    if (list)
        list->getListItems(0, items, true);
    bool const disabled = getIsDisabled();

    // Only children that were made are kept, so no slot is ever empty.
    for (int i = current; i < wanted; ++i) {
        int const value = getParamValue(i);
        // Text exists only for an enabled array with a value inside the item list; e.g. with three
        // items, value 2 has text and value 3 does not.
        bool const hasText = !disabled && value >= 0 && value < items.getItemCount();
        CAttributeMap attrs;
        attrs["object-index"] = i;
        attrs["object-index-incr"] = i + 1;
        attrs["object-title"] = i < titles.getItemCount() ? titles[i] : CString(ControlArrayMissingTitle);
        attrs["object-value"] = value;
        // Disabled arrays give children an empty value title; otherwise they get the item text or
        // the placeholder.
        attrs["object-value-title"] = disabled ? CString() : hasText ? items[value] : CString(ControlArrayMissingTitle);
        if (list)
            attrs["object-value-list"] = list->getFullName();
        CObject* made = nullptr;
        // Children are named object0, object1 and so on after their index.
        if (long err = createChild<CObject>(made, objectTag, CString("object") + CString::itos(i, 0, 10), true, &attrs,
                                            nullptr))
            return ZIQ_PASS_OBJECT_ERROR(err);
        auto* view = dynamic_cast<CView*>(made);
        // A created object that is not a view is released again, and the count stops where it was.
        if (!view) {
            if (made)
                made->releaseBridged();
            return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                                   "@ziqstr_CControlArray_changeObjectCount_NotView Object is not a view.");
        }
        children.add(view);
        // A child without text gets the error state on its state view.
        if (!hasText) {
            if (long err = findStateView(view)->setState(CString("error"), true))
                return ZIQ_PASS_OBJECT_ERROR(err);
        }
    }
    queueAreaUpdate();
    return 0;
}

long CControlArray::updateFromCurrentValues()
{
    // Does nothing before the array reaches StateComplete.
    if (getState() < StateComplete)
        return 0;
    if (long err = findDynamicLists())
        return ZIQ_PASS_OBJECT_ERROR(err);
    // With is-ignore-inactive-values set, a missing or inactive values parameter leaves the
    // children as they are.
    if (isIgnoreInactiveValues && (!valuesParam || !valuesParam->checkActiveState()))
        return 0;
    bool const disabled = getIsDisabled();
    for (int i = 0; i < children.getItemCount(); ++i) {
        CView* child = children[i];
        int const value = getParamValue(i);
        if (long err = child->setAttribute("object-value", value, true))
            return ZIQ_PASS_OBJECT_ERROR(err);
        CString title = getValueTitle(value);
        CView* stateView = findStateView(child);
        // A disabled array blanks the title and leaves each child's error state as it was;
        // otherwise the error state follows whether the title is the placeholder.
        if (disabled) {
            title = CString();
        } else {
            long const err = title == ControlArrayMissingTitle ? stateView->setState(CString("error"), false)
                                                               : stateView->unsetState(CString("error"), false);
            if (err)
                return ZIQ_PASS_OBJECT_ERROR(err);
        }
        if (long err = child->setAttribute("object-value-title", title, true))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    return 0;
}

// Each macro defines the static trampoline registered in registerHandlers: it casts the object to
// CControlArray, calls the member and wraps a failure in an error code carrying this location.
#define ZIQ_CONTROL_ARRAY_ATTR(name) \
    long CControlArray::_##name(CObject* object, CAttribute& value) \
    { \
        if (long err = static_cast<CControlArray*>(object)->name(value)) \
            return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, CString()); \
        return 0; \
    }
#define ZIQ_CONTROL_ARRAY_PLAIN(name) \
    long CControlArray::_##name(CObject* object) \
    { \
        if (long err = static_cast<CControlArray*>(object)->name()) \
            return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, CString()); \
        return 0; \
    }
#define ZIQ_CONTROL_ARRAY_EVENT(name) \
    long CControlArray::_##name(CObject* object, CAttributeMap& params) \
    { \
        if (long err = static_cast<CControlArray*>(object)->name(params)) \
            return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, CString()); \
        return 0; \
    }
ZIQ_CONTROL_ARRAY_ATTR(attrElement)
ZIQ_CONTROL_ARRAY_ATTR(attrSelectedObject)
ZIQ_CONTROL_ARRAY_PLAIN(onObjectTitleListUpdate)
ZIQ_CONTROL_ARRAY_PLAIN(onObjectValueListUpdate)
ZIQ_CONTROL_ARRAY_EVENT(onSetObjectValueByString)
ZIQ_CONTROL_ARRAY_EVENT(onToggleDefaultValue)

} // namespace ziq
