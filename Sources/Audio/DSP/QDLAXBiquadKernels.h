#pragma once
// Second-order filter kernels on sample blocks. A stage keeps its state in a
// block of StateBytes bytes: load it once with coefficients, update it while
// audio runs (the change fades over 25 ms) and run it block by block in
// direct form II. Coefficient blocks hold b0, b1, b2, a1, a2 (a0 = 1).
#include <cstddef>
#include <cstdint>

#include "Audio/DSP/CQDLAXSchedule.h"

namespace ziq {

// Layout of a stage's state block. Feedback coefficients are kept negated.
struct CQDLAXBiquadState {
    static constexpr int StateBytes = 200;
    static constexpr double FadeSeconds = 0.025;

    double coeffs[5]; // in force: b0, b1, b2, -a1, -a2
    double memA[2];   // w1, w2 of the running section
    double memB[2];   // w1, w2 of the section that fades out
    double target[5]; // coefficients a running fade moves to
    double g;         // fade oscillator, 0.5 down to -0.5
    double gPrev;
    double unused;
    double k;         // 2 cos(pi / fadeLength)
    int32_t fadeLeft; // samples of the running fade still to go, 0: none
    int32_t pad0;
    double pending[5]; // queued while a fade runs; only the latest is kept
    bool isPending;
    uint8_t pad1[3];
    int32_t fadeLength;

    // Copies of a state block (the kernels work on a copy the same way).
    static CQDLAXBiquadState read(const double* block);
    static void write(double* block, const CQDLAXBiquadState& state);

    // Samples of a coefficient fade at a sample rate: 25 ms rounded half away
    // from zero, at least 1 so that an update always takes effect.
    static int32_t fadeLengthFor(double sampleRate);
};
static_assert(sizeof(CQDLAXBiquadState) == CQDLAXBiquadState::StateBytes);
static_assert(offsetof(CQDLAXBiquadState, memA) == 5 * 8);
static_assert(offsetof(CQDLAXBiquadState, fadeLeft) == 18 * 8);
static_assert(offsetof(CQDLAXBiquadState, pending) == 19 * 8);
static_assert(offsetof(CQDLAXBiquadState, isPending) == 24 * 8);

// Load: count 5, scalar = sample rate, out = state block, in1 = coefficients.
// The coefficients take effect at once and the memory is cleared.
void QDLAX_fltbiqi(const CQDLAXSchedule& s);
// Update: out = state block, in1 = coefficients. Starts a fade to them, or
// queues them while a fade runs.
void QDLAX_fltbiqu(const CQDLAXSchedule& s);
// Run: count samples, out = output, in1 = state block, in2 = input (out may
// be in2). The shaped kernels rely on the numerator relation named.
void QDLAX_fltbiqcommon(const CQDLAXSchedule& s); // any numerator
void QDLAX_fltbiqlp(const CQDLAXSchedule& s);     // b1 = 2 b0, b2 = b0
void QDLAX_fltbiqhp(const CQDLAXSchedule& s);     // b1 = -2 b0, b2 = b0
void QDLAX_fltbiqbp(const CQDLAXSchedule& s);     // b1 = 0, b2 = -b0
void QDLAX_fltbiqnotch(const CQDLAXSchedule& s);  // b2 = b0

// Two channels' stages in one pass, two lanes wide: each lane does exactly
// what QDLAX_fltbiqcommon does for its channel, so the outputs and states
// are the same to the bit. Only for stages that run the general kernel and
// have no fade going (QDLAX_isBiquadSteady on both); outA/outB may be inA/inB.
bool QDLAX_isBiquadSteady(const double* state);
void QDLAX_fltbiqcommonPair(int count, double* outA, double* stateA, const double* inA, double* outB, double* stateB,
                            const double* inB);

// Consecutive stages of two channels in one pass: per sample, stage k of
// channel A (stateA[k]) feeds stage k + 1, and likewise for B, each stage
// doing exactly what QDLAX_fltbiqcommon does on the whole block, so the
// outputs and states are the same to the bit as running the stages one
// after another. Same conditions as the pair: general kernel, no fade.
// outA/outB may be inA/inB.
void QDLAX_fltbiqcommonCascadePair(int count, int stages, double* const* stateA, double* const* stateB, double* outA,
                                   const double* inA, double* outB, const double* inB);
// One pass of one to four such stages in two-lane SSE2 vectors, the path
// of processors without AVX (count >= 1).
void QDLAX_cascadePairSse2(int count, int stages, double* const* stateA, double* const* stateB, double* outA,
                           const double* inA, double* outB, const double* inB);

extern const CQDLAXFunction QDLAXFunc_fltbiqi;
extern const CQDLAXFunction QDLAXFunc_fltbiqu;
extern const CQDLAXFunction QDLAXFunc_fltbiqcommon;
extern const CQDLAXFunction QDLAXFunc_fltbiqlp;
extern const CQDLAXFunction QDLAXFunc_fltbiqhp;
extern const CQDLAXFunction QDLAXFunc_fltbiqbp;
extern const CQDLAXFunction QDLAXFunc_fltbiqnotch;

} // namespace ziq
