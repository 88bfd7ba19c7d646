// The audio value list's entries in every mode but the routing labels.
#include <cmath>
#include <cstdio>

#include "Core/App/CErrorCodeInfo.h"
#include "UI/Params/CValueListAudio.h"

namespace ziq {

namespace {

// Flag characters printf allows before a width; the caller skips any number of them, in any order.
bool isFormatFlag(unsigned char c)
{
    return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0' || c == '\'';
}

bool isDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

// Skips up to three digits; more (a width that makes printf fail) is refused.
bool skipNumber(unsigned char const*& p)
{
    // Leaves p on the first non-digit for the caller. Zero digits are accepted, so a format with
    // no width or precision passes.
    int digits = 0;
    while (isDigit(*p)) {
        if (++digits > 3)
            return false;
        ++p;
    }
    return true;
}

// Prints `value` with a format that takes one double.
CString printScaleLabel(CString const& format, double value)
{
    auto const utf8 = format.convertToUTF8();
    char buffer[128];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    int const written = std::snprintf(buffer, sizeof buffer, reinterpret_cast<char const*>(utf8.getData()), value);
#pragma GCC diagnostic pop
    CString text;
    // Output longer than the 127 characters the buffer holds is cut, not refused: snprintf still
    // ends it with a null and returns the full, positive length. Only a negative return leaves the
    // text empty.
    if (written > 0)
        text.assignUTF8(reinterpret_cast<unsigned char const*>(buffer));
    return text;
}

} // namespace

// Walks the UTF-8 text once and counts floating conversions, skipping "%%". Any other conversion,
// a '*' width, an 'h' or 'L' length or a '%' at the very end refuses the whole format. "%+.2f dB"
// passes; "%f/%f" (two conversions) and "gain" (none) fail.
bool CValueListAudio::isSingleDoubleFormat(CString const& format)
{
    auto const utf8 = format.convertToUTF8();
    unsigned char const* p = utf8.getData();
    int conversions = 0;
    while (*p) {
        if (*p++ != '%')
            continue;
        if (*p == '%') {
            ++p;
            continue;
        }
        while (isFormatFlag(*p))
            ++p;
        if (!skipNumber(p))
            return false;
        if (*p == '.') {
            ++p;
            if (!skipNumber(p))
                return false;
        }
        // One 'l' is let through because "%lf" also takes a double; with "%ll" the second 'l'
        // reaches the switch and fails.
        if (*p == 'l')
            ++p;
        switch (*p) {
        case 'a':
        case 'A':
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G':
            ++conversions;
            ++p;
            break;
        default:
            return false;
        }
    }
    return conversions == 1;
}

// Names channels like spreadsheet columns, in bijective base 26: 0 gives "A", 25 "Z", 26 "AA", 701
// "ZZ" and 702 "AAA". A negative channel gives an empty string.
CString CValueListAudio::channelLetters(int channel)
{
    CString letters;
    if (channel < 0)
        return letters;
    char reversed[8];
    int n = 0;
    // The sum is done in long long, so a channel of INT_MAX cannot overflow; that channel needs
    // seven letters, which fit the eight-char buffer.
    for (long long rest = (long long)channel + 1; rest > 0; rest = (rest - 1) / 26)
        reversed[n++] = char('A' + (rest - 1) % 26);
    while (n > 0)
        letters += reversed[--n];
    return letters;
}

// A negative element or an unresolved slot leaves the text empty. With questionForEmpty, any empty
// result becomes "?", including a name the parameter itself gives as empty.
CString CValueListAudio::slotText(EParamSlot slot, int element, int textForm, bool questionForEmpty) const
{
    CString text;
    CUIParam* param = slotParam(slot);
    if (param && element >= 0)
        param->getStringValue(element, text, textForm, -1, 0);
    if (questionForEmpty && text.isEmpty())
        text = "?";
    return text;
}

long CValueListAudio::updateValues(CStructArray<CString, 32>& values)
{
    // Cleared on every update and set again only by appendMinMaxValues, so it never refers to a
    // bridge from an earlier mode.
    scaleBridge = nullptr;
    // Only this path empties the list; the other modes append to whatever values already holds.
    if (!isAllParamsActive) {
        values.clear();
        return 0;
    }
    CAudioInterfaceClient* client = interfaceClient.get();
    switch (mode) {
    case ModeManual:
        // With manual items added, nothing is appended here and 0 is returned.
        if (!isAddManualItems)
            return CValueList::updateValues(values);
        break;
    case ModeAudioGroups:
        for (int i = 0; client && i < client->groupCount; ++i)
            values.add(slotText(ParamSlotGroupNames, i, 0, true));
        break;
    case ModeAudioCurGroup:
        values.add(slotText(ParamSlotGroupNames, curGroupIndex, 0, true));
        break;
    case ModeAudioChannels:
        for (int i = 0; client && i < client->internalChannelCount; ++i)
            values.add(channelLetters(i));
        break;
    case ModeAudioIns:
        if (client) {
            int const n = client->inputChannelCount;
            int const sidechain = client->sidechainChannelCount;
            for (int i = 0; i < n; ++i) {
                CString const name = slotText(ParamSlotInChannelNames, i, 0, true);
                // The last sidechainChannelCount inputs are the sidechain ones and are shown in
                // parentheses: with four inputs and two sidechain, inputs 2 and 3 read "(name)".
                values.add(i >= n - sidechain ? CString("(") + name + ")" : name);
            }
        }
        break;
    case ModeAudioMinMax:
        appendMinMaxValues(values);
        break;
    case ModeAudioOuts:
        // Numbered from one: three outputs give OUT1, OUT2, OUT3.
        for (int i = 1; client && i <= client->outputChannelCount; ++i)
            values.add(CString("OUT") + CString::itos(i));
        break;
    case ModeAudioRoutingLabels:
        if (long code = updateRoutingValues(values))
            return ZIQ_PASS_OBJECT_ERROR(code);
        break;
    case ModeAudioEnumValue:
        appendEnumValues(values);
        break;
    case ModeAudioParamValues:
        if (CUIParam* param = slotParam(ParamSlotValue)) {
            int const count = param->getElementCount(-1);
            // These entries use text form 1; the other slot lookups use form 0.
            for (int i = 0; i < count; ++i)
                values.add(slotText(ParamSlotValue, i, 1, false));
        }
        break;
    }
    return 0;
}

void CValueListAudio::appendMinMaxValues(CStructArray<CString, 32>& values)
{
    // The count is capped at MaxComputedEntries; a count of zero or less appends nothing.
    int const n = valueCount < MaxComputedEntries ? valueCount : MaxComputedEntries;
    CUIParam* param = slotParam(ParamSlotValue);
    CParamBridge const* bridge = param ? param->getBridge() : nullptr;
    // The bridge is remembered, together with its info revision, only when it converts real data
    // with an explicit format id.
    if (bridge && formatId >= 0 && bridge->paramInfo.dataType == CAudioParamInfo::DataReal) {
        scaleBridge = bridge;
        scaleRevision = bridge->infoRevision;
    }
    for (int i = 0; i < n; ++i) {
        // Positions are spread evenly over 0 to 1: five entries give 0, 0.25, 0.5, 0.75 and 1. A
        // single entry sits at 0.5.
        double const t = n == 1 ? 0.5 : double(i) / double(n - 1);
        if (!param) {
            // With no parameter, the values come from minValue and maxValue: 0 to 100 over five
            // entries prints 0, 25, 50, 75 and 100 through format.
            values.add(printScaleLabel(format, minValue + t * (maxValue - minValue)));
        } else if (formatId < 0) {
            values.add(slotText(ParamSlotValue, i, 0, false));
        } else {
            // The bridge is given the normalized position t, not a real value.
            values.add(bridge ? bridge->convertAutomationToStringValue(t, 0, formatId) : CString());
        }
    }
}

void CValueListAudio::appendEnumValues(CStructArray<CString, 32>& values)
{
    CUIParam* param = slotParam(ParamSlotValue);
    if (!param)
        return;
    bool const indexMode = getBoolAttribute("is-enum-index-mode");
    long long lo, hi;
    // Index mode takes the range from attributes and shows element texts. Otherwise the range is
    // the parameter's rounded minimum and maximum, named through the bridge.
    if (indexMode) {
        lo = getStringAttribute("enum-min-index").getInt(0);
        hi = getStringAttribute("enum-max-index").getInt(0);
    } else {
        lo = roundHalfAway(param->getMinValue(0));
        hi = roundHalfAway(param->getMaxValue(0));
    }
    // String and raw parameters report 2^23 as their maximum.
    if (hi == 8388608 || hi - lo < 1)
        return;
    // The range holds hi - lo + 1 values; a longer one keeps only its first MaxComputedEntries.
    // With a cap of 100, lo 0 and hi 999 become 0 to 99.
    if (hi - lo >= MaxComputedEntries)
        hi = lo + MaxComputedEntries - 1;
    CParamBridge const* bridge = param->getBridge();
    if (!indexMode && !bridge)
        return;
    CString const& separator = getSeparator();
    bool numeric = false;
    for (long long i = lo; i <= hi; ++i) {
        if (indexMode) {
            // An index outside int range still adds an empty entry, so every later entry keeps its
            // position.
            values.add(i >= 0 && i <= 0x7fffffff ? slotText(ParamSlotValue, int(i), 0, false) : CString());
            continue;
        }
        CString text;
        // Once the range is numeric, the bridge is not asked again.
        if (!numeric) {
            text = bridge->convertRealToStringValue(double(i), 0, 0);
            // A range that starts with an unnamed value is shown as numbers.
            if (i == lo && text == ReserveText)
                numeric = true;
        }
        if (numeric) {
            // The empty-value entry stands for 0.
            if (i == 0 && isAddEmptyValue)
                continue;
            // With an empty value and a separator, each entry carries its number twice, as "5",
            // the separator, then "5".
            text = CString::itos(i);
            if (!separator.isEmpty() && isAddEmptyValue)
                text += separator + CString::itos(i);
        }
        // In a named range, the first later value whose name is ReserveText ends the list.
        if (isHideReserve && text == ReserveText)
            break;
        values.add(text);
    }
}

} // namespace ziq
