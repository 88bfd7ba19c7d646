// The audio thread applies interest and submits records while the editor's
// thread listens, stops listening and asks for the records; an exporter's
// audio thread fills a slot while another instance's editor reads it. Also
// run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "Core/StreamTestSupport.h"
#include "Audio/Visualization/CAudioVizCollector.h"
#include "Core/Streams/CMemoryReader.h"
#include "Audio/HandOverTestSupport.h"

namespace ziq::test {
namespace {

TEST(VizStressTest, RecordsArriveOnceAndInOrderWhileInterestChanges)
{
    HandOverRig rig;
    CPtrKeeper<CAudioVizCollector*> viz(new CAudioVizCollector);
    viz->env = &rig.env;
    viz->paramCollector = &rig.collector;
    CAudioViz* source = viz->getViz("level");
    viz->attachViz(source);
    // The first listener is in before the race: the audio thread only tries
    // the attachment lock, and a busy editor thread could keep it out for
    // the whole run.
    viz->updateAttachments();

    constexpr int Records = 20000;
    std::atomic<bool> done{false};
    std::thread audio([&] {
        for (int k = 1; k <= Records; ++k) {
            viz->updateAttachments();
            auto* r = new CAudioVizDataMeter;
            r->value1 = k;
            viz->submitVizData(source, r);
        }
        done = true;
    });

    std::vector<double> received;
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
    viz->updateAttachments();
    take();

    ASSERT_FALSE(received.empty());
    for (size_t i = 1; i < received.size(); ++i)
        ASSERT_LT(received[i - 1], received[i]) << "at " << i;
    EXPECT_EQ(received.back(), Records);
    EXPECT_GE(source->totalCount, 1);
}

// The exporter queues, ages out and drops entries on its audio thread while
// the viewer reads them and a second subscription of its comes and goes, so
// entries expect one read or two.
TEST(VizStressTest, ExportedRecordsReachAViewerAtMostOnceWhileItsInterestChanges)
{
    CAudioVizSlotManager manager;
    HandOverRig exportRig;
    HandOverRig viewRig;
    auto join = [&](CAudioVizCollector* c, HandOverRig& rig) {
        c->env = &rig.env;
        c->paramCollector = &rig.collector;
        c->slotManager = &manager;
        c->instanceId = manager.takeInstanceId();
    };
    CPtrKeeper<CAudioVizCollector*> exporter(new CAudioVizCollector);
    CPtrKeeper<CAudioVizCollector*> viewer(new CAudioVizCollector);
    join(exporter.get(), exportRig);
    join(viewer.get(), viewRig);
    // Every group asks for slot number 1; group 0 gets it.
    CAudioParamInfo info;
    info.isDefined = true;
    info.elementSize = 1;
    info.dataType = CAudioParamInfo::DataReal;
    info.minValues.add(0.0);
    info.maxValues.add(48.0);
    info.defValues.add().reset(1);
    info.defValues[0][0] = 1.0;
    exporter->exportSlotParam = exportRig.collector.getParam(CString("export-slot"));
    exporter->exportSlotParam->assignParamInfo(info, nullptr, CAudioParamDist{nullptr, nullptr, true});
    viewer->attachExportViz(0, "level");
    CAudioViz* source = exporter->getViz("level");

    constexpr int Records = 20000;
    std::atomic<bool> done{false};
    std::thread audio([&] {
        for (int k = 1; k <= Records; ++k) {
            // 10 ms per block: entries older than 75 blocks age out.
            exportRig.env.songTime = k * 0.01;
            exporter->updateAttachments();
            auto* r = new CAudioVizDataMeter;
            r->value1 = k;
            exporter->submitVizData(source, r);
        }
        done = true;
    });

    std::set<double> seen;
    double lastReplyMax = 0;
    auto take = [&] {
        VectorOutput out;
        ASSERT_EQ(viewer->requestVizData(out), 0);
        CMemoryReader in(out.bytes.data(), static_cast<int>(out.bytes.size()));
        double time = 0;
        ASSERT_EQ(in.readDouble(time), 0);
        double replyMax = lastReplyMax;
        double previous = 0;
        for (;;) {
            int n = 0;
            ASSERT_EQ(in.readInt32(n), 0);
            if (n == 0)
                break;
            ASSERT_EQ(n, 1);
            CString name;
            ASSERT_EQ(in.readString(name), 0);
            CPtrKeeper<CAudioVizData*> r;
            ASSERT_EQ(CAudioVizData::createAndLoad(in, r), 0);
            ASSERT_TRUE(r && r->kind == CAudioVizData::KindMeter);
            EXPECT_EQ(r->exportSlot, 0);
            double const v = static_cast<CAudioVizDataMeter*>(r.get())->value1;
            // Newest first within a reply, all newer than any earlier reply.
            if (previous != 0) {
                ASSERT_LT(v, previous);
            }
            ASSERT_GT(v, lastReplyMax);
            ASSERT_TRUE(seen.insert(v).second) << v << " read twice";
            previous = v;
            replyMax = std::max(replyMax, v);
        }
        lastReplyMax = replyMax;
    };
    int round = 0;
    while (!done) {
        if (++round % 2)
            viewer->attachExportViz(0, "level");
        else
            viewer->detachExportViz(0, "level");
        take();
    }
    audio.join();
    take();

    EXPECT_EQ(lastReplyMax, Records);
    EXPECT_GE(source->groupExportCounts[0], 1);
}

} // namespace
} // namespace ziq::test
