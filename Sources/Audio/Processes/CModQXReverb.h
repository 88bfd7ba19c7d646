#pragma once
// The reverb process of the graph: a plain process that feeds its input's
// channels 0 and 1 into a reverb network and publishes the wet stereo result
// on channels 0 and 1, with the latency of its input. Its thirteen parameters
// are bound by slot; a slot without a bound value reads its built-in value.
// Audio thread only; nothing locks.
#include <cstdint>

#include "Audio/Graph/CAudioProcessBase.h"
#include "Audio/Processes/CQXReverbNetwork.h"

namespace ziq {

class CAudioParamStorageP;

class CModQXReverb : public CAudioProcessBase {
public:
    struct CParamSlot {
        CAudioParamStorageP* storage = nullptr; // the process's copy, or null when unbound
        int32_t changed = 0;                    // changed-groups word, non-zero during update()
    };

    CParamSlot params[CQXReverbParams::Count];
    // The first input port's blocks, one per channel record, and the
    // positions of channels 0 and 1 in it.
    const CAudioBlock* const* inputBlocks = nullptr;
    int32_t inputIndex[2] = {0, 0};
    CAudioBlock outputChannels[2];
    CQXReverbNetwork network;

    CModQXReverb() = default;
    // The network goes before the base.
    ~CModQXReverb() override = default;

    // Empties the latency lines, every delay line and filter; the settings stay.
    void clear() override;
    // Reconfigures on a new input configuration, then applies every
    // parameter to the network (damping only when it or the op count changed).
    void update() override;
    void process() override;
    // Binds slots 0 to 12 in order.
    void regParam0() override;

    // The first reverb in a process, its composites and stacks; null when
    // there is none.
    static CModQXReverb* findIn(CAudioProcessBase* process);

    // A parameter's value for this process's group and element; the
    // built-in value while its slot holds no values.
    double readParam(int index) const;
    CQXReverbParams readParams() const;
    // CQXReverbParams::flag bits of the slots whose changed word is set.
    uint32_t changedParams() const;

private:
    dspblk inputBlock(int index) const;
    // Whether a reconfiguration now reserves the network's memory: not in
    // the set-up pass before the host's rate is known.
    bool mayReserve() const;
    // In a set-up pass at the host's rate, reserves what the first pass left
    // unreserved (the rate may have stayed, so no reconfiguration comes).
    void reserveIfSettingUp();
    // Tells the network whether its rings grow off the audio thread (in an
    // instance) and whether this update may take memory (setting up).
    void prepareNetworkUpdate();
    // The network waits for its rings while the host renders offline.
    void followOfflineMode();
};

} // namespace ziq
