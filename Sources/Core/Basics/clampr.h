#pragma once
// clampr: a value held within [low, high]. Anything that does not compare
// (NaN) gives low, so a broken computation never reaches a parameter.
namespace ziq {

template <class T>
T clampr(T const& value, T low, T high)
{
    if (!(value >= low))
        return low;
    return high < value ? high : value;
}

} // namespace ziq
