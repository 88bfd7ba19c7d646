/*
 * Implements the bridge's reads and its handlers. attrParam starts listening by name through the
 * interface client, after ending any earlier listening and dropping the old description.
 * onParamInfoChange loads the description, and onParamChange writes each change whose layout
 * matches into paramStorage and then sends "param-change". Reads go through elementSource, which
 * picks the current values, the defaults or a zero element. Conversions go through converterOf,
 * and they give neutral results (0.0, 0.5 or an empty string) while the description is missing or
 * the sub-value has no converter.
 */
#include "UI/Params/CParamBridge.h"

#include "Audio/Converters/CAudioParamConverter.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/Streams/CInputStream.h"
#include "UI/Params/CParamEvents.h"

namespace ziq {

namespace {

// What an element reads as while the copy has neither values nor defaults.
double const NoElement[CAudioParamStorage::MaxElementSize] = {};

} // namespace

// The same empty buffer as the item list answers with.
CAudioRawData const& CParamBridge::EmptyRawData = CAudioParamData::EmptyRawData;

CObject* CParamBridge::create()
{
    return new CParamBridge;
}

void CParamBridge::registerHandlers(CObjectHandlers& handlers)
{
    CObject::registerHandlers(handlers);
    handlers.regAttribute("param", &_attrParam);
    handlers.regEvent(CParamEvents::Reset, &_onReset);
}

long CParamBridge::_attrParam(CObject* object, CAttribute& value)
{
    return static_cast<CParamBridge*>(object)->attrParam(value);
}

long CParamBridge::_onReset(CObject* object, CAttributeMap& attributes)
{
    return static_cast<CParamBridge*>(object)->onReset(attributes);
}

long CParamBridge::init()
{
    if (long err = CObject::init())
        return ZIQ_PASS_OBJECT_ERROR(err);
    // The client is required and found through the "interface-client" attribute; no event is
    // bound, since the client calls the bridge back as a listener.
    interfaceClient.bindRequired(this, CString(), CString(), nullptr, "interface-client");
    return 0;
}

void CParamBridge::releaseBridges()
{
    // Without a client nothing is sent and both ids are kept; the base release runs either way.
    if (CAudioInterfaceClient* client = interfaceClient.get()) {
        if (listenerId != -1)
            client->unlistenParam(listenerId);
        if (undoDataId != -1)
            client->removeUndoData(undoDataId);
        // A second release sends nothing again.
        listenerId = -1;
        undoDataId = -1;
    }
    CObject::releaseBridges();
}

long CParamBridge::attrParam(CAttribute& value)
{
    CString const name = value.getString();
    CAudioInterfaceClient* client = interfaceClient.get();
    // Earlier listening ends first and the description is dropped, so reads turn neutral until a
    // new one arrives; infoRevision counts the drop.
    if (listenerId != -1) {
        if (client)
            client->unlistenParam(listenerId);
        listenerId = -1;
        paramInfo.isDefined = false;
        ++infoRevision;
    }
    // An empty name or a missing client leaves listenerId at -1; the handler returns 0 either way.
    if (name.isEmpty() || !client)
        return 0;
    listenerId = client->listenParam(name, this);
    return 0;
}

long CParamBridge::onParamInfoChange(CInputStream& stream)
{
    // The revision moves before the load, so it changes even when the load fails.
    ++infoRevision;
    if (long err = paramInfo.load(stream))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

void CParamBridge::onParamChange(CAudioParamChangeData const& change)
{
    // Changes that arrive before a description are ignored and announce nothing.
    if (!isValid())
        return;
    // A change whose layout (element size, data type, single group, single element) differs from
    // the description is dropped without an event.
    if (change.info.elementSize != paramInfo.elementSize || change.info.dataType != paramInfo.dataType ||
        change.info.isSingleGroup != paramInfo.isSingleGroup ||
        change.info.isSingleElement != paramInfo.isSingleElement)
        return;
    paramStorage.setElements(change);
    // Told also when the copy refused the change: the listeners read again.
    CAttributeMap attributes;
    attributes[CParamEventKeys::Group] = static_cast<int>(change.group);
    attributes[CParamEventKeys::ElementOffset] = static_cast<int>(change.firstElement);
    attributes[CParamEventKeys::ElementCount] = static_cast<int>(change.elementCount);
    // is-replacing is 1 when the change sets the element count.
    attributes[CParamEventKeys::IsReplacing] = change.isSetCount ? 1 : 0;
    // This callback returns nothing, so a listener's error is logged and dropped.
    logAndDrop(sendEvent(CParamEvents::ParamChange, attributes, false));
}

double CParamBridge::getMinValue(int sub) const
{
    // A sub-value outside the description's list reads 0.0.
    return sub >= 0 && sub < paramInfo.minValues.getItemCount() ? paramInfo.minValues[sub] : 0.0;
}

double CParamBridge::getMaxValue(int sub) const
{
    return sub >= 0 && sub < paramInfo.maxValues.getItemCount() ? paramInfo.maxValues[sub] : 0.0;
}

int CParamBridge::addressGroup(int group) const
{
    // For a single-group parameter any group, even a negative one, addresses group 0.
    if (paramInfo.isSingleGroup)
        return 0;
    return group < 0 ? -1 : group;
}

int CParamBridge::getDefElementCount() const
{
    // Uses the copy's element size, which can differ from the description's until the copy takes a
    // layout.
    int const size = paramStorage.info.elementSize;
    // A description may come without its defaults: no layout, no elements.
    if (size <= 0)
        return 0;
    return paramStorage.defElements.getSize() / size;
}

double const* CParamBridge::elementSource(int group, int element) const
{
    int const size = paramStorage.info.elementSize;
    // A layout wider than MaxElementSize has no source, so reads return zeros or empty results.
    if (size <= 0 || size > CAudioParamStorage::MaxElementSize)
        return nullptr;
    int const g = addressGroup(group);
    // Current values: with element size 2, element 3 starts at offset 6 in its group's buffer.
    if (paramStorage.isInfoSet && g >= 0 && element >= 0 && element < paramStorage.getElementCount(g))
        return paramStorage.groupValues[g] + element * size;
    int const defaults = getDefElementCount();
    // NoElement holds MaxElementSize zeros, so any permitted element size reads zeros from it.
    if (defaults == 0)
        return NoElement;
    // An element outside the defaults falls back to default 0: with 4 defaults, element 9 reads
    // default 0.
    if (element < 0 || element >= defaults)
        element = 0;
    return paramStorage.defElements.getData() + element * size;
}

CAudioParamConverter const* CParamBridge::converterOf(int sub) const
{
    return paramInfo.getConverter(sub);
}

int CParamBridge::getElementCount(int group) const
{
    int const g = addressGroup(group);
    return g < 0 ? 0 : paramStorage.getElementCount(g);
}

void CParamBridge::getRealValue(int group, int element, CSubDouble& out) const
{
    // Cleared first, so sub-values beyond the element size, or a missing source, read 0.
    out = CSubDouble();
    double const* source = elementSource(group, element);
    int const size = getElementSize();
    // At most Count sub-values are copied: an element of size 6 gives its first 4.
    for (int k = 0; source && k < size && k < CSubDouble::Count; ++k)
        out[k] = source[k];
}

void CParamBridge::getAutomationValue(int group, int element, CSubDouble& out) const
{
    getRealValue(group, element, out);
    int const size = getElementSize();
    for (int k = 0; k < size && k < CSubDouble::Count; ++k) {
        CAudioParamConverter const* converter = converterOf(k);
        // A sub-value without a converter reads 0.0 as its automation value.
        out[k] = converter ? converter->convertRealToAutomation(paramInfo, k, out[k]) : 0.0;
    }
}

void CParamBridge::getStringValue(int group, int element, int sub, CString& out, int textForm) const
{
    out = CString();
    // An out-of-range sub-value yields an empty string.
    if (sub < 0 || sub >= getElementSize())
        return;
    double const* source = elementSource(group, element);
    CAudioParamConverter const* converter = converterOf(sub);
    if (source && converter)
        out = converter->convertRealToString(paramInfo, sub, source[sub], &paramStorage.data, textForm);
}

CAudioRawData const& CParamBridge::getRawDataValue(int group, int element, int sub) const
{
    if (sub < 0 || sub >= getElementSize())
        return EmptyRawData;
    double const* source = elementSource(group, element);
    if (!source)
        return EmptyRawData;
    // The element's first sub-value holds the raw-data id; sub only limits the range check.
    return paramStorage.data.getRawData(CAudioParamData::idOfValue(source[0]));
}

double CParamBridge::getDefRealValue(int element, int sub) const
{
    // 0.0 is the neutral default without a description, an in-range sub-value or any defaults.
    if (!isValid() || sub < 0 || sub >= getElementSize() || getDefElementCount() == 0)
        return 0.0;
    if (element < 0 || element >= getDefElementCount())
        element = 0;
    // Row-major: element 2, sub-value 1 and element size 3 read defElements[7].
    return paramStorage.defElements[element * getElementSize() + sub];
}

double CParamBridge::getDefAutomationValue(int element, int sub) const
{
    // 0.5, the middle of the automation range, is the neutral default here.
    if (!isValid() || sub < 0 || sub >= getElementSize() || getDefElementCount() == 0)
        return 0.5;
    CAudioParamConverter const* converter = converterOf(sub);
    // getDefRealValue repeats the checks and maps an out-of-range element to default 0.
    return converter ? converter->convertRealToAutomation(paramInfo, sub, getDefRealValue(element, sub)) : 0.5;
}

double CParamBridge::convertAutomationToRealValue(double automation, int sub) const
{
    // Each conversion below gives 0.0, or an empty string, without a description or a converter
    // for the sub-value.
    CAudioParamConverter const* converter = isValid() ? converterOf(sub) : nullptr;
    return converter ? converter->convertAutomationToReal(paramInfo, sub, automation) : 0.0;
}

double CParamBridge::convertRealToAutomationValue(double real, int sub) const
{
    CAudioParamConverter const* converter = isValid() ? converterOf(sub) : nullptr;
    return converter ? converter->convertRealToAutomation(paramInfo, sub, real) : 0.0;
}

double CParamBridge::convertAutomationToDisplayValue(double automation, int sub) const
{
    CAudioParamConverter const* converter = isValid() ? converterOf(sub) : nullptr;
    return converter ? converter->convertAutomationToDisplay(paramInfo, sub, automation) : 0.0;
}

CString CParamBridge::convertRealToStringValue(double real, int sub, int textForm) const
{
    CAudioParamConverter const* converter = isValid() ? converterOf(sub) : nullptr;
    if (!converter)
        return CString();
    // A negative textForm is treated as form 0.
    return converter->convertRealToString(paramInfo, sub, real, &paramStorage.data, textForm < 0 ? 0 : textForm);
}

CString CParamBridge::convertAutomationToStringValue(double automation, int sub, int textForm) const
{
    CAudioParamConverter const* converter = isValid() ? converterOf(sub) : nullptr;
    if (!converter)
        return CString();
    // Converts to a real value first; convertRealToStringValue then checks the converter again and
    // clamps textForm.
    return convertRealToStringValue(converter->convertAutomationToReal(paramInfo, sub, automation), sub, textForm);
}

double CParamBridge::convertStringToRealValue(CString const& text, int sub) const
{
    CAudioParamConverter const* converter = isValid() ? converterOf(sub) : nullptr;
    return converter ? converter->convertStringToReal(paramInfo, sub, text, nullptr) : 0.0;
}

} // namespace ziq
