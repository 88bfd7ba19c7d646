#pragma once
// Plain per-sample transcriptions of the reverb's damping filter and of one
// operator's loop, for comparison with the block implementations. Fades use
// the closed form of the raised cosine rather than its recurrence.
#include <cmath>
#include <numbers>
#include <vector>

namespace ziqtest {

inline double onePole(double f, double fs)
{
    double u = 2.0 - std::cos(2.0 * std::numbers::pi * f / fs);
    return (1.0 - u) + std::sqrt(u * u - 1.0);
}

// Low-pass at the high frequency, then high-pass at the low one; changes
// fade over `length` samples, changes during a fade queue (the last wins).
struct FilterReference {
    double a = 0, b = 0, s1 = 0, s2 = 0;
    bool ready = false;
    int length = 1, index = 0, left = 0;
    double fromA = 0, fromB = 0, toA = 0, toB = 0, queuedA = 0, queuedB = 0;
    bool queued = false;

    void set(double lo, double hi, double fs)
    {
        double na = onePole(hi, fs), nb = onePole(lo, fs);
        if (!ready) {
            a = na;
            b = nb;
            length = int(fs * 0.015 + 0.5);
            ready = true;
            s1 = s2 = 0;
        } else if (left == 0) {
            fromA = a;
            fromB = b;
            toA = na;
            toB = nb;
            index = 0;
            left = length;
        } else {
            queuedA = na;
            queuedB = nb;
            queued = true;
        }
    }

    double step(double x)
    {
        double useA = a, useB = b;
        if (left > 0) {
            double y = 0.5 * std::cos(index * std::numbers::pi / length);
            useA = toA * (0.5 - y) + fromA * (0.5 + y);
            useB = toB * (0.5 - y) + fromB * (0.5 + y);
        }
        s1 = s1 + useA * (x - s1);
        s2 = s2 + useB * (s1 - s2);
        if (left > 0) {
            ++index;
            if (--left == 0) {
                if (queued) {
                    fromA = toA;
                    fromB = toB;
                    toA = queuedA;
                    toB = queuedB;
                    queued = false;
                    index = 0;
                    left = length;
                } else {
                    a = toA;
                    b = toB;
                }
            }
        }
        return s1 - s2;
    }
};

// One operator at rest: w[t] = filter(x[t] + g w[t - loop]), output
// w[t - outputDelay]; the line starts silent.
struct OperatorReference {
    int outputDelay = 0, loopDelay = 32;
    double loopGain = 0;
    FilterReference filter;
    std::vector<double> w;

    double at(long t) const { return t >= 0 && t < long(w.size()) ? w[size_t(t)] : 0.0; }
    double step(double x)
    {
        const long t = long(w.size());
        w.push_back(filter.step(at(t - loopDelay) * loopGain + x));
        return at(t - outputDelay);
    }
};

// A unit impulse at sample `at`.
inline std::vector<double> impulse(int length, int at = 0)
{
    std::vector<double> v(size_t(length), 0.0);
    v[size_t(at)] = 1.0;
    return v;
}

// Index of the first sample that is not zero, or -1.
inline int firstNonZero(const std::vector<double>& v)
{
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i] != 0.0)
            return int(i);
    return -1;
}

} // namespace ziqtest
