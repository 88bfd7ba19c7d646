// The ruler's calculator: ticks, hairlines and labels of one axis in the
// line-count, linear-label and stepping modes, on linear, logarithmic and
// mirrored axes, and passes that must end whatever steps and windows they get.
#include "UI/Controls/Rulers/CRulerCalc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "Core/ObjectTestSupport.h"
#include "UI/Params/CValueList.h"

using namespace ziq;
using namespace ziqtest;

namespace {

// "(position,title)" for each label, the position with two decimals.
std::string rulerCalcLabels(CRulerCalc const& calc)
{
    std::string out;
    for (int i = 0; i < calc.labels.getItemCount(); ++i) {
        char position[32];
        std::snprintf(position, sizeof position, "%.2f", calc.labels[i].first);
        out += std::string(out.empty() ? "" : " ") + "(" + position + "," + narrow(calc.labels[i].second) + ")";
    }
    return out;
}

// "L: p p p" per non-empty level, ascending; a tick-only item ends in "t".
std::string rulerCalcItems(CRulerCalc const& calc)
{
    std::string out;
    for (auto it = calc.hairlines.begin(); it != calc.hairlines.end(); ++it) {
        if (it->value.isEmpty())
            continue;
        out += std::string(out.empty() ? "" : " | ") + std::to_string(it->key) + ":";
        for (int i = 0; i < it->value.getItemCount(); ++i) {
            char position[32];
            std::snprintf(position, sizeof position, " %g%s", it->value[i].position,
                          it->value[i].isTickOnly ? "t" : "");
            out += position;
        }
    }
    return out;
}

// The inputs of the examples unless a case says otherwise: a vertical ruler
// from 0 down to 200, "%.0f", labels of 13 pixels at least 15.6 apart.
void rulerCalcDefaults(CRulerCalc& calc)
{
    calc.coordStart = 0;
    calc.coordEnd = 200;
    calc.labelFormat = "%.0f";
    calc.labelSize = 13;
    calc.minStepSpacing = 15.6;
    calc.scalePower = 1;
}

void rulerCalcStepping(CRulerCalc& calc, std::vector<CRulerCalc::CRulerSteppingItem> const& items)
{
    calc.steppingItems.clear();
    for (auto const& item : items)
        calc.steppingItems.add(item);
}

struct RulerCalcCase {
    char const* name;
    std::function<void(CRulerCalc&)> set;
    bool isVertical;
    char const* labels;
    char const* items; // null: not compared
};

class RulerCalcTest : public TreeFixture {
protected:
    CValueList* titles(std::vector<char const*> const& values)
    {
        ensureClass(CValueList::Tag, &CValueList::create, &CValueList::registerHandlers);
        if (!root)
            root = makeRoot();
        auto* list = static_cast<CValueList*>(build(root, "titles", CValueList::Tag));
        CStructArray<CString, 32> entries;
        for (char const* v : values)
            entries.add(CString(v));
        EXPECT_EQ(list->setValues(entries), 0);
        return list;
    }

    CObject* root = nullptr;
};

std::string const RulerCalcTwelve = "15 30 45 75 90 105 135 150 165 195 210 225";

std::string rulerCalcTickOnly(std::string const& positions)
{
    std::string out;
    size_t from = 0;
    while (from < positions.size()) {
        size_t const end = positions.find(' ', from);
        out += " " + positions.substr(from, end - from) + "t";
        from = end == std::string::npos ? positions.size() : end + 1;
    }
    return out;
}

} // namespace

TEST_F(RulerCalcTest, WorkedExamples)
{
    std::string const minus24Items =
        "0: " + RulerCalcTwelve + rulerCalcTickOnly(RulerCalcTwelve) + " | 1: 60 180 | 2: 0 240 120";
    RulerCalcCase const cases[] = {
        {"zero range",
         [](CRulerCalc& c) {
             c.minValue = 0, c.maxValue = 0, rulerCalcStepping(c, {{1, 1, 6}});
         },
         true, "", ""},
        {"zero axis",
         [](CRulerCalc& c) {
             c.coordStart = c.coordEnd = 50, rulerCalcStepping(c, {{1, 1, 6}});
         },
         true, "(50.00,1)", ""},
        {"0..1 in 1/6",
         [](CRulerCalc& c) {
             rulerCalcStepping(c, {{1, 1, 6}});
         },
         true, "(0.00,1) (200.00,0) (200.00,0)", "2: 0 200 200"},
        {"-24..24 vertical",
         [](CRulerCalc& c) {
             c.minValue = -24, c.maxValue = 24, c.coordEnd = 240;
             rulerCalcStepping(c, {{1, 1, 6}, {3, 3, 12}});
         },
         true,
         "(0.00,24) (240.00,-24) (120.00,0) (60.00,12) (180.00,-12) (15.00,21) (30.00,18) (45.00,15) (75.00,9) "
         "(90.00,6) (105.00,3) (135.00,-3) (150.00,-6) (165.00,-9) (195.00,-15) (210.00,-18) (225.00,-21)",
         minus24Items.c_str()},
        {"-24..24 horizontal",
         [](CRulerCalc& c) {
             c.minValue = -24, c.maxValue = 24, c.coordStart = 240, c.coordEnd = 0;
             rulerCalcStepping(c, {{1, 1, 6}, {3, 3, 12}});
         },
         false,
         "(240.00,24) (0.00,-24) (120.00,0) (180.00,12) (60.00,-12) (225.00,21) (210.00,18) (195.00,15) (165.00,9) "
         "(150.00,6) (135.00,3) (105.00,-3) (90.00,-6) (75.00,-9) (45.00,-15) (30.00,-18) (15.00,-21)",
         "0: 225 210 195 165 150 135 105 90 75 45 30 15 225t 210t 195t 165t 150t 135t 105t 90t 75t 45t 30t 15t"
         " | 1: 180 60 | 2: 240 0 120"},
        {"20..20000 logarithmic",
         [](CRulerCalc& c) {
             c.minValue = 20, c.maxValue = 20000, c.coordEnd = 300, c.isLogarithmic = true;
             rulerCalcStepping(c, {{1, 1, 6}});
         },
         true,
         "(0.00,20k) (300.00,20) (30.10,10k) (45.59,7k) (60.21,5k) (82.39,3k) (100.00,2k) (130.10,1k) (145.59,700) "
         "(160.21,500) (182.39,300) (200.00,200) (230.10,100) (245.59,70) (260.21,50) (282.39,30)",
         nullptr},
        {"integer clean-up",
         [](CRulerCalc& c) {
             c.maxValue = 2, rulerCalcStepping(c, {{0.5, 0.5, 1}});
         },
         true, "(0.00,2) (200.00,0) (200.00,0) (100.00,1)", "0: 50 150 50t 150t | 1: 100 | 2: 0 200 200"},
        {"one decimal keeps the halves",
         [](CRulerCalc& c) {
             c.maxValue = 2, c.labelFormat = "%.1f", rulerCalcStepping(c, {{0.5, 0.5, 1}});
         },
         true, "(0.00,2.0) (200.00,0.0) (200.00,0.0) (100.00,1.0) (50.00,1.5) (150.00,0.5)", nullptr},
        {"waveform 0..10",
         [](CRulerCalc& c) {
             c.maxValue = 10, c.isWaveform = true, rulerCalcStepping(c, {{1, 1, 5}});
         },
         true,
         "(0.00,10) (200.00,10) (100.00,0) (100.00,0) (50.00,5) (20.00,8) (70.00,3) (150.00,5) (180.00,8) "
         "(130.00,3)",
         "0: 10 190 20 180 30 170 40 160 60 140 70 130 80 120 90 110 10t 190t 20t 180t 30t 170t 40t 160t 60t 140t "
         "70t 130t 80t 120t 90t 110t | 1: 50 150 | 2: 0 200 100 100 100"},
        {"waveform 0..10 running right to left",
         [](CRulerCalc& c) {
             c.maxValue = 10, c.isWaveform = true, c.coordStart = 200, c.coordEnd = 0;
             rulerCalcStepping(c, {{1, 1, 5}});
         },
         false,
         "(200.00,10) (0.00,10) (100.00,0) (100.00,0) (150.00,5) (180.00,8) (130.00,3) (50.00,5) (20.00,8) "
         "(70.00,3)",
         "0: 190 10 180 20 170 30 160 40 140 60 130 70 120 80 110 90 190t 10t 180t 20t 170t 30t 160t 40t 140t 60t "
         "130t 70t 120t 80t 110t 90t | 1: 150 50 | 2: 200 0 100 100 100"},
        {"line count 5 in 0..200", [](CRulerCalc& c) { c.lineCount = 5, c.visibleFrom = 0, c.visibleTo = 200; }, true,
         "(200.00,?) (150.00,?) (100.00,?) (50.00,?) (0.00,?)", "1: 200 150 100 50 0"},
        {"line count 5 in 50..150", [](CRulerCalc& c) { c.lineCount = 5, c.visibleFrom = 50, c.visibleTo = 150; }, true,
         "(150.00,?) (100.00,?) (50.00,?) (125.00,?) (75.00,?)", "0: 125 75 | 1: 150 100 50"},
        {"line count with the window outside the axis",
         [](CRulerCalc& c) { c.lineCount = 5, c.visibleFrom = 500, c.visibleTo = 600; }, true, "", ""},
        {"line count of lines closer than a pixel",
         [](CRulerCalc& c) { c.lineCount = 1000, c.visibleFrom = 0, c.visibleTo = 200; }, true, "", ""},
    };
    for (RulerCalcCase const& c : cases) {
        SCOPED_TRACE(c.name);
        CRulerCalc calc;
        rulerCalcDefaults(calc);
        c.set(calc);
        calc.updatePositions(c.isVertical);
        EXPECT_EQ(rulerCalcLabels(calc), c.labels);
        if (c.items) {
            EXPECT_EQ(rulerCalcItems(calc), c.items);
        }
        // A second update gives the same, nothing carried over.
        std::string const again = rulerCalcLabels(calc);
        calc.updatePositions(c.isVertical);
        EXPECT_EQ(rulerCalcLabels(calc), again);
    }
}

TEST_F(RulerCalcTest, LogarithmicTicksOutsideTheLabelsAreLevelZeroOnly)
{
    CRulerCalc calc;
    rulerCalcDefaults(calc);
    calc.minValue = 20, calc.maxValue = 20000, calc.coordEnd = 300, calc.isLogarithmic = true;
    rulerCalcStepping(calc, {{1, 1, 6}});
    calc.updatePositions(true);
    ASSERT_NE(calc.hairlines.findNode(0), nullptr);
    EXPECT_EQ(calc.hairlines.findNode(2), nullptr);
    CStructArray<CRulerCalc::CHairlineItem, 32> const& level0 = calc.hairlines[0];
    auto has = [&](double value) {
        double const at = 300 * (1 - std::log(value / 20) / std::log(1000.0));
        for (int i = 0; i < level0.getItemCount(); ++i) {
            if (std::fabs(level0[i].position - at) < 1e-9)
                return true;
        }
        return false;
    };
    for (double v : {9000.0, 8000.0, 6000.0, 4000.0, 900.0, 30.0, 10000.0})
        EXPECT_TRUE(has(v)) << v;
    for (double v : {1.0, 10.0, 30000.0})
        EXPECT_FALSE(has(v)) << v;
}

TEST_F(RulerCalcTest, LinearLabelsSpreadTheListsStrings)
{
    CValueList* list = titles({"a", "b", "c"});
    CRulerCalc calc;
    rulerCalcDefaults(calc);
    calc.isLabelsLinear = true;
    calc.valueList.bind(root, ".titles", CString(), nullptr, CString());
    calc.updatePositions(true);
    EXPECT_EQ(rulerCalcLabels(calc), "(0.00,a) (100.00,b) (200.00,c)");
    EXPECT_EQ(rulerCalcItems(calc), "");

    CStructArray<CString, 32> one;
    one.add(CString("only"));
    ASSERT_EQ(list->setValues(one), 0);
    calc.updatePositions(true);
    EXPECT_EQ(rulerCalcLabels(calc), "(100.00,only)");

    // Stepping mode with a list: the list names the main labels too.
    calc.isLabelsLinear = false;
    ASSERT_EQ(list->setValues(CStructArray<CString, 32>()), 0);
    calc.updatePositions(true);
    EXPECT_EQ(rulerCalcLabels(calc), "(0.00,) (200.00,) (200.00,)");
    EXPECT_EQ(narrow(calc.convertValueToTitle(0.5)), "");
}

TEST_F(RulerCalcTest, StepsThatCannotWalkTheRangeEndAtOnce)
{
    double const nan = std::nan("");
    std::vector<CRulerCalc::CRulerSteppingItem> const items[] = {
        {{0, 0, 0}}, {{-1, -1, -1}},       {{nan, nan, nan}},     {{1e-300, 1e-300, 1e-300}},
        {{0, 0, 6}}, {{1e-300, 1, 1e300}}, {{INFINITY, -0.0, 1}},
    };
    for (auto const& stepping : items) {
        for (bool isLog : {false, true}) {
            SCOPED_TRACE(std::to_string(stepping[0].labelStep) + (isLog ? " log" : " linear"));
            CRulerCalc calc;
            rulerCalcDefaults(calc);
            calc.minValue = isLog ? 1 : 0, calc.maxValue = 1e300, calc.coordEnd = 300, calc.isLogarithmic = isLog;
            rulerCalcStepping(calc, stepping);
            calc.updatePositions(true);
            int items = 0;
            for (auto it = calc.hairlines.begin(); it != calc.hairlines.end(); ++it)
                items += it->value.getItemCount();
            // No pass tries more values than twice the axis's pixels.
            EXPECT_LE(items, 3 + (isLog ? 3 * 135 : 2 * 602));
            EXPECT_GE(calc.labels.getItemCount(), 2);
        }
    }
}

TEST_F(RulerCalcTest, CoordinatesOfValuesAgreeWithTheMainLabels)
{
    struct Case {
        double start, end;
        bool isWaveform;
        double atMax, atMin, atMid; // absolute
    } const cases[] = {
        {0, 200, false, 0, 200, 100},
        {200, 0, false, 200, 0, 100},
        {0, 200, true, 0, 100, 50},
        {200, 0, true, 200, 100, 150},
    };
    for (Case const& c : cases) {
        CRulerCalc calc;
        calc.coordStart = c.start, calc.coordEnd = c.end, calc.isWaveform = c.isWaveform;
        calc.minValue = 0, calc.maxValue = 10;
        EXPECT_DOUBLE_EQ(calc.convertValueToCoord(10, false, true), c.atMax);
        EXPECT_DOUBLE_EQ(calc.convertValueToCoord(0, false, true), c.atMin);
        EXPECT_DOUBLE_EQ(calc.convertValueToCoord(5, false, true), c.atMid);
        EXPECT_DOUBLE_EQ(calc.convertValueToCoord(0, true, true), c.atMax);
    }
}
