#pragma once
// The stages a filter generator designs for one band, in run order: each
// item names its stage kind and holds its normalised coefficients. The
// generator appends; the owner empties the stack before asking again.
#include <cstddef>
#include <cstdint>

#include "Audio/DSP/CQDLAXFilterWorkspace.h"
#include "Core/Containers/CArray.h"

namespace ziq {

class CAudioFilterStackItem {
public:
    // Null when the generator was given no kernel context.
    const CQDLAXFilterWorkspace::CFilterDescr* descr = nullptr;
    CArray<double, 32> numerator;   // b0, b1, b2 divided by a0
    CArray<double, 32> denominator; // a1, a2 divided by a0 (a0 = 1 implied)

    int getCoeffCount() const { return numerator.getItemCount() + denominator.getItemCount(); }
    // Writes the numerator, then the denominator (getCoeffCount() values).
    void collectCoeffs(double* out) const;

    static void* operator new(std::size_t bytes);
    static void operator delete(void* p);
};

class CAudioFilterStack {
public:
    CAudioFilterStack() = default;
    CAudioFilterStack(const CAudioFilterStack&) = delete;
    CAudioFilterStack& operator=(const CAudioFilterStack&) = delete;
    // Destroys every item made, last first.
    ~CAudioFilterStack();

    // A new, empty item at the end: one a former design left when there is
    // one, so redesigning on the audio thread takes no memory.
    CAudioFilterStackItem& addItem();
    // Empties the stack; the items stay for the next design.
    void clear() { used = 0; }

    int getItemCount() const { return used; }
    CAudioFilterStackItem& operator[](int i) const { return *items[i]; }

private:
    CArray<CAudioFilterStackItem*, 32> items; // the first `used` are in the stack
    int32_t used = 0;
};

} // namespace ziq
