#pragma once
// Delay line of 64-bit samples on a ring of equal blocks taken lazily from a
// block manager. An output tap reads the delayed signal; an optional feedback
// tap adds its delayed, scaled signal to the input before it enters the line
// (subclasses put a filter into that loop). Changes of a tap's delay or gain
// cross-fade along a raised cosine; changes during a fade queue up, only the
// latest delay and gain surviving. Right after a clear changes apply at once.
// One thread at a time; nothing locks.
#include <cstdint>

#include "Audio/DSP/CDSPBlockManager.h"
#include "Audio/DSP/CDSPRingReserve.h"
#include "Core/Memory/CBuffer.h"
#include "Core/Memory/CCheckedObject.h"

namespace ziq {

class CDSPModDelay : public CCheckedObject {
public:
    // Most samples one step writes before it reads, and the room the ring
    // keeps beyond the longest delay.
    static constexpr int MarginSampleCount = 256;
    // Delays are kept within 0 .. this, so ring arithmetic stays in 32 bits.
    static constexpr int MaxDelaySamples = 1 << 28;
    // A guarded line keeps, after each block, a copy of the samples that
    // follow it in the ring, so a step of up to this many samples reads and
    // writes one span wherever it starts.
    static constexpr int GuardSampleCount = MarginSampleCount;

    class CDelay {
    public:
        CDSPModDelay* owner = nullptr;
        int32_t delay = 0;         // target delay in samples
        int32_t previousDelay = 0; // the delay being faded out
        int32_t queuedDelay = -1;  // applied when the running fade ends; -1 none
        double gain = 0.5;         // target gain (applied by the feedback tap only)
        double previousGain = 0.5;
        double queuedGain = -1.0; // negative: none
        bool fading = false;
        double fadeValue = 0.0; // y: the new signal weighs 0.5 - y, the old 0.5 + y
        double previousFadeValue = 0.0;
        double fadeFactor = 0.0; // 2 cos(pi / X)
        int32_t fadeSamplesLeft = 0;

        // Sets the tap's delay and gain: at once while the line is cleared,
        // queued while a fade runs, else by a fade over the line's fade length.
        void setDelayAndFeedback(int newDelay, double newGain);

        // Leaves the tap at rest with these settings.
        void reset(int newDelay, double newGain);
        void startFade(int fadeLength);
        // Applies the queue when a fade has run out.
        void endFade();
    };

    using InnerLoop = void (CDSPModDelay::*)(const double* in, double* out, int n);

    CDSPModDelay() = default;
    CDSPModDelay(const CDSPModDelay&) = delete;
    CDSPModDelay& operator=(const CDSPModDelay&) = delete;
    ~CDSPModDelay() override;

    // Resets the line: feedback off, no blocks, output tap at delay 0 and at
    // rest, cleared. Lengths below 1 count as 1. minimumCapacity: samples of
    // delay the ring always provides. guarded: blocks carry a guard (see
    // GuardSampleCount), where blocks are at least that long.
    void init(CDSPBlockManager* manager, int blockLength, int fadeLength, bool fillFromInput, int minimumCapacity,
              bool guarded = false);
    // The guard a guarded line of blocks this long keeps (0: none).
    static int guardFor(int blockLength) { return blockLength >= GuardSampleCount ? GuardSampleCount : 0; }

    // Drops the stored signal (the ring keeps its size) and ends running
    // fades at their queued settings; the line reads as the fill value.
    void clear();

    // Takes now every block a ring reaching `reach` samples of delay needs,
    // kept for the line's life: the ring still holds only what its delays
    // ask for, and grows from and shrinks into this reserve, so delays within
    // the reach never take memory while the line runs. A clear or a restart
    // hands the blocks back to the reserve, not to the manager. The output is
    // that of a line without a reserve, sample for sample; a tight ring also
    // keeps the samples the line writes next warm in the cache. For lines
    // whose fill value never comes from the input.
    void reserveBlocks(int reach);
    // Room in the line's lists for a ring reaching `reach` samples, without
    // the blocks: the line then counts as reserved, and its ring grows only
    // into blocks it holds (holdBlocks, adoptBlock). Resizing takes no
    // memory while the ring stays within the blocks held. Returns the
    // blocks such a ring takes.
    int reserveRoom(int reach);
    // Takes from the manager, and pages in, blocks until the line holds
    // count (within the room reserved).
    void holdBlocks(int count);
    // Adds a block made elsewhere (already paged in) to the reserve; takes
    // no memory. False, and the block untaken, when the room is full.
    bool adoptBlock(dspblk block);
    // From now on the ring takes its blocks from `shared` (before the
    // line's own reserve runs dry, the manager) and lets them go there, so
    // lines share what they hold; whoever owns `shared` sees that it holds
    // the blocks the rings' entries ask for. Null: none. `shared` must
    // outlive the line, or be unset first.
    void shareReserve(CDSPRingReserve* shared) { sharedReserve = shared; }
    // Blocks a ring needs for a delay of `delay` samples.
    int blocksForDelay(int delay) const { return blocksForDelay(delay, blockLength); }
    static int blocksForDelay(int delay, int blockLength)
    {
        return static_cast<int>((blockLength + int64_t(delay) + MarginSampleCount - 1) / blockLength);
    }
    // Samples a block of the line holds: its length and its guard.
    int getBlockSamples() const { return blockLength + guardLength; }
    int getGuardLength() const { return guardLength; }
    // Writes every page of a block of `length` samples, so the memory is
    // in before the audio thread uses it. A zeroed block stays so only when
    // value is +0.0.
    static void touchPages(dspblk block, int length, double value);
    // Back to the state init() leaves, with the same settings, keeping the
    // ring and its reserved blocks.
    void restart();

    // Switches the feedback tap on at this delay and gain.
    void enableFeedback(int delay, double gain);

    // Runs n samples; in and out may be the same buffer. Handles the state
    // after a clear (the fill value from the first input sample when asked
    // for) and then runs the current inner loop.
    void process(const double* in, double* out, int n);

    // Ring size from the taps' delays and the minimum capacity.
    void updateBlockCount();
    // Resizes the ring to count blocks; the stored history keeps its delays
    // as far as both sizes hold it.
    void setBlockCount(int count);
    // Picks the inner loop for the taps' current state.
    void selectInnerLoop();

    // The inner loops: plain, output tap fading, with feedback, with feedback
    // and either tap fading.
    void processInner(const double* in, double* out, int n);
    void processInnerX(const double* in, double* out, int n);
    void processInnerFB(const double* in, double* out, int n);
    void processInnerFBX(const double* in, double* out, int n);

    // What enters the line while the feedback tap rests: out[i] = tap[i] *
    // gain + in[i], in increasing i, so a tap that overlaps out sees the
    // values just written.
    virtual void processFeedback(double gain, const double* in, const double* tap, double* out, int n);
    // While the feedback tap fades: inout already holds the faded, scaled
    // feedback; adds the input.
    virtual void processFeedbackInline(const double* in, double* inout, int n);

    // Running many lines' loops side by side (the reverb's network): a line
    // at rest has feedback, no tap fading and a ring, and its fill value
    // never comes from the input. Such a caller does what the FB inner loop
    // does, sample for sample: startRun() once per call, then steps that stay
    // within writeSpan's and readSpan's rooms, each followed by advance()
    // (a guarded line's rooms reach into the guard, so a step of up to
    // GuardSampleCount samples is one span; one that reads the guard must
    // not read there what it writes itself in the next block: while a tap
    // lies in an earlier block than the write position and less than the
    // step behind it, the step ends at the tap's block end).
    bool isAtRest() const
    {
        return feedbackEnabled && !outputTap.fading && !feedbackTap.fading && !fillFromInput && ringEntries > 0;
    }
    // What process() does before its first sample: a clear stops being in
    // force.
    void startRun(const double* in)
    {
        if (cleared) {
            if (fillFromInput)
                fillValue = in[0];
            cleared = false;
        }
    }
    // The line at the write position; room: samples left in the write block
    // and its guard.
    double* writeSpan(int& room)
    {
        room = blockLength + guardLength - writePosition;
        return entryData(writeBlockIndex) + writePosition;
    }
    // The sample `delay` back from the write position (delay within 0 ..
    // the ring's length); room: samples left in its block and guard from there.
    double* readSpan(int delay, int& room)
    {
        const CReadPos at = readPosition(delay);
        room = blockLength + guardLength - at.offset;
        return entryData(at.entry) + at.offset;
    }
    // Moves the write position on by count samples written from the write
    // position on, at most the write room; on a guarded line, at most
    // GuardSampleCount when the write position lies within the first
    // GuardSampleCount samples of its block.
    void advance(int count)
    {
        const int from = writePosition;
        writePosition += count;
        writeCounter += count;
        if (from < guardLength || writePosition >= blockLength) [[unlikely]]
            moveOn(from);
    }

    CDSPBlockManager* getBlockManager() const { return blockManager; }
    int getBlockLength() const { return blockLength; }
    int getFadeLength() const { return fadeLength; }
    // Entries of the ring.
    int getBlockCount() const { return ringEntries; }
    // Blocks the line holds for itself: in the ring or in its reserve; with
    // a shared reserve, every entry of the ring counts, taken or not.
    int getReservedBlockCount() const;
    // Blocks in the ring's entries now.
    int getTakenBlockCount() const;
    int getRingBase() const { return ringBase; }
    int getWriteCounter() const { return writeCounter; }
    double getFillValue() const { return fillValue; }
    bool isCleared() const { return cleared; }
    bool isFeedbackEnabled() const { return feedbackEnabled; }
    InnerLoop getInnerLoop() const { return innerLoop; }
    CDelay& getOutputTap() { return outputTap; }
    CDelay& getFeedbackTap() { return feedbackTap; }
    struct CReadPos {
        int entry;
        int offset;
    };
    // Where the sample `delay` back from write counter `counter` lies in a
    // ring of `entries` blocks of blockLength samples (counter - delay >= 0).
    static CReadPos ringPosition(int32_t counter, int delay, int blockLength, int entries)
    {
        const int32_t r = counter - delay;
        return {(r / blockLength) % entries, r % blockLength};
    }
    // The block at a ring entry (null while empty).
    dspblk getBlock(int entry) const { return blocks[entry]; }
    // The ring's entries in place, for callers that look spans up from a
    // copy of the write counter: valid until the ring resizes, clears or
    // restarts (an empty entry that fills shows in place).
    const dspblk* getRingEntries() const { return blocks.getData(); }
    // An entry's samples, the entry filled first when empty.
    double* getEntryData(int entry) { return entryData(entry); }

private:
    template <bool Feedback, bool Fades>
    void runSteps(const double* in, double* out, int n);

    // advance()'s rarer part: the guards' copies of what was written since
    // the write position `from`, and the step to the next block.
    void moveOn(int from);
    // Sets the guard of every block in the ring from the block after it.
    void refreshGuards();

    CReadPos readPosition(int delay) const { return ringPosition(writeCounter, delay, blockLength, ringEntries); }
    // The samples of an entry, taken from the reserve or the manager and
    // filled with the fill value when the entry is empty.
    double* entryData(int entry)
    {
        dspblk& slot = blocks[entry];
        if (!slot) [[unlikely]]
            fillEntry(entry);
        return slot.getData();
    }
    // Gives an empty entry a filled block whose guard copies the entry after.
    void fillEntry(int entry);
    dspblk takeFilledBlock();
    // The ring's blocks go to the reserve while there is one, else back to
    // the manager.
    void releaseBlocks();
    void releaseReserve();

    CDSPBlockManager* blockManager = nullptr;
    int32_t blockLength = 1;
    int32_t guardLength = 0;
    int32_t fadeLength = 1;
    double fillValue = 0.0;
    bool fillFromInput = false;
    int32_t minimumCapacity = 0;
    bool feedbackEnabled = false;
    bool cleared = true;
    // The ring is the first ringEntries entries; with a reserve the buffer
    // has room for the whole reach, so resizing takes no memory.
    CBuffer<dspblk, 48, CZiqMemAllocator> blocks;
    // The new order of the entries while the ring resizes (reserved lines).
    CBuffer<dspblk, 48, CZiqMemAllocator> resizeScratch;
    int32_t ringEntries = 0;
    // Blocks the line keeps for itself (reserveBlocks), not in the ring.
    CBuffer<dspblk, 48, CZiqMemAllocator> reserve;
    int32_t reserveCount = 0;
    bool isReserved = false;
    CDSPRingReserve* sharedReserve = nullptr;
    int32_t ringBase = 0;
    int32_t writeBlockIndex = 0;
    int32_t writePosition = 0;
    int32_t writeCounter = 0;
    InnerLoop innerLoop = &CDSPModDelay::processInner;
    CDelay outputTap;
    CDelay feedbackTap;
};

} // namespace ziq
