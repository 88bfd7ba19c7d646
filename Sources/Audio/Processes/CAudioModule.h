#pragma once
// Base of the small per-channel objects a terminal process hosts: the filter
// state, gains or noise of one channel, or of all channels at once. The
// terminal fills the fields below, binds the parameters (regParam0), and
// calls init, update and the kind's block step.
//
// A kind derives from this class and adds:
//   - its bound parameters, each a storage pointer and a changed flag,
//     bound in regParam0 with bindParam;
//   - a non-virtual `void process()`, the block step: it reads its inputs
//     (`*inputs[i]`, null-safe) for blockLength samples and leaves one block
//     reference in `outputs[i].data` for each output it has.
#include <cstdint>

#include "Audio/Graph/CAudioBlock.h"
#include "Core/Memory/CBuffer.h"
#include "Core/Memory/CCheckedObject.h"

namespace ziq {

class CAudioParamStorageP;
class CAudioProcessTerminalBase;
class CDSPBlockManager;
class CQDLAXContext;

class CAudioModule : public CCheckedObject {
public:
    static constexpr int MaxInputs = 16;
    static constexpr int MaxOutputs = 32;

    CAudioModule() = default;
    CAudioModule(const CAudioModule&) = delete;
    CAudioModule& operator=(const CAudioModule&) = delete;
    // Releases output blocks still held.
    ~CAudioModule() override;

    // Prepares the module for its configuration (a fresh noise seed, sizes).
    // The terminal ignores the result.
    virtual long init();
    // Resets the signal state.
    virtual void clear();
    // Reads the parameters whose flags are set, or all of them when
    // isConfigChanged is set.
    virtual void update();
    // Binds the kind's parameters with bindParam.
    virtual void regParam0();

    // Binds slot `index`: its changed flag is `changed`, and storage gets the
    // owner's copy of the slot (left as it is, and logged, when the owner's
    // definition does not allocate that slot).
    void bindParam(int index, CAudioParamStorageP*& storage, bool& changed);

    // The value a parameter has for this module: the module's channel group
    // and element (group 0 / element 0 for single-group / single-element
    // storages), else the defaults, else `fallback` (also for no storage).
    // `component` picks a number inside the element.
    double getParamValue(const CAudioParamStorageP* storage, double fallback, int component = 0) const;

    // The input block of input i, or an empty block.
    dspblk getInputData(int i) const
    {
        const CAudioBlock* b = (i >= 0 && i < inputCount && inputs[i]) ? *inputs[i] : nullptr;
        return b ? b->data : dspblk();
    }
    // Makes the table of changed-flag pointers n entries long, all empty.
    void setParamFlagCount(int n);
    int getParamFlagCount() const { return paramFlags.getSize(); }
    // Sets or clears the changed flag of slot index (when the module bound it).
    void setParamFlag(int index, bool value) const
    {
        if (index >= 0 && index < paramFlags.getSize() && paramFlags[index])
            *paramFlags[index] = value;
    }
    // Drops every output block reference the module still holds.
    void releaseOutputs();

    // The block step's fields first, so that it reads few cache lines.
    int32_t blockLength = 0;
    int32_t inputCount = 0;
    int32_t outputCount = 0;
    CDSPBlockManager* blockManager = nullptr;
    // Entries of the input port's channelBlocks: a slot holds the current
    // descriptor of the channel (null when the port has none).
    const CAudioBlock** inputs[MaxInputs] = {};
    CAudioBlock outputs[MaxOutputs];

    CAudioProcessTerminalBase* owner = nullptr;
    CQDLAXContext* dspContext = nullptr;
    int32_t channelGroup = 0; // selects the parameter group read
    int32_t channel = -1;     // the input channel served; -1: the whole port
    int32_t stackIndex = 0;   // selects the parameter element read
    // Per slot index: the module's changed flag of that slot, or null.
    CBuffer<bool*, 6 * sizeof(bool*)> paramFlags;
    bool isConfigChanged = false; // first update: read every parameter
    bool isParamChanged = false;  // the terminal's mark: update() is due
    double sampleRate = 44100.0;
    int32_t latency = 0;
};

} // namespace ziq
