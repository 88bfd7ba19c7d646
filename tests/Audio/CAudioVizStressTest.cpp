// The audio thread applies interest and submits records while the editor's
// thread listens, stops listening and asks for the records. Also run under
// ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "../Core/StreamTestSupport.h"
#include "Audio/CAudioVizCollector.h"
#include "Core/CMemoryReader.h"
#include "HandOverTestSupport.h"

namespace ziq::test {
namespace {

// An audio thread numbers and submits 20000 meter records, applying pending listener changes
// before each one. Meanwhile the main thread attaches and detaches a second listener and drains
// the records from a byte stream. It then checks that the values it read only rise and that the
// last record arrives.
TEST(VizStressTest, RecordsArriveOnceAndInOrderWhileInterestChanges)
{
    HandOverRig rig;
    CPtrKeeper<CAudioVizCollector*> viz(new CAudioVizCollector);
    viz->env = &rig.env;
    viz->paramCollector = &rig.collector;
    CAudioViz* source = viz->getViz("level");
    viz->attachViz(source);

    constexpr int Records = 20000;
    std::atomic<bool> done{false};
    std::thread audio([&] {
        for (int k = 1; k <= Records; ++k) {
            // Applies the attach and detach calls made on the main thread before this record is
            // submitted.
            viz->updateAttachments();
            auto* r = new CAudioVizDataMeter;
            r->value1 = k;
            viz->submitVizData(source, r);
        }
        done = true;
    });

    std::vector<double> received;
    // Reads one reply: a time, then groups of a count and a name followed by that many records,
    // ended by a zero count.
    auto take = [&] {
        VectorOutput out;
        ASSERT_EQ(viz->requestVizData(out), 0);
        CMemoryReader in(out.bytes.data(), static_cast<int>(out.bytes.size()));
        double time = 0;
        ASSERT_EQ(in.readDouble(time), 0);
        for (;;) {
            int n = 0;
            ASSERT_EQ(in.readInt32(n), 0);
            if (n == 0)
                break;
            CString name;
            ASSERT_EQ(in.readString(name), 0);
            for (int i = 0; i < n; ++i) {
                CPtrKeeper<CAudioVizData*> r;
                ASSERT_EQ(CAudioVizData::createAndLoad(in, r), 0);
                received.push_back(static_cast<CAudioVizDataMeter*>(r.get())->value1);
            }
        }
    };
    int round = 0;
    while (!done) {
        // A second listener comes and goes; the first stays throughout.
        if (++round % 2)
            viz->attachViz(source);
        else
            viz->detachViz(source);
        take();
    }
    audio.join();
    // Once the audio thread has stopped, applies the last change so that the final drain sees
    // every record still held.
    viz->updateAttachments();
    take();

    ASSERT_FALSE(received.empty());
    // Strictly rising values mean no record was read twice or out of order.
    for (size_t i = 1; i < received.size(); ++i)
        ASSERT_LT(received[i - 1], received[i]) << "at " << i;
    EXPECT_EQ(received.back(), Records);
    EXPECT_GE(source->totalCount, 1);
}

} // namespace
} // namespace ziq::test
