// Terminal processes hosting a test module: modules per channel or for the
// whole port, spare reuse, in-place updates by channel group, swap
// cross-fades with their raised-cosine mix, and the hand-over of the blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <memory>
#include <vector>

#include "Audio/AllocationCounter.h"
#include "Audio/CAudioEnv.h"
#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamAllocDef.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Core/Streams/CResourceReader.h"
#include "Core/LogCapture.h"
#include "Audio/HandOverTestSupport.h"
#include "Audio/ParamTestSupport.h"
#include "Audio/ProcessTestSupport.h"
#include "Audio/TerminalTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace ziqtest {
extern const CResourceReader::CResourceRow AudioDocumentTable[];
}

namespace {

using Values = std::vector<double>;

// Weight of the outgoing module at mixed sample k of an N-sample fade.
double oldWeight(int k, int n)
{
    return 0.5 + 0.5 * std::cos(M_PI * k / n);
}

class TerminalTest : public ParamFixture {
protected:
    static void SetUpTestSuite() { CResourceReader::registerResources(AudioDocumentTable); }

    void SetUp() override
    {
        ParamFixture::SetUp();
        ensureClass(ScaleDef::Tag, &ScaleDef::create, &CObject::registerHandlers);
        ensureClass(CAudioParamAllocDef::Tag, &CAudioParamAllocDef::create, &CAudioParamAllocDef::registerHandlers);
        ASSERT_EQ(firstLine(shared->loadXMLData("Terminal.xml", true)), "");
        collector.env = &env;
        penv.audioEnv = &env;
        penv.paramCollector = &collector;
        ScaleModule::extraLatency = 0;
        ScaleModule::groupShift = 0;
        ScaleModule::handOnUnity = false;
    }

    void TearDown() override
    {
        sinks.clear();
        feeds.clear();
        keeper.reset();
        ParamFixture::TearDown();
    }

    // Makes the terminal of that definition with one feed and one sink.
    ScaleTerminal* make(char const* defName, int groupIndex = 0)
    {
        auto* def = dynamic_cast<CAudioProcessDefBase*>(shared->findObject(CString("terminals.") + defName));
        EXPECT_NE(def, nullptr) << defName;
        if (!def)
            return nullptr;
        EXPECT_EQ(firstLine(def->createProcess(keeper, &name, &penv, groupIndex, 0, &manager, false, false)), "");
        t = dynamic_cast<ScaleTerminal*>(keeper.get());
        feeds.push_back(std::make_unique<Feed>(*t, &manager));
        addSink();
        return t;
    }

    // A smooth terminal at 48 kHz after its first pull.
    ScaleTerminal* makeSmooth(std::vector<int> const& groups = {0}, int length = 64)
    {
        if (!make("smooth"))
            return nullptr;
        configure(groups, 48000.0);
        pull(int(groups.size()), length);
        return t;
    }

    // A fresh terminal under a new name, so that it gets parameters of its own.
    ScaleTerminal* remake(char const* defName, int groupIndex = 0)
    {
        sinks.clear();
        feeds.clear();
        keeper.reset();
        name = CString(("t" + std::to_string(++terminalsMade)).c_str());
        return make(defName, groupIndex);
    }

    SinkProcess& addSink()
    {
        sinks.push_back(std::make_unique<SinkProcess>(&manager));
        EXPECT_EQ(t->attachDownlink(sinks.back().get(), 0, 0), 0);
        return *sinks.back();
    }

    // Channel k in group groups[k].
    void configure(std::vector<int> const& groups, double rate = 44100.0, int port = 0)
    {
        std::vector<CAudioBlock> c(groups.size());
        for (size_t i = 0; i < groups.size(); ++i) {
            c[i].channel = int(i);
            c[i].channelGroup = groups[i];
        }
        feed(port).data->initConfig(rate, c.data(), int(c.size()));
    }

    Feed& feed(int port)
    {
        CAudioProcessBase::CInputPort* p = t->findInputPort(port);
        for (auto& f : feeds)
            if (p && !p->dataObjs.isEmpty() && f->data == &p->dataObjs[0])
                return *f;
        feeds.push_back(std::make_unique<Feed>(*t, &manager, port));
        return *feeds.back();
    }

    // One pull with `length` samples of `value` on every channel; returns
    // what the first sink received, per channel identifier.
    std::vector<Values> pull(int channels, int length, double value = 1.0)
    {
        feeds[0]->publish(std::vector<Values>(size_t(channels), Values(size_t(length), value)));
        t->process();
        std::vector<Values> got;
        CAudioProcessPortData& d = sinks[0]->mainInput->dataObjs[0];
        for (int id = 0; id < d.getKeptBlockCount(); ++id) {
            CAudioBlock* b = d.getBlockById(id);
            got.emplace_back();
            if (b && b->data)
                got.back().assign(b->data.getData(), b->data.getData() + d.sampleCount);
        }
        for (auto& s : sinks)
            for (int i = 0; i < s->mainInput->dataObjs.getItemCount(); ++i)
                s->mainInput->dataObjs[i].releaseData();
        return got;
    }

    // One pull of what the feed holds, which must make no block; channel 0
    // of its 64 samples.
    Values pullWithoutMaking()
    {
        const int64_t made = manager.getMadeBlockCount();
        t->process();
        EXPECT_EQ(manager.getMadeBlockCount(), made);
        Values out;
        CAudioBlock* first = sinks[0]->mainInput->dataObjs[0].getBlockById(0);
        if (first && first->data)
            out.assign(first->data.getData(), first->data.getData() + 64);
        EXPECT_EQ(out.size(), 64u);
        sinks[0]->mainInput->dataObjs[0].releaseData();
        return out;
    }

    // Channel 0 over `blocks` pulls, concatenated.
    Values run(int blocks, int length, int channels = 1, double value = 1.0)
    {
        Values all;
        for (int b = 0; b < blocks; ++b) {
            auto got = pull(channels, length, value);
            all.insert(all.end(), got[0].begin(), got[0].end());
        }
        return all;
    }

    void setParam(char const* param, int group, double value)
    {
        CAudioParam* p = collector.getParam(name + "." + param);
        test::writeChange(p, test::changeOf(p->storage.info, group, 0, {value}));
        collector.distributeEvents();
    }

    // The fade from a to b starting at `start` of `out`, over n samples.
    static void expectFade(Values const& out, int start, int n, double a, double b)
    {
        ASSERT_GE(int(out.size()), start + n + 1);
        EXPECT_EQ(out[size_t(start)], a) << "the first mixed sample is the outgoing module's";
        for (int k = 0; k < n; ++k) {
            const double w = oldWeight(k, n);
            ASSERT_NEAR(out[size_t(start + k)], w * a + (1.0 - w) * b, 1e-12) << k;
        }
        EXPECT_EQ(out[size_t(start + n)], b);
    }

    CAudioEnv env;
    CAudioParamCollector collector;
    CAudioProcessEnv penv;
    CDSPBlockManager manager;
    CString name{"t"};
    int terminalsMade = 0;
    CPtrKeeper<CAudioProcessBase*> keeper;
    ScaleTerminal* t = nullptr;
    std::vector<std::unique_ptr<SinkProcess>> sinks;
    std::vector<std::unique_ptr<Feed>> feeds;
};

TEST_F(TerminalTest, ModulesFollowTheChannelsAndRetiredOnesAreReused)
{
    ASSERT_TRUE(make("inplace"));
    configure({0, 0});
    auto got = pull(2, 8, 0.5);
    ASSERT_EQ(t->modules.getItemCount(), 2);
    ScaleModule* second = t->moduleAt(1);
    EXPECT_EQ(t->moduleAt(0)->channel, 0);
    EXPECT_EQ(second->channel, 1);
    EXPECT_EQ(second->inits, 1);
    EXPECT_EQ(second->fullUpdates, 1);
    EXPECT_EQ(got, (std::vector<Values>{Values(8, 0.5), Values(8, 0.5)}));
    const int made = ScaleModule::made;

    configure({0});
    pull(1, 8);
    ASSERT_EQ(t->modules.getItemCount(), 1);
    // A spare per position made at the set-up for the fades ("offset" is
    // smooth), then the retired module.
    ASSERT_EQ(t->spareModules.getItemCount(), 3);
    EXPECT_EQ(t->spareModules[2].get(), second);
    EXPECT_EQ(sinks[0]->mainInput->dataObjs[0].blockCount, 1);

    configure({0, 3});
    pull(2, 8);
    ASSERT_EQ(t->modules.getItemCount(), 2);
    EXPECT_EQ(t->moduleAt(1), second);
    EXPECT_EQ(second->channelGroup, 3);
    EXPECT_EQ(second->inits, 2);
    EXPECT_EQ(t->spareModules.getItemCount(), 2);
    EXPECT_EQ(ScaleModule::made, made);
}

TEST_F(TerminalTest, WholeModuleServesEveryChannelWithTheProcessGroup)
{
    ASSERT_TRUE(make("whole", 2));
    configure({0, 0, 1});
    setParam("gain", 2, 3.0);
    auto got = pull(3, 4, 2.0);
    ASSERT_EQ(t->modules.getItemCount(), 1);
    ScaleModule* m = t->moduleAt(0);
    EXPECT_EQ(m->channel, -1);
    EXPECT_EQ(m->channelGroup, 2);
    EXPECT_EQ(m->inputCount, 3);
    EXPECT_EQ(m->outputCount, 3);
    EXPECT_EQ(got, (std::vector<Values>{Values(4, 6.0), Values(4, 6.0), Values(4, 6.0)}));
    EXPECT_EQ(sinks[0]->mainInput->dataObjs[0].blocks[2].channelGroup, 1);
}

// Channels of groups 0 and 1 in a process of group 1 (whose slots follow
// group 1 unless they use all groups).
TEST_F(TerminalTest, ChangedGroupsPickTheModulesToUpdate)
{
    constexpr int Defaults = CAudioParamStorage::DefaultsGroup;
    struct Case {
        char const* def;
        char const* param;
        int group;
        bool updated0, updated1;
        double out0, out1; // input 1
    };
    const Case cases[] = {
        {"inplace", "gain", 1, false, true, 1.0, 2.0},    {"inplace", "gain", Defaults, true, true, 2.0, 2.0},
        {"inplace", "gain", 0, false, false, 1.0, 1.0},   // not followed
        {"allgroups", "gain", 0, true, true, 2.0, 1.0},   // use-all-groups
        {"allgroups", "offset", 0, true, true, 3.0, 3.0}, // single-group
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.def) + " " + c.param + " " + std::to_string(c.group));
        ASSERT_TRUE(remake(c.def, 1));
        configure({0, 1});
        pull(2, 4);
        ScaleModule* m0 = t->moduleAt(0);
        ScaleModule* m1 = t->moduleAt(1);
        const int before0 = m0->updates;
        const int before1 = m1->updates;
        setParam(c.param, c.group, 2.0);
        auto got = pull(2, 4);
        // In place: the same modules, no fade.
        EXPECT_EQ(t->moduleAt(0), m0);
        EXPECT_EQ(t->moduleAt(1), m1);
        EXPECT_TRUE(t->fadingModules.isEmpty());
        EXPECT_EQ(m0->updates - before0, c.updated0 ? 1 : 0);
        EXPECT_EQ(m1->updates - before1, c.updated1 ? 1 : 0);
        EXPECT_EQ(got[0][0], c.out0);
        EXPECT_EQ(got[1][0], c.out1);
    }
}

TEST_F(TerminalTest, SmoothChangeCrossFadesOver720SamplesAt48k)
{
    ASSERT_TRUE(makeSmooth());
    EXPECT_EQ(t->xfadeSamples, 720);
    ScaleModule* before = t->moduleAt(0);

    setParam("gain", 0, 3.0);
    Values out = run(1, 64);
    ASSERT_EQ(t->fadingModules.getItemCount(), 1);
    EXPECT_EQ(t->modules[0].oldModule.get(), before);
    EXPECT_EQ(t->processSeqCount, 2);
    Values rest = run(13, 64);
    out.insert(out.end(), rest.begin(), rest.end());
    expectFade(out, 0, 720, 1.0, 3.0);
    for (size_t k = 720; k < out.size(); ++k)
        ASSERT_EQ(out[k], 3.0) << k;
    // The fade's timer has fired: the outgoing module is a spare again.
    EXPECT_TRUE(t->fadingModules.isEmpty());
    EXPECT_EQ(t->processSeqCount, 1);
    ASSERT_EQ(t->spareModules.getItemCount(), 1);
    EXPECT_EQ(t->spareModules[0].get(), before);
}

TEST_F(TerminalTest, FadeLengthFollowsTheRateAndHasAFloor)
{
    struct Case {
        char const* def;
        double rate;
        int samples;
    };
    const Case cases[] = {
        {"smooth", 48000.0, 720}, {"smooth", 44100.0, 662}, {"whole", 44100.0, 4}, // "xfade-length" 0
        {"gainonly", 44100.0, 4},                                                  // absent
        {"whole", 1000.0, 1},                                                      // 0.1 samples still fades over one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.def) + " " + std::to_string(c.rate));
        ASSERT_TRUE(remake(c.def));
        configure({0}, c.rate);
        pull(1, 16);
        EXPECT_EQ(t->xfadeSamples, c.samples);
        setParam("gain", 0, 2.0);
        Values out = run(c.samples / 16 + 2, 16);
        expectFade(out, 0, c.samples, 1.0, 2.0);
    }
}

TEST_F(TerminalTest, ChangesDuringAFadeWaitForItAndGiveOneMoreFade)
{
    ASSERT_TRUE(makeSmooth({0}, 48));
    setParam("gain", 0, 2.0);
    Values out = run(5, 48); // 240 samples, 5 ms
    setParam("gain", 0, 3.0);
    Values more = run(5, 48);
    out.insert(out.end(), more.begin(), more.end());
    setParam("gain", 0, 4.0);
    more = run(30, 48);
    out.insert(out.end(), more.begin(), more.end());

    expectFade(out, 0, 720, 1.0, 2.0);
    // The second fade starts at the block after the first one's timer; its
    // first mixed sample is still the outgoing value.
    size_t second = 720;
    while (second < out.size() && out[second] == 2.0)
        ++second;
    --second;
    EXPECT_EQ(second % 48, 0u);
    EXPECT_GE(second, 720u);
    EXPECT_LE(second, 720u + 2 * 48);
    expectFade(out, int(second), 720, 2.0, 4.0);
    for (size_t k = second + 720; k < out.size(); ++k)
        ASSERT_EQ(out[k], 4.0) << k;
    EXPECT_TRUE(t->fadingModules.isEmpty());
}

TEST_F(TerminalTest, WithoutARateChangesApplyAtOnceAndFadeOnceARateArrives)
{
    ASSERT_TRUE(make("smooth"));
    configure({0}, 0.0);
    pull(1, 64);
    // No audio time passes at rate 0: no change may wait for a fade's end.
    for (double gain : {2.0, 3.0, 4.0}) {
        SCOPED_TRACE(gain);
        setParam("gain", 0, gain);
        EXPECT_EQ(pull(1, 64)[0], Values(64, gain));
        EXPECT_TRUE(t->fadingModules.isEmpty());
        EXPECT_EQ(t->processSeqCount, 1);
        EXPECT_FALSE(t->hasEvents);
    }
    configure({0}, 48000.0);
    pull(1, 64);
    setParam("gain", 0, 5.0);
    expectFade(run(13, 64), 0, 720, 4.0, 5.0);
}

TEST_F(TerminalTest, ConfigurationChangeCutsTheFades)
{
    ASSERT_TRUE(makeSmooth({0, 0}));
    setParam("gain", 0, 3.0);
    pull(2, 64);
    ASSERT_EQ(t->fadingModules.getItemCount(), 2);

    configure({0}, 48000.0);
    auto got = pull(1, 64);
    EXPECT_TRUE(t->fadingModules.isEmpty());
    EXPECT_FALSE(t->modules[0].isFading);
    EXPECT_FALSE(t->modules[0].oldModule);
    EXPECT_EQ(t->processSeqCount, 1);
    EXPECT_EQ(got[0], Values(64, 3.0));
    // Both outgoing modules and the module of channel 1 are spares.
    EXPECT_EQ(t->spareModules.getItemCount(), 3);
    // No timer is left to fire on a position.
    EXPECT_FALSE(t->hasEvents);
    EXPECT_EQ(run(20, 64), Values(20 * 64, 3.0));
}

TEST_F(TerminalTest, ModuleWithOtherOutputsTakesOverAtOnce)
{
    ASSERT_TRUE(makeSmooth());
    ScaleModule::groupShift = 1;
    setParam("gain", 0, 3.0);
    auto got = pull(1, 64);
    EXPECT_TRUE(t->fadingModules.isEmpty());
    EXPECT_EQ(t->processSeqCount, 1);
    EXPECT_EQ(t->spareModules.getItemCount(), 1);
    // The downlinks learn the new group, and get the new output at once.
    EXPECT_EQ(sinks[0]->mainInput->dataObjs[0].blocks[0].channelGroup, 1);
    EXPECT_EQ(got[0], Values(64, 3.0));
}

TEST_F(TerminalTest, LatencyOfTheNewModuleDelaysTheFade)
{
    ASSERT_TRUE(makeSmooth());
    ScaleModule::extraLatency = 10;
    setParam("gain", 0, 3.0);
    Values out = run(14, 64);
    EXPECT_EQ(t->modules[0].fadeDelay, 0);
    for (int k = 0; k < 10; ++k)
        ASSERT_EQ(out[size_t(k)], 1.0) << k;
    expectFade(out, 10, 720, 1.0, 3.0);
    EXPECT_EQ(sinks[0]->mainInput->dataObjs[0].blocks[0].latency, 10);
}

TEST_F(TerminalTest, NoChannelsProduceNothingButInputsAreReleased)
{
    for (char const* def : {"smooth", "whole"}) {
        SCOPED_TRACE(def);
        ASSERT_TRUE(remake(def));
        configure({});
        configure({0}, 44100.0, 1);
        // The sink holds a block from before; it must stay untouched.
        CAudioProcessPortData& sinkData = sinks[0]->mainInput->dataObjs[0];
        sinkData.sampleCount = 5;
        dspblk side = manager.allocateBlock(8);
        side.addRef();
        feed(1).data->sampleCount = 8;
        CAudioProcessPortData::storeData(feed(1).data->blocks[0], side);
        feeds[0]->data->sampleCount = 8;
        t->process();
        EXPECT_EQ(side.getRefCount(), 1) << "the input's reference is released";
        EXPECT_EQ(sinkData.sampleCount, 5);
        EXPECT_EQ(t->moduleBlockCount, 0);
        EXPECT_EQ(sinkData.blockCount, 0);
        side.release();
    }
}

TEST_F(TerminalTest, TwoDownlinksShareEachBlock)
{
    ASSERT_TRUE(make("inplace"));
    SinkProcess& other = addSink();
    configure({0, 0});
    feeds[0]->publish({Values(8, 1.0), Values(8, 2.0)});
    t->process();
    for (int id = 0; id < 2; ++id) {
        CAudioBlock* a = sinks[0]->mainInput->dataObjs[0].getBlockById(id);
        CAudioBlock* b = other.mainInput->dataObjs[0].getBlockById(id);
        ASSERT_TRUE(a && b && a->data);
        EXPECT_EQ(a->data, b->data);
        EXPECT_EQ(a->data.getRefCount(), 2);
        EXPECT_EQ(other.mainInput->dataObjs[0].sampleCount, 8);
    }
    EXPECT_EQ(t->moduleAt(0)->outputs[0].data, dspblk()) << "the module keeps no reference";
}

TEST_F(TerminalTest, FadesAllocateNothingAfterTheSetUp)
{
    ASSERT_TRUE(makeSmooth({0, 0}));
    int allocations = 0;
    const int made = ScaleModule::made;
    const std::vector<Values> input(2, Values(64, 1.0));
    for (int round = 0; round < 3; ++round) {
        setParam("gain", 0, 2.0 + round);
        for (int b = 0; b < 15; ++b) {
            feeds[0]->publish(input);
            {
                AllocationCounter counter;
                t->process();
                allocations += counter.allocations();
            }
            sinks[0]->mainInput->dataObjs[0].releaseData();
        }
    }
    // Even the first fades: a spare per position was made at the set-up.
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(ScaleModule::made, made);
}

TEST_F(TerminalTest, FadesAtAnyRunLengthAllocateNothing)
{
    // Set up on one sample, as the core's first pass does; host blocks are
    // then cut into runs of every length, and a fade may start in any.
    const int lengths[] = {512, 37, 200, 64, 448, 1, 300};
    for (const int channels : {1, 2}) {
        SCOPED_TRACE(channels);
        ASSERT_TRUE(remake("smooth"));
        configure(std::vector<int>(size_t(channels), 0), 48000.0);
        pull(channels, 1);
        // The core's passes at every size class: what the graph itself takes.
        for (int length = CAudioEnv::MaxSubBlock; length > 0; length -= 64)
            pull(channels, length);
        int allocations = 0;
        for (int round = 0; round < 3; ++round) {
            setParam("gain", 0, 2.0 + round);
            for (int b = 0; b < 12; ++b) {
                const int length = lengths[size_t(b + round) % std::size(lengths)];
                feeds[0]->publish(std::vector<Values>(size_t(channels), Values(size_t(length), 1.0)));
                {
                    AllocationCounter counter;
                    t->process();
                    allocations += counter.allocations();
                }
                sinks[0]->mainInput->dataObjs[0].releaseData();
            }
        }
        EXPECT_EQ(allocations, 0);
    }
}

// Each set-up (the core's first pass, the host's rate, a new layout) runs
// the reserve again: the spare blocks it lists for the run in force are
// made once, not again every time.
TEST_F(TerminalTest, SetUpsAgainMakeNoMoreSpareBlocks)
{
    ASSERT_TRUE(remake("smooth"));
    configure({0}, 44100.0);
    pull(1, 1);
    const int64_t made = manager.getMadeBlockCount();
    for (const double rate : {48000.0, 96000.0, 44100.0}) {
        configure({0}, rate);
        pull(1, 1);
        EXPECT_EQ(manager.getMadeBlockCount(), made) << rate;
    }
}

TEST_F(TerminalTest, TakeBackFromAnEmptyListMakesNoBlockAndTheFadeGoesOn)
{
    ASSERT_TRUE(makeSmooth());
    const int mixClass = CDSPBlockManager::sizeClassOf(64);
    auto emptySlots = [&] {
        int count = 0;
        for (int k = 0; k < t->mixPerClass; ++k)
            count += t->mixBlocks[mixClass * t->mixPerClass + k] ? 0 : 1;
        return count;
    };
    ASSERT_EQ(emptySlots(), 0);

    setParam("gain", 0, 3.0);
    feeds[0]->publish({Values(64, 1.0)});
    // The graph's own blocks are all held elsewhere: the list holds only
    // what the terminal lends, and the mix's block is still out when the
    // rest comes back.
    std::vector<CQDLAXBlockRef> held;
    while (freeBlocks(manager, 64) > 0)
        held.emplace_back(manager.allocateBlock(64));
    Values out = pullWithoutMaking();
    EXPECT_GT(emptySlots(), 0);
    EXPECT_EQ(t->lentClass, -1);
    held.clear();
    // The fade runs to its end with the slots it has; a later take-back
    // fills the empty ones from the list again.
    Values rest = run(13, 64);
    out.insert(out.end(), rest.begin(), rest.end());
    expectFade(out, 0, 720, 1.0, 3.0);
    EXPECT_EQ(out.back(), 3.0);
    EXPECT_TRUE(t->fadingModules.isEmpty());
    EXPECT_EQ(emptySlots(), 0);
}

TEST_F(TerminalTest, TheMixMakesNoBlockWhenTheListIsDry)
{
    // The list is dry and the terminal lends nothing: the modules find just
    // the blocks they make themselves. A mix into a block the current
    // module alone holds fades as ever; a mix into a block it shares (its
    // input handed on) has nowhere to go, and the fresh module takes over.
    struct Case {
        char const* name;
        double from;
        double to;
        bool fades;
    } const cases[] = {
        {"into the current module's own block", 1.0, 3.0, true},
        {"into a block handed on", 3.0, 1.0, false},
    };
    ScaleModule::handOnUnity = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(remake("smooth"));
        configure({0}, 48000.0);
        pull(1, 64);
        setParam("gain", 0, c.from);
        run(14, 64);
        ASSERT_TRUE(t->fadingModules.isEmpty());

        setParam("gain", 0, c.to);
        feeds[0]->publish({Values(64, 1.0)});
        const int mixClass = CDSPBlockManager::sizeClassOf(64);
        std::vector<CQDLAXBlockRef> held;
        for (int k = 0; k < t->mixPerClass; ++k) {
            dspblk& slot = t->mixBlocks[mixClass * t->mixPerClass + k];
            held.emplace_back(slot);
            slot = dspblk();
        }
        // One module hands its input on, the other makes the one listed block.
        while (freeBlocks(manager, 64) > 1)
            held.emplace_back(manager.allocateBlock(64));
        Values out = pullWithoutMaking();
        held.clear();
        Values rest = run(13, 64);
        out.insert(out.end(), rest.begin(), rest.end());
        if (c.fades)
            expectFade(out, 0, 720, c.from, c.to);
        else
            EXPECT_EQ(out, Values(out.size(), c.to));
        EXPECT_TRUE(t->fadingModules.isEmpty());
        // The input the module handed on is the input, untouched.
        EXPECT_EQ(run(1, 64), Values(64, c.to));
    }
}

TEST_F(TerminalTest, ClearEndsFadesAndAppliesAWaitingChange)
{
    ASSERT_TRUE(makeSmooth());
    setParam("gain", 0, 2.0);
    pull(1, 64);
    setParam("gain", 0, 5.0);
    pull(1, 64);
    ASSERT_TRUE(t->modules[0].isUpdatePending);
    const int clears = t->moduleAt(0)->clears;
    t->clear();
    EXPECT_EQ(t->moduleAt(0)->clears, clears + 1);
    EXPECT_TRUE(t->fadingModules.isEmpty());
    EXPECT_EQ(t->processSeqCount, 1);
    EXPECT_EQ(t->moduleAt(0)->gainValue, 5.0);
    EXPECT_EQ(run(20, 64), Values(20 * 64, 5.0));
}

TEST_F(TerminalTest, MissingSlotIsLoggedWithTheProcessName)
{
    test::RecordingConsole console;
    ASSERT_TRUE(make("gainonly"));
    configure({0});
    pull(1, 8);
    // Once for the module and once for the spare made for its fades.
    EXPECT_EQ(console.lines, (std::vector<std::string>(2, "regModuleParam error 1 // t")));
    EXPECT_EQ(t->moduleAt(0)->offset, nullptr);
    EXPECT_EQ(t->maxParamIndex, 0);
}

TEST_F(TerminalTest, BlockPointersOfASecondPort)
{
    ASSERT_TRUE(make("inplace"));
    configure({0, 1});
    configure({1, 1, 0}, 44100.0, 1);
    pull(2, 4);
    const CAudioBlock** mine[2] = {t->moduleAt(0)->inputs[0], t->moduleAt(1)->inputs[0]};
    const CAudioBlock** found[2] = {};
    CAudioProcessBase::CInputPort* side = t->findInputPort(1);

    // Channel 0 group 0 has no exact match in port 1: the last of group 0.
    t->findBlockPtrs(found, mine, 1, 1);
    EXPECT_EQ(found[0], &side->channelBlocks[2]);
    // Channel 1 group 1 matches exactly.
    t->findBlockPtrs(found, mine + 1, 1, 1);
    EXPECT_EQ(found[0], &side->channelBlocks[1]);
    // Several: exact matches only.
    t->findBlockPtrs(found, mine, 2, 1);
    EXPECT_EQ(found[0], nullptr);
    EXPECT_EQ(found[1], &side->channelBlocks[1]);
    t->findBlockPtrs(found, mine, 2, 7);
    EXPECT_EQ(found[0], nullptr);
    EXPECT_EQ(found[1], nullptr);
}

} // namespace
