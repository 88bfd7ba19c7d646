/*
 * Runs a delay line stored as a ring of blocks. process() ends a clear and calls the inner loop
 * chosen by selectInnerLoop, which runs runSteps in chunks: each chunk writes the input (plus
 * scaled feedback) at the write position, reads the output tap, then advances. Tap changes go
 * through CDelay::setDelayAndFeedback, which applies them at once, queues them or starts a fade;
 * endFade applies the queue and fades again. Each change calls updateBlockCount, so setBlockCount
 * keeps the ring long enough for every delay still read. Blocks enter the ring lazily through
 * entryData and takeFilledBlock, and leave through releaseBlocks. Every read position comes from
 * writeCounter, which must stay in step with writeBlockIndex and writePosition.
 */
#include "Audio/DSP/CDSPModDelay.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

namespace ziq {

namespace {

// -0.0 fills differently from zeroed memory.
bool isZeroBits(double value)
{
    // Comparing bits, unlike value == 0.0, rejects -0.0, so only +0.0 counts as matching zeroed
    // memory.
    return std::bit_cast<uint64_t>(value) == 0;
}

int clampDelay(int delay)
{
    // Example: -5 gives 0, and 1 << 29 gives MaxDelaySamples (1 << 28).
    return delay < 0 ? 0 : (delay > CDSPModDelay::MaxDelaySamples ? CDSPModDelay::MaxDelaySamples : delay);
}

} // namespace

void CDSPModDelay::CDelay::reset(int newDelay, double newGain)
{
    // Both delays are equal, so neither a later fade nor updateBlockCount sees an older delay to
    // keep.
    delay = previousDelay = clampDelay(newDelay);
    // -1 and -1.0 mark empty queues; endFade and clear test for exactly these values.
    queuedDelay = -1;
    gain = previousGain = newGain;
    queuedGain = -1.0;
    fading = false;
    fadeSamplesLeft = 0;
}

void CDSPModDelay::CDelay::startFade(int fadeLength)
{
    // y follows 0.5 cos(i w) through y[i+1] = 2 cos(w) y[i] - y[i-1], started at y[0] = 0.5 and
    // y[-1] = 0.5 cos(w). After fadeLength samples y reaches -0.5, so the new signal's weight 0.5
    // - y rises from 0 to 1. Example, fadeLength 2: w = pi/2 and the factor is 0, so y runs 0.5,
    // 0, -0.5.
    double w = std::numbers::pi / fadeLength;
    fadeValue = 0.5;
    previousFadeValue = 0.5 * std::sin(std::numbers::pi / 2 - w);
    fadeFactor = 2.0 * std::cos(w);
    fadeSamplesLeft = fadeLength;
    fading = true;
}

void CDSPModDelay::CDelay::setDelayAndFeedback(int newDelay, double newGain)
{
    // A negative delay would read samples not written yet; -1 also marks an
    // empty queue.
    newDelay = clampDelay(newDelay);
    if (fading) {
        // Only what differs from the fade's target is queued. A later call overwrites the queue,
        // and a return to the target empties it.
        queuedDelay = newDelay == delay ? -1 : newDelay;
        queuedGain = newGain == gain ? -1.0 : newGain;
        return;
    }
    if (newDelay == delay && newGain == gain)
        return;
    // A cleared line holds only the fill value, so old and new delays read the same samples and no
    // fade is needed; the ring is resized at once.
    if (owner->cleared) {
        delay = newDelay;
        gain = newGain;
        owner->updateBlockCount();
        return;
    }
    // The previous values are what the fade reads. The fading loop is selected, and the ring keeps
    // room for both delays until the fade ends.
    previousDelay = delay;
    delay = newDelay;
    queuedDelay = -1;
    previousGain = gain;
    gain = newGain;
    queuedGain = -1.0;
    startFade(owner->fadeLength);
    owner->selectInnerLoop();
    owner->updateBlockCount();
}

void CDSPModDelay::CDelay::endFade()
{
    // There are three cases. A queued delay starts a fade from the current delay to it. With
    // nothing queued, the tap comes to rest and the ring may shrink, since previousDelay no longer
    // counts. A queued gain alone sets previousDelay = delay, so both reads take the same samples
    // and only the gain fades.
    if (queuedDelay != -1) {
        previousDelay = delay;
        delay = queuedDelay;
        queuedDelay = -1;
    } else if (queuedGain < 0) {
        fading = false;
        owner->selectInnerLoop();
        owner->updateBlockCount();
        return;
    } else {
        previousDelay = delay;
    }
    // With no queued gain, gain stays as it is, so previousGain equals it and the new fade moves
    // only the delay.
    previousGain = gain;
    if (queuedGain >= 0)
        gain = queuedGain;
    queuedGain = -1.0;
    startFade(owner->fadeLength);
    owner->updateBlockCount();
}

CDSPModDelay::~CDSPModDelay()
{
    // Ring blocks go first, so a reserve with room takes them in before releaseReserve hands the
    // whole reserve back.
    releaseBlocks();
    releaseReserve();
}

void CDSPModDelay::init(CDSPBlockManager* manager, int blockLength_, int fadeLength_, bool fillFromInput_,
                        int minimumCapacity_, bool guarded)
{
    feedbackEnabled = false;
    blockManager = manager;
    // Blocks of the former length are given back before blockLength changes, so no block of
    // another size stays in the ring or the reserve.
    releaseBlocks();
    releaseReserve();
    blockLength = std::clamp(blockLength_, 1, MaxDelaySamples);
    // A guarded line whose blocks are shorter than GuardSampleCount gets no guard, because
    // guardFor returns 0.
    guardLength = guarded ? guardFor(blockLength) : 0;
    fadeLength = std::max(fadeLength_, 1);
    fillFromInput = fillFromInput_;
    minimumCapacity = clampDelay(minimumCapacity_);
    fillValue = 0.0;
    blocks.clear();
    resizeScratch.clear();
    // With ringEntries at 0, the setBlockCount call reached through updateBlockCount builds an
    // empty ring instead of moving old entries.
    ringEntries = 0;
    ringBase = 0;
    writeBlockIndex = 0;
    writePosition = 0;
    writeCounter = 0;
    outputTap.owner = this;
    outputTap.reset(0, 0.5);
    feedbackTap.owner = this;
    feedbackTap.reset(0, 0.5);
    innerLoop = &CDSPModDelay::processInner;
    // clear() marks the line cleared, so the first delays set after init apply without a fade.
    clear();
    updateBlockCount();
}

void CDSPModDelay::restart()
{
    // Unlike init, this keeps blockLength and ringEntries. The entries are emptied (into the
    // reserve when reserved), and updateBlockCount may then shrink the ring back to
    // minimumCapacity.
    feedbackEnabled = false;
    fillValue = 0.0;
    releaseBlocks();
    writeBlockIndex = 0;
    writePosition = 0;
    outputTap.reset(0, 0.5);
    feedbackTap.reset(0, 0.5);
    innerLoop = &CDSPModDelay::processInner;
    clear();
    updateBlockCount();
}

void CDSPModDelay::reserveBlocks(int reach)
{
    // reserveRoom returns the block count the reach needs, and holdBlocks allocates and pages in
    // the difference.
    holdBlocks(reserveRoom(reach));
}

int CDSPModDelay::reserveRoom(int reach)
{
    // The count is never below the present ring, so the entries in use now also fit in the room.
    const int count = std::max(blocksForDelay(clampDelay(reach)), int(ringEntries));
    if (blocks.getSize() < count) {
        const int had = blocks.getSize();
        blocks.increaseCapacity(count);
        for (int i = had; i < count; ++i)
            blocks[i] = dspblk();
    }
    if (resizeScratch.getSize() < count)
        resizeScratch.increaseCapacity(count);
    if (reserve.getSize() < count)
        reserve.increaseCapacity(count);
    // From here on, releaseBlocks keeps freed blocks in the reserve and setBlockCount resizes
    // inside the room of blocks.
    isReserved = true;
    return count;
}

void CDSPModDelay::touchPages(dspblk block, int length, double value)
{
    // The contents do not matter: a block is filled when it enters the ring
    // (but for a zeroed one a fill of zeros leaves alone).
    constexpr int PageSamples = 4096 / int(sizeof(double));
    double* data = block.getData();
    for (int i = 0; i < length; i += PageSamples)
        data[i] = value;
    data[length - 1] = value;
    // After +0.0 stores the contents are still all zero, so the block is not marked written and
    // takeFilledBlock can page it in rather than fill it.
    if (!isZeroBits(value))
        block.markWritten();
}

void CDSPModDelay::holdBlocks(int count)
{
    // The cap keeps reserve[reserveCount++] in bounds; a count at or below what is already held
    // takes nothing.
    count = std::min(count, reserve.getSize());
    for (int held = getReservedBlockCount(); held < count; ++held) {
        dspblk block = blockManager->allocateBlock(getBlockSamples());
        touchPages(block, getBlockSamples(), fillValue);
        reserve[reserveCount++] = block;
    }
}

bool CDSPModDelay::adoptBlock(dspblk block)
{
    // A full reserve leaves the block with the caller.
    if (reserveCount >= reserve.getSize())
        return false;
    reserve[reserveCount++] = block;
    return true;
}

int CDSPModDelay::getReservedBlockCount() const
{
    // With a shared reserve, blocks come and go through it, so every ring entry counts as held,
    // filled or not.
    return reserveCount + (sharedReserve ? int(ringEntries) : getTakenBlockCount());
}

int CDSPModDelay::getTakenBlockCount() const
{
    int taken = 0;
    for (int i = 0; i < ringEntries; ++i)
        taken += blocks[i] ? 1 : 0;
    return taken;
}

void CDSPModDelay::releaseReserve()
{
    for (int i = 0; i < reserveCount; ++i)
        reserve[i].release();
    reserveCount = 0;
    isReserved = false;
}

void CDSPModDelay::clear()
{
    // Emptying every entry makes the whole line read as the fill value; entryData refills each
    // entry when it is next touched.
    releaseBlocks();
    writeBlockIndex = 0;
    writePosition = 0;
    // Starting the counter at ringBase lets readPosition look back a whole ring without going
    // below zero. Example: 4 blocks of 1024 and delay 3000 give r = 4096 - 3000 = 1096, which is
    // entry 1, offset 72.
    writeCounter = ringBase;
    cleared = true;
    // The feedback tap counts only while it is enabled.
    CDelay* taps[] = {&outputTap, feedbackEnabled ? &feedbackTap : nullptr};
    for (CDelay* tap : taps) {
        if (!tap || !tap->fading)
            continue;
        tap->fading = false;
        tap->fadeSamplesLeft = 0;
        // A queued delay applies at once, as setDelayAndFeedback does on a cleared line, and the
        // ring is resized for it now that fading is off.
        if (tap->queuedDelay != -1) {
            tap->delay = tap->queuedDelay;
            tap->queuedDelay = -1;
            updateBlockCount();
        }
        if (tap->queuedGain >= 0)
            tap->gain = tap->queuedGain;
        tap->queuedGain = -1.0;
        selectInnerLoop();
    }
}

void CDSPModDelay::enableFeedback(int delay, double gain)
{
    feedbackTap.owner = this;
    // Because the tap starts at the target delay, the next call can differ only in gain: on a
    // cleared line the gain applies at once, otherwise it fades from 0.5.
    feedbackTap.reset(delay, 0.5);
    feedbackEnabled = true;
    selectInnerLoop();
    feedbackTap.setDelayAndFeedback(delay, gain);
    // The call above leaves the ring alone when nothing changes, yet the
    // ring must now reach the feedback tap.
    updateBlockCount();
}

void CDSPModDelay::selectInnerLoop()
{
    if (feedbackEnabled)
        innerLoop =
            outputTap.fading || feedbackTap.fading ? &CDSPModDelay::processInnerFBX : &CDSPModDelay::processInnerFB;
    else
        innerLoop = outputTap.fading ? &CDSPModDelay::processInnerX : &CDSPModDelay::processInner;
}

void CDSPModDelay::updateBlockCount()
{
    // The ring covers the longest delay still read: each tap's target and, while that tap fades,
    // the delay being faded out, never less than minimumCapacity.
    int64_t longest = minimumCapacity;
    longest = std::max<int64_t>(longest, outputTap.delay);
    if (outputTap.fading)
        longest = std::max<int64_t>(longest, outputTap.previousDelay);
    if (feedbackEnabled) {
        longest = std::max<int64_t>(longest, feedbackTap.delay);
        if (feedbackTap.fading)
            longest = std::max<int64_t>(longest, feedbackTap.previousDelay);
    }
    // Example: blockLength 1024 and longest 3000 give (1024 + 3000 + 255) / 1024 = 4 blocks, which
    // is 4096 samples, at least 3000 + MarginSampleCount.
    const int64_t count = (blockLength + longest + MarginSampleCount - 1) / blockLength;
    if (count != ringEntries)
        setBlockCount(static_cast<int>(count));
}

// The block written j blocks before the write block goes to entry count - j,
// and the write block to entry 0. The write block's part past the write
// position holds the oldest samples of the ring (one ring length back): on
// growing they move to the entry one old ring length back, on shrinking that
// part is taken from the block one new ring length back. So every sample that
// both ring sizes hold keeps its delay.
void CDSPModDelay::setBlockCount(int count)
{
    if (count < 1)
        count = 1;
    // A reserved line resizes within the room it reserved; a delay past the
    // reach makes it take memory as any line would.
    const bool inPlace = isReserved && count <= blocks.getSize();
    const int oldCount = ringEntries;
    const int pos = writePosition;
    const int tail = blockLength - pos;
    // A reserved line reorders through resizeScratch and allocates nothing; otherwise a new list
    // is built and blocks takes it over.
    CBuffer<dspblk, 48, CZiqMemAllocator> grown;
    CBuffer<dspblk, 48, CZiqMemAllocator>& fresh = inPlace ? resizeScratch : grown;
    if (!inPlace)
        fresh.reset(count);
    // Every entry starts empty, so an entry that gets no block fills lazily with the fill value.
    for (int i = 0; i < count; ++i)
        fresh[i] = dspblk();

    if (oldCount > 0) {
        const int w = writeBlockIndex;
        // The write block is detached first, so the moves below and releaseBlocks leave it alone.
        dspblk writeBlock = blocks[w];
        blocks[w] = dspblk();
        // kept counts the older blocks that both rings hold besides the write block. Example, 4 to
        // 6 entries: 3 are kept, moved to fresh[5], fresh[4] and fresh[3].
        const int kept = std::min(count, oldCount) - 1;
        for (int j = 1; j <= kept; ++j) {
            int from = (w - j + oldCount) % oldCount;
            fresh[count - j] = blocks[from];
            blocks[from] = dspblk();
        }
        // Growing from 4 to 6 entries: the write block's tail is 4 blocks old, so it moves to a
        // new block at fresh[2]. In its own place that span is now 6 blocks old and was never
        // written, so it gets the fill value.
        if (writeBlock && count > oldCount) {
            dspblk older = takeFilledBlock();
            std::memcpy(older.getData() + pos, writeBlock.getData() + pos, size_t(tail) * sizeof(double));
            std::fill_n(writeBlock.getData() + pos, tail, fillValue);
            fresh[count - oldCount] = older;
        } else if (writeBlock && count < oldCount) {
            // Shrinking from 6 to 4 entries: the block 4 back, which the loop above did not move,
            // supplies the new oldest tail. If that entry is empty, the span reads as the fill
            // value.
            dspblk source = blocks[(w - count + oldCount) % oldCount];
            if (source)
                std::memcpy(writeBlock.getData() + pos, source.getData() + pos, size_t(tail) * sizeof(double));
            else
                std::fill_n(writeBlock.getData() + pos, tail, fillValue);
        }
        fresh[0] = writeBlock;
        // Releases the old blocks that were not moved, the shrink's source among them; moved and
        // detached entries are already null and are skipped.
        releaseBlocks();
    }
    if (inPlace) {
        for (int i = 0; i < count; ++i)
            blocks[i] = fresh[i];
    } else {
        // A reserved line that outgrew its room also grows the scratch list, so a later in-place
        // resize fits in it.
        if (isReserved)
            resizeScratch.increaseCapacity(count);
        blocks.takeOver(fresh);
    }
    ringEntries = count;
    // The write block is entry 0 now, so the counter restarts at ringBase + writePosition.
    ringBase = count * blockLength;
    writeBlockIndex = 0;
    writeCounter = ringBase + writePosition;
    // Neighbours have changed, so every guard is copied again from its new successor.
    refreshGuards();
}

void CDSPModDelay::refreshGuards()
{
    if (guardLength == 0)
        return;
    for (int e = 0; e < ringEntries; ++e) {
        if (!blocks[e])
            continue;
        double* guard = blocks[e].getData() + blockLength;
        // An empty successor will be filled with the fill value, so the guard holds the same value
        // now.
        const dspblk next = blocks[(e + 1) % ringEntries];
        if (next)
            std::memcpy(guard, next.getData(), size_t(guardLength) * sizeof(double));
        else
            std::fill_n(guard, guardLength, fillValue);
    }
}

void CDSPModDelay::moveOn(int from)
{
    // end can lie past blockLength, inside the guard, since advance allows counts up to the write
    // room.
    const int end = writePosition;
    if (guardLength > 0) {
        const int w = writeBlockIndex;
        // Written in place at the block's start: the entry before keeps a copy.
        if (from < guardLength) {
            const dspblk before = blocks[(w + ringEntries - 1) % ringEntries];
            // Only the part of the step within the first guardLength samples is mirrored. Example:
            // guard 256, from 200, end 300 copies samples 200 to 255.
            const int upTo = std::min(end, guardLength);
            if (before && upTo > from)
                std::memcpy(before.getData() + blockLength + from, blocks[w].getData() + from,
                            size_t(upTo - from) * sizeof(double));
        }
        // Written into the guard: the samples belong to the next entry.
        if (end > blockLength) {
            // entryData fills an empty next entry first, so the copy always lands in a block.
            double* next = entryData((w + 1) % ringEntries);
            std::memcpy(next, blocks[w].getData() + blockLength, size_t(end - blockLength) * sizeof(double));
        }
    }
    if (end < blockLength)
        return;
    // Samples written into the guard set the next block's starting write position.
    writePosition = end - blockLength;
    if (++writeBlockIndex == ringEntries) {
        writeBlockIndex = 0;
        // Resetting the counter on wrap keeps it below 2 * ringBase, within 32 bits.
        writeCounter = ringBase + writePosition;
    }
}

void CDSPModDelay::fillEntry(int entry)
{
    // The new block reads as the fill value, which matches what the previous entry's guard copied
    // while this entry was empty.
    dspblk block = takeFilledBlock();
    if (guardLength > 0) {
        const dspblk next = blocks[(entry + 1) % ringEntries];
        // With an empty successor, the guard keeps the fill value takeFilledBlock wrote, which is
        // what that successor will hold once filled.
        if (next)
            std::memcpy(block.getData() + blockLength, next.getData(), size_t(guardLength) * sizeof(double));
    }
    blocks[entry] = block;
}

dspblk CDSPModDelay::takeFilledBlock()
{
    // Blocks come from the line's own reserve, then the shared reserve, and from the manager only
    // when both are dry.
    dspblk block = reserveCount > 0 ? reserve[--reserveCount] : dspblk();
    if (!block && sharedReserve)
        block = sharedReserve->pop();
    if (!block)
        block = blockManager->allocateBlock(getBlockSamples());
    // Memory new from the arena already reads as zero: a store a page
    // pages it in here, as the fill would, so the ring's first writes never
    // fault on the audio thread.
    if (block.isZeroed() && isZeroBits(fillValue))
        touchPages(block, getBlockSamples(), 0.0);
    else
        std::fill_n(block.getData(), getBlockSamples(), fillValue);
    block.markWritten(); // the ring writes it from now on
    return block;
}

void CDSPModDelay::releaseBlocks()
{
    for (int i = 0; i < blocks.getSize(); ++i) {
        const dspblk block = blocks[i];
        blocks[i] = dspblk();
        // A block the shared reserve takes leaves the line. Otherwise a reserved line keeps it
        // while there is room, and any other block goes back to the manager.
        if (!block || (sharedReserve && sharedReserve->push(block)))
            continue;
        if (isReserved && reserveCount < reserve.getSize())
            reserve[reserveCount++] = block;
        else
            block.release();
    }
}

void CDSPModDelay::process(const double* in, double* out, int n)
{
    if (n < 1)
        return; // nothing heard yet: a clear stays in force
    // With no ring there is nowhere to write: the output is silence and the clear stays in force.
    if (ringEntries == 0) {
        std::fill_n(out, n, 0.0); // never initialised
        return;
    }
    // startRun sets the fill value from in[0] before the loop's first entryData call can fill a
    // block with it.
    startRun(in);
    (this->*innerLoop)(in, out, n);
}

void CDSPModDelay::processFeedback(double gain, const double* in, const double* tap, double* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = tap[i] * gain + in[i];
}

void CDSPModDelay::processFeedbackInline(const double* in, double* inout, int n)
{
    for (int i = 0; i < n; ++i)
        inout[i] = inout[i] + in[i];
}

namespace {

// Weighs the new signal by 0.5 - y and the old by 0.5 + y, one recurrence
// step per sample.
inline void crossFade(CDSPModDelay::CDelay& tap, const double* fresh, const double* old, double* out, int n)
{
    // The state goes back into the tap, so the next step or the next call continues the same
    // curve.
    double y = tap.fadeValue;
    double yPrev = tap.previousFadeValue;
    const double k = tap.fadeFactor;
    for (int i = 0; i < n; ++i) {
        out[i] = (0.5 - y) * fresh[i] + (0.5 + y) * old[i];
        double next = k * y - yPrev;
        yPrev = y;
        y = next;
    }
    tap.fadeValue = y;
    tap.previousFadeValue = yPrev;
}

} // namespace

// Each step stays within one block of every position it writes or reads and
// within the running fades, and writes the line before it reads the output.
template <bool Feedback, bool Fades>
void CDSPModDelay::runSteps(const double* in, double* out, int n)
{
    while (n > 0) {
        const int length = blockLength;
        // The template flags only allow fades. Each step rereads fading, so a fade that ends
        // midway falls back to the plain path at the next step.
        const bool outFades = Fades && outputTap.fading;
        const bool fbFades = Feedback && Fades && feedbackTap.fading;
        // c never crosses a block end for the write or for any read, so every span is contiguous
        // without using guards. Example: write position 1000 in blocks of 1024 limits c to 24.
        int c = std::min({MarginSampleCount, n, length - writePosition});

        const CReadPos outNew = readPosition(outputTap.delay);
        c = std::min(c, length - outNew.offset);
        CReadPos outOld{0, 0};
        if (outFades) {
            outOld = readPosition(outputTap.previousDelay);
            // Capping by fadeSamplesLeft makes the fade end exactly at a step boundary, where the
            // counter reaches zero.
            c = std::min({c, length - outOld.offset, int(outputTap.fadeSamplesLeft)});
        }
        CReadPos fbNew{0, 0};
        CReadPos fbOld{0, 0};
        if (Feedback) {
            fbNew = readPosition(feedbackTap.delay);
            c = std::min(c, length - fbNew.offset);
            if (fbFades) {
                fbOld = readPosition(feedbackTap.previousDelay);
                c = std::min({c, length - fbOld.offset, int(feedbackTap.fadeSamplesLeft)});
            }
        }

        // The pointers are taken before writing. With delay 0 the output tap points at the span
        // about to be written, so out gets exactly what enters the line.
        double* line = entryData(writeBlockIndex) + writePosition;
        const double* outNewData = entryData(outNew.entry) + outNew.offset;
        const double* outOldData = outFades ? entryData(outOld.entry) + outOld.offset : nullptr;

        if constexpr (!Feedback) {
            std::memcpy(line, in, size_t(c) * sizeof(double));
        } else {
            const double* fbNewData = entryData(fbNew.entry) + fbNew.offset;
            if (!fbFades) {
                processFeedback(feedbackTap.gain, in, fbNewData, line, c);
            } else {
                // Both taps are taken for the whole step before it is written.
                const double* fbOldData = entryData(fbOld.entry) + fbOld.offset;
                double fresh[MarginSampleCount];
                double old[MarginSampleCount];
                const double gain = feedbackTap.gain;
                const double previousGain = feedbackTap.previousGain;
                for (int i = 0; i < c; ++i) {
                    fresh[i] = fbNewData[i] * gain;
                    old[i] = fbOldData[i] * previousGain;
                }
                // The fade blends the two scaled taps into the line, and the input is added
                // afterwards without weighting.
                crossFade(feedbackTap, fresh, old, line, c);
                processFeedbackInline(in, line, c);
            }
        }

        if (!outFades)
            std::memcpy(out, outNewData, size_t(c) * sizeof(double));
        else
            crossFade(outputTap, outNewData, outOldData, out, c);

        in += c;
        out += c;
        n -= c;
        // advance may move to the next block and fill it, so the next step recomputes every
        // pointer.
        advance(c);
        // After the advance, so a resize at the end of a fade sees the step's
        // samples as written.
        if (fbFades && (feedbackTap.fadeSamplesLeft -= c) == 0)
            feedbackTap.endFade();
        if (outFades && (outputTap.fadeSamplesLeft -= c) == 0)
            outputTap.endFade();
    }
}

void CDSPModDelay::processInner(const double* in, double* out, int n)
{
    // Each inner loop is runSteps with both flags fixed at compile time, so paths without feedback
    // or fades skip those branches.
    runSteps<false, false>(in, out, n);
}

void CDSPModDelay::processInnerX(const double* in, double* out, int n)
{
    runSteps<false, true>(in, out, n);
}

void CDSPModDelay::processInnerFB(const double* in, double* out, int n)
{
    runSteps<true, false>(in, out, n);
}

void CDSPModDelay::processInnerFBX(const double* in, double* out, int n)
{
    runSteps<true, true>(in, out, n);
}

} // namespace ziq
