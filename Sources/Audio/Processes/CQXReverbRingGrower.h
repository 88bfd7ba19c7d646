#pragma once
// The worker that makes ring blocks for the reverb's delay lines off the
// audio thread. The audio thread asks for a number of new blocks per line;
// the worker makes them for the lines' block manager, writes every page, and
// marks them ready; the audio thread takes them over at a later block. One
// request at a time; the hand-over is a single atomic state, so neither side
// ever waits on the other (but for waitUntilReady, for offline renders).
#include <atomic>
#include <thread>
#include <vector>

#include "Audio/DSP/CDSPBlockManager.h"

namespace ziq {

class CQXReverbRingGrower {
public:
    CQXReverbRingGrower() = default;
    CQXReverbRingGrower(const CQXReverbRingGrower&) = delete;
    CQXReverbRingGrower& operator=(const CQXReverbRingGrower&) = delete;
    ~CQXReverbRingGrower() { stop(); }

    // Set-up thread: a worker for lineCount lines, at most maxBlocks blocks
    // of blockLength samples each per request, made for manager. Stops one
    // that runs first. False when no thread could be made.
    bool start(CDSPBlockManager* manager, int blockLength, int lineCount, int maxBlocks);
    // Set-up thread: ends the worker; blocks made and not taken over go back
    // to the manager.
    void stop();
    bool isRunning() const { return worker.joinable(); }

    // Audio thread: asks for more[i] new blocks for line i (at most
    // maxBlocks each). False, and nothing asked, while no worker runs or the
    // blocks of an earlier request are not taken over yet.
    bool request(const int* more);
    // Audio thread: the blocks of the last request are made and paged in.
    bool isReady() const { return state.load(std::memory_order_acquire) == Ready; }
    // Audio thread, once ready: the blocks asked for line i, and one of them,
    // handed over (the grower forgets it).
    int requestedFor(int line) const { return wanted[size_t(line)]; }
    dspblk takeBlock(int line, int k);
    // Audio thread: every block is taken; the worker may serve the next
    // request.
    void handedOver();
    // Waits until the last request is ready: only where the thread may wait
    // (an offline render), so that its result never depends on the worker's
    // timing. Returns at once when nothing is asked.
    void waitUntilReady() const;

private:
    enum State : int { Idle, Requested, Ready, Quit };

    void run();

    std::atomic<int> state{Idle};
    std::thread worker;
    CDSPBlockManager* manager = nullptr;
    int blockLength = 1;
    int lineCount = 0;
    int maxBlocks = 0;
    // Written by the audio thread before a request, read by the worker.
    std::vector<int> wanted;
    // Line i's k-th block at i * maxBlocks + k; null once taken.
    std::vector<dspblk> made;
};

} // namespace ziq
