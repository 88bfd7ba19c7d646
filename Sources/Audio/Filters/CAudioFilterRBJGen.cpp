/*
 * Designs one biquad per band from closed-form peaking, shelving, pass, notch and all-pass
 * formulas. design checks freq, gain and bw, then derives the shared terms: A = sqrt(gain), sin
 * and cos of the centre angle, and alpha and beta from bw read as Q or as octaves. It then calls
 * the type's cooker from FltGenFuncs, which writes six coefficients and a kind. generate maps the
 * kind through FltIds to a kernel's filter id and normalises the stage through appendBiquad.
 */
#include "Audio/Filters/CAudioFilterRBJGen.h"

#include <cmath>

#include "Audio/DSP/CQDLAXFilterWorkspace.h"

namespace ziq {

namespace {

constexpr double Pi = 3.141592653589793;
constexpr double HalfLn2 = 0.34657359027997264;

// Filter id of each run-kernel kind.
constexpr int FltIds[5] = {
    CQDLAXFilterWorkspace::BiquadGeneral,  CQDLAXFilterWorkspace::BiquadLowPass, CQDLAXFilterWorkspace::BiquadHighPass,
    CQDLAXFilterWorkspace::BiquadBandPass, CQDLAXFilterWorkspace::BiquadNotch,
};

// The common denominator of the pass, notch and all-pass designs.
void setPoles(CQDLAXBiquadRBJ& d)
{
    // This reads alpha and cs, so design must set both before any cooker runs.
    d.a0 = 1 + d.alpha;
    d.a1 = -2 * d.cs;
    d.a2 = 1 - d.alpha;
}

} // namespace

// Indexed by type number: entry n is the cooker for type n, so the order is the type numbering.
const CAudioFilterRBJGen::Cooker CAudioFilterRBJGen::FltGenFuncs[TypeCount] = {
    fltgenLPF, fltgenHPF, fltgenBPF, fltgenBPF2, fltgenNotch, fltgenAP,
    fltgenPEQ, fltgenLSH, fltgenHSH, fltgenAP2,  fltgenAP3,
};

CAudioFilterRBJGen::~CAudioFilterRBJGen() = default;

long CAudioFilterRBJGen::init()
{
    if (long err = CObject::init())
        return ZIQ_PASS_OBJECT_ERROR(err);
    return applyAttributes(getStringAttribute("type"), getBoolAttribute("is-q"), getBoolAttribute("is-type2"),
                           getBoolAttribute("is-inverted"), getFullName());
}

long CAudioFilterRBJGen::applyAttributes(const CString& typeText, bool q, bool type2, bool inverted,
                                         const CString& context)
{
    // The flags are stored only after the type parses, so a bad type leaves the generator
    // unchanged.
    if (long code = readType(typeText, TypeCount, type,
                             "@ziqstr_CAudioFilterRBJGen_init_InvalidType Invalid filter type '%1' specified.",
                             ZIQ_SOURCE_PATH, __LINE__, context))
        return code;
    isQ = q;
    isType2 = type2;
    isInverted = inverted;
    return 0;
}

bool CAudioFilterRBJGen::design(double sampleRate, const CParams& params, CQDLAXBiquadRBJ& d) const
{
    double freq = 0, gain = 0, bw = 0;
    // At half the sample rate and above there is no stage: at w0 = pi the
    // octave bandwidth term is 0 * inf.
    if (!params.get("freq", freq) || !(2 * freq < sampleRate))
        return false;
    if (!params.get("gain", gain) || !params.get("bw", bw))
        return false;
    // The cooker table is indexed by type directly below, so an out-of-range value is refused
    // here.
    if (unsigned(type) >= unsigned(TypeCount))
        return false;

    // w0 is in radians per sample: 1000 Hz at 48000 Hz gives about 0.1309.
    const double w0 = freq * 2 * Pi / sampleRate;
    d = CQDLAXBiquadRBJ();
    // Gain 4 gives A = 2, which the peaking and shelving cookers use directly.
    d.A = std::sqrt(gain);
    d.bw = bw;
    d.sn = std::sin(w0);
    d.cs = std::cos(w0);
    d.inverted = isInverted;
    if (isQ) {
        // bw is read as Q. At w0 = pi / 2, Q = 1 gives alpha = 0.5.
        d.alpha = d.sn / (2 * bw);
        d.beta = d.sn * std::sqrt(d.A) / bw;
    } else {
        // bw is read in octaves. Type 2 uses it as given, while the default scales by w0 /
        // sin(w0), which is near 1 for small w0. bw = 1 then gives x of about 0.3466.
        const double x = isType2 ? bw * HalfLn2 : bw * HalfLn2 * w0 / d.sn;
        d.alpha = d.sn * std::sinh(x);
        d.beta = 2 * std::sqrt(d.A) * d.alpha;
    }
    FltGenFuncs[type](d);
    return true;
}

void CAudioFilterRBJGen::generate(CAudioFilterStack& stack, double sampleRate, const CParams& params,
                                  CQDLAXContext* context) const
{
    CQDLAXBiquadRBJ d;
    // A refused design or a kind outside FltIds adds no stage.
    if (!design(sampleRate, params, d) || unsigned(d.kind) > 4u)
        return;
    appendBiquad(stack, context, FltIds[d.kind], d.b0, d.b1, d.b2, d.a0, d.a1, d.a2);
}

void CAudioFilterRBJGen::fltgenLPF(CQDLAXBiquadRBJ& d)
{
    // isInverted negates only the numerator, flipping polarity while keeping the poles. The
    // high-pass cooker does the same.
    const double s = d.inverted ? -1.0 : 1.0;
    d.b0 = s * (1 - d.cs) / 2;
    d.b1 = s * (1 - d.cs);
    d.b2 = d.b0;
    setPoles(d);
    d.kind = 1;
}

void CAudioFilterRBJGen::fltgenHPF(CQDLAXBiquadRBJ& d)
{
    const double s = d.inverted ? -1.0 : 1.0;
    d.b0 = s * (1 + d.cs) / 2;
    d.b1 = -s * (1 + d.cs);
    d.b2 = d.b0;
    setPoles(d);
    d.kind = 2;
}

void CAudioFilterRBJGen::fltgenBPF(CQDLAXBiquadRBJ& d)
{
    // b1 = 0 and b2 = -b0 put the zeros at z = 1 and z = -1. The second band-pass shares them and
    // scales by sin(w0) / 2 instead of alpha.
    d.b0 = d.alpha;
    d.b1 = 0;
    d.b2 = -d.alpha;
    setPoles(d);
    d.kind = 3;
}

void CAudioFilterRBJGen::fltgenBPF2(CQDLAXBiquadRBJ& d)
{
    d.b0 = d.sn / 2;
    d.b1 = 0;
    d.b2 = -d.sn / 2;
    setPoles(d);
    d.kind = 3;
}

void CAudioFilterRBJGen::fltgenNotch(CQDLAXBiquadRBJ& d)
{
    // The zeros share the -2 cos(w0) term with the poles, placing them on the unit circle at the
    // centre angle.
    d.b0 = 1;
    d.b1 = -2 * d.cs;
    d.b2 = 1;
    setPoles(d);
    d.kind = 4;
}

void CAudioFilterRBJGen::fltgenAP(CQDLAXBiquadRBJ& d)
{
    // The numerator is the denominator reversed (1 - alpha, -2cs, 1 + alpha), which gives unit
    // magnitude at every frequency.
    d.b0 = 1 - d.alpha;
    d.b1 = -2 * d.cs;
    d.b2 = 1 + d.alpha;
    setPoles(d);
    d.kind = 0;
}

void CAudioFilterRBJGen::fltgenPEQ(CQDLAXBiquadRBJ& d)
{
    // alpha * A against alpha / A sets boost or cut. A = 1 makes numerator and denominator equal,
    // so the response is flat.
    d.b0 = 1 + d.alpha * d.A;
    d.b1 = -2 * d.cs;
    d.b2 = 1 - d.alpha * d.A;
    d.a0 = 1 + d.alpha / d.A;
    d.a1 = -2 * d.cs;
    d.a2 = 1 - d.alpha / d.A;
    d.kind = 0;
}

void CAudioFilterRBJGen::fltgenLSH(CQDLAXBiquadRBJ& d)
{
    // A = 1 makes every numerator term equal its denominator term (2 + beta, -4c, 2 - beta), so
    // the shelf is flat. The high shelf matches the same way.
    const double A = d.A, c = d.cs, beta = d.beta;
    d.b0 = A * ((A + 1) - (A - 1) * c + beta);
    d.b1 = 2 * A * ((A - 1) - (A + 1) * c);
    d.b2 = A * ((A + 1) - (A - 1) * c - beta);
    d.a0 = (A + 1) + (A - 1) * c + beta;
    d.a1 = -2 * ((A - 1) + (A + 1) * c);
    d.a2 = (A + 1) + (A - 1) * c - beta;
    d.kind = 0;
}

void CAudioFilterRBJGen::fltgenHSH(CQDLAXBiquadRBJ& d)
{
    const double A = d.A, c = d.cs, beta = d.beta;
    d.b0 = A * ((A + 1) + (A - 1) * c + beta);
    d.b1 = -2 * A * ((A - 1) + (A + 1) * c);
    d.b2 = A * ((A + 1) + (A - 1) * c - beta);
    d.a0 = (A + 1) - (A - 1) * c + beta;
    d.a1 = 2 * ((A - 1) - (A + 1) * c);
    d.a2 = (A + 1) - (A - 1) * c - beta;
    d.kind = 0;
}

void CAudioFilterRBJGen::fltgenAP2(CQDLAXBiquadRBJ& d)
{
    // bw is read as the pole radius: the denominator is 1, -2rc, r^2, and the numerator r^2, -2rc,
    // 1 mirrors it. A radius of 1 or more puts the poles on or outside the unit circle. bw = 0
    // gives NaN, and the stage is dropped.
    const double r = d.bw, c = d.cs, sn = d.sn;
    d.b0 = r * r;
    d.b1 = -2 * r * c;
    d.b2 = r * r * ((c / r) * (c / r) + (sn / r) * (sn / r));
    d.a0 = 1;
    d.a1 = -2 * r * c;
    d.a2 = (r * c) * (r * c) + (r * sn) * (r * sn);
    d.kind = 0;
}

void CAudioFilterRBJGen::fltgenAP3(CQDLAXBiquadRBJ& d)
{
    // The numerator uses only cs; alpha enters through setPoles alone.
    d.b0 = -d.cs;
    d.b1 = 2;
    d.b2 = -d.cs;
    setPoles(d);
    d.kind = 0;
}

} // namespace ziq
