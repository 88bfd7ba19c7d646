/*
 * Checks how audio processes are wired. A producer's downlink places a data object in an input
 * port of a consumer, and the producer's outputs array points at it. A container without outputs
 * of its own keeps its downlinks as routes on its main input until child outputs carry them. The
 * tests also cover teardown through disconnect, the refused or clamped limits, and reference
 * counting when a block is published. The helpers count data objects per port and walk the
 * null-ended portDataObjs and routeDataObjs lists. The last test runs two identical graphs with
 * the same random steps and compares their observable state after each step.
 */
#include "Audio/Graph/CAudioProcessBase.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "Core/App/CErrorCodeInfo.h"
#include "Audio/ProcessTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

// Gives every test its own block manager, and each process in the test is built against it.
class ProcessWiring : public ::testing::Test {
protected:
    // The fixture outlives the locals of the test body, so every process is destroyed before the
    // manager it was given.
    CDSPBlockManager manager;
};

// Returns -1 when the port does not exist, which lets a check tell a port that is present but
// empty (0) from a port that has been removed.
int dataObjCount(CAudioProcessBase& p, int port)
{
    CAudioProcessBase::CInputPort* q = p.findInputPort(port);
    return q ? q->dataObjs.getItemCount() : -1;
}

// portDataObjs is read as a list that ends at its first null entry or at its size, whichever comes
// first.
int listedDataObjs(const CAudioProcessBase& p)
{
    int n = 0;
    while (n < p.portDataObjs.getSize() && p.portDataObjs[n])
        ++n;
    return n;
}

// Same walk for routeDataObjs, where the list ends at the first entry whose data pointer is null.
int listedRoutes(const CAudioProcessBase& p)
{
    int n = 0;
    while (n < p.routeDataObjs.getSize() && p.routeDataObjs[n].data)
        ++n;
    return n;
}

// A new process starts with port 0 as its main input and a change already pending on it.
// findInputPort never creates a port; getInputPort creates one on first use and returns that same
// one afterwards.
TEST_F(ProcessWiring, NewProcessHasPortZeroPendingAndPortsAreMadeOnDemand)
{
    SpyProcess p(&manager);
    ASSERT_EQ(p.inputPorts.getItemCount(), 1);
    EXPECT_EQ(p.mainInput, &p.inputPorts[0]);
    EXPECT_EQ(p.mainInput->changeCount, 1);
    EXPECT_EQ(p.inputChangeCount, 1);
    EXPECT_EQ(p.findInputPort(3), nullptr);
    CAudioProcessBase::CInputPort* q = p.getInputPort(3);
    EXPECT_EQ(q->number, 3);
    EXPECT_EQ(q->changeCount, 0);
    EXPECT_EQ(q->channels[0].channel, -1);
    EXPECT_EQ(p.getInputPort(3), q);
    // out is seeded with a non-null pointer, so the check below proves that findDataPtr wrote null
    // for a port with no data object instead of leaving out untouched.
    const CAudioBlock** out = reinterpret_cast<const CAudioBlock**>(&p);
    p.findDataPtr(out, 3, 0, 0);
    EXPECT_EQ(out, nullptr);
}

TEST_F(ProcessWiring, DownlinkMakesAndRemovesADataObjectInTheConsumer)
{
    // As the checks below show, this source describes two blocks, and the second has channel 1,
    // group 1 and latency 5.
    SourceProcess src(&manager, 2, 5, 1, 0);
    SinkProcess a(&manager), b(&manager);
    // Reset so that the count checked below is exactly the raise caused by the attachment.
    a.inputChangeCount = 0;
    // The second argument is the consumer's input port and the third is the portId recorded in the
    // new data object: a gets port 2 with portId 0, and b gets port 0 with portId 1.
    ASSERT_EQ(src.attachDownlink(&a, 2, 0), 0);
    ASSERT_EQ(src.attachDownlink(&b, 0, 1), 0);
    EXPECT_EQ(src.outputCount, 2);
    EXPECT_EQ(src.lastOutputIndex, 1);
    EXPECT_EQ(a.inputChangeCount, 1); // raised by the first configuration
    ASSERT_EQ(dataObjCount(a, 2), 1);
    CAudioProcessPortData& d = a.findInputPort(2)->dataObjs[0];
    // The producer's output slot points into the consumer's port, at the data object that lives
    // there.
    EXPECT_EQ(src.outputs[0], &d);
    EXPECT_EQ(d.portId, 0);
    EXPECT_EQ(d.sampleRate, 44100.0);
    ASSERT_EQ(d.blockCount, 2);
    EXPECT_EQ(d.blocks[1].channel, 1);
    EXPECT_EQ(d.blocks[1].channelGroup, 1);
    EXPECT_EQ(d.blocks[1].latency, 5);
    // Block id 1 is port 0, channel 1, so blockById[1] points at the second block.
    EXPECT_EQ(d.blockById[1], &d.blocks[1]);
    EXPECT_EQ(listedDataObjs(a), 1);
    EXPECT_EQ(b.mainInput->dataObjs[0].portId, 1);

    // No downlink from src to a's port 2 with portId 1 exists, so the call changes nothing.
    src.detachDownlink(&a, 2, 1); // no such downlink
    EXPECT_EQ(src.outputCount, 2);
    // Removing the first downlink moves the remaining one down to slot 0, clears slot 1 and brings
    // lastOutputIndex back to 0.
    src.detachDownlink(&a, 2, 0);
    EXPECT_EQ(src.outputCount, 1);
    EXPECT_EQ(src.lastOutputIndex, 0);
    EXPECT_EQ(src.outputs[0], &b.mainInput->dataObjs[0]);
    EXPECT_EQ(src.outputs[1], nullptr);
    // Port 2 is still there with zero data objects, not -1. The removal raises a's
    // inputChangeCount a second time.
    EXPECT_EQ(dataObjCount(a, 2), 0);
    EXPECT_EQ(a.inputChangeCount, 2);
    EXPECT_EQ(listedDataObjs(a), 0);

    // The next pull of a removes its empty port 2.
    a.updateInputConfig();
    EXPECT_EQ(a.findInputPort(2), nullptr);
    // src still feeds b, and this detaches that last downlink.
    src.disconnect();
}

// initConfig returns the number of blocks it stored. It raises the counter only when the sample
// rate, a block's fields or the block count actually differ from the last call.
TEST_F(ProcessWiring, InitConfigCountsOnlyRealChanges)
{
    int32_t counter = 0;
    // The data object is built with portId 0 and the address of the counter it raises.
    CAudioProcessPortData d(0, &counter);
    CAudioBlock config[2];
    config[0].channel = 0;
    config[1].channel = 17; // port 1, channel 1
    config[1].latency = 3;
    // The first configuration is a change, so the counter goes from 0 to 1.
    EXPECT_EQ(d.initConfig(48000.0, config, 2), 2);
    EXPECT_EQ(counter, 1);
    EXPECT_EQ(d.blocks[1].port, 1);
    EXPECT_EQ(d.blocks[1].channel, 1);
    EXPECT_EQ(d.blockById[17], &d.blocks[1]);
    // The same rate and blocks again count nothing.
    d.initConfig(48000.0, config, 2);
    EXPECT_EQ(counter, 1);
    d.initConfig(44100.0, config, 2);
    EXPECT_EQ(counter, 2);
    // A latency change alone counts as a change.
    config[1].latency = 4;
    d.initConfig(44100.0, config, 2);
    EXPECT_EQ(counter, 3);
    // Shrinking from two blocks to one also counts.
    d.initConfig(44100.0, config, 1);
    EXPECT_EQ(counter, 4);
    EXPECT_EQ(d.blockById[17], &d.blocks[1]); // left as it was
}

// A container with no outputs of its own passes a downlink through as a route while it has no
// child outputs. Once a child output exists the downlink moves onto that child, and when the last
// child is detached the route comes back.
TEST_F(ProcessWiring, ContainerPassesThroughUntilItHasChildOutputs)
{
    SpyProcess container(&manager), child(&manager), other(&manager), consumer(&manager);
    // With hasOwnOutputs false the container forwards rather than producing.
    container.hasOwnOutputs = false;
    ASSERT_EQ(container.attachDownlink(&consumer, 1, 0), 0);
    // The downlink to consumer's port 1 is kept as a route on the container's main input.
    ASSERT_EQ(container.mainInput->routes.getItemCount(), 1);
    EXPECT_EQ(container.mainInput->routes[0].process, &consumer);
    EXPECT_EQ(dataObjCount(consumer, 1), 1);
    EXPECT_EQ(listedRoutes(container), 1);

    // Attaching the first child moves the downlink: the route and its routeDataObjs entry
    // disappear and the child gains the downlink instead.
    ASSERT_EQ(container.attachChildOutput(&child), 0);
    EXPECT_EQ(container.mainInput->routes.getItemCount(), 0);
    EXPECT_EQ(listedRoutes(container), 0);
    ASSERT_EQ(child.outputCount, 1);
    EXPECT_EQ(child.downlinks[0].process, &consumer);
    // The consumer still has exactly one data object on port 1, now the child's.
    EXPECT_EQ(dataObjCount(consumer, 1), 1);
    EXPECT_EQ(consumer.findInputPort(1)->dataObjs[0].portId, 0);

    ASSERT_EQ(container.attachChildOutput(&other), 0);
    EXPECT_EQ(other.outputCount, 1);
    // Each child output gets its own downlink into the same consumer port, so port 1 now holds two
    // data objects.
    EXPECT_EQ(dataObjCount(consumer, 1), 2);

    // The consumer is not a child output, so this call is ignored.
    container.detachChildOutput(&consumer); // not a child output
    container.detachChildOutput(&child);
    EXPECT_EQ(child.outputCount, 0);
    // other still carries the downlink, so no route is restored yet.
    EXPECT_EQ(container.mainInput->routes.getItemCount(), 0);
    container.detachChildOutput(&other);
    EXPECT_EQ(other.outputCount, 0);
    // With no child output left, the downlink falls back to a single route on the main input.
    ASSERT_EQ(container.mainInput->routes.getItemCount(), 1);
    EXPECT_EQ(dataObjCount(consumer, 1), 1);

    // Removing the route leaves consumer's port 1 empty: its next pull drops it.
    container.removeInputRoute(0, &consumer, 1);
    // The route's data object is gone, but port 1 itself remains until the consumer's next
    // updateInputConfig.
    EXPECT_EQ(dataObjCount(consumer, 1), 0);
    container.detachDownlink(&consumer, 1, 0);
    consumer.updateInputConfig();
    EXPECT_EQ(consumer.findInputPort(1), nullptr);
}

TEST_F(ProcessWiring, RemovingTheLastRouteOfAPortDropsItAtTheNextPull)
{
    SpyProcess parent(&manager), child(&manager);
    // Feed supplies parent's input, and configure(1) sets one block on it.
    Feed feed(parent, &manager);
    feed.configure(1);
    // A route from parent's port 3 to child's port 0 makes port 3 exist once the input
    // configuration is updated.
    parent.addInputRoute(3, &child, 0);
    parent.updateInputConfig();
    ASSERT_NE(parent.findInputPort(3), nullptr);
    // Reset so that exactly one raise from the removal can be seen.
    parent.inputChangeCount = 0;
    parent.removeInputRoute(3, &child, 0);
    EXPECT_EQ(parent.inputChangeCount, 1);
    // The update reports a change and drops port 3, which has no data objects left.
    EXPECT_TRUE(parent.updateInputConfig());
    EXPECT_EQ(parent.findInputPort(3), nullptr);
    EXPECT_EQ(parent.inputPorts.getItemCount(), 1);
    // Port 0 stays even when empty.
    parent.mainInput->dataObjs.clear();
    parent.updatePortDataObjsList();
    parent.updateInputConfig();
    EXPECT_EQ(parent.findInputPort(0), parent.mainInput);
}

// disconnect removes the process's downlinks, its child outputs and its routes, together with the
// data objects these placed in other processes. A data object another producer placed in its own
// input is not removed.
TEST_F(ProcessWiring, DisconnectRemovesDownlinksChildOutputsAndRoutes)
{
    SourceProcess upstream(&manager, 1);
    SpyProcess container(&manager), child(&manager), consumer(&manager);
    container.hasOwnOutputs = false;
    ASSERT_EQ(upstream.attachDownlink(&container, 0, 0), 0);
    // Two routes from the main input to child's ports 0 and 2.
    container.addInputRoute(0, &child, 0);
    container.addInputRoute(0, &child, 2);
    ASSERT_EQ(container.attachChildOutput(&child), 0);
    // This downlink is carried by the child output, which is why child.outputCount is 1.
    ASSERT_EQ(container.attachDownlink(&consumer, 0, 0), 0);
    ASSERT_EQ(child.outputCount, 1);

    container.disconnect();
    EXPECT_EQ(container.outputCount, 0);
    // lastOutputIndex reads -1 when there are no outputs left.
    EXPECT_EQ(container.lastOutputIndex, -1);
    EXPECT_TRUE(container.childOutputs.isEmpty());
    EXPECT_TRUE(container.mainInput->routes.isEmpty());
    EXPECT_EQ(listedRoutes(container), 0);
    EXPECT_EQ(child.outputCount, 0);
    // child's ports 0 and 2 still exist but are empty: 0 here, not -1.
    EXPECT_EQ(dataObjCount(child, 0), 0);
    EXPECT_EQ(dataObjCount(child, 2), 0);
    EXPECT_EQ(dataObjCount(consumer, 0), 0);
    // Its own input stays until the upstream process lets go.
    EXPECT_EQ(dataObjCount(container, 0), 1);
    upstream.disconnect();
    EXPECT_EQ(dataObjCount(container, 0), 0);
}

TEST_F(ProcessWiring, LimitsAreRefusedOrClamped)
{
    SourceProcess src(&manager, 1);
    SpyProcess consumer(&manager);
    // Fills src to MaxDownlinks, each downlink going to a different consumer port.
    for (int i = 0; i < CAudioProcessBase::MaxDownlinks; ++i)
        ASSERT_EQ(src.attachDownlink(&consumer, i, 0), 0);
    // One more downlink is refused with an error code, and consumer does not get port 99.
    long err = src.attachDownlink(&consumer, 99, 0);
    ASSERT_NE(err, 0);
    CString text;
    // With these arguments isError extracts the message text, which names the limit of 16.
    ASSERT_TRUE(isError(err, text, false));
    EXPECT_NE(text.find("at most 16"), -1) << text.c_str();
    EXPECT_EQ(src.outputCount, 16);
    EXPECT_EQ(consumer.findInputPort(99), nullptr);

    // A container refuses a downlink its child output could not carry, and a
    // child that could not take the container's downlinks.
    SpyProcess container(&manager), full(&manager), spare(&manager);
    container.hasOwnOutputs = false;
    // full has 15 downlinks of its own; the container's downlink carried through it makes 16, so
    // getDownlinkRoom reports 0.
    for (int i = 0; i < 15; ++i)
        ASSERT_EQ(full.attachDownlink(&consumer, 20 + i, 0), 0);
    ASSERT_EQ(container.attachChildOutput(&full), 0);
    ASSERT_EQ(container.attachDownlink(&consumer, 40, 0), 0);
    EXPECT_EQ(full.outputCount, 16);
    EXPECT_EQ(container.getDownlinkRoom(), 0);
    // The next container downlink would need a 17th output on full, so it is refused and the
    // container keeps 1.
    err = container.attachDownlink(&consumer, 41, 0);
    EXPECT_TRUE(isError(err));
    EXPECT_EQ(container.outputCount, 1);
    // spare already holds 16 and could not also take the container's downlink, so attaching it as
    // a child is refused and childOutputs stays at 1.
    for (int i = 0; i < 16; ++i)
        ASSERT_EQ(spare.attachDownlink(&consumer, 60 + i, 0), 0);
    err = container.attachChildOutput(&spare);
    ASSERT_TRUE(isError(err, text, false));
    EXPECT_NE(text.find("cannot take"), -1) << text.c_str();
    EXPECT_EQ(container.childOutputs.getItemCount(), 1);

    // Configuration clamps: 40 descriptors keep 32; identifiers outside
    // 0..31 get no entry; channels beyond an input port's 16 are not merged.
    int32_t counter = 0;
    CAudioProcessPortData d(0, &counter);
    CAudioBlock many[40];
    // The channels run from -4 to 35. Only the first 32 descriptors (-4..27) are kept: id 0 is at
    // index 4 and id 27 at index 31, and the negative ids get no entry.
    for (int i = 0; i < 40; ++i)
        many[i].channel = i - 4;
    EXPECT_EQ(d.initConfig(44100.0, many, 40), 32);
    EXPECT_EQ(d.blockCount, 32);
    EXPECT_EQ(d.blockById[0], &d.blocks[4]);
    EXPECT_EQ(d.blockById[27], &d.blocks[31]);
    EXPECT_EQ(d.getBlockById(-1), nullptr);
    EXPECT_EQ(d.getBlockById(32), nullptr);
    // setOutputConfig clamps to the same 32 descriptors.
    src.setOutputConfig(44100.0, many, 40);
    EXPECT_EQ(src.outputBlockCount, 32);

    SinkProcess sink(&manager);
    Feed feed(sink, &manager);
    feed.configure(32);
    // updateInputConfig must cope with a block count past 32 and a channel past 15; the merged
    // count it yields is checked below.
    feed.data->blockCount = 99; // edited directly past the limit
    feed.data->blocks[3].channel = 40;
    sink.updateInputConfig();
    EXPECT_EQ(sink.mainInput->channelCount, 15);

    // Removes every downlink made above.
    src.disconnect();
    full.disconnect();
    spare.disconnect();
    container.disconnect();
}

// The hand-over written out step by step: every target counts a reference
// up, and a computed block's own reference is dropped at the end.
void audioProcessBasePlainPublish(CAudioProcessBase& p, int blockId, dspblk block, bool computed)
{
    // The loop is bounded by both outputCount and MaxDownlinks, and null slots are skipped.
    for (int j = 0; j < p.outputCount && j < CAudioProcessBase::MaxDownlinks; ++j) {
        CAudioProcessPortData* d = p.outputs[j];
        if (!d)
            continue;
        // sampleCount is set on every output, including those with no block for this id.
        d->sampleCount = p.blockLength;
        // Only outputs whose configuration has this block id receive it.
        if (CAudioBlock* target = d->getBlockById(blockId)) {
            // Every target holds its own reference, taken before the block is stored.
            block.addRef();
            CAudioProcessPortData::storeData(*target, block);
        }
    }
    // For a computed block the creator's reference is dropped after the hand-over, so with n
    // targets the count goes up by n and down by one. A block that was only passed on keeps the
    // caller's reference.
    if (computed)
        block.release();
}

// One producer and its consumers, with every block it made in order, so
// that two of them driven alike can be compared block by block.
struct CAudioProcessBasePublishGraph {
    // Each graph has its own manager, so the two graphs' free lists are separate.
    CDSPBlockManager manager;
    CAudioProcessBase producer;
    // Consumers are held by unique_ptr, so their addresses stay fixed while the vector grows;
    // downlinks hold raw pointers to them.
    std::vector<std::unique_ptr<CAudioProcessBase>> consumers;
    // Blocks in the order each was first handed out, so an index names the same block in both
    // graphs.
    std::vector<dspblk> made;
    // Parallel to made: true while the test itself still holds a reference to that block.
    std::vector<bool> heldByTest;

    int indexOf(dspblk b) const
    {
        for (size_t i = 0; i < made.size(); ++i)
            if (made[i] == b)
                return int(i);
        // -1 stands for a null block and -2 for a block not in made.
        return b ? -2 : -1;
    }
    // What is observable: each consumer slot's block, each block's count
    // (or -1 while listed free) and the free list's order.
    std::vector<int> state() const
    {
        std::vector<int> s;
        for (const auto& c : consumers)
            for (int i = 0; i < c->inputPorts.getItemCount(); ++i)
                for (int j = 0; j < c->inputPorts[i].dataObjs.getItemCount(); ++j) {
                    const CAudioProcessPortData& d = c->inputPorts[i].dataObjs[j];
                    s.push_back(d.sampleCount);
                    for (const CAudioBlock& b : d.blocks)
                        s.push_back(indexOf(b.data));
                }
        std::vector<bool> listed(made.size());
        // Walks the size-class free list for 64-sample blocks by following each block's link,
        // recording indices in list order.
        for (double* f = manager.heads[CDSPBlockManager::sizeClassOf(64)]; f; f = dspblk(f).getLink()) {
            const int k = indexOf(dspblk(f));
            s.push_back(k);
            if (k >= 0)
                listed[size_t(k)] = true;
        }
        for (size_t i = 0; i < made.size(); ++i)
            s.push_back(listed[i] ? -1 : made[i].getRefCount());
        return s;
    }
    ~CAudioProcessBasePublishGraph()
    {
        // References the test still holds are released first. The consumers are then destroyed
        // explicitly, ahead of the producer and the manager.
        for (size_t i = 0; i < made.size(); ++i)
            if (heldByTest[i])
                made[i].release();
        consumers.clear();
    }
};

TEST_F(ProcessWiring, PublishingHandsOnReferencesAsCountingEachTargetWould)
{
    // The fixed seed makes every round repeat exactly.
    std::mt19937 rng(7);
    // Configurations draw from the first five ids, while publishing draws from all six, so id 5
    // never matches a configured block and reaches no target.
    const int ids[] = {0, 1, 2, 16, 17, 5};
    for (int round = 0; round < 300; ++round) {
        CAudioProcessBasePublishGraph ours, plain;
        const int consumers = int(rng() % 5);
        CAudioBlock config[3];
        const int configCount = 1 + int(rng() % 3);
        for (int i = 0; i < configCount; ++i)
            config[i].channel = ids[rng() % 5];
        // Both graphs get the same configuration.
        for (CAudioProcessBasePublishGraph* g : {&ours, &plain})
            g->producer.setOutputConfig(48000.0, config, configCount);
        for (int k = 0; k < consumers; ++k) {
            const int port = int(rng() % 2);
            for (CAudioProcessBasePublishGraph* g : {&ours, &plain}) {
                g->consumers.push_back(std::make_unique<CAudioProcessBase>());
                ASSERT_EQ(g->producer.attachDownlink(g->consumers.back().get(), port, 0), 0);
            }
        }
        for (int step = 0; step < 12; ++step) {
            // Every random value is drawn once per step, outside the loop over graphs, so both
            // graphs see identical inputs.
            const unsigned what = rng() % 4;
            const int id = ids[rng() % 6];
            const int length = 1 + int(rng() % 64);
            const size_t pick = rng();
            for (CAudioProcessBasePublishGraph* g : {&ours, &plain}) {
                g->producer.blockLength = length;
                if (what == 0) {
                    // A block of the producer's own, handed over.
                    dspblk b = g->manager.allocateBlock(64);
                    // allocateBlock may return a block from the free list that is already in made,
                    // and only new blocks are appended. Both graphs allocate alike, so their
                    // indices stay aligned.
                    if (g->indexOf(b) < 0) {
                        g->made.push_back(b);
                        g->heldByTest.push_back(false);
                    }
                    if (g == &ours)
                        g->producer.publishOutputBlock(id, b, true);
                    else
                        audioProcessBasePlainPublish(g->producer, id, b, true);
                } else if (what == 1) {
                    // A block passed on, whose reference the caller keeps.
                    dspblk b = g->manager.allocateBlock(64);
                    if (g->indexOf(b) < 0) {
                        g->made.push_back(b);
                        g->heldByTest.push_back(false);
                    }
                    // A passed-on block stays referenced by the test until a later step of kind 3
                    // releases it.
                    g->heldByTest[size_t(g->indexOf(b))] = true;
                    if (g == &ours)
                        g->producer.publishOutputBlock(id, b, false);
                    else
                        audioProcessBasePlainPublish(g->producer, id, b, false);
                } else if (what == 2 && !g->consumers.empty()) {
                    CAudioProcessBase& c = *g->consumers[pick % g->consumers.size()];
                    // The consumer lets go of the data on every port, walking portDataObjs to its
                    // null end.
                    for (int i = 0; c.portDataObjs[i]; ++i)
                        c.portDataObjs[i]->releaseData();
                } else if (what == 3) {
                    // The test lets go of a block it kept.
                    for (size_t i = 0; i < g->made.size(); ++i)
                        if (g->heldByTest[(pick + i) % g->made.size()]) {
                            g->made[(pick + i) % g->made.size()].release();
                            g->heldByTest[(pick + i) % g->made.size()] = false;
                            break;
                        }
                }
            }
            // After every step the observable state must match, and the message names the round
            // and step that failed.
            ASSERT_EQ(ours.state(), plain.state()) << "round " << round << " step " << step;
        }
        for (CAudioProcessBasePublishGraph* g : {&ours, &plain})
            g->producer.disconnect();
    }
}

} // namespace
