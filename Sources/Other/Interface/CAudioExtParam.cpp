#include "Other/Interface/CAudioExtParam.h"

#include <cmath>

#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamChangeData.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Converters/CAudioParamConverter.h"
#include "Core/App/CErrorCodeInfo.h"

namespace ziq {

namespace {

// Hosts are not trusted to stay within 0 to 1: a value outside is taken at
// the nearer end, and false says that NaN is no value at all.
bool intoAutomationRange(double& value)
{
    if (std::isnan(value))
        return false;
    value = value < 0.0 ? 0.0 : value > 1.0 ? 1.0 : value;
    return true;
}

} // namespace

CAudioExtParam::CAudioExtParam() = default;

CAudioExtParam::~CAudioExtParam()
{
    // onEvent reads the members below: leave the collector before they go.
    setBridgeBase(nullptr, nullptr);
}

CObject* CAudioExtParam::create()
{
    return new CAudioExtParam;
}

void CAudioExtParam::registerHandlers(CObjectHandlers& handlers)
{
    CObject::registerHandlers(handlers);
}

long CAudioExtParam::init()
{
    if (long err = CObject::init())
        return ZIQ_PASS_OBJECT_ERROR(err);
    hostBridge = nullptr;
    lastAutomationValue = 0.0;

    if (long err = findObjectByAttr(paramCollector, "param-collector", true))
        return ZIQ_PASS_OBJECT_ERROR(err);

    extName = getStringAttribute("ext-name");
    if (extName.getLength() < 1 || extName.getLength() > MaxExtNameLength)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CAudioExtParam_attrExtName_LongName Externalized parameter name '%1' is "
                               "too long",
                               extName);

    elementIndex = getIntAttribute("element-index");
    group = getIntAttribute("group");
    // A host write fills the group up to the bound element, and group 9999
    // would address the default values: keep both where a storage takes them.
    if (elementIndex < 0 || elementIndex >= CAudioParamStorage::MaxGroupNumbers)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CAudioExtParam_init_ElementRange Element index %1 of externalized parameter "
                               "'%2' is out of range (0 to %3).",
                               CString::itos(elementIndex), extName,
                               CString::itos(CAudioParamStorage::MaxGroupNumbers - 1));
    if (group < 0 || group >= CAudioParamStorage::MaxGroupCount)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CAudioExtParam_init_GroupRange Group %1 of externalized parameter '%2' is "
                               "out of range (0 to %3).",
                               CString::itos(group), extName, CString::itos(CAudioParamStorage::MaxGroupCount - 1));

    // A name no definition describes yet gets an undescribed parameter; the
    // ext param stays passive until a description arrives.
    param = paramCollector->getParam(getStringAttribute("param-name"));
    setBridgeBase(paramCollector, param);

    CAudioParamSync context(param->sync, nullptr);
    updateAutomationValue(context);
    return 0;
}

void CAudioExtParam::releaseBridges()
{
    setBridgeBase(nullptr, nullptr);
    CObject::releaseBridges();
}

CAudioParamConverter const* CAudioExtParam::getConverter() const
{
    if (!param || !param->isDefined())
        return nullptr;
    return param->info.getConverter(0);
}

double CAudioExtParam::getElementValue() const
{
    return param->storage.getElementValue(group, elementIndex, 0.0);
}

double CAudioExtParam::getElementDefault() const
{
    return param->storage.getDefElement(elementIndex)[0];
}

template <class R, class F>
R CAudioExtParam::withConverter(R fallback, F&& use)
{
    CSyncKeeper hold(param ? &param->sync : nullptr);
    CAudioParamConverter const* converter = getConverter();
    return converter ? use(*converter) : fallback;
}

void CAudioExtParam::setAutomationValueFromHost(double value)
{
    applyHostValue(value, false);
}

void CAudioExtParam::setAutomationValueFromAudio(double value)
{
    applyHostValue(value, true);
}

bool CAudioExtParam::automationToReal(double value, double& real) const
{
    if (!param || !intoAutomationRange(value))
        return false;
    CAudioParamConverter const* converter = getConverter();
    if (!converter || param->info.elementSize != 1)
        return false;
    real = converter->convertAutomationToReal(param->info, 0, value);
    return true;
}

void CAudioExtParam::applyHostValue(double value, bool handedOver)
{
    if (!param || !intoAutomationRange(value))
        return;

    CAudioParamSync context(param->sync, nullptr);
    if (value == lastAutomationValue)
        return;
    lastAutomationValue = value;
    CAudioParamConverter const* converter = getConverter();
    // One number is written: a wider element would be read past it.
    if (!converter || param->info.elementSize != 1)
        return;
    double const real = converter->convertAutomationToReal(param->info, 0, value);

    // An element beyond the group's end grows the group up to it: the write
    // path fills the elements in between with their defaults in one change.
    param->setElements(
        CAudioParam::makeChange(group, elementIndex, 1, false, this, param->getLayout(), &real, &param->storage.data),
        &context, CAudioParamDist{nullptr, nullptr, false, handedOver, true});
    // Closing the context releases the lock, then tells the host of the
    // other ext params of this element.
}

void CAudioExtParam::onEvent(CBridgeEventData const* data)
{
    auto const* event = static_cast<CAudioParamBridgeEventData const*>(data);
    if (!event || !event->change || !event->context)
        return;
    CAudioParamChangeData const& change = *event->change;
    // A change of the defaults moves every element, whoever made it.
    if (!change.isDefaults()) {
        if (change.source == this || change.group != group)
            return;
        // A change that sets the group's count also cuts the elements after
        // it, which then read as their defaults: the host hears of that too.
        int64_t const last = int64_t(change.firstElement) + change.elementCount - 1;
        if (elementIndex < change.firstElement || (elementIndex > last && !change.isSetCount))
            return;
    }
    updateAutomationValue(*event->context);
}

void CAudioExtParam::updateAutomationValue(CAudioParamSync& sync)
{
    CAudioParamConverter const* converter = getConverter();
    if (!converter)
        return;
    double const real = getElementValue();
    double const automation = converter->convertRealToAutomation(param->info, 0, real);
    if (automation == lastAutomationValue)
        return;
    // The host's own value stays while it stands for this very setting: the
    // conversion there and back need not give it again to the last bit (a
    // state saved and loaded again would move it).
    if (param->info.elementSize == 1 && lastAutomationValue >= 0.0 && lastAutomationValue <= 1.0 &&
        converter->convertAutomationToReal(param->info, 0, lastAutomationValue) == real)
        return;
    lastAutomationValue = automation;
    if (hostBridge)
        sync.queueAutomationValue(hostBridge, hostIndex, automation);
}

double CAudioExtParam::getDefAutomationValue()
{
    return withConverter(0.5, [&](CAudioParamConverter const& converter) {
        return converter.convertRealToAutomation(param->info, 0, getElementDefault());
    });
}

double CAudioExtParam::getAutomationValueFromString(CString const& text, bool* success)
{
    bool ok = false;
    double const automation = withConverter(0.5, [&](CAudioParamConverter const& converter) {
        double real = converter.convertStringToReal(param->info, 0, text, &ok);
        if (!ok)
            real = getElementDefault();
        return converter.convertRealToAutomation(param->info, 0, real);
    });
    if (success)
        *success = ok;
    return automation;
}

CString CAudioExtParam::getLabel()
{
    return withConverter(CString(), [](CAudioParamConverter const& converter) { return converter.getLabel(); });
}

CString CAudioExtParam::getParameterReadoutVal(double value)
{
    // The converters extrapolate beyond 0 to 1: a wild host value would
    // read as a setting the parameter can never take.
    if (!intoAutomationRange(value))
        return CString();
    return withConverter(CString(), [&](CAudioParamConverter const& converter) {
        double const real = converter.convertAutomationToReal(param->info, 0, value);
        return converter.convertRealToString(param->info, 0, real, &param->storage.data,
                                             CAudioParamConverter::FormHost);
    });
}

CString CAudioExtParam::getParameterReadout()
{
    CSyncKeeper hold(param ? &param->sync : nullptr);
    return getParameterReadoutVal(lastAutomationValue);
}

double CAudioExtParam::getAutomationValue()
{
    CSyncKeeper hold(param ? &param->sync : nullptr);
    return lastAutomationValue;
}

int CAudioExtParam::getStepCount()
{
    return withConverter(0, [&](CAudioParamConverter const& converter) {
        CAudioParamInfo const& info = param->info;
        if (!converter.isDiscrete() || info.minValues.getItemCount() < 1 || info.maxValues.getItemCount() < 1)
            return 0;
        double const span = std::fabs(info.maxValues[0] - info.minValues[0]);
        // A host lists every position: a span past that is no list.
        return span >= 1.0 && span <= MaxSteps ? int(span + 0.5) : 0;
    });
}

void CAudioExtParam::setHostIndex(int index)
{
    CSyncKeeper hold(param ? &param->sync : nullptr);
    hostIndex = index;
}

void CAudioExtParam::setHostBridge(CAudioExtParamHostBridge* bridge)
{
    CSyncKeeper hold(param ? &param->sync : nullptr);
    hostBridge = bridge;
}

} // namespace ziq
