// Whether a preset fits: its identifier, and the routing features a routing
// preset relies on. Nothing here changes any state.
#include "Audio/Registry/CAudioParamRegistry.h"

#include "Audio/Params/CAudioParamStorage.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/Streams/CMemoryReader.h"

namespace ziq {

namespace {

// Rounds half away from zero. A value too large for a whole number (or not
// a number) answers `outside`, which matches no routing index.
long long roundAway(double value, long long outside)
{
    // The bound keeps the cast to long long in range, and the negated test also sends NaN to
    // outside, since every comparison with NaN is false. For example, 2.5 gives 3, -2.5 gives -3,
    // and 1e20 gives outside.
    if (!(value > -1e15 && value < 1e15))
        return outside;
    return static_cast<long long>(value >= 0 ? value + 0.5 : value - 0.5);
}

// A missing key counts as not using the feature.
bool isItemUsing(CAudioParamRegistry::CPresetItems const& items, char const* key, int feature)
{
    auto const* node = items.findNode(CString(key));
    return node && CAudioParamRegistry::isPresetFeatureUsed(node->value.bytes, feature);
}

} // namespace

// Only the part before the first colon is compared; a name with no colon has an empty id.
bool CAudioParamRegistry::isPresetCompatible(CAudioPreset const& preset) const
{
    CString id;
    CString name;
    separateIdAndName(preset.name, id, name);
    return id == registryId;
}

// A preset fits unless it uses mid-side where the target has none, or uses either sidechain
// feature where the target has no sidechain; a preset using neither always fits.
bool CAudioParamRegistry::isRoutingPresetCompatible(CPresetItems const& items, bool isMidSide, bool isSidechain)
{
    bool const usesMidSide = isItemUsing(items, "ms-pairs", FeatureMidSide);
    bool const usesSidechain =
        isItemUsing(items, "sidechain", FeatureSidechain) || isItemUsing(items, "sidechain-mute", FeatureSidechainMute);
    return !(usesMidSide && !isMidSide) && !(usesSidechain && !isSidechain);
}

// Reads a stored name, then real-valued storage with element size 1, and inspects only group 0.
// Any read failure, unset layout or empty group answers false.
bool CAudioParamRegistry::isPresetFeatureUsed(CBuffer<unsigned char, 48, CZiqMemAllocator> const& bytes, int feature)
{
    CMemoryReader in(bytes);
    CString storedName;
    if (isError(in.readString(storedName)))
        return false;
    CAudioParamStorageInfo layout;
    layout.elementSize = 1;
    layout.dataType = CAudioParamStorageInfo::DataReal;
    CAudioParamStorage storage;
    storage.setInfo(layout);
    if (isError(storage.load(in)))
        return false;
    if (!storage.isInfoSet || storage.groupCount < 1)
        return false;
    int const count = storage.getElementCount(0);
    double const* values = storage.getGroupValues(0);
    if (count < 1 || !values)
        return false;
    // Mid-side and sidechain-mute are in use when any value rounds to nonzero. Sidechain is in use
    // when any value differs from its own index, so the mapping 0,1,2,... means unused; for
    // example, values 0,1,3 use it at i = 2. An unknown feature answers false at the first value.
    for (int i = 0; i < count; ++i) {
        long long const rounded = roundAway(values[i], -1);
        switch (feature) {
        case FeatureMidSide:
        case FeatureSidechainMute:
            if (rounded != 0)
                return true;
            break;
        case FeatureSidechain:
            if (rounded != i)
                return true;
            break;
        default:
            return false;
        }
    }
    return false;
}

} // namespace ziq
