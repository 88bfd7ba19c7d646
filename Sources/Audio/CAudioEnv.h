#pragma once
// The instance's audio environment ("audio:audio-env"): the values the audio
// core, the collectors and the processes share, and the spin lock of the
// hand-overs to the audio thread. Beside it, the processing environment
// handed to every process.
#include <atomic>
#include <cstdint>

#include "Core/Objects/CObject.h"
#include "Platform/CPlatSpinLock.h"

namespace ziq {

class CAudioParamCollector;
class CQDLAXContext;

class CAudioEnv : public CObject {
public:
    static constexpr char const* Tag = "audio:audio-env";
    static constexpr double DefaultSampleRate = 44100.0;
    // Longest run of samples the graph is given at once; host blocks are cut
    // into runs of any length up to it.
    static constexpr int MaxSubBlock = 512;

    // The longest run for a host's declared block maximum: at most
    // MaxSubBlock, at least one sample.
    static int runLengthFor(int hostMaxBlock)
    {
        // No maximum declared (0 or less) is not a maximum of one sample.
        return hostMaxBlock < 1 || hostMaxBlock > MaxSubBlock ? MaxSubBlock : hostMaxBlock;
    }

    // Held around every write of isProcessing and sampleRate and around the
    // parameter hand-over; its sections never wait for anything else.
    CPlatSpinLock spinLock;
    bool isProcessing = false;
    double sampleRate = DefaultSampleRate;
    int32_t latency = 0;   // samples, as reported to the host
    double songTime = 0.0; // seconds of audio processed
    // While the core runs its set-up passes off the audio thread (starting
    // processing): a process may take memory then. Atomic: a host may call
    // setProcessing from another thread than the one running its blocks.
    std::atomic<bool> isSettingUp{false};
    // While the instance's first set-up pass runs, before a host has given
    // its rate: memory sized by the rate waits for the next set-up.
    std::atomic<bool> isProvisionalSetUp{false};
    // The host renders offline: nothing runs in real time, so a process may
    // wait for its own worker before the block that needs its work.
    std::atomic<bool> isOffline{false};
    // Longest run the core cuts host blocks into, set off the audio thread
    // before the set-up passes: blocks are stocked for runs up to it only,
    // and a longer host block is cut into runs of at most this.
    std::atomic<int32_t> maxRunLength{MaxSubBlock};

    // Process-wide seed, set when the module is loaded; each module that
    // needs a seed of its own takes one with takeSeed.
    static std::atomic<uint32_t> rndinit;

    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    long init() override;

    // Sets the rate under the lock; false (and nothing changed) when it is
    // the rate already set.
    bool setSampleRate(double rate);
    // The current seed; the next caller gets the one after it, also when
    // modules are set up on several threads at once.
    static uint32_t takeSeed();
    // The load-time seed: time of day (seconds, microseconds) mixed with an
    // address of the loading code's stack.
    static uint32_t makeSeed(long long seconds, long long microseconds, uintptr_t address);
};

// The record every process is given when it is made.
struct CAudioProcessEnv {
    CAudioEnv* audioEnv = nullptr;
    CQDLAXContext* dspContext = nullptr;
    CAudioParamCollector* paramCollector = nullptr;
};

} // namespace ziq
