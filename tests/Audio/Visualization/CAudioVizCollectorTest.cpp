/*
 * Exercises CAudioVizCollector through VizFixture. At init the collector resolves its env and
 * param-collector objects. It hands out one CAudioViz per exact name and queues attach and detach
 * requests, which take effect only at updateAttachments. That step sets each source's listener
 * total and switches its non-storable enable parameter on or off. Records are kept only for
 * sources with listeners, at most 1024 per source. requestVizData writes the song time, the
 * records grouped by source, and an end marker, and gives up the records even when a write fails.
 * CountedRecord's live count shows where records are freed, and a SpyBridge on the enable
 * parameter counts its writes.
 */
#include "Audio/Visualization/CAudioVizCollector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "Audio/ParamWriteTestSupport.h"
#include "Audio/VizTestSupport.h"

namespace ziq::test {
namespace {

using ziqtest::narrow;

using VizCollectorTest = VizFixture;

TEST_F(VizCollectorTest, InitResolvesItsObjectsAndStaysOutOfTheSlotsWithoutAnExportParameter)
{
    Instance& i = makeInstance();
    EXPECT_EQ(i.viz->env.get(), i.env);
    EXPECT_EQ(i.viz->paramCollector.get(), i.params);
    ASSERT_NE(i.viz->enableParamDef.get(), nullptr);
    // Without an export parameter the collector joins no export slots: it has no slot manager and
    // no listener, and no global manager exists.
    EXPECT_EQ(i.viz->slotManager, nullptr);
    EXPECT_EQ(i.viz->exportSlotListener.get(), nullptr);
    EXPECT_FALSE(CAudioVizCollector::GlobalVizSlotManager);

    struct Case {
        char const* env;
        char const* params;
        std::string message;
    } const cases[] = {
        {"", "^param-collector", "Object name attribute 'env' cannot be empty."},
        {"^param-collector", "^param-collector",
         "Name attribute 'env' refers to object '^param-collector' ('plugin.param-collector') of incompatible type."},
        {"^audio-env", "^nowhere",
         "Name attribute 'param-collector' refers to a non-existent object '^nowhere' ('plugin.nowhere')"},
    };
    for (auto const& c : cases) {
        long err = 0;
        Instance& bad = makeInstance({{"env", c.env}, {"param-collector", c.params}}, err);
        auto lines = takeLines(err);
        ASSERT_GE(lines.size(), 2u) << c.message;
        EXPECT_EQ(lines[0], c.message);
        EXPECT_NE(lines.back().find(narrow(bad.viz->getFullName())), std::string::npos) << lines.back();
    }
}

TEST_F(VizCollectorTest, InitNeedsTheEnableDefinition)
{
    Instance& i = makeInstance();
    CObject* def = shared->findObject("audio.param-enable-viz");
    ASSERT_NE(def, nullptr);
    // Detaching the definition from its parent makes it unfindable. A collector made afterwards
    // fails init with a message naming the definition.
    def->getParent()->removeNamedChild(def);
    auto* again = static_cast<CAudioVizCollector*>(add(i.plugin, "viz-collector", CAudioVizCollector::Tag));
    EXPECT_EQ(again->setAttribute("env", "^audio-env", false), 0);
    EXPECT_EQ(again->setAttribute("param-collector", "^param-collector", false), 0);
    std::string message = takeMessage(again->init());
    EXPECT_NE(message.find("audio.param-enable-viz"), std::string::npos) << message;
}

TEST_F(VizCollectorTest, SourcesAreMadeOncePerExactName)
{
    Instance& i = makeInstance();
    CAudioViz* a = i.viz->getViz("Spectrum");
    EXPECT_EQ(i.viz->getViz("Spectrum"), a);
    // Lookup is case sensitive, so "spectrum" yields a second source.
    EXPECT_NE(i.viz->getViz("spectrum"), a);
    EXPECT_EQ(a->owner, i.viz);
    EXPECT_EQ(narrow(a->getName()), "Spectrum");
    EXPECT_EQ(a->totalCount, 0);
}

// Interest between two blocks: the enable parameter after the block and the
// number of writes it has seen in all.
TEST_F(VizCollectorTest, InterestIsAppliedPerBlockAndDrivesTheEnableParameter)
{
    Instance& i = makeInstance();
    CAudioViz* viz = i.viz->getViz("meter");
    // attachViz only records the interest. The enable parameter stays untouched until
    // updateAttachments applies it.
    i.viz->attachViz(viz);
    EXPECT_EQ(enableValue(i, "meter"), -1) << "nothing happens before the block";
    i.viz->updateAttachments();
    ASSERT_EQ(enableValue(i, "meter"), 1.0);
    CAudioParam* p = i.params->getParam("meter-enable");
    EXPECT_EQ(narrow(p->info.name), "audio.param-enable-viz");
    EXPECT_FALSE(p->info.isStorable);
    SpyBridge spy;
    // The spy is attached after the parameter is already 1.0, so it counts only the writes that
    // the steps cause.
    spy.attach(*i.params, p);

    struct Step {
        int attaches;
        int detaches;
        int total;
        double value;
        size_t writes;
    } const steps[] = {
        {1, 0, 2, 1.0, 0},                    // a second listener writes nothing
        {0, 1, 1, 1.0, 0},                    // one of two goes: still on
        {1, 1, 1, 1.0, 0},                    // a listen and an unlisten cancel out
        {0, 1, 0, 0.0, 1},                    // the last goes: off
        {0, 1, 0, 0.0, 1},                    // nothing to go below 0
        {3, 0, 3, 1.0, 2}, {0, 5, 0, 0.0, 3}, // more detaches than listeners still switch off
    };
    for (auto const& s : steps) {
        for (int k = 0; k < s.attaches; ++k)
            i.viz->attachViz(viz);
        for (int k = 0; k < s.detaches; ++k)
            i.viz->detachViz(viz);
        i.viz->updateAttachments();
        EXPECT_EQ(viz->totalCount, s.total);
        EXPECT_EQ(enableValue(i, "meter"), s.value);
        ASSERT_EQ(spy.seen.size(), s.writes);
        if (!spy.seen.empty()) {
            EXPECT_EQ(spy.seen.back().sender, i.viz);
        }
    }
}

TEST_F(VizCollectorTest, WaitingInterestKeepsOneEntryPerSource)
{
    Instance& i = makeInstance();
    CAudioViz* a = i.viz->getViz("a");
    CAudioViz* b = i.viz->getViz("b");
    // Over 50 rounds a gains 50 and b nets 0. The queue keeps one entry per source, 2 rather than
    // 150.
    for (int k = 0; k < 50; ++k) {
        i.viz->attachViz(a);
        i.viz->attachViz(b);
        i.viz->detachViz(b);
    }
    ASSERT_TRUE(i.viz->pendingAttach);
    EXPECT_EQ(i.viz->pendingAttach->getItemCount(), 2);
    EXPECT_EQ(enableValue(i, "a"), -1);
    i.viz->updateAttachments();
    EXPECT_FALSE(i.viz->pendingAttach);
    EXPECT_EQ(a->totalCount, 50);
    EXPECT_EQ(b->totalCount, 0);
    EXPECT_EQ(enableValue(i, "a"), 1.0);
    // b's net zero leaves its enable value as it was before any block.
    EXPECT_EQ(enableValue(i, "b"), -1);
}

TEST_F(VizCollectorTest, RecordsAreKeptOnlyForListenedSourcesAndAtMost1024)
{
    Instance& i = makeInstance();
    CAudioViz* heard = i.viz->getViz("heard");
    CAudioViz* unheard = i.viz->getViz("unheard");
    i.viz->attachViz(heard);
    i.viz->updateAttachments();

    // The record is deleted at once both for a source without listeners and for a null source.
    i.viz->submitVizData(unheard, new CountedRecord(1));
    EXPECT_EQ(CountedRecord::alive(), 0) << "nobody listens: deleted at once";
    i.viz->submitVizData(nullptr, new CountedRecord(1));
    EXPECT_EQ(CountedRecord::alive(), 0);

    // Values 0 to 1024 make 1025 records. At the cap of 1024 the oldest, 0, is dropped, so 1 to
    // 1024 remain.
    for (int k = 0; k < 1025; ++k)
        i.viz->submitVizData(heard, new CountedRecord(k));
    EXPECT_EQ(CountedRecord::alive(), 1024);
    EXPECT_EQ(i.viz->getCollectedCount(heard), 1024);

    VizPayload p = readPayload(request(i.viz));
    ASSERT_TRUE(p.complete);
    ASSERT_EQ(p.items.size(), 1u);
    ASSERT_EQ(p.items[0].records.size(), 1024u);
    EXPECT_EQ(meterValue(p.items[0].records.front()), 1.0) << "the oldest went";
    EXPECT_EQ(meterValue(p.items[0].records.back()), 1024.0);
    EXPECT_EQ(p.items[0].records.front()->exportSlot, -1);
    // The reply hands ownership of the records to the payload, so clearing its items frees them
    // all.
    p.items.clear();
    EXPECT_EQ(CountedRecord::alive(), 0);
}

TEST_F(VizCollectorTest, ClearDropsRecordsButKeepsSourcesAndInterest)
{
    Instance& i = makeInstance();
    CAudioViz* viz = i.viz->getViz("meter");
    i.viz->attachViz(viz);
    i.viz->updateAttachments();
    i.viz->submitVizData(viz, new CountedRecord(1));
    i.viz->submitVizData(viz, new CountedRecord(2));
    // clear frees the queued records but keeps the source object and its listener total of 1.
    i.viz->clear();
    EXPECT_EQ(CountedRecord::alive(), 0);
    EXPECT_EQ(i.viz->getViz("meter"), viz);
    EXPECT_EQ(viz->totalCount, 1);
    EXPECT_EQ(enableValue(i, "meter"), 1.0);

    // Listening goes on after a restart without a new listen.
    i.viz->updateAttachments();
    i.viz->submitVizData(viz, new CountedRecord(3));
    VizPayload p = readPayload(request(i.viz));
    ASSERT_EQ(p.items.size(), 1u);
    ASSERT_EQ(p.items[0].records.size(), 1u);
    EXPECT_EQ(meterValue(p.items[0].records[0]), 3.0);
}

// --- the "viz-data" payload ---

TEST_F(VizCollectorTest, EmptyPayloadIsTheTimeAndTheEndMarker)
{
    Instance& i = makeInstance();
    // An empty reply is 12 bytes: the song time as the raw bytes of a double, then a four-byte
    // zero end marker.
    i.env->songTime = 3.5;
    Bytes expected(8);
    double const t = 3.5;
    std::memcpy(expected.data(), &t, 8);
    expected.insert(expected.end(), 4, 0);
    EXPECT_EQ(request(i.viz), expected);
}

TEST_F(VizCollectorTest, PayloadLayoutOfOneSpectrum)
{
    Instance& i = makeInstance();
    CAudioViz* viz = i.viz->getViz("abc");
    i.viz->attachViz(viz);
    i.viz->updateAttachments();
    auto* s = new CAudioVizDataSpectrum;
    s->setBinCount(2);
    s->bins[0] = 0.5;
    s->bins[1] = 0.25;
    s->time = 1.5;
    i.viz->submitVizData(viz, s);

    VectorOutput recordOut;
    ASSERT_EQ(s->store(recordOut), 0);
    Bytes const payload = recordOut.bytes;
    // The stored form of this two-bin spectrum is the record body that the reply must carry
    // verbatim.
    ASSERT_EQ(payload.size(), 68u);

    Bytes bytes = request(i.viz);
    Bytes expected(8, 0);
    // The expected reply is eight zero bytes of song time (songTime is left at 0.0), a four-byte
    // count of 1, the name length 3, and the three name bytes. That puts the four-byte kind code
    // at 8+4+4+3 = 19, followed by the four-byte size 68 and the body.
    for (int b : {1, 0, 0, 0, 3, 0, 0, 0, 0x61, 0x62, 0x63, 3, 0, 0, 0, 68, 0, 0, 0})
        expected.push_back(static_cast<unsigned char>(b));
    expected.insert(expected.end(), payload.begin(), payload.end());
    expected.insert(expected.end(), 4, 0);
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(bytes[19], 3) << "the kind code starts at offset 19";
}

TEST_F(VizCollectorTest, EachRecordGoesOutInExactlyOneReply)
{
    Instance& i = makeInstance();
    CAudioViz* a = i.viz->getViz("a");
    CAudioViz* wide = i.viz->getViz(codes(U"Pegel \u00e4\u4e2d"));
    CAudioViz* empty = i.viz->getViz("");
    for (CAudioViz* v : {a, wide, empty})
        i.viz->attachViz(v);
    i.viz->updateAttachments();
    for (int k = 0; k < 3; ++k)
        i.viz->submitVizData(a, new CountedRecord(k));
    i.viz->submitVizData(wide, new CountedRecord(10));
    i.viz->submitVizData(empty, new CountedRecord(20));

    Bytes first = request(i.viz);
    VizPayload p = readPayload(first);
    ASSERT_TRUE(p.complete);
    ASSERT_EQ(p.items.size(), 3u);
    std::map<std::string, std::vector<double>> got;
    for (auto const& item : p.items)
        for (auto const& r : item.records)
            got[item.name].push_back(meterValue(r));
    EXPECT_EQ(got["a"], (std::vector<double>{0, 1, 2}));
    EXPECT_EQ(got["Pegel \xc3\xa4\xe4\xb8\xad"], (std::vector<double>{10}));
    EXPECT_EQ(got[""], (std::vector<double>{20}));
    // The name's count is in bytes: 6 + 2 + 3.
    std::string const marker = "Pegel ";
    auto at = std::search(first.begin(), first.end(), marker.begin(), marker.end());
    ASSERT_NE(at, first.end());
    // The name travels as UTF-8, so its length field is 11 bytes and not the 8 characters of the
    // string.
    EXPECT_EQ(*(at - 4), 11);

    // The first reply took every record, so the second reply holds only the time and the end
    // marker.
    VizPayload second = readPayload(request(i.viz));
    EXPECT_TRUE(second.complete);
    EXPECT_TRUE(second.items.empty());
}

TEST_F(VizCollectorTest, AFailedWriteStopsTheReplyAndStillGivesUpTheRecords)
{
    Instance& i = makeInstance();
    CAudioViz* viz = i.viz->getViz("meter");
    i.viz->attachViz(viz);
    i.viz->updateAttachments();
    VectorOutput whole;
    for (int k = 0; k < 2; ++k)
        i.viz->submitVizData(viz, new CountedRecord(k));
    // A reply that does not fail shows how many writes a two-record reply takes.
    ASSERT_EQ(i.viz->requestVizData(whole), 0);
    int const writes = static_cast<int>(whole.writes.size());

    // Each pass makes a different write fail. The records are resubmitted each pass, because the
    // previous reply used them up.
    for (int failAt = 0; failAt < writes; ++failAt) {
        for (int k = 0; k < 2; ++k)
            i.viz->submitVizData(viz, new CountedRecord(k));
        VectorOutput out;
        out.failAt = failAt;
        auto lines = takeLines(i.viz->requestVizData(out));
        ASSERT_FALSE(lines.empty()) << failAt;
        EXPECT_EQ(lines[0], "Target refused the bytes.");
        EXPECT_NE(lines.back().find("plugin.viz-collector"), std::string::npos) << lines.back();
        // The count includes the refused write itself, and nothing is attempted after it.
        EXPECT_EQ(out.writes.size(), static_cast<size_t>(failAt + 1)) << "nothing after the failure";
        EXPECT_EQ(CountedRecord::alive(), 0) << failAt;
    }
}

} // namespace
} // namespace ziq::test
