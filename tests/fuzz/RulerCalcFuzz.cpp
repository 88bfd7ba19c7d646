// libFuzzer target: the ruler's stepping text, value range, scale power,
// axis and window through the parser and the calculator. Every update must
// end within the passes' bounds, whatever steps, ranges and windows it gets,
// and every title must stay within its buffer.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "UI/Controls/Rulers/CRuler.h"
#include "UI/Controls/Rulers/CRulerCalc.h"

namespace {

// Reads a double from the bytes: raw bits, so NaN, infinities, denormals
// and huge values all occur.
double takeDouble(uint8_t const*& data, size_t& size)
{
    double value = 0.0;
    size_t const n = size < sizeof value ? size : sizeof value;
    std::memcpy(&value, data, n);
    data += n;
    size -= n;
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 2)
        return 0;
    uint8_t const flags = data[0];
    uint8_t const textLength = data[1];
    data += 2;
    size -= 2;
    ziq::CRulerCalc calc;
    calc.minValue = takeDouble(data, size);
    calc.maxValue = takeDouble(data, size);
    calc.scalePower = takeDouble(data, size);
    calc.visibleFrom = takeDouble(data, size);
    calc.visibleTo = takeDouble(data, size);
    // A real axis: up to a few thousand pixels either way.
    double const axis = std::fmod(std::fabs(takeDouble(data, size)), 4096.0);
    bool const isVertical = flags & 1;
    calc.coordStart = isVertical ? 0.0 : (std::isnan(axis) ? 0.0 : axis);
    calc.coordEnd = isVertical ? (std::isnan(axis) ? 0.0 : axis) : 0.0;
    calc.isLogarithmic = flags & 2;
    calc.isWaveform = flags & 4;
    calc.lineCount = flags & 8 ? int(flags >> 4) : 0;
    calc.labelSize = flags & 16 ? 13.0 : 0.0;
    calc.minStepSpacing = 1.2 * calc.labelSize;
    calc.labelFormat = flags & 32 ? "%.0f" : "%.2f k%%";
    size_t const n = textLength < size ? textLength : size;
    std::string const stepping(reinterpret_cast<char const*>(data), n);
    data += n;
    size -= n;
    std::string const format(reinterpret_cast<char const*>(data), size);
    if (flags & 64)
        calc.labelFormat = ziq::CString(format.c_str());
    ziq::CRuler::parseRulerStepping(ziq::CString(stepping.c_str()), calc.steppingItems);
    calc.updatePositions(isVertical);
    for (int i = 0; i < calc.labels.getItemCount(); ++i) {
        if (calc.labels[i].second.getLength() > 64)
            std::abort();
    }
    return 0;
}
