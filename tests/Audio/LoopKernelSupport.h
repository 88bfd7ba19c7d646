#pragma once
// The lane kernels a test runs here: every unfused one this processor has,
// which give the bits of the plain loop; the baseline one always.
#include <vector>

#include "Audio/DSP/QDLAXLoopKernels.h"

namespace ziqtest {

inline std::vector<const ziq::CQDLAXLoopKernel*> unfusedLoopKernels()
{
    std::vector<const ziq::CQDLAXLoopKernel*> kernels{&ziq::QDLAXLoop_sse2};
    if (ziq::QDLAX_hasAvx())
        kernels.push_back(&ziq::QDLAXLoop_avx);
    if (ziq::QDLAX_hasAvx512())
        kernels.push_back(&ziq::QDLAXLoop_avx512);
    return kernels;
}

} // namespace ziqtest
