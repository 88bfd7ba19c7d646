// A whole instance on the audio thread: once processing has been set up for
// a sample rate and block size, no host automation over any parameter's
// whole range, no factory program and no bypass switch takes memory inside
// a block.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "Audio/AllocationCounter.h"
#include "Core/StringTestSupport.h"
#include "Other/Interface/CAudioExtParam.h"
#include "Other/Interface/CAudioExtParamList.h"
#include "plugins/Quendralux/ProductInstance.h"
#include "plugins/Quendralux/ProductStart.h"

using namespace ziq;
using ziqtest::AllocationCounter;

namespace {

class ProductAllocations : public ziqtest::ProductStarted {
protected:
    using Signal = ziqtest::ProductInstance::Signal;

    struct Run {
        ziqtest::ProductInstance instance;
        CAudioExtParamList* list = nullptr;
        Signal in;
        std::mt19937 rng{11};
        bool finite = true;
        bool measuring = false; // blocks count their allocations

        // Sets processing up for rate and blockLength, and runs a second of
        // audio so every lazily taken block has been met. The mirrors catch
        // up at the end, as the core's start of processing has them do.
        void start(double rate, int blockLength)
        {
            in.assign(2, std::vector<double>(size_t(blockLength)));
            instance.configure(2, rate);
            blocks(int(rate) / blockLength + 1);
            instance.collector->catchUpMirrors();
        }

        // Allocations inside blocks: handing the parameter changes over to
        // the audio side, and the graph's processing.
        int handOver = 0;
        int graph = 0;

        void blocks(int count)
        {
            std::uniform_real_distribution<double> noise(-0.5, 0.5);
            for (int b = 0; b < count; ++b) {
                for (auto& channel : in)
                    for (double& x : channel)
                        x = noise(rng);
                AllocationCounter::counting = measuring;
                int const start = AllocationCounter::count.load();
                instance.collector->distributeEvents();
                int const handedOver = AllocationCounter::count.load();
                instance.feedInput(in);
                instance.modMain->process();
                instance.modOutput->acquireInputData();
                auto const* port = instance.modOutput->mainInput;
                for (int k = 0; port && k < port->channelCount; ++k)
                    if (port->channelBlocks[k] && port->channelBlocks[k]->data)
                        finite = finite && std::isfinite(port->channelBlocks[k]->data.getData()[in[0].size() - 1]);
                instance.modOutput->releaseInputData();
                AllocationCounter::counting = false;
                handOver += handedOver - start;
                graph += AllocationCounter::count.load() - handedOver;
            }
        }
    };
};

} // namespace

TEST_F(ProductAllocations, NoneInsideBlocksUnderAutomationProgramsAndBypass)
{
    struct Setup {
        double rate;
        int blockLength;
    };
    for (Setup const setup : {Setup{44100, 512}, Setup{48000, 512}, Setup{96000, 1024}}) {
        SCOPED_TRACE(setup.rate);
        Run run;
        ASSERT_EQ(run.instance.build(), 0);
        run.list = run.instance.find<CAudioExtParamList>("plugin.ext-param-list");
        ASSERT_NE(run.list, nullptr);
        ASSERT_EQ(run.list->getExtParamCount(), 13);
        run.start(setup.rate, setup.blockLength);

        AllocationCounter counter;
        AllocationCounter::counting = false;
        run.measuring = true;
        run.blocks(20);
        EXPECT_EQ(counter.allocations(), 0) << "steady processing";

        // Each host parameter up over its whole range and down again, a few
        // blocks after every step, so moves meet running fades too. Only the
        // blocks count: the writes between them are the host's. Neither the
        // hand-over nor the graph takes anything.
        for (int p = 0; p < run.list->getExtParamCount(); ++p) {
            CAudioExtParam* ext = run.list->getExtParam(p);
            int const graph = run.graph;
            int const handOver = run.handOver;
            for (int step = 0; step <= 40; ++step) {
                double const up = step <= 20 ? step / 20.0 : (40 - step) / 20.0;
                ext->setAutomationValueFromHost(up);
                run.blocks(step % 3 + 1);
            }
            ext->setAutomationValueFromHost(ext->getDefAutomationValue());
            run.blocks(2);
            std::string const name = ziqtest::narrow(ext->getExtName());
            EXPECT_EQ(run.graph - graph, 0) << name;
            EXPECT_EQ(run.handOver - handOver, 0) << name;
        }

        // Every factory program, then back to the first: the audio side's
        // copies of the preset and mode names take their new texts in the
        // room of the old ones.
        CAudioParamRegistry* master = run.instance.registry("param-registry");
        ASSERT_NE(master, nullptr);
        for (int program = 0; program < master->getProgramCount(); ++program) {
            int const before = run.graph;
            int const handOver = run.handOver;
            master->activateFactoryPreset(program);
            run.blocks(3);
            EXPECT_EQ(run.graph - before, 0) << "program " << program;
            EXPECT_EQ(run.handOver - handOver, 0) << "program " << program;
        }
        master->activateFactoryPreset(0);
        run.blocks(3);
        EXPECT_EQ(run.graph, 0);
        EXPECT_EQ(run.handOver, 0);
        RecordProperty("handOverAllocations", run.handOver);
        EXPECT_TRUE(run.finite);
    }
}
