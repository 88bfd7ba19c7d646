#include "UI/Controls/Rulers/CRulerCalc.h"

#include <cfloat>
#include <cmath>

#include "UI/Params/CParamBridge.h"
#include "UI/Params/CUIParam.h"
#include "UI/Params/CValueConverter.h"

namespace ziq {

namespace {

constexpr double Eps = DBL_EPSILON;

bool isNear(double a, double b)
{
    return std::fabs(a - b) <= Eps;
}

} // namespace

double CRulerCalc::normalized(double value) const
{
    double t = 0.0;
    if (isLogarithmic) {
        double const span = minValue > 0.0 && maxValue > 0.0 ? std::log(maxValue / minValue) : 0.0;
        t = span != 0.0 ? std::log(value / minValue) / span : 0.0;
    } else if (std::fabs(maxValue - minValue) > Eps) {
        t = (value - minValue) / (maxValue - minValue);
    }
    if (std::fabs(scalePower - 1.0) > Eps)
        t = t < 0.0 ? 0.0 : std::pow(t, scalePower);
    // A value the scale cannot place (log of a value <= 0) sits at the minimum.
    return std::isnan(t) ? 0.0 : t;
}

double CRulerCalc::offsetOf(double value) const
{
    double const t = normalized(value);
    return coordEnd > coordStart ? (1.0 - t) * axisLength : -t * axisLength;
}

double CRulerCalc::tickPosition(double c) const
{
    // A mirrored axis running right to left has its first half on the far
    // side of coordOrigin; the main labels sit there.
    return coordOrigin + c - (isWaveform && coordEnd < coordStart ? axisLength : 0.0);
}

bool CRulerCalc::isZeroInRange() const
{
    return (minValue <= 0.0 && 0.0 <= maxValue) || (maxValue <= 0.0 && 0.0 <= minValue);
}

double CRulerCalc::convertValueToCoord(double value, bool isReversed, bool isAbsolute) const
{
    double const t = normalized(value);
    double const u = isReversed ? 1.0 - t : t;
    double const length = (coordEnd - coordStart) * (isWaveform ? 0.5 : 1.0);
    double const base = isAbsolute ? coordStart + std::fmin(0.0, length) : 0.0;
    return coordEnd > coordStart ? base + (1.0 - u) * length : base - u * length;
}

CString CRulerCalc::convertValueToTitle(double value)
{
    return CValueConverter::convertValueToTitle(value, isLogarithmic ? 1.0 : 0.0, labelFormat, valueList.get(),
                                                minValue, maxValue);
}

CString CRulerCalc::titleOf(double value) const
{
    return CValueConverter::convertValueToTitle(value, isLogarithmic ? 1.0 : 0.0, labelFormat, titleList, minValue,
                                                maxValue);
}

void CRulerCalc::addItem(int level, double position, bool isTickOnly)
{
    CHairlineItem& item = hairlines[level].add();
    item.position = position;
    item.isTickOnly = isTickOnly;
}

void CRulerCalc::addLabel(double position, double value, bool hasValue)
{
    labels.add(CPair<double, CString>(position, titleOf(value)));
    if (hasValue)
        labelValues.add(value);
}

void CRulerCalc::updatePositions(bool isVertical)
{
    hairlines.clear();
    labels.clear();
    labelValues.clear();
    coordOrigin = coordStart + std::fmin(0.0, coordEnd - coordStart);
    axisLength = (coordEnd - coordStart) * (isWaveform ? 0.5 : 1.0);
    if (std::fabs(minValue) <= Eps && std::fabs(maxValue) <= Eps)
        return;
    titleList = valueList.get();
    if (std::fabs(axisLength) <= Eps) {
        addLabel(coordStart, maxValue, false);
        return;
    }
    if (lineCount >= 2) {
        lineCountPass = 0;
        updateLineCountMode(0.0, 1.0 / (lineCount - 1), true);
        return;
    }
    if (isLabelsLinear) {
        updateLinearPositions();
        return;
    }
    addMainLabels();
    if (steppingItems.isEmpty())
        return;
    int const item = chooseSteppingItem();
    int const m = labels.getItemCount();
    addOtherLabels(true, 0.0, isVertical, item);
    addOtherLabels(false, 0.0, isVertical, item);
    addOtherLabels(false, 1.0, isVertical, item);
    if (!labelFormat.doPatternMatch(CString("*.*")) || labelFormat.doPatternMatch(CString("*.0f")))
        processIntegerLabels(m);
    if (isWaveform) {
        int const n = labels.getItemCount();
        for (int k = m; k < n; ++k) {
            CPair<double, CString> const mirrored(coordStart + coordEnd - labels[k].first, labels[k].second);
            labels.add(mirrored);
        }
    }
}

void CRulerCalc::addMainLabels()
{
    int const level = isLogarithmic ? 0 : 2;
    addItem(level, coordStart, false);
    addLabel(coordStart, maxValue, true);
    if (isWaveform) {
        addItem(level, coordEnd, false);
        addLabel(coordEnd, maxValue, true);
    }
    addItem(level, coordStart + axisLength, false);
    addLabel(coordStart + axisLength, minValue, true);
    if (isLogarithmic || !isZeroInRange())
        return;
    double const zero = tickPosition(offsetOf(0.0));
    addItem(2, zero, false);
    addLabel(zero, 0.0, true);
    if (isWaveform)
        addItem(2, coordStart + coordEnd - zero, false);
}

int CRulerCalc::chooseSteppingItem() const
{
    int const n = steppingItems.getItemCount();
    double const top = offsetOf(maxValue);
    for (int i = 0; i < n; ++i) {
        if (std::fabs(top - offsetOf(maxValue - steppingItems[i].labelStep)) > minStepSpacing)
            return i;
    }
    return n - 1;
}

void CRulerCalc::addOtherLabels(bool isCoarse, double tickOnly, bool isVertical, int itemIndex)
{
    CRulerSteppingItem const& item = steppingItems[itemIndex];
    double step = isCoarse ? item.coarseStep : (tickOnly == 0.0 ? item.labelStep : item.fineStep);
    // Only a positive step walks from the maximum down to the minimum.
    if (!(std::isfinite(step) && step > 0.0))
        return;
    if (maxValue < minValue)
        step = -step;
    bool const isReversed = maxValue < minValue;
    double const cMin = offsetOf(minValue);
    double const cMax = offsetOf(maxValue);
    double const cZero = isZeroInRange() ? offsetOf(0.0) : -1e20;
    double lastTick = 2.0 * axisLength;
    double lastLabel = 2.0 * axisLength;
    int const level = isLogarithmic ? 0 : (isCoarse ? 1 : 0);
    bool const hasLabels = tickOnly == 0.0;
    // Offsets grow along the walk (+1) or shrink (-1); 0: no order to rely on.
    double const direction = cMin > cMax ? 1.0 : (cMin < cMax ? -1.0 : 0.0);
    double const shift = tickPosition(0.0);

    // Where along the walk (offset times direction) the candidate after the
    // one at offset c may pass a test again: past every zone around c that
    // fails its tick test, or past every one that fails its label test,
    // whichever comes first.
    auto nextToTry = [&](double c) {
        double const position = c + shift;
        double tickFrom = direction * c;
        double labelFrom = tickFrom;
        auto zone = [&](double& from, double centre, double half) {
            from = std::fmax(from, direction * centre + half);
        };
        if (!(std::fabs(lastTick - c) > 2.0))
            zone(tickFrom, lastTick, 2.0);
        for (double edge : {cZero, cMin, cMax}) {
            if (!(std::fabs(edge - c) > 3.0))
                zone(tickFrom, edge, 3.0);
        }
        if (!isCoarse) {
            CStructArray<CHairlineItem, 32> const& coarse = hairlines[1];
            for (int i = 0; i < coarse.getItemCount(); ++i) {
                if (std::fabs(coarse[i].position + 1.0 - position) < 2.0)
                    zone(tickFrom, coarse[i].position + 1.0 - shift, 2.0);
            }
        }
        double const end = coordStart + axisLength;
        if (isVertical && position > end)
            tickFrom = direction > 0.0 ? HUGE_VAL : std::fmax(tickFrom, direction * (end - shift));
        if (!hasLabels || std::isnan(labelSize)) {
            labelFrom = HUGE_VAL;
        } else {
            for (double edge : {lastLabel, cMin, cMax, cZero}) {
                if (!(std::fabs(edge - c) > labelSize))
                    zone(labelFrom, edge, labelSize);
            }
            for (int i = 0; !isCoarse && labelSize > 0.0 && i < labels.getItemCount(); ++i) {
                if (std::fabs(labels[i].first - position) < labelSize)
                    zone(labelFrom, labels[i].first - shift, labelSize);
            }
        }
        return std::fmin(tickFrom, labelFrom);
    };

    auto test = [&](double v) {
        if (isNear(v, minValue) || isNear(v, maxValue) || std::fabs(v) <= Eps)
            return;
        if (isReversed ? (v < maxValue || v > minValue) : (v < minValue || v > maxValue))
            return;
        double const c = offsetOf(v);
        double const position = tickPosition(c);
        if (std::fabs(lastTick - c) > 2.0 && std::fabs(cZero - c) > 3.0 && std::fabs(cMin - c) > 3.0 &&
            std::fabs(cMax - c) > 3.0) {
            bool blocked = false;
            if (!isCoarse) {
                CStructArray<CHairlineItem, 32> const& coarse = hairlines[1];
                for (int i = 0; !blocked && i < coarse.getItemCount(); ++i)
                    blocked = std::fabs(coarse[i].position + 1.0 - position) < 2.0;
            }
            if (isVertical && position > coordStart + axisLength)
                blocked = true;
            if (!blocked) {
                lastTick = c;
                addItem(level, position, tickOnly != 0.0);
                if (isWaveform)
                    addItem(level, coordStart + coordEnd - position, tickOnly != 0.0);
            }
        }
        if (!hasLabels)
            return;
        if (!(std::fabs(lastLabel - c) > labelSize && std::fabs(cMin - c) > labelSize &&
              std::fabs(cMax - c) > labelSize && std::fabs(cZero - c) > labelSize))
            return;
        // Labels of no size are never too close to another.
        if (!isCoarse && labelSize > 0.0) {
            for (int i = 0; i < labels.getItemCount(); ++i) {
                if (std::fabs(labels[i].first - position) < labelSize)
                    return;
            }
        }
        lastLabel = c;
        addLabel(position, v, true);
    };

    if (isLogarithmic) {
        // 1000000 down to 10000 by 10000, then 9000 ... 1000, 900 ... 100,
        // 90 ... 10 and 9 ... 2.
        double n = 100.0, decade = 10000.0;
        bool wasAbove = false, isCrossed = false;
        for (;;) {
            double const v = n * decade;
            n -= 1.0;
            if (n == 0.0) {
                n = 9.0;
                decade /= 10.0;
            }
            if (decade < 0.9)
                return;
            bool const isAbove = v > maxValue;
            if (!isCrossed && wasAbove && v < maxValue) {
                isCrossed = true;
                if (std::fabs(offsetOf(maxValue) - offsetOf(v)) <= labelSize) {
                    wasAbove = isAbove;
                    continue;
                }
            }
            wasAbove = isAbove;
            test(v);
        }
    }

    // The candidates are the multiples of step from the one above the
    // maximum down to the minimum. Where they lie closer together than the
    // tests can tell apart, those that cannot pass a test are passed over,
    // so a pass costs what its axis can show rather than its step count.
    // Up to MaxPassCandidates of them are walked by repeated subtraction,
    // each tried cheaply before it is tested; further on the walk jumps, by
    // multiples, to the first one that may pass a test. Tests are limited
    // too: each adds a tick or a label or passes a zone that failed, so a
    // ruler whose labels are at least a pixel tall never reaches the limit;
    // it bounds the labels of smaller ones, which could be made anywhere.
    bool const canSkip = direction != 0.0;
    double const testLimit = std::fmin(8.0 * std::fabs(axisLength) + 64.0, MaxPassCandidates);
    auto isEnd = [&](double v) { return isNear(v, minValue) || (isReversed ? v > minValue : v < minValue); };
    auto isBeyondMax = [&](double v) { return isReversed ? v < maxValue : v > maxValue; };
    double tested = 0.0;
    double target = -HUGE_VAL; // along the walk, where the next test may pass
    // Tests v; false when the pass has tested all it may.
    auto tryValue = [&](double v) {
        test(v);
        target = canSkip ? nextToTry(offsetOf(v)) : -HUGE_VAL;
        return ++tested < testLimit;
    };

    double const first = std::round(maxValue / step) + 1.0;
    double v = step + first * step;
    double k = first + 1.0; // v is k x step
    for (double walked = 0.0; walked < MaxPassCandidates; walked += 1.0) {
        if (isEnd(v))
            return;
        double const previous = v;
        v -= step;
        k -= 1.0;
        if (!(v != previous))
            break;
        if (isBeyondMax(v) || (canSkip && direction * offsetOf(v) < target))
            continue;
        if (!tryValue(v))
            return;
    }

    // The largest index below `from` whose candidate ends the pass or
    // reaches `target`: one step, then doubling strides, then halving.
    double const kEnd = std::round(minValue / step) - 1.0; // its candidate lies beyond the minimum
    if (!std::isfinite(kEnd))
        return;
    auto isReached = [&](double index) {
        double const value = index * step;
        return isEnd(value) || !canSkip || direction * offsetOf(value) >= target;
    };
    auto skipFrom = [&](double from) {
        double near = from - 1.0;
        if (isReached(near))
            return near;
        double far = near;
        for (double stride = 1.0; far > kEnd; stride *= 2.0) {
            far = std::fmax(near - stride, kEnd);
            if (isReached(far))
                break;
            near = far;
        }
        while (near - far > 1.0) {
            double const middle = std::floor(0.5 * near + 0.5 * far);
            if (!(middle < near && middle > far))
                break;
            if (isReached(middle))
                far = middle;
            else
                near = middle;
        }
        return far;
    };
    for (;;) {
        double const next = skipFrom(k);
        // Past 2^53 the multiples no longer move apart.
        if (!(next < k))
            return;
        k = next;
        v = k * step;
        if (isEnd(v))
            return;
        if (!isBeyondMax(v) && !tryValue(v))
            return;
    }
}

void CRulerCalc::processIntegerLabels(int firstIndex)
{
    int const n = labels.getItemCount();
    CStructArray<CString, 32> titles;
    for (int k = 0; k < n; ++k)
        titles.add(labels[k].second);
    CStructArray<CPair<double, CString>, 32> kept;
    for (int k = 0; k < firstIndex && k < n; ++k)
        kept.add(labels[k]);
    for (int k = firstIndex; k < n; ++k) {
        CString const title = titles[k];
        if (title.isEmpty())
            continue;
        bool isMainTitle = false;
        for (int j = 0; j < firstIndex && !isMainTitle; ++j)
            isMainTitle = labels[j].second == title;
        if (isMainTitle)
            continue;
        double const number = title.getDouble(-999.0);
        int chosen = k;
        double best = 999.0;
        for (int j = k; j < n; ++j) {
            if (titles[j] != title || j >= labelValues.getItemCount())
                continue;
            double const distance = std::fabs(labelValues[j] - number);
            if (distance < best) {
                best = distance;
                chosen = j;
            }
        }
        kept.add(labels[chosen]);
        for (int j = k; j < n; ++j) {
            if (titles[j] == title)
                titles[j] = CString();
        }
    }
    labels.clear();
    labels.takeItems(kept);
}

void CRulerCalc::updateLineCountMode(double start, double step, bool isFirstPass)
{
    // The halving passes end once their lines would lie within a pixel of
    // the others, and after a fixed number of halvings; the first pass
    // always draws its lines, however close.
    if (!isFirstPass && (!(start * std::fabs(axisLength) >= 1.0) || ++lineCountPass > MaxLineCountPasses))
        return;
    CParamBridge const* bridge = lineCountParam ? lineCountParam->getBridge() : nullptr;
    int const element = lineCountParam && lineCountParam->getElementSize() == 2 ? 1 : 0;
    CStructArray<CPair<double, CString>, 32> found;
    for (int j = 0; j < MaxPassCandidates; ++j) {
        double const p = start + j * step;
        if (!(p < 1.0001))
            break;
        double const position = coordStart + (1.0 - p) * axisLength;
        if (!(visibleFrom - 0.1 <= position && position <= visibleTo + 0.1))
            continue;
        found.add(
            CPair<double, CString>(position, bridge ? bridge->convertAutomationToStringValue(p, element, -1) : "?"));
        if (labels.getItemCount() + found.getItemCount() > lineCount)
            return;
    }
    for (int i = 0; i < found.getItemCount(); ++i) {
        labels.add(found[i]);
        addItem(isFirstPass ? 1 : 0, found[i].first, false);
    }
    if (labels.getItemCount() >= lineCount)
        return;
    if (isFirstPass)
        updateLineCountMode(step / 2.0, step, false);
    else
        updateLineCountMode(start / 2.0, step / 2.0, false);
}

void CRulerCalc::updateLinearPositions()
{
    if (!titleList)
        return;
    int const n = titleList->getValues(false).getItemCount();
    for (int i = 0; i < n; ++i) {
        double const f = n > 1 ? double(i) / (n - 1) : 0.0;
        double const position = n > 1 ? coordStart + f * axisLength : coordStart + axisLength / 2.0;
        addLabel(position, minValue + f * (maxValue - minValue), false);
    }
}

} // namespace ziq
