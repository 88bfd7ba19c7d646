#pragma once
// Scoped rounding guard: rounds to nearest inside, gives the caller's mode
// back on leaving. The mode is per thread, so is the guard's effect.

namespace ziq {

class CFPUState {
public:
    CFPUState();
    ~CFPUState();
    CFPUState(CFPUState const&) = delete;
    CFPUState& operator=(CFPUState const&) = delete;

private:
    int savedMode;
    bool changed;
};

} // namespace ziq
