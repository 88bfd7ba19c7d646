#pragma once
// Element-wise arithmetic kernels on sample blocks. Each reads the operands
// it needs from the schedule (count, scalar c, out, in1..in4), writes out and
// keeps no state; a count below 1 touches nothing. Results are exact IEEE
// double operations in the order written, nothing fused, so the paired SSE2
// paths give the same bits as a plain loop whatever the alignment.
//   "c": the scalar is an operand; "i": out is also the first term;
//   "d": the constant is in1[0]; "b": a per-sample mix factor from in3.
// max(x, y) is x when x > y, else y; min(x, y) is x when x < y, else y.
#include "Audio/DSP/CQDLAXSchedule.h"

namespace ziq {

void QDLAX_copy(const CQDLAXSchedule& s);       // in1
void QDLAX_addc(const CQDLAXSchedule& s);       // in1 + c
void QDLAX_addcid(const CQDLAXSchedule& s);     // out + in1[0]
void QDLAX_add2(const CQDLAXSchedule& s);       // in1 + in2
void QDLAX_add2i(const CQDLAXSchedule& s);      // out + in1
void QDLAX_add3(const CQDLAXSchedule& s);       // (in1 + in2) + in3
void QDLAX_add4(const CQDLAXSchedule& s);       // ((in1 + in2) + in3) + in4
void QDLAX_add2mul1c(const CQDLAXSchedule& s);  // in1 * c + in2
void QDLAX_add2mul1ci(const CQDLAXSchedule& s); // in1 * c + out
void QDLAX_sub2(const CQDLAXSchedule& s);       // in1 - in2
void QDLAX_max2(const CQDLAXSchedule& s);       // max(in1, in2)
void QDLAX_max2i(const CQDLAXSchedule& s);      // max(in1, out)
void QDLAX_max3(const CQDLAXSchedule& s);       // max(max(in1, in2), in3)
void QDLAX_max4(const CQDLAXSchedule& s);       // max(max(in1, in2), max(in3, in4))
void QDLAX_min2(const CQDLAXSchedule& s);       // min(in1, in2)
void QDLAX_min3(const CQDLAXSchedule& s);       // min(min(in1, in2), in3)
void QDLAX_min4(const CQDLAXSchedule& s);       // min(min(in1, in2), min(in3, in4))
void QDLAX_mix(const CQDLAXSchedule& s);        // (in1 - in2) * c + in2
void QDLAX_mix2(const CQDLAXSchedule& s);       // in1 * in3[0] + in2 * in3[1]
void QDLAX_mixb(const CQDLAXSchedule& s);       // (in1 - in2) * in3 + in2
void QDLAX_mixbc(const CQDLAXSchedule& s);      // ((in1 - in2) * in3 + in2) * c
void QDLAX_add2mul(const CQDLAXSchedule& s);    // (in1 + in2) * c
void QDLAX_add3mul(const CQDLAXSchedule& s);    // ((in1 + in2) + in3) * c
void QDLAX_mulc(const CQDLAXSchedule& s);       // in1 * c
void QDLAX_mulci(const CQDLAXSchedule& s);      // out * c
void QDLAX_mul2(const CQDLAXSchedule& s);       // in1 * in2
void QDLAX_mul2i(const CQDLAXSchedule& s);      // out * in1
void QDLAX_mul2addi(const CQDLAXSchedule& s);   // in1 * in2 + out
void QDLAX_div2(const CQDLAXSchedule& s);       // in1 / in2
void QDLAX_abs(const CQDLAXSchedule& s);        // in1 with the sign bit cleared
void QDLAX_sqrt(const CQDLAXSchedule& s);       // sqrt(in1)
void QDLAX_fill0(const CQDLAXSchedule& s);      // +0.0
void QDLAX_fillc(const CQDLAXSchedule& s);      // c
void QDLAX_filld(const CQDLAXSchedule& s);      // in1[0]
void QDLAX_clip(const CQDLAXSchedule& s);       // c if in1 > c, -c if -c > in1, else in1

// Runs a kernel at once on plain sample pointers, outside any context.
void QDLAX_run(void (*kernel)(const CQDLAXSchedule&), int count, double scalar, double* out,
               const double* in1 = nullptr, const double* in2 = nullptr, const double* in3 = nullptr,
               const double* in4 = nullptr);

// Kernel records, for running a kernel through a context.
extern const CQDLAXFunction QDLAXFunc_copy;
extern const CQDLAXFunction QDLAXFunc_addc;
extern const CQDLAXFunction QDLAXFunc_addcid;
extern const CQDLAXFunction QDLAXFunc_add2;
extern const CQDLAXFunction QDLAXFunc_add2i;
extern const CQDLAXFunction QDLAXFunc_add3;
extern const CQDLAXFunction QDLAXFunc_add4;
extern const CQDLAXFunction QDLAXFunc_add2mul1c;
extern const CQDLAXFunction QDLAXFunc_add2mul1ci;
extern const CQDLAXFunction QDLAXFunc_sub2;
extern const CQDLAXFunction QDLAXFunc_max2;
extern const CQDLAXFunction QDLAXFunc_max2i;
extern const CQDLAXFunction QDLAXFunc_max3;
extern const CQDLAXFunction QDLAXFunc_max4;
extern const CQDLAXFunction QDLAXFunc_min2;
extern const CQDLAXFunction QDLAXFunc_min3;
extern const CQDLAXFunction QDLAXFunc_min4;
extern const CQDLAXFunction QDLAXFunc_mix;
extern const CQDLAXFunction QDLAXFunc_mix2;
extern const CQDLAXFunction QDLAXFunc_mixb;
extern const CQDLAXFunction QDLAXFunc_mixbc;
extern const CQDLAXFunction QDLAXFunc_add2mul;
extern const CQDLAXFunction QDLAXFunc_add3mul;
extern const CQDLAXFunction QDLAXFunc_mulc;
extern const CQDLAXFunction QDLAXFunc_mulci;
extern const CQDLAXFunction QDLAXFunc_mul2;
extern const CQDLAXFunction QDLAXFunc_mul2i;
extern const CQDLAXFunction QDLAXFunc_mul2addi;
extern const CQDLAXFunction QDLAXFunc_div2;
extern const CQDLAXFunction QDLAXFunc_abs;
extern const CQDLAXFunction QDLAXFunc_sqrt;
extern const CQDLAXFunction QDLAXFunc_fill0;
extern const CQDLAXFunction QDLAXFunc_fillc;
extern const CQDLAXFunction QDLAXFunc_filld;
extern const CQDLAXFunction QDLAXFunc_clip;

} // namespace ziq
