#pragma once
// Description of one audio parameter: the shape of its value, how each
// component is converted and bounded, default values, state names and the
// flags that decide where it lives and whether it is stored. Filled once by
// its definition object; copies travel with every parameter and, as the
// description record, to the editor.
#include "Audio/Params/CAudioParamData.h"
#include "Core/Containers/CArray.h"
#include "Core/Containers/cptr.h"
#include "Core/Memory/CBuffer.h"
#include "Core/Text/CString.h"

namespace ziq {

class CAudioParamConverter;
class CInputStream;
class COutputStream;

using CAudioParamGroupValues = CBuffer<double, 64, CZiqMemAllocator>;

class CAudioParamInfo {
public:
    static constexpr int DataReal = 0;
    static constexpr int DataString = 1;
    static constexpr int DataRaw = 2;
    // Limits of every component of string and raw data (item ids).
    static constexpr double ItemIdMax = 8388608.0;
    // Most components an element may have; descriptions and records with
    // more are refused.
    static constexpr int MaxElementSize = 64;

    bool isDefined = false;
    int elementSize = 0;
    int dataType = DataReal;
    bool isSingleGroup = false;
    bool isSingleElement = false;
    bool isGlobal = false;
    bool isStorable = false;
    bool isPersistent = false;
    CString visualName;
    CString name;
    CString registryName;
    CStructArray<CString, 32> converterNames;
    // Objects of the shared tree; never owned.
    CInitArray<cptr<CAudioParamConverter const*>, 32> converters;
    CArray<double, 32> maxValues;
    CArray<double, 32> minValues;
    // One buffer per group: the group's elements one after another,
    // component by component.
    CStructArray<CAudioParamGroupValues, 32> defValues;
    CAudioParamData defData;
    CStructArray<CString, 32> stateNames;
    CStructArray<CString, 32> stateShortNames;

    CAudioParamInfo() = default;
    CAudioParamInfo(CAudioParamInfo const& other);
    CAudioParamInfo& operator=(CAudioParamInfo const& other);
    ~CAudioParamInfo() = default;

    long store(COutputStream& out) const;
    long load(CInputStream& in);

    long parseConverterNames();
    long parseMinMaxValues(CString const& minText, CString const& maxText);
    long parseDefValues(CString const& text);
    bool pushDefValue(CString const& text, int group, int element, int component);

    // The converter of a component, or null past the resolved ones.
    CAudioParamConverter const* getConverter(int component) const;
};

} // namespace ziq
