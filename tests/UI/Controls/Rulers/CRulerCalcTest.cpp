// The ruler's calculator: ticks, hairlines and labels of one axis in the
// line-count, linear-label and stepping modes, on linear, logarithmic and
// mirrored axes, and passes that must end whatever steps and windows they get.
#include "UI/Controls/Rulers/CRulerCalc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "Core/ObjectTestSupport.h"
#include "UI/Params/CValueConverter.h"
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
        // Two decimals hide rounding noise in computed positions, so a logarithmic position prints
        // as 30.10.
        std::snprintf(position, sizeof position, "%.2f", calc.labels[i].first);
        // A space goes only between labels, giving strings like "(0.00,1) (200.00,0)" that match
        // the case tables exactly.
        out += std::string(out.empty() ? "" : " ") + "(" + position + "," + narrow(calc.labels[i].second) + ")";
    }
    return out;
}

// "L: p p p" per non-empty level, ascending; a tick-only item ends in "t".
std::string rulerCalcItems(CRulerCalc const& calc)
{
    std::string out;
    // The hairlines map is walked in key order, so levels come out ascending as "0: ... | 1: ... |
    // 2: ...".
    for (auto it = calc.hairlines.begin(); it != calc.hairlines.end(); ++it) {
        // An empty level prints nothing, so an output without items compares equal to "".
        if (it->value.isEmpty())
            continue;
        out += std::string(out.empty() ? "" : " | ") + std::to_string(it->key) + ":";
        for (int i = 0; i < it->value.getItemCount(); ++i) {
            char position[32];
            // %g keeps whole positions short (60 rather than 60.000000), and "t" marks a tick-only
            // item, as in " 15t".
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
    // A scale power of 1 keeps the value-to-pixel mapping linear; the reference's d() raises the
    // fraction to it only when it differs from 1.
    calc.scalePower = 1;
}

// Replaces rather than appends, so a case's list is the calculator's whole list of stepping items.
void rulerCalcStepping(CRulerCalc& calc, std::vector<CRulerCalc::CRulerSteppingItem> const& items)
{
    calc.steppingItems.clear();
    for (auto const& item : items)
        calc.steppingItems.add(item);
}

// One row of WorkedExamples: `set` changes the defaults, and `labels` and `items` are the expected
// rulerCalcLabels and rulerCalcItems strings.
struct RulerCalcCase {
    char const* name;
    std::function<void(CRulerCalc&)> set;
    bool isVertical;
    char const* labels;
    char const* items; // null: not compared
};

// Tree fixture whose titles() builds a value list for the linear-label tests; the root is made on
// first use and kept in `root` for binding paths.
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

// Positions of the step-3 labels on -24..24 over 240 pixels, five pixels per unit: 21 lies at 15,
// 18 at 30; 0, 60, 120, 180 and 240 are absent because main and coarse items hold the multiples of
// 12.
std::string const RulerCalcTwelve = "15 30 45 75 90 105 135 150 165 195 210 225";

// Turns "15 30" into " 15t 30t": each position gets a leading space and a trailing "t", the form
// rulerCalcItems gives tick-only items.
std::string rulerCalcTickOnly(std::string const& positions)
{
    std::string out;
    size_t from = 0;
    while (from < positions.size()) {
        size_t const end = positions.find(' ', from);
        out += " " + positions.substr(from, end - from) + "t";
        // With no space left, find gives npos, substr takes the rest and `from` jumps to the end,
        // which ends the loop.
        from = end == std::string::npos ? positions.size() : end + 1;
    }
    return out;
}

// --- a plain transcription of stepping mode on a linear axis ---

struct RulerCalcRefOutput {
    // Keyed like the calculator's hairlines: 2 holds the main items, 1 the coarse pass, 0 the
    // label and fine passes.
    std::map<int, std::vector<std::pair<double, bool>>> items; // level -> (position, tick only)
    std::vector<std::pair<double, std::string>> labels;
};

// What updatePositions gives in stepping mode, step by step as written:
// main labels, the choice of the stepping item, the three tick passes
// walking the multiples by repeated subtraction, the integer clean-up and
// the mirrored labels.
RulerCalcRefOutput rulerCalcReference(CRulerCalc const& in, bool isVertical)
{
    // The double epsilon; a value within it of a bound or of zero counts as equal to it.
    double const eps = 2.220446049250313e-16;
    RulerCalcRefOutput out;
    std::vector<double> values;
    // The smaller of the two ends; d() measures offsets from it whichever way the axis runs.
    double const origin = in.coordStart + std::min(0.0, in.coordEnd - in.coordStart);
    // A waveform axis uses only its first half for min..max; the second half is a mirror image.
    double const length = (in.coordEnd - in.coordStart) * (in.isWaveform ? 0.5 : 1.0);
    double const lo = in.minValue, hi = in.maxValue;
    auto title = [&](double v) {
        return narrow(CValueConverter::convertValueToTitle(v, 0.0, in.labelFormat, nullptr, lo, hi));
    };
    // Maps a value to its offset from origin. On 0..240 with -24..24, d(12): t = 36/48 = 0.75,
    // offset (1 - 0.75) * 240 = 60, the maximum sitting at the start. When the axis runs right to
    // left, length is negative and -t * length puts the maximum at the far end.
    auto d = [&](double v) {
        double t = std::fabs(hi - lo) > eps ? (v - lo) / (hi - lo) : 0.0;
        if (std::fabs(in.scalePower - 1) > eps)
            t = t < 0 ? 0 : std::pow(t, in.scalePower);
        return in.coordEnd > in.coordStart ? (1 - t) * length : -t * length;
    };
    auto label = [&](double position, double v) {
        out.labels.emplace_back(position, title(v));
        values.push_back(v);
    };
    // A range of zero at both ends gives no labels and no items.
    if (std::fabs(lo) <= eps && std::fabs(hi) <= eps)
        return out;
    // An axis of no length gets a single label at its start, titled with the maximum.
    if (std::fabs(length) <= eps) {
        out.labels.emplace_back(in.coordStart, title(hi));
        return out;
    }
    // Main labels.
    bool const zeroIn = (lo <= 0 && 0 <= hi) || (hi <= 0 && 0 <= lo);
    // Main items: the maximum at the start, the minimum at start plus length, and zero when the
    // range contains it; in the 0..1 case zero is the minimum, so (200,0) appears twice.
    out.items[2].emplace_back(in.coordStart, false);
    label(in.coordStart, hi);
    if (in.isWaveform) {
        out.items[2].emplace_back(in.coordEnd, false);
        label(in.coordEnd, hi);
    }
    out.items[2].emplace_back(in.coordStart + length, false);
    label(in.coordStart + length, lo);
    if (zeroIn) {
        out.items[2].emplace_back(origin + d(0), false);
        label(origin + d(0), 0);
        if (in.isWaveform)
            out.items[2].emplace_back(in.coordStart + in.coordEnd - origin - d(0), false);
    }
    // Without stepping items only the main labels are drawn.
    if (in.steppingItems.isEmpty())
        return out;
    // The stepping item.
    int chosen = in.steppingItems.getItemCount() - 1;
    // The first item whose label step spans more than minStepSpacing pixels wins, else the last.
    // On -24..24 over 240 a step of 3 spans 15 pixels, not over 15.6, so the last item is used by
    // default.
    for (int i = 0; i < in.steppingItems.getItemCount(); ++i)
        if (std::fabs(d(hi) - d(hi - in.steppingItems[i].labelStep)) > in.minStepSpacing) {
            chosen = i;
            break;
        }
    // m counts the main labels; the clean-up and mirroring below leave these first m as they are.
    size_t const m = out.labels.size();
    // The passes.
    CRulerCalc::CRulerSteppingItem const& item = in.steppingItems[chosen];
    // Pass 0 walks the coarse step into level 1 with labels, pass 1 the label step into level 0
    // with labels, pass 2 the fine step into level 0 as tick-only items without labels.
    for (int pass = 0; pass < 3; ++pass) {
        bool const isCoarse = pass == 0, tickOnly = pass == 2;
        double step = isCoarse ? item.coarseStep : (tickOnly ? item.fineStep : item.labelStep);
        // With the range reversed the step is negated, so subtracting it still walks from the
        // maximum toward the minimum.
        if (hi < lo)
            step = -step;
        bool const reversed = hi < lo;
        double const cMin = d(lo), cMax = d(hi), cZero = zeroIn ? d(0) : -1e20;
        // Twice the length lies at least a whole length from any offset on the axis, so the first
        // candidate passes both spacing tests.
        double lastTick = 2 * length, lastLabel = 2 * length;
        auto testValue = [&](double v) {
            // The bounds and zero already carry main labels.
            if (std::fabs(v - lo) <= eps || std::fabs(v - hi) <= eps || std::fabs(v) <= eps)
                return;
            if (reversed ? (v < hi || v > lo) : (v < lo || v > hi))
                return;
            double const c = d(v);
            // A tick needs more than 2 pixels to the previous tick and more than 3 to each main
            // item.
            if (std::fabs(lastTick - c) > 2 && std::fabs(cZero - c) > 3 && std::fabs(cMin - c) > 3 &&
                std::fabs(cMax - c) > 3) {
                bool add = true;
                // Finer passes also yield to a coarse item close by, so a coarse multiple is not
                // drawn twice.
                if (!isCoarse)
                    for (auto const& [q, only] : out.items[1])
                        if (std::fabs(q + 1 - (origin + c)) < 2)
                            add = false;
                // Nothing lands beyond start plus length; on a vertical waveform that is the first
                // half's end, and the lower half comes only from mirrored copies.
                if (isVertical && origin + c > in.coordStart + length)
                    add = false;
                if (add) {
                    lastTick = c;
                    out.items[isCoarse ? 1 : 0].emplace_back(origin + c, tickOnly);
                    if (in.isWaveform)
                        out.items[isCoarse ? 1 : 0].emplace_back(in.coordStart + in.coordEnd - origin - c, tickOnly);
                }
            }
            // The fine pass never labels.
            if (tickOnly)
                return;
            // A label keeps a whole label size from the previous label and from the main ones;
            // finer passes also check every label placed so far.
            if (std::fabs(lastLabel - c) > in.labelSize && std::fabs(cMin - c) > in.labelSize &&
                std::fabs(cMax - c) > in.labelSize && std::fabs(cZero - c) > in.labelSize) {
                if (!isCoarse)
                    for (auto const& [p, text] : out.labels)
                        if (std::fabs(p - (origin + c)) < in.labelSize)
                            return;
                lastLabel = c;
                label(origin + c, v);
            }
        };
        // Starts two steps above the multiple nearest the maximum. For 24 and step 3: round(8) + 1
        // = 9, v = 3 + 27 = 30; 27 is skipped as above the maximum, 24 is skipped in testValue,
        // and the walk continues down to -24.
        double v = step + (std::round(hi / step) + 1) * step;
        for (;;) {
            // The minimum is tested once after the subtraction that reaches it, then the next
            // round stops the walk.
            if (std::fabs(v - lo) <= eps || (reversed ? v > lo : v < lo))
                break;
            v -= step;
            if (reversed ? v < hi : v > hi)
                continue;
            testValue(v);
        }
    }
    // Integer clean-up.
    std::string const format = narrow(in.labelFormat);
    bool const hasPoint = format.find('.') != std::string::npos;
    if (!hasPoint || (format.size() >= 3 && format.compare(format.size() - 3, 3, ".0f") == 0)) {
        std::vector<std::pair<double, std::string>> kept(out.labels.begin(), out.labels.begin() + long(m));
        std::vector<std::string> titles;
        for (auto const& l : out.labels)
            titles.push_back(l.second);
        // Each title among the stepped labels is skipped if empty or equal to a main title;
        // otherwise the label with it whose value is nearest the number the title reads as is
        // kept, and the title is blanked everywhere after. On 0..2 with step 0.5, 1.5 and 0.5
        // print as "2" and "0", the main titles, leaving (100,1).
        for (size_t k = m; k < out.labels.size(); ++k) {
            std::string const t = titles[k];
            bool isMain = false;
            for (size_t j = 0; j < m; ++j)
                isMain = isMain || out.labels[j].second == t;
            if (t.empty() || isMain)
                continue;
            char* end = nullptr;
            double number = std::strtod(t.c_str(), &end);
            if (end == t.c_str() || *end)
                number = -999;
            size_t best = k;
            double distance = 999;
            for (size_t j = k; j < out.labels.size(); ++j)
                if (titles[j] == t && std::fabs(values[j] - number) < distance) {
                    distance = std::fabs(values[j] - number);
                    best = j;
                }
            kept.push_back(out.labels[best]);
            for (size_t j = k; j < out.labels.size(); ++j)
                if (titles[j] == t)
                    titles[j].clear();
        }
        out.labels = kept;
    }
    // Each stepped label is mirrored across the axis's middle into a waveform's lower half: (50,5)
    // on 0..200 gives (150,5).
    if (in.isWaveform) {
        size_t const n = out.labels.size();
        for (size_t k = m; k < n; ++k)
            out.labels.emplace_back(in.coordStart + in.coordEnd - out.labels[k].first, out.labels[k].second);
    }
    return out;
}

// The differences between the calculator's output and the transcription's.
std::string rulerCalcCompare(CRulerCalc const& calc, RulerCalcRefOutput const& want)
{
    std::string diff;
    auto note = [&](std::string const& what) {
        // Output is capped near 400 characters so one bad round does not flood the log.
        if (diff.size() < 400)
            diff += what + "\n";
    };
    // Levels 0 to 2 are compared item by item within 1e-6; a level absent on either side counts as
    // empty.
    for (int level = 0; level < 3; ++level) {
        std::vector<std::pair<double, bool>> got;
        if (auto* node = calc.hairlines.findNode(level))
            for (int i = 0; i < node->value.getItemCount(); ++i)
                got.emplace_back(node->value[i].position, node->value[i].isTickOnly);
        auto it = want.items.find(level);
        std::vector<std::pair<double, bool>> const expected =
            it == want.items.end() ? std::vector<std::pair<double, bool>>{} : it->second;
        if (got.size() != expected.size())
            note("level " + std::to_string(level) + ": " + std::to_string(got.size()) + " items, want " +
                 std::to_string(expected.size()));
        for (size_t i = 0; i < std::min(got.size(), expected.size()); ++i)
            if (std::fabs(got[i].first - expected[i].first) > 1e-6 || got[i].second != expected[i].second)
                note("level " + std::to_string(level) + " item " + std::to_string(i) + ": " +
                     std::to_string(got[i].first) + ", want " + std::to_string(expected[i].first));
    }
    // Labels are compared by count, then pairwise by position and title.
    if (calc.labels.getItemCount() != int(want.labels.size()))
        note(std::to_string(calc.labels.getItemCount()) + " labels, want " + std::to_string(want.labels.size()));
    for (int i = 0; i < std::min(calc.labels.getItemCount(), int(want.labels.size())); ++i)
        if (std::fabs(calc.labels[i].first - want.labels[size_t(i)].first) > 1e-6 ||
            narrow(calc.labels[i].second) != want.labels[size_t(i)].second)
            note("label " + std::to_string(i) + ": (" + std::to_string(calc.labels[i].first) + "," +
                 narrow(calc.labels[i].second) + "), want (" + std::to_string(want.labels[size_t(i)].first) + "," +
                 want.labels[size_t(i)].second + ")");
    return diff;
}

} // namespace

TEST_F(RulerCalcTest, WorkedExamples)
{
    // Level 0 holds the twelve label-step positions, then the same positions again as tick-only
    // fine items; coarse 12 and -12 sit at 60 and 180.
    std::string const minus24Items =
        "0: " + RulerCalcTwelve + rulerCalcTickOnly(RulerCalcTwelve) + " | 1: 60 180 | 2: 0 240 120";
    RulerCalcCase const cases[] = {
        {"zero range",
         [](CRulerCalc& c) {
             // Both bounds zero: no output at all.
             c.minValue = 0, c.maxValue = 0, rulerCalcStepping(c, {{1, 1, 6}});
         },
         true, "", ""},
        {"zero axis",
         [](CRulerCalc& c) {
             // Start and end equal: one label at 50 titled with the maximum.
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
             // Vertical -24..24 over 240 pixels: five pixels per unit, maximum at the top.
             c.minValue = -24, c.maxValue = 24, c.coordEnd = 240;
             rulerCalcStepping(c, {{1, 1, 6}, {3, 3, 12}});
         },
         true,
         "(0.00,24) (240.00,-24) (120.00,0) (60.00,12) (180.00,-12) (15.00,21) (30.00,18) (45.00,15) (75.00,9) "
         "(90.00,6) (105.00,3) (135.00,-3) (150.00,-6) (165.00,-9) (195.00,-15) (210.00,-18) (225.00,-21)",
         minus24Items.c_str()},
        {"-24..24 horizontal",
         [](CRulerCalc& c) {
             // The same range running right to left: the maximum sits at 240 and items come in the
             // reversed order.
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
             // Logarithmic 20..20000 over 300 pixels; items are checked separately in
             // LogarithmicTicksOutsideTheLabelsAreLevelZeroOnly.
             c.minValue = 20, c.maxValue = 20000, c.coordEnd = 300, c.isLogarithmic = true;
             rulerCalcStepping(c, {{1, 1, 6}});
         },
         true,
         "(0.00,20k) (300.00,20) (30.10,10k) (45.59,7k) (60.21,5k) (82.39,3k) (100.00,2k) (130.10,1k) (145.59,700) "
         "(160.21,500) (182.39,300) (200.00,200) (230.10,100) (245.59,70) (260.21,50) (282.39,30)",
         nullptr},
        {"integer clean-up",
         [](CRulerCalc& c) {
             // %.0f with half steps: the integer clean-up drops 1.5 and 0.5.
             c.maxValue = 2, rulerCalcStepping(c, {{0.5, 0.5, 1}});
         },
         true, "(0.00,2) (200.00,0) (200.00,0) (100.00,1)", "0: 50 150 50t 150t | 1: 100 | 2: 0 200 200"},
        {"one decimal keeps the halves",
         [](CRulerCalc& c) {
             // With one decimal the half titles differ from the main ones, so all of them stay.
             c.maxValue = 2, c.labelFormat = "%.1f", rulerCalcStepping(c, {{0.5, 0.5, 1}});
         },
         true, "(0.00,2.0) (200.00,0.0) (200.00,0.0) (100.00,1.0) (50.00,1.5) (150.00,0.5)", nullptr},
        {"waveform 0..10",
         [](CRulerCalc& c) {
             // Waveform: the minimum sits at 100, the middle, and each stepped label and item is
             // mirrored into the lower half.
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

// Tiny fine steps over wide ranges: each fine pass must still reach the end where the minimum sits
// rather than stop early.
TEST_F(RulerCalcTest, FinePassesReachTheEndOfTheAxis)
{
    struct Case {
        char const* what;
        double minValue, maxValue;
        CRulerCalc::CRulerSteppingItem item;
        double start, end;
    } const cases[] = {
        {"0.1/10/50 over 0..100", 0, 100, {0.1, 10, 50}, 0, 200},
        {"1/100/500 over 0..1000", 0, 1000, {1, 100, 500}, 0, 200},
        {"0.1/10/50 over 100..0, right to left", 100, 0, {0.1, 10, 50}, 200, 0},
        {"0.001/1000/5000 over a billion", 0, 1e9, {0.001, 1e8, 5e8}, 0, 200},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        CRulerCalc calc;
        rulerCalcDefaults(calc);
        calc.minValue = c.minValue, calc.maxValue = c.maxValue, calc.coordStart = c.start, calc.coordEnd = c.end;
        rulerCalcStepping(calc, {c.item});
        // The direction sets the orientation, as in the worked examples where 0..200 is vertical
        // and 200..0 horizontal.
        bool const isVertical = c.end > c.start;
        calc.updatePositions(isVertical);
        // The fine ticks cover the axis, about 2 pixels apart, up to 3
        // pixels before the minimum's end.
        double nearest = 1e9;
        int fine = 0;
        for (int i = 0; i < calc.hairlines[0].getItemCount(); ++i) {
            if (!calc.hairlines[0][i].isTickOnly)
                continue;
            ++fine;
            nearest = std::min(nearest, std::fabs(calc.hairlines[0][i].position - c.end));
        }
        EXPECT_LT(nearest, 6.0);
        EXPECT_GT(fine, 60);
        // Only small ranges are checked against the reference, which walks every multiple; a
        // billion in steps of 0.001 would take too long.
        if (c.maxValue <= 1000) {
            EXPECT_EQ(rulerCalcCompare(calc, rulerCalcReference(calc, isVertical)), "");
        }
    }
}

TEST_F(RulerCalcTest, SteppingAgreesWithThePlainPasses)
{
    // A fixed seed makes the 300 random rounds repeat exactly from run to run.
    std::mt19937 random(138);
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); };
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    double const mantissas[] = {1, 2, 2.5, 5};
    int skipped = 0;
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        CRulerCalc calc;
        rulerCalcDefaults(calc);
        // Integer titles with steps that subtract exactly; otherwise titles
        // whose last digit no step's multiple rounds at.
        char const* const formats[] = {"%.0f", "%.3f", "%g", "%.2f dB"};
        calc.labelFormat = formats[pick(0, 3)];
        bool const isInteger = calc.labelFormat == CString("%.0f");
        // Spans of 1 to 1000 on a log scale; a fifth of rounds start at 0 and a quarter swap the
        // ends for a reversed range.
        double const span = std::pow(10.0, uniform(0, 3));
        double lo = uniform(-span, span), hi = lo + span * uniform(0.2, 2);
        if (pick(0, 4) == 0)
            lo = 0;
        if (pick(0, 3) == 0)
            std::swap(lo, hi);
        calc.minValue = lo, calc.maxValue = hi;
        double const pixels = uniform(40, 700);
        bool const isVertical = pick(0, 1);
        calc.coordStart = isVertical ? 0 : pixels, calc.coordEnd = isVertical ? pixels : 0;
        // Waveforms and scale powers other than 1 are mixed into some rounds; waveforms only on
        // vertical axes.
        calc.isWaveform = isVertical && pick(0, 4) == 0;
        calc.scalePower = pick(0, 3) == 0 ? uniform(0.3, 3) : 1.0;
        calc.labelSize = uniform(6, 20);
        // minStepSpacing follows labelSize, as in the defaults where 13 gives 15.6.
        calc.minStepSpacing = 1.2 * calc.labelSize;
        auto nice = [&](double target) {
            // Nice steps are 1, 2, 2.5 or 5 times a power of ten, never below 1 for integer titles
            // or below 0.1 otherwise.
            int const k = std::max(static_cast<int>(std::floor(std::log10(target))), isInteger ? 0 : -1);
            return mantissas[pick(0, 3)] * std::pow(10.0, k);
        };
        std::vector<CRulerCalc::CRulerSteppingItem> items;
        for (int i = pick(1, 3); i > 0; --i) {
            // Each item takes a base step, then 1 to 10 and 10 to 60 times it; integer rounds
            // sometimes use 0.25 or 0.5 as the base.
            double const fine =
                isInteger && pick(0, 2) == 0 ? 0.25 * pick(1, 2) : nice(span / std::pow(10.0, uniform(0.5, 3.5)));
            items.push_back({fine, fine * pick(1, 10), fine * pick(10, 60)});
        }
        rulerCalcStepping(calc, items);
        // The transcription walks every multiple: keep its walk short.
        double most = 0;
        for (auto const& it : items)
            most = std::max(most, span * 2 / it.fineStep);
        // Rounds whose reference walk would exceed 20000 steps are skipped; fewer than 60 of 300
        // may be, so most rounds are still checked.
        if (most > 20000) {
            ++skipped;
            continue;
        }
        calc.updatePositions(isVertical);
        EXPECT_EQ(rulerCalcCompare(calc, rulerCalcReference(calc, isVertical)), "")
            << lo << " .. " << hi << " over " << pixels << (isVertical ? " vertical" : " horizontal") << " power "
            << calc.scalePower << " format " << narrow(calc.labelFormat);
    }
    EXPECT_LT(skipped, 60);
}

TEST_F(RulerCalcTest, LineCountDrawsItsFirstPassWhole)
{
    struct Case {
        int lineCount;
        double from, to;
        int labels, firstPass;
    } const cases[] = {
        // 300 lines on 200 pixels, closer than a pixel: all drawn.
        {300, 0, 200, 300, 300},
        // 150 lines, half of them seen: the midpoints would lie within a
        // pixel of them, so no second pass runs.
        {150, 0, 100, 75, 75},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.lineCount);
        CRulerCalc calc;
        rulerCalcDefaults(calc);
        calc.lineCount = c.lineCount, calc.visibleFrom = c.from, calc.visibleTo = c.to;
        calc.updatePositions(true);
        ASSERT_EQ(calc.labels.getItemCount(), c.labels);
        EXPECT_EQ(calc.hairlines[1].getItemCount(), c.firstPass);
        // Evenly spaced, from the last one seen down to the axis's end.
        double const step = 200.0 / (c.lineCount - 1);
        for (int i = 0; i + 1 < c.firstPass && i + 1 < calc.labels.getItemCount(); ++i)
            EXPECT_NEAR(calc.labels[i].first - calc.labels[i + 1].first, step, 1e-9) << i;
        EXPECT_NEAR(calc.labels[calc.labels.getItemCount() - 1].first, 0.0, 1e-9);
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
    // A logarithmic axis puts no items at level 2.
    EXPECT_EQ(calc.hairlines.findNode(2), nullptr);
    CStructArray<CRulerCalc::CHairlineItem, 32> const& level0 = calc.hairlines[0];
    auto has = [&](double value) {
        // Expected position on the log axis: 10000 gives 300 * (1 - ln 500 / ln 1000), about
        // 30.10, the 10k label's position.
        double const at = 300 * (1 - std::log(value / 20) / std::log(1000.0));
        for (int i = 0; i < level0.getItemCount(); ++i) {
            if (std::fabs(level0[i].position - at) < 1e-9)
                return true;
        }
        return false;
    };
    // Values between labels inside 20..20000 are present at level 0; 1, 10 and 30000 lie outside
    // and are not.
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
    // Binds the calculator's value list to the list titles() built under the fixture's root.
    calc.valueList.bind(root, ".titles", CString(), nullptr, CString());
    calc.updatePositions(true);
    // Three strings spread over 0..200 land at both ends and the middle; linear labels add no
    // hairlines.
    EXPECT_EQ(rulerCalcLabels(calc), "(0.00,a) (100.00,b) (200.00,c)");
    EXPECT_EQ(rulerCalcItems(calc), "");

    CStructArray<CString, 32> one;
    one.add(CString("only"));
    ASSERT_EQ(list->setValues(one), 0);
    calc.updatePositions(true);
    // A single string is centred.
    EXPECT_EQ(rulerCalcLabels(calc), "(100.00,only)");

    // Stepping mode with a list: the list names the main labels too.
    calc.isLabelsLinear = false;
    ASSERT_EQ(list->setValues(CStructArray<CString, 32>()), 0);
    calc.updatePositions(true);
    // In stepping mode an empty list gives empty titles to the three main labels of 0..1.
    EXPECT_EQ(rulerCalcLabels(calc), "(0.00,) (200.00,) (200.00,)");
    EXPECT_EQ(narrow(calc.convertValueToTitle(0.5)), "");
}

TEST_F(RulerCalcTest, StepsThatCannotWalkTheRangeEndAtOnce)
{
    double const nan = std::nan("");
    // Steps that are zero, negative, NaN, very small, mixed or infinite, over a range up to 1e300.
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
            // No pass adds more ticks than its axis has room for.
            EXPECT_LE(items, 3 + (isLog ? 3 * 135 : 2 * 602));
            // The maximum and minimum labels remain whatever the steps.
            EXPECT_GE(calc.labels.getItemCount(), 2);
        }
    }
    // Labels of no size could go anywhere: each pass stops after a number
    // of tests in proportion to the axis.
    CRulerCalc calc;
    rulerCalcDefaults(calc);
    // Zero label size and spacing with a step of 1e-6 over 0..1e6 leave only the per-pass limit on
    // tests to stop the walk.
    calc.labelSize = 0, calc.minStepSpacing = 0, calc.maxValue = 1e6, calc.coordEnd = 300;
    calc.labelFormat = "%.6f";
    rulerCalcStepping(calc, {{1e-6, 1e-6, 1e-6}});
    calc.updatePositions(true);
    // More than 300 labels are placed, yet the count stays within a bound tied to the 300-pixel
    // axis.
    EXPECT_GT(calc.labels.getItemCount(), 300);
    EXPECT_LE(calc.labels.getItemCount(), 3 + 2 * (8 * 300 + 64));
}

// convertValueToCoord against the main labels' positions in both directions, plain and waveform.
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
        // On waveform 0..200 the minimum sits at 100 and the mid-value 5 at 50: only the first
        // half is used.
        EXPECT_DOUBLE_EQ(calc.convertValueToCoord(10, false, true), c.atMax);
        EXPECT_DOUBLE_EQ(calc.convertValueToCoord(0, false, true), c.atMin);
        EXPECT_DOUBLE_EQ(calc.convertValueToCoord(5, false, true), c.atMid);
        EXPECT_DOUBLE_EQ(calc.convertValueToCoord(0, true, true), c.atMax);
    }
}
