#include "Core/Basics/CFPUState.h"

#include "Core/App/CStaticInit.h"

#include <xmmintrin.h>

#if !defined(__x86_64__)
#error "CFPUState reads the SSE and x87 control registers of x86_64"
#endif

namespace ziq {

// fegetround/fesetround are not used: glibc reads only the x87 field but
// writes both, so a caller whose units differ would be misread and then
// left with one unit changed. Each unit's field is kept on its own here,
// and no other control bit (flush-to-zero, precision) is touched.
namespace {

constexpr unsigned SseRounding = 0x6000;       // 0 = nearest
constexpr unsigned short X87Rounding = 0x0C00; // 0 = nearest

unsigned short x87ControlWord()
{
    unsigned short cw;
    asm volatile("fnstcw %0" : "=m"(cw));
    return cw;
}

void setX87Rounding(unsigned short field)
{
    unsigned short cw = static_cast<unsigned short>((x87ControlWord() & ~X87Rounding) | field);
    asm volatile("fldcw %0" : : "m"(cw));
}

void setSseRounding(unsigned field)
{
    _mm_setcsr((_mm_getcsr() & ~SseRounding) | field);
}

} // namespace

ZIQ_STATIC_ROW(1) CFPUState FPUState;

CFPUState::CFPUState()
    : savedSse(_mm_getcsr() & SseRounding), savedX87(static_cast<unsigned short>(x87ControlWord() & X87Rounding)),
      changed(false)
{
    if (savedSse != 0 || savedX87 != 0) {
        setSseRounding(0);
        setX87Rounding(0);
        changed = true;
    }
}

CFPUState::~CFPUState()
{
    if (changed) {
        setSseRounding(savedSse);
        setX87Rounding(savedX87);
    }
}

} // namespace ziq
