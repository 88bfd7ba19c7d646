// The editor's interface preferences: the precision curves, the switches,
// and what a settings object holds before any value reached it.
#include <gtest/gtest.h>

#include <cmath>

#include "Core/ObjectTestSupport.h"
#include "UI/Windows/CGlobalSettings.h"

namespace ziqtest {
namespace {

using ziq::CGlobalSettings;

// Each test gets its own settings object, built as "global-settings" under a fresh root once its
// class is registered.
class GlobalSettings : public TreeFixture {
protected:
    void SetUp() override
    {
        TreeFixture::SetUp();
        // The class has to be registered under its tag before build can create it, and the
        // handlers registered here are what the tests' setAttribute calls reach.
        ensureClass(CGlobalSettings::Tag, &CGlobalSettings::create, &CGlobalSettings::registerHandlers);
        settings = static_cast<CGlobalSettings*>(build(makeRoot(), "global-settings", CGlobalSettings::Tag));
    }

    CGlobalSettings* settings = nullptr;
};

// Nothing is set here, so the object is read as created. These zeros are not what a preference of
// 0 yields: drag precision "0" gives 0.05, as the next test shows.
TEST_F(GlobalSettings, NeverAppliedSettingsHoldTheirCreationValues)
{
    EXPECT_EQ(settings->dragPrecision, 0.0);
    EXPECT_EQ(settings->mouseWheelPrecision, 0.0);
    EXPECT_EQ(settings->shiftKeyPrecision, 0.0);
    EXPECT_EQ(settings->oversamplingLevel, 0);
    EXPECT_TRUE(settings->isShowKnobLabels);
    EXPECT_TRUE(settings->isShowVirtualKeyboard);
    EXPECT_FALSE(settings->isTabletMode);
    EXPECT_FALSE(settings->isRadialKnobMode);
}

// All rows act on the same object in order, each setting one attribute and reading back one field.
// The drag rows fit 0.05 * 0.02^p: p = 0.8 gives 0.05 * 0.0437 = 0.0021866, and p = 2 gives 0.05 *
// 0.0004 = 0.00002. The shift rows fit (2/3) * 0.15^p: p = 0.5 gives 0.6667 * 0.3873 = 0.2582.
TEST_F(GlobalSettings, PreferencesBecomeFactorsAndFlags)
{
    enum Field { Drag, Wheel, Shift, Oversampling, Radial, Labels, Keyboard, Tablet };
    struct Case {
        char const* attribute;
        char const* value;
        Field field;
        double expected;
        // The bound passed to EXPECT_NEAR is expected * tolerance, so any row expecting 0 has to
        // use exact comparison, because a relative bound on 0 is 0.
        double tolerance; // relative; 0 for exact
    } const cases[] = {
        {"drag-precision", "0", Drag, 0.05, 1e-15},
        {"drag-precision", "1", Drag, 0.001, 1e-14},
        {"drag-precision", "0.8", Drag, 0.00218672, 1e-5},
        {"drag-precision", "2", Drag, 0.00002, 1e-12}, // not clamped
        {"shift-key-precision", "0", Shift, 0.6666666666666666, 1e-15},
        {"shift-key-precision", "1", Shift, 0.1, 1e-14},
        {"shift-key-precision", "0.5", Shift, 0.258199, 1e-5},
        {"shift-key-precision", "fine", Shift, 0.6666666666666666, 1e-15}, // unconvertible: as 0
        {"mouse-wheel-precision", "0.5", Wheel, 0.0316228, 1e-5},
        {"mouse-wheel-precision", "0", Wheel, 0.2, 1e-15},
        {"oversampling-level", "3", Oversampling, 3, 0},
        {"oversampling-level", "abc", Oversampling, 0, 0},
        {"radial-knob-mode", "true", Radial, 1, 0},
        {"show-knob-labels", "false", Labels, 0, 0},
        {"show-knob-labels", "maybe", Labels, 0, 0},
        {"show-virtual-keyboard", "false", Keyboard, 0, 0},
        {"tablet-mode", "true", Tablet, 1, 0},
        {"tablet-mode", "abc", Tablet, 0, 0},
    };
    for (auto const& c : cases) {
        // Unconvertible values such as "fine" or "abc" still return 0 here. They land as if the
        // preference were 0 or false.
        ASSERT_EQ(settings->setAttribute(c.attribute, c.value, true), 0);
        // Int and bool fields convert to double, so a true flag reads 1 and false reads 0, and
        // flags share the expected column with factors.
        double const got = c.field == Drag           ? settings->dragPrecision
                           : c.field == Wheel        ? settings->mouseWheelPrecision
                           : c.field == Shift        ? settings->shiftKeyPrecision
                           : c.field == Oversampling ? settings->oversamplingLevel
                           : c.field == Radial       ? settings->isRadialKnobMode
                           : c.field == Labels       ? settings->isShowKnobLabels
                           : c.field == Keyboard     ? settings->isShowVirtualKeyboard
                                                     : settings->isTabletMode;
        // A tolerance of 0 picks exact comparison; the oversampling and flag rows use it. "maybe"
        // turns show-knob-labels off even though its creation value is on.
        if (c.tolerance > 0)
            EXPECT_NEAR(got, c.expected, c.expected * c.tolerance) << c.attribute << " " << c.value;
        else
            EXPECT_EQ(got, c.expected) << c.attribute << " " << c.value;
    }
}

} // namespace
} // namespace ziqtest
