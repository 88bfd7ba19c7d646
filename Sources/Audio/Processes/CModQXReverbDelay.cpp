/*
 * Damps a reverb delay line's signal: a one-pole low-pass set by the high damping frequency, minus
 * a second one-pole low-pass of that result set by the low frequency. setDamping turns the corner
 * frequencies into coefficients. The first call applies them at once; a later change fades in over
 * coefficientFadeLength samples, and a change during a fade is queued to start when it ends.
 * filter carries its state across calls. clear empties that state and ends any fade at its target;
 * restart forgets the coefficients, so the next setDamping applies them at once.
 */
#include "Audio/Processes/CModQXReverbDelay.h"

#include <cmath>
#include <cstdint>
#include <numbers>

namespace ziq {

int roundToSamples(double x)
{
    // NaN is the only value that compares unequal to itself; it rounds to 0.
    if (!(x == x))
        return 0;
    // Rounds half away from zero before truncation: 2.5 gives 3 and -2.5 gives -3; results beyond
    // the int32 range are clamped.
    double r = x < 0 ? x - 0.5 : x + 0.5;
    if (r >= double(INT32_MAX))
        return INT32_MAX;
    if (r <= double(INT32_MIN))
        return INT32_MIN;
    return static_cast<int>(r);
}

double CModQXReverbDelay::onePoleCoefficient(double frequency, double sampleRate)
{
    // Past the Nyquist frequency the curve folds back into heavier damping:
    // the corner stops there, where the coefficient is largest.
    const double nyquist = 0.5 * sampleRate;
    if (frequency > nyquist)
        frequency = nyquist;
    double u = 2.0 - std::cos(2.0 * std::numbers::pi * frequency / sampleRate);
    // At 0 Hz, u is 1 and the coefficient is 0. At a quarter of the rate (12000 Hz at 48000), u is
    // 2 and it is sqrt(3) - 1, about 0.732. At Nyquist, u is 3 and it is about 0.828.
    return (1.0 - u) + std::sqrt(u * u - 1.0);
}

void CModQXReverbDelay::setDamping(double lowFrequency, double highFrequency, double sampleRate)
{
    highDampingFrequency = highFrequency;
    lowDampingFrequency = lowFrequency;
    const double lowPass = onePoleCoefficient(highFrequency, sampleRate);
    const double highPass = onePoleCoefficient(lowFrequency, sampleRate);
    if (!filterReady) {
        a = lowPass;
        b = highPass;
        coefficientFadeLength = roundToSamples(sampleRate * CoefficientFadeSeconds);
        if (coefficientFadeLength < 1)
            coefficientFadeLength = 1;
        filterReady = true;
        lowPassState = 0.0;
        highPassState = 0.0;
        coefficientsQueued = false;
        coefficientFadeSamplesLeft = 0;
    } else if (coefficientFadeSamplesLeft == 0) {
        previousA = a;
        previousB = b;
        newA = lowPass;
        newB = highPass;
        startCoefficientFade();
    } else {
        // Only one pair waits; a later call during the same fade overwrites it.
        queuedA = lowPass;
        queuedB = highPass;
        coefficientsQueued = true;
    }
}

void CModQXReverbDelay::startCoefficientFade()
{
    // A sine recursion: y(k+1) = 2cos(w)y(k) - y(k-1) gives y(k) = 0.5cos(kw), from 0.5 (all
    // previous) toward -0.5 (all new). With a length of 4, the weights of the new pair are 0,
    // 0.15, 0.5 and 0.85, then it applies fully.
    const double w = std::numbers::pi / coefficientFadeLength;
    fadeValue = 0.5;
    previousFadeValue = 0.5 * std::sin(std::numbers::pi / 2 - w);
    fadeFactor = 2.0 * std::cos(w);
    coefficientFadeSamplesLeft = coefficientFadeLength;
}

void CModQXReverbDelay::clear()
{
    CDSPModDelay::clear();
    lowPassState = 0.0;
    highPassState = 0.0;
    // A running fade ends at once at its target, or at the queued pair when there is one.
    if (coefficientFadeSamplesLeft > 0) {
        coefficientFadeSamplesLeft = 0;
        a = coefficientsQueued ? queuedA : newA;
        b = coefficientsQueued ? queuedB : newB;
        coefficientsQueued = false;
    }
}

void CModQXReverbDelay::restart()
{
    CDSPModDelay::restart();
    // With filterReady false, the next setDamping sets the coefficients directly.
    filterReady = false;
    highDampingFrequency = lowDampingFrequency = 0.0;
    lowPassState = highPassState = 0.0;
    a = b = 0.0;
    coefficientFadeLength = 0;
    coefficientFadeSamplesLeft = 0;
    fadeValue = previousFadeValue = fadeFactor = 0.0;
    previousA = previousB = newA = newB = queuedA = queuedB = 0.0;
    coefficientsQueued = false;
}

// x(i) is read only after out[i - 1] is written: the loop's tap may lie on
// the samples this call writes.
template <class Input>
void CModQXReverbDelay::filter(Input x, double* out, int n)
{
    double s1 = lowPassState;
    double s2 = highPassState;
    int i = 0;
    while (coefficientFadeSamplesLeft > 0 && i < n) {
        const double y = fadeValue;
        const double fadeA = newA * (0.5 - y) + previousA * (0.5 + y);
        const double fadeB = newB * (0.5 - y) + previousB * (0.5 + y);
        s1 = s1 + fadeA * (x(i) - s1);
        s2 = s2 + fadeB * (s1 - s2);
        // Subtracting the slower low-pass s2 removes the lows below the low damping frequency from
        // s1.
        out[i] = s1 - s2;
        ++i;
        const double next = fadeFactor * y - previousFadeValue;
        previousFadeValue = y;
        fadeValue = next;
        if (--coefficientFadeSamplesLeft > 0)
            continue;
        // A queued pair fades in from the pair just reached.
        if (coefficientsQueued) {
            previousA = newA;
            previousB = newB;
            newA = queuedA;
            newB = queuedB;
            coefficientsQueued = false;
            startCoefficientFade();
        } else {
            a = newA;
            b = newB;
        }
    }
    const double lowPass = a;
    const double highPass = b;
    for (; i < n; ++i) {
        s1 = s1 + lowPass * (x(i) - s1);
        s2 = s2 + highPass * (s1 - s2);
        out[i] = s1 - s2;
    }
    lowPassState = s1;
    highPassState = s2;
}

void CModQXReverbDelay::processFeedback(double gain, const double* in, const double* tap, double* out, int n)
{
    // The loop's tap is scaled by gain and added to the input before filtering.
    filter([=](int i) { return tap[i] * gain + in[i]; }, out, n);
}

void CModQXReverbDelay::processFeedbackInline(const double* in, double* inout, int n)
{
    // inout[i] is read before out[i] is written at the same index, so filtering in place is sound.
    filter([=](int i) { return inout[i] + in[i]; }, inout, n);
}

} // namespace ziq
