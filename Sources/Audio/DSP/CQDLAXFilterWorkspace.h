#pragma once
// Per-context table of filter stage descriptors: which kernels run a stage
// of a given filter id and how large its state is. Descriptors are made on
// first use and live as long as the context, so stages may keep pointers.
#include <cstdint>

#include "Audio/DSP/CQDLAXContext.h"
#include "Core/Containers/CMap.h"

namespace ziq {

class CQDLAXFilterWorkspace : public CQDLAXContextWorkspace {
public:
    static constexpr int WorkspaceId = 0xFFFF;

    // Filter ids of the second-order stages: the run kernel each one takes.
    enum : int {
        BiquadGeneral = 11,
        BiquadLowPass = 12,  // b1 = 2 b0, b2 = b0
        BiquadHighPass = 13, // b1 = -2 b0, b2 = b0
        BiquadBandPass = 14, // b1 = 0, b2 = -b0
        BiquadNotch = 15,    // b2 = b0
    };

    struct CFilterDescr {
        const CQDLAXFunction* init = nullptr;   // load kernel
        const CQDLAXFunction* update = nullptr; // coefficient update kernel
        const CQDLAXFunction* run = nullptr;    // run kernel
        int32_t stateBytes = 0;                 // state block size
    };

    explicit CQDLAXFilterWorkspace(CQDLAXContext* owner) : context(owner) {}
    ~CQDLAXFilterWorkspace() override;

    // The descriptor of a filter id, filled on first use; null for an id
    // that names no stage kind.
    const CFilterDescr* getFilterDescr(int filterId);

    CQDLAXContext* getContext() const { return context; }
    int getDescrCount() const { return descriptors.getItemCount(); }

private:
    CMap<int, CFilterDescr> descriptors;
    CQDLAXContext* context;
};

} // namespace ziq
