#pragma once
// Turns the spectrum records of a set of channels into one drawable curve:
// the switched-on channels are combined into a sum record, the transform
// bins are mapped onto a logarithmic frequency axis one pixel column per
// point, optionally smoothed in fractional-octave bands, tilted around
// 1 kHz, normalised to a transform length of 2048 and raised by a gain. Each
// point is the level in dB or a y position between two levels.
//
// The owning view writes the settings fields directly and reads `curve`;
// whoever changes `slope` sets `tableMinFreq` to -1 so that the cached level
// table is rebuilt. Main thread only.
#include "Audio/Visualization/CAudioVizData.h"
#include "Core/Containers/CArray.h"
#include "Core/Memory/CBuffer.h"
#include "Core/Memory/CMemoryBlockPoolAllocator.h"
#include "Core/Memory/CPtrKeeper.h"
#include "UI/Graphics/CRectangle.h"

namespace ziq {

// Interpolates between y1 (x = 0) and y2 (x = 1) from four equally spaced
// values: the mean of a monotone-limited cubic Hermite segment and one with
// softened end slopes, so that peaks do not overshoot.
template <class T, class X>
T calcInterp3p4Spec(X x, T y0, T y1, T y2, T y3)
{
    auto sgn = [](T v) { return v >= 0 ? T(1) : T(-1); };
    auto abs = [](T v) { return v < 0 ? -v : v; };
    auto min3 = [](T a, T b, T c) {
        T m = a < b ? a : b;
        return m < c ? m : c;
    };
    T const d0 = y1 - y0, d1 = y2 - y1, d2 = y3 - y2;
    T const m1 = (sgn(d0) + sgn(d1)) * min3(abs(d0), abs(d1), abs((d0 + d1) / 4));
    T const m2 = (sgn(d1) + sgn(d2)) * min3(abs(d1), abs(d2), abs((d1 + d2) / 4));
    T const a = m1 + m2 - T(3.3) * d1 + T(0.3) * (y3 - y0);
    T const b = 3 * d1 - 2 * m1 - m2 + T(0.6) * y0 - T(2.1) * y1 + T(1.8) * y2 - T(0.3) * y3;
    T const c = m1 + T(0.5) * y2 - T(0.3) * y0 - T(0.2) * y1;
    return T(0.5) * (((a * x + b) * x + c) * x + 2 * y1);
}

class CSpectrumBuilder {
public:
    using CLevels = CBuffer<double, 48, CZiqMemAllocator>;
    using CCurve = CBuffer<CPoint, 48, CZiqMemAllocator>;

    // Rows of the smoothing tables: `smoothing` 1 .. 13 picks row
    // smoothing - 1; 0 is no smoothing.
    static constexpr int SmoothingRows = 13;
    static int const SmoothingBandsPerOctave[SmoothingRows];
    static double const SmoothingWidth[SmoothingRows];

    CSpectrumBuilder() = default;
    ~CSpectrumBuilder();
    CSpectrumBuilder(CSpectrumBuilder const&) = delete;
    CSpectrumBuilder& operator=(CSpectrumBuilder const&) = delete;

    // Rebuilds `sum`, then `curve`. usePeak: a column covering several
    // levels takes the largest level in dB (else the level of the mean
    // magnitude); with it and without smoothing the sum's levels are left
    // in dB. toPixels: y is a position between topY and bottomY (else the
    // level in dB).
    void buildSpectrum(bool usePeak, bool toPixels);
    // Rebuilds `sum` alone.
    void updateSpectrumSum();

    // The UI parameter's value as a smoothing row: rounded half away from
    // zero and held to 0 .. 13; not a number is 0.
    void setSmoothing(double value);

    // One record and one switch per channel.
    CStructArray<CAudioVizDataSpectrum, 32> channelSpectra;
    CArray<bool, 32> channelEnabled;
    // One point per column; its size is the point count.
    CCurve curve;

    double slope = 0.0; // dB per octave, pivot 1000 Hz
    int smoothing = 0;  // values outside 0 .. 13 are read as the nearest end
    double minFreq = 0.0;
    double maxFreq = 0.0;
    int width = 0;
    double minDB = 0.0;
    double maxDB = 0.0;
    double gain = 0.0;
    double originX = 0.0;
    double topY = 0.0;
    double bottomY = 0.0;

    // Per column: tilt plus normalisation, kept for the keys below.
    CLevels levelTable;
    int tableFftSize = 0;
    double tableMinFreq = 0.0;
    double tableMaxFreq = 0.0;

    double sumSampleRate = 0.0;
    int sumValueCount = 0;
    // The switched-on channels combined; made on first use.
    CPtrKeeper<CAudioVizDataSpectrum*> sum;
    // Whether the last build turned the sum's levels into dB (a peak build
    // without smoothing that got past its checks); else they are linear.
    bool isSumInDecibels = false;

private:
    // The levels the columns read: dB and linear, their count, and where
    // the columns sit on their index axis.
    struct CSources;

    // The bands of fractional-octave smoothing.
    void buildBands(int row, double binsPerHz, CLevels const& dbLevels, CLevels& bandDB, CLevels& bandLinear,
                    int& nBelow) const;
    void buildColumns(CSources const& sources, bool usePeak, bool toPixels);
};

} // namespace ziq
