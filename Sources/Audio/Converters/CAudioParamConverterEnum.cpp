/*
 * Enumerated converter: whole numbers stand for states, and names map to positions above the
 * rounded minimum. The 'state-names' attribute fills parallel full and short name lists. Both
 * reading and writing consult the converter's lists before the description's. Positions past every
 * list read as a reserved state.
 */
#include "Audio/Converters/CAudioParamConverterEnum.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "Audio/Params/CAudioParamInfo.h"

namespace ziq {

namespace {

// The first list entry whose lower-cased text (cut to `length` characters
// when length > 0) equals key; -1 when none does.
int findName(CStructArray<CString, 32> const& names, CString const& key, int length)
{
    for (int i = 0; i < names.getItemCount(); ++i) {
        CString const name = length > 0 ? names[i].substr(0, length) : names[i];
        // Only the list entry is lowered here; callers pass a key that is already lowered.
        if (name.tolower() == key)
            return i;
    }
    return -1;
}

int addSaturated(int base, int position)
{
    // Summed in 64 bits so a base near the int maximum cannot overflow. Positions are never
    // negative, so only the top needs saturating.
    int64_t const sum = int64_t(base) + position;
    if (sum > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    return int(sum);
}

} // namespace

CObject* CAudioParamConverterEnum::create()
{
    return new CAudioParamConverterEnum;
}

void CAudioParamConverterEnum::registerHandlers(CObjectHandlers& handlers)
{
    CAudioParamConverterRound::registerHandlers(handlers);
    handlers.regAttribute("state-names", &_attrStateNames);
}

long CAudioParamConverterEnum::_attrStateNames(CObject* object, CAttribute& value)
{
    // Static entry for the handler table; it forwards to the virtual member so subclasses can
    // override the parsing.
    if (long err = static_cast<CAudioParamConverterEnum*>(object)->attrStateNames(value))
        return ZIQ_PASS_ERROR(err);
    return 0;
}

long CAudioParamConverterEnum::attrStateNames(CAttribute& value)
{
    value.getString().split(stateNames, ';', true);
    shortNames.clear();
    CStructArray<CString, 32> pieces;
    for (int i = 0; i < stateNames.getItemCount(); ++i) {
        stateNames[i].split(pieces, '|', true);
        // 'Sawtooth;Square|Sq' gives short names 'Sawtoot' and 'Sq'. One short name is added per
        // entry, so both lists share positions.
        if (pieces.getItemCount() >= 2) {
            stateNames[i] = pieces[0];
            shortNames.add(pieces[1].substr(0, ShortNameLength));
        } else {
            shortNames.add(stateNames[i].substr(0, ShortNameLength));
        }
    }
    return 0;
}

bool CAudioParamConverterEnum::convertStateNameToIndex(CString const& text, CAudioParamInfo const& info, int base,
                                                       int& index) const
{
    // Only 'A'..'Z' are folded: typed bytes of 128 and above stay as they are.
    CString const key = text.trim().tolower();
    int position = findName(stateNames, key, 0);
    if (position < 0)
        position = findName(info.stateNames, key, 0);
    // Short names are compared against the key cut to ShortNameLength, so 'sawtooth2' matches a
    // short name 'Sawtoot'.
    if (position < 0) {
        CString const shortKey = key.substr(0, ShortNameLength);
        position = findName(shortNames, shortKey, 0);
        if (position < 0)
            position = findName(info.stateShortNames, shortKey, 0);
    }
    if (position < 0)
        return false;
    index = addSaturated(base, position);
    return true;
}

double CAudioParamConverterEnum::convertStringToReal(CAudioParamInfo const& info, int component, CString const& text,
                                                     bool* success) const
{
    // A name becomes base plus its position, so with minimum 1 the second name gives 2. A number
    // is the index itself, and text matching neither keeps the base. All of these are clamped.
    int const base = nearestInt(minOf(info, component));
    bool ok = false;
    int index = text.getInt(0, &ok);
    if (!ok) {
        index = base;
        ok = convertStateNameToIndex(text, info, base, index);
    }
    if (success)
        *success = ok;
    return bringIntoRange(info, component, double(index));
}

double CAudioParamConverterEnum::convertStringToRealInit(CAudioParamInfo const& info, int, CString const& text,
                                                         bool* success) const
{
    bool ok = false;
    int index = text.getInt(0, &ok);
    if (!ok) {
        // Limit texts count names from 0 and are not clamped, since no range exists yet.
        index = 0;
        ok = convertStateNameToIndex(text, info, 0, index);
    }
    if (success)
        *success = ok;
    return double(index);
}

CString CAudioParamConverterEnum::convertRealToString(CAudioParamInfo const& info, int component, double real,
                                                      CAudioParamData const*, int form) const
{
    int const own = stateNames.getItemCount();
    int const described = info.stateNames.getItemCount();
    // Without names anywhere, the value is written as a whole number.
    if (own == 0 && described == 0)
        return CString::ftos(real, 0);

    // Real 2.4 with minimum 1 gives position 1. NaN fails every range test and reads as reserved.
    double const position = std::round(real) - double(nearestInt(minOf(info, component)));
    CString const* full = nullptr;
    CString const* shortName = nullptr;
    if (position >= 0 && position < own) {
        full = &stateNames[int(position)];
        shortName = &shortNames[int(position)];
    } else if (position >= 0 && position < described) {
        int const p = int(position);
        full = &info.stateNames[p];
        shortName = p < info.stateShortNames.getItemCount() ? &info.stateShortNames[p] : full;
    }
    if (form == FormCompact)
        return full ? shortName->substr(0, 3) : CString("Rsv");
    if (form == FormHost)
        return full ? *shortName : CString("Reserve");
    return full ? *full : CString("Reserve");
}

} // namespace ziq
