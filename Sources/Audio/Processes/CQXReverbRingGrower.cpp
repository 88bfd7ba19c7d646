/*
 * Makes ring blocks on a worker thread, so the caller never has to allocate them itself. The state
 * moves from Idle to Requested through request(), then to Ready once the worker has made every
 * wanted block. handedOver() returns it to Idle, and the caller moves blocks out with takeBlock()
 * before that. stop() releases any blocks left untaken.
 */
#include "Audio/Processes/CQXReverbRingGrower.h"

#include <algorithm>
#include <system_error>

#include "Audio/DSP/CDSPModDelay.h"

namespace ziq {

bool CQXReverbRingGrower::start(CDSPBlockManager* manager_, int blockLength_, int lineCount_, int maxBlocks_)
{
    // Ends any earlier worker before the arrays it reads are resized.
    stop();
    manager = manager_;
    blockLength = std::max(blockLength_, 1);
    lineCount = std::max(lineCount_, 0);
    maxBlocks = std::max(maxBlocks_, 0);
    wanted.assign(size_t(lineCount), 0);
    // Line-major, one slot per line and block: line i's block k sits at i * maxBlocks + k.
    made.assign(size_t(lineCount) * size_t(maxBlocks), dspblk());
    state.store(Idle, std::memory_order_relaxed);
    try {
        worker = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        // No thread to be had: the caller reserves the whole reach instead.
        return false;
    }
    return true;
}

void CQXReverbRingGrower::stop()
{
    if (!worker.joinable())
        return;
    state.store(Quit, std::memory_order_release);
    state.notify_all();
    worker.join();
    // Blocks the caller never took out are released here.
    for (dspblk& block : made) {
        block.release();
        block = dspblk();
    }
    std::fill(wanted.begin(), wanted.end(), 0);
    state.store(Idle, std::memory_order_relaxed);
}

bool CQXReverbRingGrower::request(const int* more)
{
    // Refused unless Idle, so the blocks of a request not yet handed over stay in made.
    if (!worker.joinable() || state.load(std::memory_order_acquire) != Idle)
        return false;
    // With maxBlocks 4, a wish of 6 becomes 4 and -1 becomes 0, which keeps the worker inside each
    // line's slots.
    for (int i = 0; i < lineCount; ++i)
        wanted[size_t(i)] = std::clamp(more[i], 0, maxBlocks);
    state.store(Requested, std::memory_order_release);
    // A futex wake when the worker sleeps; no lock.
    state.notify_one();
    return true;
}

dspblk CQXReverbRingGrower::takeBlock(int line, int k)
{
    dspblk& slot = made[size_t(line) * size_t(maxBlocks) + size_t(k)];
    const dspblk block = slot;
    // Emptying the slot stops stop() from releasing a block the caller now holds.
    slot = dspblk();
    return block;
}

void CQXReverbRingGrower::handedOver()
{
    std::fill(wanted.begin(), wanted.end(), 0);
    state.store(Idle, std::memory_order_release);
}

void CQXReverbRingGrower::waitUntilReady() const
{
    // Returns at once on Idle or Quit as well.
    for (int s = state.load(std::memory_order_acquire); s == Requested; s = state.load(std::memory_order_acquire))
        state.wait(Requested, std::memory_order_acquire);
}

void CQXReverbRingGrower::run()
{
    for (;;) {
        const int s = state.load(std::memory_order_acquire);
        if (s == Quit)
            return;
        if (s != Requested) {
            // Sleeps until state differs from s, then the loop reads it again.
            state.wait(s, std::memory_order_acquire);
            continue;
        }
        for (int i = 0; i < lineCount; ++i)
            for (int k = 0; k < wanted[size_t(i)]; ++k) {
                dspblk block = manager->makeBlockFor(blockLength);
                CDSPModDelay::touchPages(block, blockLength, 0.0);
                made[size_t(i) * size_t(maxBlocks) + size_t(k)] = block;
            }
        // Fails only when stop() asked the worker to end meanwhile.
        int expected = Requested;
        state.compare_exchange_strong(expected, Ready, std::memory_order_acq_rel);
        state.notify_all();
    }
}

} // namespace ziq
