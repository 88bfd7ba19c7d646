#pragma once
// Whole counts that containers read from a parameter copy: the levels of a
// stack, the bands of a multiband process.
#include "Audio/Params/CAudioParamStorage.h"

namespace ziq {

class CAudioProcessCount {
public:
    // The value a count is taken from for a channel group: 1 while the copy
    // has no layout; else the first number of the group (group 0 for a
    // single-group parameter) when it holds an element, else the first
    // default number.
    static double getGroupValue(const CAudioParamStorage& storage, int group);
    // Halves go away from zero (2.5 gives 3, -2.5 gives -3). Values beyond
    // the int range saturate and NaN gives 0, so no conversion overflows.
    static int roundCount(double value);
    static int getCount(const CAudioParamStorage& storage, int group)
    {
        return roundCount(getGroupValue(storage, group));
    }
};

} // namespace ziq
