/*
 * Builds storage layouts and change records from plain vectors, applies them to a
 * CAudioParamStorage, reads a group back as numbers or UTF-8 texts, and assembles expected
 * serialized bytes to compare with what the storage stores. changeOf is the common path: apply and
 * applyTexts wrap it with the storage's own layout, and the tests then read results back with
 * valuesOf or textsOf. put32, putDouble, putString, ints and operator+ build expected records
 * piece by piece, to be compared with recordOf.
 */
#pragma once
// Storages and changes for the parameter storage tests: layouts, changes
// built from plain vectors, the values and texts of a group, record bytes.
#include <string>
#include <vector>

#include "Audio/Params/CAudioParamChangeData.h"
#include "Audio/Params/CAudioParamStorage.h"
#include "Core/StreamTestSupport.h"

namespace ziq::test {

inline CAudioParamStorageInfo layoutOf(int elementSize, int dataType, bool singleGroup = false,
                                       bool singleElement = false)
{
    CAudioParamStorageInfo info;
    info.elementSize = elementSize;
    info.dataType = dataType;
    info.isSingleGroup = singleGroup;
    info.isSingleElement = singleElement;
    return info;
}

inline CAudioParamStorageInfo const RealLayout = layoutOf(1, CAudioParamStorageInfo::DataReal);
inline CAudioParamStorageInfo const StringLayout = layoutOf(1, CAudioParamStorageInfo::DataString);

inline CAudioParamChangeData changeOf(CAudioParamStorageInfo const& info, int group, int first,
                                      std::vector<double> const& values, bool setCount = false,
                                      CAudioParamData const* items = nullptr)
{
    CAudioParamChangeData change;
    change.group = group;
    change.firstElement = first;
    // Counts whole elements: 6 values with element size 2 give 3 elements, and 5 values give 2
    // because the remainder is dropped; an element size of 0 or less gives 0 instead of dividing
    // by zero.
    change.elementCount = info.elementSize > 0 ? static_cast<int>(values.size()) / info.elementSize : 0;
    change.isSetCount = setCount;
    change.info = info;
    // An empty vector gives a null values pointer; otherwise the change only points into `values`,
    // so the vector must outlive every use of the change.
    change.values = values.empty() ? nullptr : values.data();
    change.data = items;
    return change;
}

// Applies a change of the storage's own layout.
inline void apply(CAudioParamStorage& s, int group, int first, std::vector<double> const& values, bool setCount = false)
{
    s.setElements(changeOf(s.info, group, first, values, setCount));
}

// Applies string elements, each text a new item of the change's own list.
inline void applyTexts(CAudioParamStorage& s, int group, int first, std::vector<std::string> const& texts,
                       bool setCount = false)
{
    CAudioParamData items;
    items.addString("unused"); // ids of the change differ from the storage's
    std::vector<double> ids;
    for (auto const& t : texts)
        ids.push_back(items.addString(CString(t.c_str())));
    s.setElements(changeOf(s.info, group, first, ids, setCount, &items));
}

inline std::vector<double> valuesOf(CAudioParamStorage const& s, int group)
{
    // Numbers to read are elements times element size: 3 elements of size 2 read 6 doubles. An
    // empty group returns an empty vector without using the pointer.
    int n = s.getElementCount(group) * s.info.elementSize;
    double const* v = s.getGroupValues(group);
    return n > 0 ? std::vector<double>(v, v + n) : std::vector<double>();
}

inline std::vector<std::string> textsOf(CAudioParamStorage const& s, int group)
{
    std::vector<std::string> out;
    for (double id : valuesOf(s, group))
        out.push_back(utf8Of(s.data.getString(CAudioParamData::idOfValue(id))));
    return out;
}

inline Bytes recordOf(CAudioParamStorage const& s, int group = -1)
{
    VectorOutput out;
    // A nonzero result from store is reported as a test failure, but the bytes written so far are
    // still returned; group -1 is passed through unchanged.
    EXPECT_EQ(s.store(out, group), 0);
    return out.bytes;
}

inline void put32(Bytes& b, int v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<unsigned char>(static_cast<unsigned>(v) >> (8 * i)));
}

inline void putDouble(Bytes& b, double v)
{
    unsigned char raw[8];
    // Copies the double's raw bytes in host order; memcpy reads them without breaking aliasing
    // rules.
    std::memcpy(raw, &v, 8);
    b.insert(b.end(), raw, raw + 8);
}

inline void putString(Bytes& b, std::string const& s)
{
    // The text goes out as a 32-bit byte count followed by its bytes, with no terminator.
    put32(b, static_cast<int>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
}

inline Bytes ints(std::initializer_list<int> values)
{
    Bytes b;
    for (int v : values)
        put32(b, v);
    return b;
}

inline Bytes operator+(Bytes a, Bytes const& b)
{
    // `a` is taken by value, so the left operand passed in is left unchanged.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace ziq::test
