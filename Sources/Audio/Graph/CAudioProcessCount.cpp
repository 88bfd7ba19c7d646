/*
 * Takes a count from a parameter copy for a channel group and rounds it to an int.
 */
#include "Audio/Graph/CAudioProcessCount.h"

#include <climits>
#include <cmath>

namespace ziq {

double CAudioProcessCount::getGroupValue(const CAudioParamStorage& storage, int group)
{
    if (!storage.isInfoSet)
        return 1.0;
    const int g = storage.info.isSingleGroup ? 0 : group;
    if (const double* values = storage.getGroupValues(g))
        return values[0];
    return storage.getDefElement(0)[0];
}

int CAudioProcessCount::roundCount(double value)
{
    if (std::isnan(value))
        return 0;
    // Truncating after adding or subtracting 0.5 rounds outward: 3.5 gives 4, -1.5 gives -2, 1.4
    // gives 1.
    const double r = std::trunc(value >= 0 ? value + 0.5 : value - 0.5);
    if (r >= double(INT_MAX))
        return INT_MAX;
    if (r <= double(INT_MIN))
        return INT_MIN;
    return int(r);
}

} // namespace ziq
