#include "Core/CFPUState.h"

#include <cfenv>

namespace ziq {

// fesetround sets the SSE and the x87 rounding fields alike.
CFPUState::CFPUState()
    : savedMode(fegetround())
    , changed(false)
{
    if (savedMode != FE_TONEAREST) {
        fesetround(FE_TONEAREST);
        changed = true;
    }
}

CFPUState::~CFPUState()
{
    if (changed)
        fesetround(savedMode);
}

} // namespace ziq
