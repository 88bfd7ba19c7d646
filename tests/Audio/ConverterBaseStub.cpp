// Stand-in for the converter base until its own sources are in the tree: the
// base's vtable and type information must exist for the tests' converters to
// link. Disappears by itself once Sources/Audio/CAudioParamConverter.cpp exists.
#if !__has_include("Audio/CAudioParamConverter.cpp")

#include "Audio/CAudioParamConverter.h"
#include "Audio/CAudioParamInfo.h"

#include <utility>

namespace ziq {

long CAudioParamConverter::initChilds()
{
    if (long err = CObject::initChilds())
        return ZIQ_PASS_OBJECT_ERROR(err);
    label = getStringAttribute("label");
    discrete = getBoolAttribute("is-discrete");
    return 0;
}

double CAudioParamConverter::convertAutomationToReal(CAudioParamInfo const& info, int k, double automation) const
{
    return info.minValues[k] + (info.maxValues[k] - info.minValues[k]) * automation;
}

double CAudioParamConverter::convertRealToAutomation(CAudioParamInfo const& info, int k, double real) const
{
    return (real - info.minValues[k]) / (info.maxValues[k] - info.minValues[k]);
}

double CAudioParamConverter::convertAutomationToDisplay(CAudioParamInfo const& info, int k, double automation) const
{
    return convertAutomationToReal(info, k, automation);
}

double CAudioParamConverter::bringIntoRange(CAudioParamInfo const& info, int k, double value)
{
    double lo = info.minValues[k], hi = info.maxValues[k];
    if (lo > hi)
        std::swap(lo, hi);
    return value < lo ? lo : value > hi ? hi : value;
}

} // namespace ziq

#endif
