#pragma once
// Decay figures of rendered impulse responses.
#include <cmath>
#include <numbers>
#include <vector>

namespace ziqtest {

// Reverberation time of a rendered impulse response from its energy decay
// (Schroeder's backward integral, line fitted from -5 dB to -35 dB).
// bandHz > 0 first passes both channels through a band-pass there.
inline double reverberationTime(const std::vector<double>& left, const std::vector<double>& right, double fs,
                                double bandHz)
{
    const size_t length = left.size();
    std::vector<double> energy(length);
    for (const std::vector<double>* channel : {&left, &right}) {
        std::vector<double> x(*channel);
        if (bandHz > 0) {
            // Band-pass biquad with a Q of 1.4 (about an octave).
            const double w = 2 * std::numbers::pi * bandHz / fs, alpha = std::sin(w) / (2 * 1.4);
            const double a0 = 1 + alpha, a1 = -2 * std::cos(w) / a0, a2 = (1 - alpha) / a0, b0 = alpha / a0;
            double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
            for (double& v : x) {
                const double y = b0 * v - b0 * x2 - a1 * y1 - a2 * y2;
                x2 = x1;
                x1 = v;
                y2 = y1;
                y1 = y;
                v = y;
            }
        }
        for (size_t t = 0; t < length; ++t)
            energy[t] += x[t] * x[t];
    }
    std::vector<double> decay(length + 1, 0.0);
    for (size_t t = length; t-- > 0;)
        decay[t] = decay[t + 1] + energy[t];
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int count = 0;
    for (size_t t = 0; t < length; ++t) {
        const double db = 10 * std::log10(decay[t] / decay[0]);
        if (db > -5 || db < -35)
            continue;
        const double x = double(t) / fs;
        sx += x;
        sy += db;
        sxx += x * x;
        sxy += x * db;
        ++count;
    }
    if (count < 100)
        return 0.0;
    return -60.0 / ((count * sxy - sx * sy) / (count * sxx - sx * sx));
}

} // namespace ziqtest
