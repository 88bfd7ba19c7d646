// libFuzzer target: undo steps. The bytes are edits of three storages
// (groups, elements, counts and the defaults group 9999 as an editor may send
// them); the edits after the first `setup` ones are captured into one step.
// Applying the step's original state must bring every storage back to what
// it held before the step, and applying its new state must give what the
// edits left.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Audio/Params/CAudioParamChangeData.h"
#include "Audio/Params/CAudioParamStorage.h"
#include "Audio/Params/CAudioParamUndoData.h"

namespace {

constexpr int StorageCount = 3;

struct Storages : ziq::CAudioParamUndoTarget {
    ziq::CAudioParamStorage s[StorageCount];

    void beginUndoBatch() override {}
    void endUndoBatch() override {}
    void applyUndoChange(ziq::CString const& name, ziq::CAudioParamChangeData const& change) override
    {
        int const i = name.getLength() == 1 ? static_cast<int>(name[0]) - 'a' : -1;
        if (i < 0 || i >= StorageCount)
            std::abort();
        s[i].setElements(change);
    }
};

// Defaults and every group's numbers, a missing group as an empty one.
std::vector<std::vector<double>> stateOf(ziq::CAudioParamStorage const& s)
{
    std::vector<std::vector<double>> state;
    int const esize = s.info.elementSize;
    double const* defaults = s.getDefElementCount() ? s.getDefElement(0) : nullptr;
    state.emplace_back(defaults, defaults + s.getDefElementCount() * esize);
    for (int g = 0; g < ziq::CAudioParamStorage::MaxGroupCount; ++g) {
        int const n = g < s.groupCount ? s.getElementCount(g) : 0;
        double const* v = n ? s.getGroupValues(g) : nullptr;
        state.emplace_back(v, v + n * esize);
    }
    return state;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    Storages p;
    for (int i = 0; i < StorageCount; ++i) {
        ziq::CAudioParamStorageInfo layout;
        layout.elementSize = i == 2 ? 2 : 1;
        layout.dataType = ziq::CAudioParamStorageInfo::DataReal;
        p.s[i].setInfo(layout);
    }
    int const setup = data[0] % 8;
    ziq::CAudioParamUndoData step("fuzz", false, -1);
    std::vector<std::vector<double>> before[StorageCount];
    size_t at = 1;
    for (int edit = 0; at + 4 <= size; ++edit) {
        if (edit == setup)
            for (int i = 0; i < StorageCount; ++i)
                before[i] = stateOf(p.s[i]);
        int const i = data[at] % StorageCount;
        int const group = data[at + 1] % 5 == 4 ? ziq::CAudioParamStorage::DefaultsGroup : data[at + 1] % 5;
        int const first = data[at + 2] % 8;
        int const count = data[at + 3] % 8;
        bool const setCount = data[at + 3] & 0x80;
        at += 4;
        ziq::CAudioParamStorage& s = p.s[i];
        std::vector<double> values(static_cast<size_t>(count * s.info.elementSize) + 1);
        for (size_t k = 0; k + 1 < values.size() && at < size; ++k)
            values[k] = data[at++] / 16.0;
        ziq::CAudioParamChangeData change;
        change.group = group;
        change.firstElement = group == ziq::CAudioParamStorage::DefaultsGroup ? 0 : first;
        change.elementCount = count;
        change.isSetCount = setCount || group == ziq::CAudioParamStorage::DefaultsGroup;
        change.info = s.info;
        change.values = values.data();
        char const nameText[2] = {static_cast<char>('a' + i), 0};
        ziq::CString const name(nameText);
        bool const captured = edit >= setup;
        if (captured)
            step.storeOriginalData(name, group, s, false);
        s.setElements(change);
        if (captured)
            step.storeNewData(name, group, s, false);
    }
    if (before[0].empty())
        return 0; // no edit was captured
    std::vector<std::vector<double>> after[StorageCount];
    for (int i = 0; i < StorageCount; ++i)
        after[i] = stateOf(p.s[i]);
    step.loadOriginalState(p);
    for (int i = 0; i < StorageCount; ++i)
        if (stateOf(p.s[i]) != before[i])
            std::abort();
    step.loadNewState(p);
    for (int i = 0; i < StorageCount; ++i)
        if (stateOf(p.s[i]) != after[i])
            std::abort();
    return 0;
}
