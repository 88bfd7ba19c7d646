#pragma once
// Damped feedback loops of many delay lines run side by side, one line per
// lane, so that the loops' filter recursions overlap instead of waiting on
// each other. Per lane j and sample i, with m the lane's mix channel:
//   x = tap[j][i] * gain[j] + m[i]
//   lowPass  = lowPass  + a[j] * (x - lowPass)
//   highPass = highPass + b[j] * (lowPass - highPass)
//   line[j][i] = lowPass - highPass
// in increasing i, every lane's sample i written before any lane reads
// sample i + 1, so a tap lying on the span being written sees the new
// values. In the sse2, avx and avx512 kernels each operation is the plain
// IEEE one in the order written, nothing fused, so they give the bits of a
// plain loop over one line. The fused kernels (avx2fma, avx512fma) compute
// the same recursion in an equal form with fused multiply-adds: they agree
// with the plain loop within rounding, not to the bit; each call takes the
// state to their form and back, so where a run is cut into calls is part of
// their bits.
#include <cstdint>

namespace ziq {

struct CQDLAXLoopLanes {
    static constexpr int MaxLanes = 16;
    // Even lanes read mix channel 0, odd lanes channel 1.
    const double* tap[MaxLanes];
    double* line[MaxLanes];
    alignas(64) double gain[MaxLanes];
    alignas(64) double a[MaxLanes];
    alignas(64) double b[MaxLanes];
    alignas(64) double lowPass[MaxLanes];  // state, read and written back
    alignas(64) double highPass[MaxLanes]; // state, read and written back
};

struct CQDLAXLoopKernel {
    // mix holds both channels interleaved: mix[2i] channel 0, mix[2i + 1]
    // channel 1. count >= 1.
    void (*run)(CQDLAXLoopLanes& lanes, const double* mix, int count);
    // Scaled sum of several lines' outputs, in source order:
    //   acc = addToOut ? out[i] + sources[0][i] * gains[0] : sources[0][i] * gains[0]
    //   acc = sources[k][i] * gains[k] + acc  for k = 1 .. sourceCount - 1
    //   out[i] = acc
    // which is one scaled add per source, source after source, as separate
    // passes over out would give (the fused kernels fuse each scaled add). sourceCount >= 1, count >= 0; out lies
    // apart from every source.
    void (*sum)(double* out, const double* const* sources, const double* gains, int sourceCount, int count,
                bool addToOut);
    int lanes; // lanes the kernel runs, even, at most MaxLanes
    const char* name;
};

// SSE2, two lanes to a register: runs on every x86-64. The wider kernels
// run only where the processor has their instructions.
extern const CQDLAXLoopKernel QDLAXLoop_sse2;
// AVX, four lanes to a register.
extern const CQDLAXLoopKernel QDLAXLoop_avx;
// AVX2 with FMA, four lanes to a register, within rounding of the plain loop.
extern const CQDLAXLoopKernel QDLAXLoop_avx2fma;
// AVX-512F, eight lanes to a register.
extern const CQDLAXLoopKernel QDLAXLoop_avx512;
// AVX-512F with fused multiply-adds, within rounding of the plain loop.
extern const CQDLAXLoopKernel QDLAXLoop_avx512fma;

// Whether this processor (and its operating system) runs AVX code.
bool QDLAX_hasAvx();
// The same for AVX2.
bool QDLAX_hasAvx2();
// The same for AVX2 with FMA.
bool QDLAX_hasFma();
// The same for AVX-512F.
bool QDLAX_hasAvx512();
// The widest kernel this processor runs, fused where it has the instructions.
const CQDLAXLoopKernel* QDLAX_bestLoopKernel();

} // namespace ziq
