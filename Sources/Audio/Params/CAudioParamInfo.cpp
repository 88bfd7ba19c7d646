/*
 * Copies descriptions, looks up converters and parses the definition's attribute texts into a
 * description. parseConverterNames has to run before the limit and default parsers, because both
 * convert each component's text through that component's converter. A component without a
 * converter converts to 0 in the limits and fails in the defaults. Defaults go into one buffer per
 * group through pushDefValue, which also places string and raw texts in defData and stores their
 * item ids as the numbers.
 */
#include "Audio/Params/CAudioParamInfo.h"

#include "Audio/Converters/CAudioParamConverter.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/Objects/CObject.h"

namespace ziq {

// Members start at their defaults and are then overwritten through assignment.
CAudioParamInfo::CAudioParamInfo(CAudioParamInfo const& other)
{
    *this = other;
}

// Self-assignment returns before any field is touched.
CAudioParamInfo& CAudioParamInfo::operator=(CAudioParamInfo const& other)
{
    if (&other == this)
        return *this;
    isDefined = other.isDefined;
    elementSize = other.elementSize;
    dataType = other.dataType;
    isSingleGroup = other.isSingleGroup;
    isSingleElement = other.isSingleElement;
    isGlobal = other.isGlobal;
    isStorable = other.isStorable;
    isPersistent = other.isPersistent;
    visualName = other.visualName;
    name = other.name;
    registryName = other.registryName;
    converterNames = other.converterNames;
    converters = other.converters;
    maxValues = other.maxValues;
    minValues = other.minValues;
    defValues = other.defValues;
    defData.assign(other.defData);
    stateNames = other.stateNames;
    stateShortNames = other.stateShortNames;
    return *this;
}

CAudioParamConverter const* CAudioParamInfo::getConverter(int component) const
{
    if (component < 0 || component >= converters.getItemCount())
        return nullptr;
    return converters[component].get();
}

// Appends to converters without clearing them, so callers clear first. The first name that is
// empty, missing from the shared tree or not a converter fails; two names for an element size of 3
// fail with "2 (should be 3)".
long CAudioParamInfo::parseConverterNames()
{
    CObject* shared = CObject::SharedObject.get();
    for (int i = 0; i < converterNames.getItemCount(); ++i) {
        CString const& path = converterNames[i];
        CObject* found = path.isEmpty() || !shared ? nullptr : shared->findObjectInternal(path);
        auto const* converter = dynamic_cast<CAudioParamConverter const*>(found);
        if (!converter)
            return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, name,
                                   "@ziqstr_CAudioParamInfo_parseConverterNames_ConverterNotFound Audio parameter "
                                   "converter '%1' not found.",
                                   path);
        converters.add(cptr<CAudioParamConverter const*>(converter));
    }
    if (converters.getItemCount() < elementSize)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, name,
                               "@ziqstr_CAudioParamInfo_parseConverterNames_NotEnoughConverters Not enough converters "
                               "defined %1 (should be %2).",
                               CString::itos(converters.getItemCount()), CString::itos(elementSize));
    return 0;
}

namespace {

// One limit per component from a blank-separated text; `which` is the
// message of a text with too few pieces.
long parseLimits(CAudioParamInfo& info, CString const& text, CArray<double, 32>& out, char const* which, int line,
                 CArray<double, 32> const* minimum)
{
    // Pieces past elementSize are ignored; fewer pieces than elementSize give the `which` error.
    CStructArray<CString, 32> pieces;
    text.split(pieces, ' ', true);
    if (pieces.getItemCount() < info.elementSize)
        return createErrorCode(0, ZIQ_SOURCE_PATH, line, info.name, which, CString::itos(pieces.getItemCount()),
                               CString::itos(info.elementSize));
    out.setItemCount(info.elementSize);
    for (int k = 0; k < info.elementSize; ++k) {
        CAudioParamConverter const* converter = info.getConverter(k);
        out[k] = converter ? converter->convertStringToRealInit(info, k, pieces[k], nullptr) : 0.0;
        // Only the maximum pass gets a minimum. For example, min "0 1" with max "0 2" fails at
        // element 0.
        if (minimum && out[k] - (*minimum)[k] == 0)
            return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, info.name,
                                   "@ziqstr_CAudioParamInfo_parseMinMaxValues_Zero Zero default min-max values "
                                   "difference detected in element %1.",
                                   CString::itos(k));
    }
    return 0;
}

} // namespace

long CAudioParamInfo::parseMinMaxValues(CString const& minText, CString const& maxText)
{
    // String and raw components read no texts: every component gets 0 to ItemIdMax.
    if (dataType != DataReal) {
        minValues.setItemCount(elementSize);
        maxValues.setItemCount(elementSize);
        for (int k = 0; k < elementSize; ++k) {
            minValues[k] = 0.0;
            maxValues[k] = ItemIdMax;
        }
        return 0;
    }
    if (long err = parseLimits(*this, minText, minValues,
                               "@ziqstr_CAudioParamInfo_parseMinMaxValues_NotEnoughMin Not enough minimum values "
                               "defined %1 (should be %2).",
                               __LINE__, nullptr))
        return err;
    return parseLimits(*this, maxText, maxValues,
                       "@ziqstr_CAudioParamInfo_parseMinMaxValues_NotEnoughMax Not enough maximum values defined %1 "
                       "(should be %2).",
                       __LINE__, &minValues);
}

// A ';' ends a group, a ',' ends an element and, when elementSize is above 1, a blank ends a
// component; the end of the text acts as ';'. With elementSize 2, "1 2,3 4;5 6" gives group 0 with
// elements (1,2) and (3,4), and group 1 with (5,6).
long CAudioParamInfo::parseDefValues(CString const& text)
{
    defValues.clear();
    defData.clear();
    int const length = text.getLength();
    int k = 0, e = 0, g = 0;
    int start = 0;
    for (int i = 0; i <= length; ++i) {
        bool const atEnd = i == length;
        uint32_t const c = atEnd ? ';' : text[i];
        // With elementSize 1, a blank stays inside the piece that goes to the converter.
        bool const blank = !atEnd && c == ' ' && elementSize > 1;
        if (!atEnd && !blank && c != ',' && c != ';')
            continue;
        // An empty piece fails, as in "1,,2" or a trailing comma.
        if (i == start || !pushDefValue(text.substr(start, i - start), g, e, k))
            return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, name,
                                   "@ziqstr_CAudioParamInfo_parseDefValues_Error Default values parsing error.");
        // A comma, semicolon or the end must come after the last component; with elementSize 2,
        // "1,2" fails at position 1.
        if (!blank && k != elementSize - 1)
            return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, name,
                                   "@ziqstr_CAudioParamInfo_parseDefValues_NoElements Not enough default elements at "
                                   "pos %1.",
                                   CString::itos(i));
        if (atEnd)
            return 0;
        start = i + 1;
        if (blank) {
            ++k;
        } else if (c == ',') {
            ++e;
            k = 0;
        } else {
            ++g;
            e = 0;
            k = 0;
        }
    }
    return 0;
}

// Refuses out-of-range indexes, a group beyond the next new one, a new group that does not start
// at element 0, and an element past the next one in its group.
bool CAudioParamInfo::pushDefValue(CString const& text, int group, int element, int component)
{
    if (component < 0 || component >= elementSize || element < 0 || group < 0 || group > defValues.getItemCount())
        return false;
    // Elements arrive in order: a group may only grow by the next element.
    int const at = element * elementSize;
    if (group < defValues.getItemCount() && defValues[group].getSize() < at)
        return false;
    if (group == defValues.getItemCount() && element > 0)
        return false;

    double number = 0;
    // Real texts go through the component's converter and fail without one. A string text is
    // stored in defData and its item id becomes the number; raw data gets an empty item.
    if (dataType == DataReal) {
        CAudioParamConverter const* converter = getConverter(component);
        bool ok = false;
        if (converter)
            number = converter->convertStringToReal(*this, component, text, &ok);
        if (!ok)
            return false;
    } else if (dataType == DataString) {
        number = defData.addString(text);
    } else {
        number = defData.addEmptyRawData();
    }

    if (group == defValues.getItemCount())
        defValues.add();
    CAudioParamGroupValues& values = defValues[group];
    // The first component to reach a new element grows the buffer by one element of zeros; with
    // elementSize 2, element 1 grows it from 2 to 4 numbers.
    if (values.getSize() == at) {
        values.increaseCapacity(at + elementSize);
        for (int i = at; i < at + elementSize; ++i)
            values[i] = 0.0;
    }
    values[at + component] = number;
    return true;
}

} // namespace ziq
