/*
 * Designs one second-order peaking or band-pass stage per band, shaped near half the sample rate
 * like its analog prototype. design checks the freq, gain and bw parameters. It turns the
 * frequency into a fraction of the sample rate and the octave bandwidth into a lower-edge ratio k,
 * then dispatches on type to a closed-form cooker. The cookers write six unnormalised coefficients
 * into a CQDLAXBiquadKorrel and keep no state. generate hands the result to appendBiquad, which
 * normalises it onto the general kernel.
 */
#include "Audio/Filters/CAudioFilterKorrelGen.h"

#include <algorithm>
#include <cmath>

#include "Audio/DSP/CQDLAXFilterWorkspace.h"

namespace ziq {

namespace {

constexpr double Pi = 3.141592653589793;
constexpr double PiSq = 9.869604401089358;
constexpr double TwoPiSq = 19.739208802178716;
constexpr double PiPow4 = 97.40909103400243;
constexpr double HalfPi = 1.5707963267948966;
constexpr double InvTwoPi = 0.15915494309189535;
// The single-precision ceilings of the centre and the band edge.
constexpr double MaxCentre = 0.49000000953674316;
constexpr double MaxEdge = 0.47999998927116394;
// Just above and below one half.
constexpr double HalfUp = 0.5000000000000001;
constexpr double HalfDown = 0.4999999999999999;

double sq(double x)
{
    return x * x;
}

// Centre and lower band edge as fractions of half the sample rate, kept off
// half the sample rate and off a quarter of it.
void warpedBand(double fn, double k, double& w, double& wl)
{
    // Doubling turns a fraction of the sample rate into a fraction of half of it. The caps keep w
    // below 1, where tan(w * HalfPi) in the cookers would diverge. For example, fn = 0.25 gives w
    // = 0.5, which the test below pulls to 0.495, with the edge scaled alike.
    w = std::min(2 * fn, 0.99);
    wl = std::min(2 * k * fn, 0.98);
    if (std::fabs(w - 0.5) < 0.01) {
        w *= 0.99;
        wl *= 0.99;
    }
}

// Peaking, gain matched at half and a quarter of the sample rate.
void cookPeakingNyquistHalf(CQDLAXBiquadKorrel& d, double fn, double k, double G)
{
    const double G2 = G * G, GB2 = sq(std::sqrt(G));
    double w, wl;
    warpedBand(fn, k, w, wl);
    const double W2 = w * w, L2 = wl * wl, W4 = W2 * W2;
    const double e1 = (G2 - GB2) * L2;
    const double e2 = (W4 + 1) * e1;
    const double e3 = (GB2 - 1) * (L2 * L2 + W4);
    const double e4 = 2 * W2 * L2 * (1 - G2);
    const double e5 = (4 * W4 + 0.25) * e1;
    const double s1 = e3 + e4;
    const double s2 = G2 * e3 + GB2 * e4;
    // The two squared match gains differ only in using e2 or e5 as the term that depends on where
    // the match is made.
    const double G1sq = (s2 + e2) / (s1 + e2);
    const double Gmsq = (s2 + e5) / (s1 + e5);
    const double G1 = std::sqrt(G1sq);
    const double t2 = sq(std::tan(w * HalfPi));
    const double F = G1sq - G2;
    // When a radicand in this cooker goes negative, the coefficients come out NaN, and
    // appendBiquad then drops the stage instead of loading it.
    const double r = std::sqrt((1 - G2) / F);
    const double u = 2 * t2 * F;
    const double inv = 1 / ((Gmsq - G2) * F);
    const double v = (Gmsq - G2) * r * u;
    const double u2 = (G2 - 1) * u;
    const double q = (1 - G2) * (G1sq - Gmsq) + t2 * t2 * F * (1 - Gmsq);
    const double p = G1 * r;
    const double A = std::sqrt((G2 * q + Gmsq * u2 + G1 * v) * inv);
    const double B = std::sqrt((q + u2 + v) * inv);
    d.b0 = A + t2 + p;
    d.b1 = 2 * (t2 - p);
    d.b2 = t2 - A + p;
    d.a0 = B + r + t2;
    d.a1 = 2 * (t2 - r);
    d.a2 = r - B + t2;
}

// Peaking, gain matched at half the sample rate.
void cookPeakingNyquist(CQDLAXBiquadKorrel& d, double fn, double k, double G)
{
    const double G2 = G * G, GB2 = sq(std::sqrt(G));
    // design admits fn up to 0.5, and the caps hold the centre at 0.49 and the edge at 0.48 there.
    // This keeps tan(w0 / 2) finite.
    const double w0 = 2 * Pi * std::min(fn, MaxCentre);
    const double wl = 2 * Pi * std::min(fn * k, MaxEdge);
    const double D = G2 - 1;
    const double P = TwoPiSq * wl * wl * D * w0 * w0;
    const double Q = PiSq * (1 - GB2) * (sq(wl * wl) + sq(w0 * w0));
    const double R = (GB2 - G2) * wl * wl * (sq(w0 * w0) + PiPow4);
    const double G1sq = (GB2 * P + R + G2 * Q) / (P + R + Q);
    const double G1 = std::sqrt(G1sq);
    const double t = std::tan(w0 / 2);
    const double T = std::tan(w0 * w0 * InvTwoPi);
    // D = G2 - 1 sits in a divisor. design's 0.999 substitution keeps it from vanishing for gains
    // within 0.001 of 1.
    const double inv = 1 / (D * T * T);
    const double c = std::sqrt((G2 - G1sq) * D) * std::fabs(T * T * inv);
    const double v = t * t * c;
    const double q = t * t * (2 * (c - 1) - (1 - G1sq) * t * t * inv);
    const double Aq = std::sqrt(q);
    const double Bq = std::sqrt((2 * G1 * (1 - G1) - D * v * (1 - G1sq) * inv) * v + G1sq * q);
    d.b0 = G1 + Bq + v;
    d.b1 = 2 * (v - G1);
    d.b2 = G1 - Bq + v;
    d.a0 = Aq + 1 + v;
    d.a1 = 2 * (v - 1);
    d.a2 = 1 - Aq + v;
}

// Band-pass scaled by the gain, matched at half the sample rate.
void cookBandPassGain(CQDLAXBiquadKorrel& d, double fn, double k, double gain)
{
    const double w0 = 2 * Pi * std::min(fn, MaxCentre);
    const double wl = 2 * Pi * std::min(k * fn, MaxEdge);
    const double W2 = w0 * w0, L2 = wl * wl;
    const double E1 = -4.93480220054468 * (L2 * L2 + W2 * W2);
    const double E2 = TwoPiSq * L2 * W2;
    const double G1sq = (HalfUp * E2 + E1) / (-HalfDown * L2 * (W2 * W2 + PiPow4) + E2 + E1);
    const double G1 = std::sqrt(G1sq);
    const double t = std::tan(w0 / 2);
    const double T = std::tan(W2 * InvTwoPi);
    const double inv = 1 / (T * T);
    const double c = std::sqrt(1 - G1sq) * std::fabs(T * T * inv);
    const double v = t * t * c;
    const double q = t * t * (2 * (c - 1) + G1sq * t * t * inv);
    const double Aq = std::sqrt(q);
    const double Bq = std::sqrt((-2 * G1sq + G1sq * v * inv) * v + G1sq * q);
    // Only the numerator takes the gain, so the poles are those of the unit design. Gain 2 doubles
    // b0, b1 and b2 alike.
    d.b0 = (G1 + Bq) * gain;
    d.b1 = -2 * G1 * gain;
    d.b2 = (G1 - Bq) * gain;
    d.a0 = Aq + 1 + v;
    d.a1 = 2 * (v - 1);
    d.a2 = 1 - Aq + v;
}

// Band-pass with 0 dB peak, matched at half and a quarter of the sample rate.
void cookBandPassNyquistHalf(CQDLAXBiquadKorrel& d, double fn, double k)
{
    double w, wl;
    warpedBand(fn, k, w, wl);
    const double W2 = w * w, L2 = wl * wl, W4 = W2 * W2;
    const double e1 = -2 * L2 * W2;
    const double e2 = HalfUp * (L2 * L2 + W4);
    const double s = HalfUp * e1 + e2;
    const double e3 = e2 + e1;
    const double G1sq = s / (HalfDown * (W4 + 1) * L2 + e3);
    const double Gmsq = s / (HalfDown * (4 * W4 + 0.25) * L2 + e3);
    const double t2 = sq(std::tan(w * HalfPi));
    const double F = G1sq - 1;
    // This is real only while G1sq < 1. Otherwise r is NaN and the stage is dropped when
    // normalised.
    const double r = std::sqrt(-1 / F);
    const double inv = 1 / (F * (Gmsq - 1));
    const double u = 2 * t2 * F;
    const double q = -t2 * t2 * F * Gmsq - G1sq + Gmsq;
    const double p = std::sqrt(G1sq) * r;
    const double A = std::sqrt((Gmsq * u + q) * inv);
    const double B = std::sqrt(((Gmsq - 1) * r * u + q + u) * inv);
    // The numerator sums to zero (A + p - 2p + p - A), so the stage passes nothing at zero
    // frequency. The same holds in cookBandPassGain.
    d.b0 = A + p;
    d.b1 = -2 * p;
    d.b2 = p - A;
    d.a0 = B + r + t2;
    d.a1 = 2 * (t2 - r);
    d.a2 = r - B + t2;
}

} // namespace

void CQDLAXBiquadKorrel::cookPeakingOrfanidis(double G0, double G, double GB, double f0, double df)
{
    const double w0 = 2 * Pi * f0;
    const double dw = 2 * Pi * df;
    const double F00 = std::fabs(GB * GB - G0 * G0);
    const double F = std::fabs(G * G - GB * GB);
    const double G00 = std::fabs(G * G - G0 * G0);
    const double N = sq(w0 * w0 - PiSq) * F;
    const double M = PiSq * F00 * dw * dw;
    // N and M weight the reference and peak gains. For example, N = 3M gives G1 squared = (3 G0^2
    // + G^2) / 4, and a zero bandwidth makes M zero and G1 = G0.
    const double G1 = std::sqrt((G0 * G0 * N + G * G * M) / (N + M));
    const double G11 = std::fabs(G * G - G1 * G1);
    const double F11 = std::fabs(GB * GB - G1 * G1);
    const double W2 = std::sqrt(G11 / G00) * sq(std::tan(w0 / 2));
    const double DW = (1 + std::sqrt(F00 / F11) * W2) * std::tan(dw / 2);
    const double C = F11 * DW * DW - 2 * W2 * (std::fabs(GB * GB - G0 * G1) - std::sqrt(F00 * F11));
    const double D = 2 * W2 * (std::fabs(G * G - G0 * G1) - std::sqrt(G00 * G11));
    // F is |G^2 - GB^2|, zero when G equals GB. With GB = sqrt(G), that happens at G = 1, which
    // design's 0.999 substitution avoids for gains near 1.
    const double A = std::sqrt((C + D) / F);
    const double B = std::sqrt((G * G * C + GB * GB * D) / F);
    b0 = G1 + G0 * W2 + B;
    b1 = -2 * (G1 - G0 * W2);
    b2 = G1 - B + G0 * W2;
    a0 = 1 + W2 + A;
    a1 = -2 * (1 - W2);
    a2 = 1 + W2 - A;
}

CAudioFilterKorrelGen::~CAudioFilterKorrelGen() = default;

long CAudioFilterKorrelGen::init()
{
    if (long err = CObject::init())
        return ZIQ_PASS_OBJECT_ERROR(err);
    return applyAttributes(getStringAttribute("type"), getFullName());
}

long CAudioFilterKorrelGen::applyAttributes(const CString& typeText, const CString& context)
{
    return readType(typeText, TypeCount, type,
                    "@ziqstr_CAudioFilterKorrelGen_init_InvalidType Invalid filter type '%1' specified.",
                    ZIQ_SOURCE_PATH, __LINE__, context);
}

bool CAudioFilterKorrelGen::design(double fs, const CParams& params, CQDLAXBiquadKorrel& d) const
{
    double freq = 0, gain = 0, bw = 0;
    // The negated compare also rejects a NaN frequency. Exactly half the sample rate passes here,
    // and the cookers' caps keep it finite.
    if (!params.get("freq", freq) || !(2 * freq <= fs))
        return false;
    if (!params.get("gain", gain) || !params.get("bw", bw))
        return false;

    const double fn = freq / fs;
    // k places the lower edge bw / 2 octaves below the centre. bw = 2 gives k = 0.5, so the edge
    // is at fn / 2.
    const double k = std::pow(0.5, bw / 2);
    // A peak of exactly 0 dB has no band edge to design from.
    const double G = std::fabs(gain - 1) < 0.001 ? 0.999 : gain;
    d = CQDLAXBiquadKorrel();
    switch (type) {
    case PeakingNyquist:
        cookPeakingNyquist(d, fn, k, G);
        return true;
    case PeakingNyquistHalf:
        cookPeakingNyquistHalf(d, fn, k, G);
        return true;
    case PeakingOrfanidis:
        // df spans bw / 2 octaves above the centre to bw / 2 below. fn = 0.1 and bw = 2 give (2 -
        // 0.5) * 0.1 = 0.15.
        d.cookPeakingOrfanidis(1, G, std::sqrt(G), fn, (std::pow(2.0, bw / 2) - k) * fn);
        return true;
    case BandPassGain:
        // This type takes the raw gain as a linear factor on the numerator, so the near-unity
        // substitution does not apply to it.
        cookBandPassGain(d, fn, k, gain);
        return true;
    case BandPassNyquistHalf:
        cookBandPassNyquistHalf(d, fn, k);
        return true;
    case BandPassOrfanidis: {
        // The centre and upper edge are capped at half the sample rate. fc = 0.1 and bw = 2 give
        // hi = 0.2 and df = 0.2 - 0.05 = 0.15. G0 = 0 with G = 1 makes a band-pass with unit peak.
        const double fc = std::min(0.5, fn);
        const double hi = std::min(0.5, std::pow(2.0, bw / 2) * fc);
        d.cookPeakingOrfanidis(0, 1, 0.7071067811865476, fc, hi - k * fc);
        return true;
    }
    default:
        return false;
    }
}

void CAudioFilterKorrelGen::generate(CAudioFilterStack& stack, double sampleRate, const CParams& params,
                                     CQDLAXContext* context) const
{
    CQDLAXBiquadKorrel d;
    if (design(sampleRate, params, d))
        appendBiquad(stack, context, CQDLAXFilterWorkspace::BiquadGeneral, d.b0, d.b1, d.b2, d.a0, d.a1, d.a2);
}

} // namespace ziq
