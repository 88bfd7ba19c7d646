#pragma once
// Consecutive general second-order stages of two channels run as a
// wavefront: in one step stage k filters sample i - 3k, so a step's stages
// are independent of each other and all of them share one vector, and a
// step waits on one stage's recursion instead of on the whole chain. Each
// stage does exactly the plain operations of QDLAX_fltbiqcommon in its
// order, nothing fused, so outputs and states are the same to the bit.

namespace ziq {

// The contract of QDLAX_fltbiqcommonCascadePair for 1 <= stages <= 4 and
// count >= 1: stateA[k] / stateB[k] are steady stages of the general
// kernel; outA/outB may be inA/inB. Only where QDLAX_hasAvx512() holds.
void QDLAX_cascadePairWavefrontAvx512(int count, int stages, double* const* stateA, double* const* stateB, double* outA,
                                      const double* inA, double* outB, const double* inB);

// The same in 256-bit vectors, two stages to a register. Only where
// QDLAX_hasAvx() holds.
void QDLAX_cascadePairWavefrontAvx(int count, int stages, double* const* stateA, double* const* stateB, double* outA,
                                   const double* inA, double* outB, const double* inB);

} // namespace ziq
