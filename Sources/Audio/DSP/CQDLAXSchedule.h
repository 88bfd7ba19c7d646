#pragma once
// Block kernels: a kernel is a plain function run with one schedule record,
// which holds its sample count, scalar and block operands.
#include <cstdint>

#include "Audio/DSP/CDSPBlockManager.h"

namespace ziq {

struct CQDLAXSchedule;

// Static description of one kernel.
struct CQDLAXFunction {
    void (*fn)(const CQDLAXSchedule& schedule);
    int32_t operandCount; // block operands the kernel uses
    const char* name;
};

// Operands of one kernel call. The blocks are shared for the call's length;
// the data pointers are their first samples (out is operand 0).
struct CQDLAXSchedule {
    static constexpr int MaxOperands = 5;

    const CQDLAXFunction* func = nullptr;
    int32_t count = 0;
    double scalar = 0.0;
    dspblk blocks[MaxOperands];
    double* out = nullptr;
    double* in1 = nullptr;
    double* in2 = nullptr;
    double* in3 = nullptr;
    double* in4 = nullptr;
    CQDLAXSchedule* next = nullptr; // link of the context's idle records

    double*& data(int operand)
    {
        double** pointers[MaxOperands] = {&out, &in1, &in2, &in3, &in4};
        return *pointers[operand];
    }
};

} // namespace ziq
