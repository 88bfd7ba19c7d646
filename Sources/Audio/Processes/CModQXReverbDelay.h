#pragma once
// One operator of the reverb: a block delay line whose feedback loop runs
// through a damping filter, a one-pole low-pass at the high damping frequency
// followed by a one-pole high-pass at the low one. Coefficient changes fade
// over 15 ms along the raised cosine of the delay line; changes during a fade
// queue up, only the latest surviving.
#include <cstdint>

#include "Audio/DSP/CDSPModDelay.h"

namespace ziq {

// Samples from a time or a count: rounded half away from zero, held within
// the int32 range (NaN gives 0).
int roundToSamples(double x);

class CModQXReverbDelay : public CDSPModDelay {
public:
    // Length of a coefficient fade.
    static constexpr double CoefficientFadeSeconds = 0.015;

    bool filterReady = false;
    double highDampingFrequency = 0.0; // Hz
    double lowDampingFrequency = 0.0;  // Hz
    double lowPassState = 0.0;
    double a = 0.0; // low-pass coefficient in use
    double highPassState = 0.0;
    double b = 0.0; // high-pass coefficient in use
    int32_t coefficientFadeLength = 0;
    int32_t coefficientFadeSamplesLeft = 0; // 0: no fade
    double fadeValue = 0.0;
    double previousFadeValue = 0.0;
    double fadeFactor = 0.0;
    double previousA = 0.0;
    double previousB = 0.0;
    double newA = 0.0;
    double newB = 0.0;
    double queuedA = 0.0;
    double queuedB = 0.0;
    bool coefficientsQueued = false;

    CModQXReverbDelay() = default;

    // Coefficient of a one-pole low-pass whose -3 dB point lies at f, or at
    // the Nyquist frequency for an f the rate cannot hold (the least damping
    // the rate gives).
    static double onePoleCoefficient(double frequency, double sampleRate);

    // New damping frequencies: the first call sets the coefficients at once
    // and empties the filter; later ones fade to them, or queue them while a
    // fade runs.
    void setDamping(double lowFrequency, double highFrequency, double sampleRate);

    // Empties the line and the filter; a running coefficient fade ends at its
    // queued, else its new coefficients. Hides the line's clear, which leaves
    // the filter alone.
    void clear();

    // The state of a new operator after init(), keeping the line's ring and
    // reserved blocks. Hides the line's restart.
    void restart();

    void processFeedback(double gain, const double* in, const double* tap, double* out, int n) override;
    void processFeedbackInline(const double* in, double* inout, int n) override;

private:
    void startCoefficientFade();
    // The filter over n samples of x(i); the coefficients follow a running fade.
    template <class Input>
    void filter(Input x, double* out, int n);
};

} // namespace ziq
