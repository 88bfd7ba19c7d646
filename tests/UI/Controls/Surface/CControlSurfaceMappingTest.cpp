// Parameter values to positions on the control surface's axes and back:
// linear, logarithmic and power ranges, the cases that map unchanged, and
// degenerate ranges, which must never give NaN.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>

#include "UI/Controls/Surface/CControlSurfaceVisual.h"

using namespace ziq;

namespace {

using CSRange = CControlSurfaceBase::CAxisRange;

// The steps as written: display value of the automation, its place on the
// axis range, then the power; and back through the range's own curve.
double mappingPlainToPosition(double a, double dmin, double dmax, CSRange const& r)
{
    double d = r.isLog ? dmin * std::pow(dmax / dmin, a) : dmin + (dmax - dmin) * a;
    double t = r.isLog ? std::log(d / r.min) / std::log(r.max / r.min) : (d - r.min) / (r.max - r.min);
    return r.scalePower == 1.0 ? t : std::pow(t, r.scalePower);
}

} // namespace

TEST(ControlSurfaceMapping, WorkedValuesAndDegenerateRanges)
{
    double const third = std::log(10.0) / std::log(1000.0);
    double const nearOne = 1.0 + 2.220446049250313e-16;
    struct Case {
        char const* what;
        double automation;
        double dmin, dmax;
        CSRange range;
        double position; // automation -> position
        double back;     // position -> automation (NaN: not checked)
    };
    double const unchecked = std::numeric_limits<double>::quiet_NaN();
    Case const cases[] = {
        {"linear 0..100 at 0.25", 0.25, 0, 100, {0, 100, false, 1}, 0.25, 0.25},
        {"log 20..20000 over 20..20000", 0.5, 20, 20000, {20, 20000, true, 1}, 0.5, 0.5},
        {"log 20..20000 over 20..2000", 0.5, 20, 2000, {20, 20000, true, 1}, third, 0.5},
        {"power 2", 0.5, 0, 1, {0, 1, false, 2}, 0.25, 0.5},
        {"power within epsilon of 1", 0.3, 0, 1, {0, 1, false, nearOne}, 0.3, 0.3},
        {"not clamped", 1.5, 0, 100, {0, 100, false, 1}, 1.5, 1.5},
        // Degenerate: finite answers only.
        {"negative position under power 2", -0.5, 0, 1, {0, 1, false, 2}, 0.0, unchecked},
        {"equal log bounds give 0 and the minimum back",
         0.5,
         20,
         2000,
         {100, 100, true, 1},
         0.0,
         std::log(100.0 / 20.0) / std::log(100.0)},
        {"log range with a zero bound", 0.5, 20, 2000, {0, 100, true, 1}, 0.0, 0.0},
        {"zero-width linear range", 0.5, 0, 1, {5, 5, false, 1}, 0.0, 5.0},
        {"equal positive display bounds", 0.5, 50, 50, {20, 20000, true, 1}, std::log(2.5) / std::log(1000.0), 0.0},
        {"non-positive display bound", 0.5, 0, 2000, {20, 20000, true, 1}, 0.0, 0.0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        double const t = CControlSurfaceBase::automationToPosition(c.automation, c.dmin, c.dmax, c.range);
        EXPECT_NEAR(t, c.position, 1e-12);
        double const a = CControlSurfaceBase::positionToAutomation(t, c.dmin, c.dmax, c.range);
        EXPECT_TRUE(std::isfinite(a));
        if (!std::isnan(c.back)) {
            EXPECT_NEAR(a, c.back, 1e-12);
        }
    }
    // A negative position under a power has no real root: still finite.
    EXPECT_EQ(CControlSurfaceBase::positionToAutomation(-0.25, 0, 1, {0, 1, false, 2}), 0.0);
}

TEST(ControlSurfaceMapping, RandomRoundTripsAgreeWithThePlainSteps)
{
    std::mt19937_64 rng(116);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int i = 0; i < 3000; ++i) {
        CSRange r;
        r.isLog = i % 3 == 1;
        r.scalePower = i % 3 == 2 ? 0.25 + 3.0 * unit(rng) : 1.0;
        r.min = r.isLog ? 1.0 + 100.0 * unit(rng) : -50.0 + 100.0 * unit(rng);
        r.max = r.min + (r.isLog ? 1.0 + 20000.0 * unit(rng) : 1.0 + 100.0 * unit(rng));
        // The display range lies inside the axis range, so positions are 0..1.
        double const dmin =
            r.isLog ? r.min * std::pow(r.max / r.min, 0.4 * unit(rng)) : r.min + 0.4 * (r.max - r.min) * unit(rng);
        double const dmax =
            r.isLog ? r.max / std::pow(r.max / r.min, 0.4 * unit(rng)) : r.max - 0.4 * (r.max - r.min) * unit(rng);
        double const a = unit(rng);
        SCOPED_TRACE(i);
        double const t = CControlSurfaceBase::automationToPosition(a, dmin, dmax, r);
        EXPECT_NEAR(t, mappingPlainToPosition(a, dmin, dmax, r), 1e-12);
        EXPECT_NEAR(CControlSurfaceBase::positionToAutomation(t, dmin, dmax, r), a, 1e-12);
    }
}

TEST(ControlSurfaceMapping, MapsUnchangedWithoutARangeOrInSimpleXYMode)
{
    std::unique_ptr<CControlSurface> cs(static_cast<CControlSurface*>(CControlSurface::create()));
    int const layer = cs->addLayer("l");
    // No range and no parameter bound: the value itself, also outside 0..1.
    for (double v : {-0.5, 0.25, 1.75}) {
        EXPECT_EQ(cs->convertAutomationToNormVisualPos(v, false, layer), v);
        EXPECT_EQ(cs->convertNormVisualPosToAutomation(v, true, layer), v);
    }
    cs->isSimpleXYParamMode = true;
    cs->isSimpleXYIgnoreMinMax = true;
    EXPECT_EQ(cs->convertAutomationToNormVisualPos(3.0, true, layer), 3.0);
    EXPECT_EQ(cs->convertNormVisualPosToAutomation(-2.0, false, layer), -2.0);
}
