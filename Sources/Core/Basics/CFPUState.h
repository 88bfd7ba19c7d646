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
    // The caller's rounding fields, one per unit: they may differ.
    unsigned savedSse;       // MXCSR bits 13-14
    unsigned short savedX87; // control word bits 10-11
    bool changed;
};

// The module's own guard: made first at load, so the loading thread rounds
// to nearest from then on, and gone last at unload, giving the mode back.
extern CFPUState FPUState;

} // namespace ziq
