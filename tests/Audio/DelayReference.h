/*
 * Models a delay line sample by sample as a reference for tests. step stores the input plus the
 * scaled feedback tap in a history that only grows, then reads the output tap from that history.
 * set applies a change at once while the line is cleared; otherwise it starts a sine-shaped
 * crossfade from the old delay and gain to the new ones, and queues any request made during a fade
 * until that fade ends. updateBlockCount follows the ring size and moves validFrom, so reads
 * beyond the ring return the fill value. Call init before anything else.
 */
#pragma once
// A plain per-sample delay line with the same taps, fades, queues and
// feedback as CDSPModDelay, over an unbounded history. What a ring of the
// same size could not hold reads as the fill value: samples from before a
// clear, and, at a resize, those older than the smaller of the two rings.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace ziqtest {

class DelayReference {
public:
    // delay and gain are the target; the previous pair is what a fade starts from; the queued
    // pair, -1 when empty, waits for the running fade to end. y, yPrevious and k drive the fade
    // weight, and left counts the fade's remaining samples.
    struct Tap {
        int delay = 0, previousDelay = 0, queuedDelay = -1;
        double gain = 0.5, previousGain = 0.5, queuedGain = -1.0;
        bool fading = false;
        double y = 0, yPrevious = 0, k = 0;
        int left = 0;
    };

    int blockLength = 1, fadeLength = 1, minimumCapacity = 0;
    bool fillFromInput = false, feedback = false, cleared = true;
    double fill = 0.0;
    int blockCount = 0;
    Tap out, fb;

    void init(int L, int X, bool fromInput, int minCapacity)
    {
        blockLength = L;
        fadeLength = X;
        fillFromInput = fromInput;
        minimumCapacity = minCapacity;
        feedback = false;
        fill = 0.0;
        out = Tap();
        fb = Tap();
        blockCount = 0;
        clear();
        updateBlockCount();
    }

    void clear()
    {
        validFrom = now();
        cleared = true;
        // The feedback tap is visited only when feedback is enabled. A tap in mid-fade jumps
        // straight to its queued values, because nothing older can be read after a clear.
        for (Tap* t : {&out, feedback ? &fb : nullptr}) {
            if (!t || !t->fading)
                continue;
            t->fading = false;
            if (t->queuedDelay != -1) {
                t->delay = t->queuedDelay;
                t->queuedDelay = -1;
                updateBlockCount();
            }
            if (t->queuedGain >= 0)
                t->gain = t->queuedGain;
            t->queuedGain = -1.0;
        }
    }

    void enableFeedback(int delay, double gain)
    {
        fb = Tap();
        fb.delay = fb.previousDelay = delay;
        feedback = true;
        set(fb, delay, gain);
        updateBlockCount();
    }

    void set(Tap& t, int delay, double gain)
    {
        // Negative delays clamp to 0. During a fade only the queue changes, and asking for the
        // current target empties that half of the queue.
        delay = std::max(delay, 0);
        if (t.fading) {
            t.queuedDelay = delay == t.delay ? -1 : delay;
            t.queuedGain = gain == t.gain ? -1.0 : gain;
            return;
        }
        if (delay == t.delay && gain == t.gain)
            return;
        // From a clear or init until the next non-empty process, changes apply at once with no
        // fade.
        if (cleared) {
            t.delay = delay;
            t.gain = gain;
            updateBlockCount();
            return;
        }
        t.previousDelay = t.delay;
        t.delay = delay;
        t.previousGain = t.gain;
        t.gain = gain;
        t.queuedDelay = -1;
        t.queuedGain = -1.0;
        startFade(t);
        updateBlockCount();
    }

    void process(const double* in, double* output, int n)
    {
        if (n < 1)
            return;
        // Only the first non-empty block after a clear can take the fill from its first input
        // sample, and that block ends the cleared state.
        if (cleared) {
            if (fillFromInput)
                fill = in[0];
            cleared = false;
        }
        for (int i = 0; i < n; ++i)
            output[i] = step(in[i]);
    }

private:
    std::vector<double> history;
    long validFrom = 0;

    long now() const { return long(history.size()); }
    // Indices before validFrom, or not yet stored, read as fill. So a feedback delay of 0 reads
    // fill, while an output delay of 0 reads the sample just stored.
    double read(long t) const { return t >= validFrom && t < now() ? history[size_t(t)] : fill; }

    void updateBlockCount()
    {
        long m = minimumCapacity;
        m = std::max<long>(m, out.delay);
        if (out.fading)
            m = std::max<long>(m, out.previousDelay);
        if (feedback) {
            m = std::max<long>(m, fb.delay);
            if (fb.fading)
                m = std::max<long>(m, fb.previousDelay);
        }
        // Example: blockLength 64 with a largest delay of 100 gives (64 + 100 + 255) / 64 = 6
        // blocks. When the count changes, only the last min(old, new) blocks stay readable: going
        // from 6 to 5 at now 1000 lifts validFrom to at least 680. At init blockCount is 0, so
        // nothing older stays readable.
        int count = int((blockLength + m + 255) / blockLength);
        if (count != blockCount) {
            validFrom = std::max(validFrom, now() - long(std::min(count, blockCount)) * blockLength);
            blockCount = count;
        }
    }

    void startFade(Tap& t)
    {
        // The recurrence y' = k·y − yPrevious makes y follow 0.5·cos(n·π/X). The old reading's
        // weight therefore starts at 1 on the first sample and falls towards 0. With X = 2, k is
        // about 0, and the two samples mix old:fresh as 1:0, then 0.5:0.5.
        double w = std::numbers::pi / fadeLength;
        t.y = 0.5;
        t.yPrevious = 0.5 * std::sin(std::numbers::pi / 2 - w);
        t.k = 2.0 * std::cos(w);
        t.left = fadeLength;
        t.fading = true;
    }

    void endFade(Tap& t)
    {
        // A queued delay starts a new fade from the current delay to it. A queued gain alone fades
        // the gain over an unchanged delay. With neither queued, the fade ends and the ring may
        // shrink.
        if (t.queuedDelay != -1) {
            t.previousDelay = t.delay;
            t.delay = t.queuedDelay;
            t.queuedDelay = -1;
        } else if (t.queuedGain < 0) {
            t.fading = false;
            updateBlockCount();
            return;
        } else {
            t.previousDelay = t.delay;
        }
        t.previousGain = t.gain;
        if (t.queuedGain >= 0)
            t.gain = t.queuedGain;
        t.queuedGain = -1.0;
        startFade(t);
        updateBlockCount();
    }

    static double mixAndAdvance(Tap& t, double fresh, double old)
    {
        double v = (0.5 - t.y) * fresh + (0.5 + t.y) * old;
        double next = t.k * t.y - t.yPrevious;
        t.yPrevious = t.y;
        t.y = next;
        return v;
    }

    double step(double x)
    {
        const long t = now();
        double w = x;
        const bool fbFades = feedback && fb.fading;
        const bool outFades = out.fading;
        // Feedback is read before the new sample is stored and added to the input, so the stored
        // value already contains it.
        if (feedback) {
            if (fbFades)
                w = mixAndAdvance(fb, read(t - fb.delay) * fb.gain, read(t - fb.previousDelay) * fb.previousGain) + x;
            else
                w = read(t - fb.delay) * fb.gain + x;
        }
        history.push_back(w);
        // The output tap reads after the push, so it can see this sample's stored value.
        double y =
            outFades ? mixAndAdvance(out, read(t - out.delay), read(t - out.previousDelay)) : read(t - out.delay);
        // Only taps that were fading at the start of this sample count down, and only those can
        // end their fade here.
        if (fbFades && --fb.left == 0)
            endFade(fb);
        if (outFades && --out.left == 0)
            endFade(out);
        return y;
    }
};

} // namespace ziqtest
