#pragma once
// CAudioSpline: renders a uniform Catmull-Rom curve (or straight lines)
// through a list of points into a grid of evenly spaced samples, for the
// control surface's freeform drawing. The weights of each sub-step are
// computed once by init; rendering allocates nothing.
#include <cstdint>

namespace ziq {

class CAudioSpline {
public:
    // Catmull-Rom basis with tension 0.5: rows t^3, t^2, t, 1; columns the
    // points P(i - 1), P(i), P(i + 1), P(i + 2) of the segment P(i)..P(i + 1).
    static constexpr double CatmullRomBias[4][4] = {
        {-0.5, 1.5, -1.5, 0.5}, {1.0, -2.5, 2.0, -0.5}, {-0.5, 0.0, 0.5, 0.0}, {0.0, 1.0, 0.0, 0.0}};
    // Samples above this are not drawn yet.
    static constexpr double UnsetLimit = 1e29;
    static constexpr double UnsetMarker = 1e30;

    CAudioSpline() = default;
    CAudioSpline(CAudioSpline const&) = delete;
    CAudioSpline& operator=(CAudioSpline const&) = delete;
    ~CAudioSpline();

    // A table of stepCount entries of four weights, entry k - 1 for
    // t = k / stepCount; a count below 1 leaves no table.
    void init(int stepCount, double stepDensity, bool isLinear);
    // Renders the count points (x in 0 to 1) into out[0 .. outCount - 1]:
    // sample j stands for x = j / (outCount - 1), samples the curve does not
    // reach get fill, and step >= 2 averages the grid down to
    // (outCount - 1) / step + 1 values at the front of out. Without a table
    // the points are joined by straight lines.
    void buildSpline(double const* xs, double const* ys, int count, double* out, int outCount, double fill,
                     int step) const;

    // How many sub-steps draw a segment of that chord on a grid of outCount
    // samples: 1 (a straight line) up to stepCount.
    int getSubStepCount(double chord, int outCount) const;

    // Halves away from zero; NaN counts as 0 and the result stays far inside
    // the int range.
    static int nearest(double value);

    int32_t stepCount = 0;
    double stepDensity = 0.0;
    double* weights = nullptr; // 4 * stepCount, pool memory, owned

private:
    void release();
    // One line of the rasteriser: the first value written into a sample
    // stays.
    static void drawLine(double* out, int outCount, double px, double py, double qx, double qy);
};

} // namespace ziq
