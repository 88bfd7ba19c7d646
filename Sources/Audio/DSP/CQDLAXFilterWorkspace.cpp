/*
 * Maps a biquad filter id to its run kernel and keeps one descriptor per id in the workspace map;
 * each of the five kinds shares the same init and update kernels and state size.
 */
#include "Audio/DSP/CQDLAXFilterWorkspace.h"

#include "Audio/DSP/QDLAXBiquadKernels.h"

namespace ziq {

CQDLAXFilterWorkspace::~CQDLAXFilterWorkspace() = default;

const CQDLAXFilterWorkspace::CFilterDescr* CQDLAXFilterWorkspace::getFilterDescr(int filterId)
{
    const CQDLAXFunction* run = nullptr;
    switch (filterId) {
    case BiquadGeneral:
        run = &QDLAXFunc_fltbiqcommon;
        break;
    case BiquadLowPass:
        run = &QDLAXFunc_fltbiqlp;
        break;
    case BiquadHighPass:
        run = &QDLAXFunc_fltbiqhp;
        break;
    case BiquadBandPass:
        run = &QDLAXFunc_fltbiqbp;
        break;
    case BiquadNotch:
        run = &QDLAXFunc_fltbiqnotch;
        break;
    // An unknown id returns before insertNode, so it adds no map entry.
    default:
        return nullptr;
    }
    auto* node = descriptors.insertNode(filterId);
    CFilterDescr& d = node->value;
    // insertNode leaves a new entry with a null run, which marks it unfilled; later calls return
    // the same filled descriptor.
    if (!d.run) {
        d.init = &QDLAXFunc_fltbiqi;
        d.update = &QDLAXFunc_fltbiqu;
        d.run = run;
        d.stateBytes = CQDLAXBiquadState::StateBytes;
    }
    return &d;
}

} // namespace ziq
