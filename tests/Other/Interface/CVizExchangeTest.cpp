// The editor's visualisation exchange on the manual main-loop clock, with
// the interface client sending through a connector that records.
#include <gtest/gtest.h>

#include <limits>

#include "Audio/Visualization/CAudioVizData.h"
#include "ClientTestSupport.h"
#include "Core/MainLoopTestSupport.h"
#include "Core/Threads/CTimer.h"
#include "Other/Interface/CVizExchange.h"

using namespace ziq;
using namespace ziqtest;

namespace {

// "clear" or "data <name> <time> c<channel>" per call.
class RecordingView : public CVizListener {
public:
    // Each callback becomes one line, so tests compare the exact order of clears and records.
    std::vector<std::string> calls;
    void onClear() override { calls.push_back("clear"); }
    void onData(CString const& name, CAudioVizData* record) override
    {
        char time[32];
        // One decimal place, so 9.0 appears as "9.0" in the expected strings.
        std::snprintf(time, sizeof time, "%.1f", record->time);
        calls.push_back("data " + narrow(name) + " " + time + " c" + std::to_string(record->channel));
    }
};

// One meter record; a braced {t} or {t, c} leaves the channel, group and export slot at -1, 0 and
// -1.
struct Rec {
    double time;
    int channel = -1;
    int group = 0;
    int slot = -1;
};

// A "viz-data" reply: the audio time, then one run of records of one name.
Bytes vizData(double now, char const* name, std::vector<Rec> const& records)
{
    CParamInterfaceMessage message("viz-data");
    message.writeDouble(now);
    // With no records only the time and the closing 0 are written, which lets a reply advance the
    // audio time without adding records.
    if (!records.empty()) {
        // A run is its count and name, then per record a kind, a byte size and the stored record;
        // the final 0 after the run ends the reply.
        message.writeInt(int(records.size()));
        message.writeString(CString(name));
        for (Rec const& r : records) {
            CAudioVizDataMeter meter;
            meter.time = r.time;
            meter.channel = r.channel;
            meter.group = r.group;
            meter.exportSlot = r.slot;
            CWriteSeqBuffer payload(256);
            EXPECT_EQ(meter.store(payload), 0);
            CParamMessageBuffer bytes;
            // Moving the stored record out gives its exact bytes and the size the size field
            // needs.
            payload.moveToBuffer(bytes);
            message.writeInt(CAudioVizData::KindMeter);
            message.writeInt(bytes.getSize());
            EXPECT_EQ(message.getStream().write(bytes.getData(), bytes.getSize()), 0);
        }
    }
    message.writeInt(0);
    CParamMessageBuffer out;
    message.moveToBuffer(out);
    return bytesOf(out);
}

class VizExchangeTest : public EditorTreeFixture {};

} // namespace

TEST_F(VizExchangeTest, RatesAndTimeoutsFromTheDefinition)
{
    struct Case {
        char const* fps;
        char const* timeout;
        double rate;
        int limit;
    } const cases[] = {
        {"30.0", "0.6", 30.0, 18},
        {"0.5", "0.6", 1.0, 1},
        {"30.0", "0.005", 30.0, 15},
        {nullptr, nullptr, 1.0, 1},
    };
    // In these cases 0.6 s at 30 frames per second is 18 idle frames, a rate of 0.5 is raised to
    // 1, and with no attributes both fall back to a rate of 1 and a limit of 1.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.fps ? c.fps : "none");
        makeExchange(c.fps, c.timeout);
        EXPECT_EQ(exchange->getVizFPS(), c.rate);
        EXPECT_EQ(exchange->idleLimit, c.limit);
        // Creating the exchange installs it as the client's viz processor and releasing it removes
        // it, so each case starts with none.
        EXPECT_EQ(client->vizProcessor, static_cast<CAudioInterfaceVizProcessor*>(exchange));
        exchange->release();
        exchange = nullptr;
        EXPECT_EQ(client->vizProcessor, nullptr);
    }
}

TEST_F(VizExchangeTest, PollsAtItsFrameRateAndClearsASilentView)
{
    makeExchange("30.0", "0.6");
    // Slot names are requested once at creation; clearing the record lets one second at 30 frames
    // count exactly 30 data requests.
    EXPECT_EQ(sentNamed("request-export-slot-names"), 1);
    connector->sent.clear();
    runLoopFor(1.0);
    EXPECT_EQ(sentNamed("request-viz-data"), 30);

    RecordingView view;
    exchange->registerVizListener(&view, CString("meter"), -1, -1, -1);
    // A second registration of the same view and name sends no second listen-viz.
    exchange->registerVizListener(&view, CString("meter"), -1, -1, -1);
    EXPECT_EQ(sentNamed("listen-viz"), 1);
    // The listen carries -1, the name and 65537, an id whose upper bits name client 1.
    EXPECT_EQ(connector->sent.back(), Msg("listen-viz").i32(-1).str("meter").i32(65537).bytes());

    // Never had data: never cleared.
    runLoopFor(1.0);
    EXPECT_TRUE(view.calls.empty());

    // Data at tick 0: cleared at tick 19, once; data at tick 10 postpones it
    // to tick 29.
    auto tickUntilClear = [&](int maxTicks, int dataAt) {
        // Each step is one frame; data can arrive at a chosen frame, and the result is the frame
        // at which a clear first shows up, or -1.
        for (int t = 1; t <= maxTicks; ++t) {
            runLoopFor(1.0 / 30.0);
            if (t == dataAt)
                reply(vizData(0.0, "meter", {{0.0}}));
            if (!view.calls.empty() && view.calls.back() == "clear")
                return t;
        }
        return -1;
    };
    reply(vizData(0.0, "meter", {{0.0}}));
    // With a limit of 18 idle frames, data before frame 1 is cleared at frame 19; data at frame 10
    // restarts the count, giving 10 + 19 = 29.
    EXPECT_EQ(tickUntilClear(40, -1), 19);
    view.calls.clear();
    // No new data means no second clear.
    EXPECT_EQ(tickUntilClear(40, -1), -1);
    reply(vizData(0.0, "meter", {{0.0}}));
    EXPECT_EQ(tickUntilClear(40, 10), 29);

    // Stopped: no time-out, but the polling goes on.
    reply(vizData(0.0, "meter", {{0.0}}));
    // After stop-viz a whole second passes without the idle clear, while requests go on at 30 per
    // second.
    reply(Msg("stop-viz").bytes());
    view.calls.clear();
    connector->sent.clear();
    runLoopFor(1.0);
    EXPECT_EQ(std::count(view.calls.begin(), view.calls.end(), "clear"), 0);
    EXPECT_EQ(sentNamed("request-viz-data"), 30);

    exchange->unregisterVizListener(&view, CString("meter"));
    // Only the first of the two unregistrations sends unlisten-viz.
    exchange->unregisterVizListener(&view, CString("meter"));
    EXPECT_EQ(sentNamed("unlisten-viz"), 1);
}

TEST_F(VizExchangeTest, HoldsRecordsDueLaterAndFiltersByChannelGroupAndSlot)
{
    makeExchange("30.0", "0.6");
    RecordingView any, ch1, slot2, group0;
    exchange->registerVizListener(&any, CString("m"), -1, -1, -1);
    exchange->registerVizListener(&ch1, CString("m"), -1, -1, 1);
    exchange->registerVizListener(&slot2, CString("m"), 2, 5, -1);
    exchange->registerVizListener(&group0, CString("m"), -1, 0, -1);

    // At audio time 10.0 the 9.0 record is due and delivered, while both 10.5 records are held.
    reply(vizData(10.0, "m", {{10.5, 0}, {10.5, 1}, {9.0, 1}}));
    EXPECT_EQ(any.calls, std::vector<std::string>({"data m 9.0 c1"}));
    // At 10.4 nothing held is due yet, so nothing is delivered.
    reply(vizData(10.4, "m", {}));
    EXPECT_EQ(any.calls.size(), 1u);
    // Due now: the held ones first, in arrival order, then the reply's own.
    reply(vizData(10.5, "m", {{10.5, -1}}));
    EXPECT_EQ(any.calls,
              std::vector<std::string>({"data m 9.0 c1", "data m 10.5 c0", "data m 10.5 c1", "data m 10.5 c-1"}));
    // The channel-1 view gets the channel 1 and channel -1 records but not channel 0; the slot-2
    // view gets none, as every record here carries slot -1.
    EXPECT_EQ(ch1.calls, std::vector<std::string>({"data m 9.0 c1", "data m 10.5 c1", "data m 10.5 c-1"}));
    EXPECT_TRUE(slot2.calls.empty());

    // Through export slot 2 whatever the group; group 1 misses group 0.
    any.calls.clear();
    group0.calls.clear();
    Rec viaSlot{1.0};
    viaSlot.slot = 2;
    viaSlot.group = 3;
    Rec group1{1.0};
    group1.group = 1;
    reply(vizData(11.0, "m", {viaSlot, group1}));
    EXPECT_EQ(slot2.calls, std::vector<std::string>({"data m 1.0 c-1"}));
    EXPECT_EQ(any.calls, std::vector<std::string>({"data m 1.0 c-1"}));
    EXPECT_TRUE(group0.calls.empty());

    // "clear-client" clears everyone and drops what is held.
    reply(vizData(11.0, "m", {{20.0}}));
    reply(Msg("clear-client").bytes());
    for (auto* view : {&any, &ch1, &slot2, &group0})
        EXPECT_EQ(view->calls.back(), "clear");
    EXPECT_TRUE(exchange->holdQueue.isEmpty());

    // A cut reply fails and keeps what came before it.
    Bytes cut = vizData(30.0, "m", {{5.0}, {6.0}});
    // Cutting 20 bytes reaches into the second record, so the first, at 5.0 and already due at
    // 30.0, arrives before parsing fails and logs.
    cut.resize(cut.size() - 20);
    any.calls.clear();
    CParamMessageBuffer buffer;
    fill(buffer, cut);
    EXPECT_FALSE(takeLines(runMessage(*client, client->messageReader, CMemoryReader(buffer))).empty());
    EXPECT_EQ(any.calls, std::vector<std::string>({"data m 5.0 c-1"}));
}

TEST_F(VizExchangeTest, HeldRecordsAreBoundedShareTheirNameAndNeedAFiniteTime)
{
    makeExchange("30.0", "0.6");
    RecordingView view;
    exchange->registerVizListener(&view, CString("m"), -1, -1, -1);
    double const inf = std::numeric_limits<double>::infinity();
    double const nan = std::numeric_limits<double>::quiet_NaN();

    // Records that are never or always due are refused; the rest arrive.
    reply(vizData(10.0, "m", {{nan}, {inf}, {-inf}, {9.0}, {12.0}}));
    EXPECT_EQ(view.calls, std::vector<std::string>({"data m 9.0 c-1"}));
    EXPECT_EQ(exchange->heldCount, 1);
    // A reply whose audio time is not a number is refused whole.
    for (double now : {nan, inf}) {
        CParamMessageBuffer buffer;
        fill(buffer, vizData(now, "m", {{1.0}}));
        EXPECT_FALSE(takeLines(runMessage(*client, client->messageReader, CMemoryReader(buffer))).empty());
    }
    EXPECT_EQ(view.calls.size(), 1u);
    EXPECT_EQ(exchange->heldCount, 1);

    // One run's records hold one copy of its (long) name.
    std::string const longName(60000, 'n');
    // Held records become four: 12.0, two at 20.0 and one at 21.0.
    reply(vizData(10.0, longName.c_str(), {{20.0}, {20.0}, {21.0}}));
    auto const& at20 = exchange->holdQueue[20.0];
    ASSERT_EQ(at20.getItemCount(), 2);
    // Comparing name pointers rather than text shows the three held records share one stored copy.
    EXPECT_EQ(at20[0].name.get(), at20[1].name.get());
    EXPECT_EQ(at20[0].name.get(), exchange->holdQueue[21.0][0].name.get());

    // Full: the records due last give way to earlier ones, and later ones
    // are dropped; nothing grows past the bound.
    std::vector<Rec> many;
    for (int i = 0; i < CVizExchange::MaxHeldRecords; ++i)
        many.push_back({100.0 + i});
    // With four already held, MaxHeldRecords more overflow by 4, and the four due last, 100 + Max
    // - 1 down to 100 + Max - 4, are dropped.
    reply(vizData(10.0, "m", many));
    EXPECT_EQ(exchange->heldCount, CVizExchange::MaxHeldRecords);
    // 15.0 displaces the latest held record, 100 + Max - 5, and 1e9, due after everything held, is
    // dropped itself: 4 + 1 + 1 = 6 drops.
    reply(vizData(10.0, "m", {{15.0}, {1e9}}));
    EXPECT_EQ(exchange->heldCount, CVizExchange::MaxHeldRecords);
    EXPECT_EQ(exchange->droppedCount, 4 + 1 + 1);
    EXPECT_TRUE(exchange->holdQueue.findNode(15.0));
    EXPECT_FALSE(exchange->holdQueue.findNode(1e9));
    EXPECT_FALSE(exchange->holdQueue.findNode(100.0 + CVizExchange::MaxHeldRecords - 5));

    view.calls.clear();
    reply(vizData(16.0, "m", {}));
    // At 16.0 the records at 12.0 and 15.0 are due and arrive in time order, leaving Max - 2 held.
    EXPECT_EQ(view.calls, std::vector<std::string>({"data m 12.0 c-1", "data m 15.0 c-1"}));
    EXPECT_EQ(exchange->heldCount, CVizExchange::MaxHeldRecords - 2);
}

TEST_F(VizExchangeTest, ExportSlotNames)
{
    makeExchange("30.0", "0.6");
    // The reply is a count, then a slot number and a name per entry; slots not named read back as
    // empty.
    reply(Msg("export-slot-names").i32(2).i32(3).str("Bus A").i32(7).str("Bus B").bytes());
    EXPECT_EQ(narrow(exchange->getExportSlotName(3)), "Bus A");
    EXPECT_EQ(narrow(exchange->getExportSlotName(7)), "Bus B");
    EXPECT_EQ(narrow(exchange->getExportSlotName(4)), "");
    // A later list with no entries replaces the earlier one, so slot 3 is unnamed again.
    reply(Msg("export-slot-names").i32(0).bytes());
    EXPECT_EQ(narrow(exchange->getExportSlotName(3)), "");
}
