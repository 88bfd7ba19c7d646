#pragma once
// The output kind ("audio:modOutput"): the end point of the graph. The audio
// core pulls its inputs and copies them to the host's buffers in the format
// the fields below describe; the process itself only publishes the graph's
// latency when its inputs change.
#include <cstdint>

#include "Audio/Graph/CAudioProcessBase.h"
#include "Audio/Graph/CAudioProcessDefBase.h"

namespace ziq {

class CModOutput : public CAudioProcessBase {
public:
    // The host's output buffers, set by the audio core before each block
    // under its spin lock.
    bool isSample64 = false;      // else 32-bit samples
    bool isInterleaved = false;   // else one buffer per channel
    int32_t hostChannelCount = 0; // channels from this number on are not copied

    ~CModOutput() override;
    // After an input change: the input latency becomes the environment's.
    void update() override;
};

class CModOutputDef : public CAudioProcessDefBase {
public:
    static constexpr char const* Tag = "audio:modOutput";
    CAudioProcessBase* createProcessObject() const override;
};

CObject* CModOutput_create();
void CModOutput_registerHandlers(CObjectHandlers& handlers);

} // namespace ziq
