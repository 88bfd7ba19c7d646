// The audio interface client against a connector that records its requests;
// the audio side's messages are run on it as its connector runs them.
#include <gtest/gtest.h>

#include "ClientTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

// Fixture that drives the client directly: requests the client sends are recorded in
// connector->sent, and run() feeds a message to the client as if it came from the audio side.
class AudioInterfaceClientTest : public EditorTreeFixture {
protected:
    // Takes a mark from an earlier connector->sent.size(), so that a test compares only the
    // requests its own calls sent after that point; from must not exceed the current size.
    std::vector<Bytes> sentSince(size_t from) const
    {
        return std::vector<Bytes>(connector->sent.begin() + long(from), connector->sent.end());
    }
    // Runs a message on the client; its error's first line, or "".
    std::string run(Bytes const& bytes)
    {
        // The bytes are copied into a message buffer and read back through a CMemoryReader by the
        // client's own messageReader, the same path its connector uses.
        CParamMessageBuffer buffer;
        fill(buffer, bytes);
        auto lines = takeLines(runMessage(*client, client->messageReader, CMemoryReader(buffer)));
        return lines.empty() ? std::string() : lines[0];
    }
};

// Counts the object events the client raises.
class EventCounter : public CObject {
public:
    static constexpr char const* Tag = "test:event-counter";
    static CObject* create() { return new EventCounter; }
    static void registerHandlers(CObjectHandlers& h)
    {
        CObject::registerHandlers(h);
        // Each event raised on a listened object arrives here; the handler records its event-name
        // attribute in order and returns 0L as the handler result.
        h.regEvent("count", [](CObject* o, CAttributeMap& a) {
            static_cast<EventCounter*>(o)->events.push_back(narrow(a["event-name"].getString()));
            return 0L;
        });
    }
    std::vector<std::string> events;
};

} // namespace

TEST_F(AudioInterfaceClientTest, StartValuesAndRequestsInOrder)
{
    // The fixture's client started with no answers coming back.
    EXPECT_EQ(client->internalChannelCount, 2);
    EXPECT_EQ(client->groupCount, 2);
    EXPECT_EQ(client->inputChannelCount, 2);
    EXPECT_EQ(client->outputChannelCount, 2);
    EXPECT_EQ(client->sidechainChannelCount, 0);
    EXPECT_EQ(client->sampleRate, 44100.0);
    // Starting sends exactly these five requests, in this order, each carrying the value 1.
    EXPECT_EQ(connector->sent, std::vector<Bytes>({
                                   Msg("request-undo-history").i32(1).bytes(),
                                   Msg("request-internal-channel-count").i32(1).bytes(),
                                   Msg("request-group-count").i32(1).bytes(),
                                   Msg("request-io-channel-counts").i32(1).bytes(),
                                   Msg("request-sample-rate").i32(1).bytes(),
                               }));
    // Without a description the groups are numbered from 1.
    EXPECT_EQ(narrow(client->getGroupName(0)), "1");
    // Group names are the index plus one, as text: index 0 gives "1" and index 9 gives "10".
    EXPECT_EQ(narrow(client->getGroupName(9)), "10");
}

TEST_F(AudioInterfaceClientTest, CountsAndSampleRateAreStoredWholeAndAnnounced)
{
    // The class must be registered under its tag before add() can create an instance by that tag.
    ensureClass(EventCounter::Tag, &EventCounter::create, &EventCounter::registerHandlers);
    auto* counter = static_cast<EventCounter*>(add(owner, "counter", EventCounter::Tag));
    // The counter listens to the client's three update events and routes each one to its "count"
    // handler, so its events list shows what the client announced, in order.
    for (char const* name : {"update-group-count", "update-io-channel-counts", "update-sample-rate"})
        counter->listenObject(client->getFullName(), name, "count");

    EXPECT_EQ(run(Msg("update-group-count").i32(4).bytes()), "");
    EXPECT_EQ(client->groupCount, 4);
    // Cut after the second count: nothing changes, nothing is announced.
    EXPECT_NE(run(Msg("update-io-channel-counts").i32(6).i32(8).bytes()), "");
    // Both counts keep their start value of 2, so a message cut after two of its three int32s is
    // rejected before either count is stored.
    EXPECT_EQ(client->inputChannelCount, 2);
    EXPECT_EQ(client->outputChannelCount, 2);
    EXPECT_EQ(run(Msg("update-io-channel-counts").i32(6).i32(8).i32(2).bytes()), "");
    EXPECT_EQ(client->outputChannelCount, 8);

    // Builds an update-sample-rate message by hand: an int counter followed by the rate as a
    // double.
    auto rate = [](int counterValue, double hz) {
        CParamInterfaceMessage m("update-sample-rate");
        m.writeInt(counterValue);
        m.writeDouble(hz);
        CParamMessageBuffer b;
        m.moveToBuffer(b);
        return bytesOf(b);
    };
    EXPECT_EQ(run(rate(7, 48000.0)), "");
    // Counter 5 is lower than the 7 already taken, so its 96000 Hz is neither stored nor
    // announced.
    EXPECT_EQ(run(rate(5, 96000.0)), ""); // overtaken: dropped
    EXPECT_EQ(client->sampleRate, 48000.0);
    // Only a lower counter is refused; an equal counter replaces the rate.
    EXPECT_EQ(run(rate(7, 88200.0)), ""); // the same counter is taken
    EXPECT_EQ(client->sampleRate, 88200.0);
    // Four events: the cut io message announced nothing, and the dropped 96000 Hz change raised no
    // sample-rate event.
    EXPECT_EQ(counter->events, std::vector<std::string>({"update-group-count", "update-io-channel-counts",
                                                         "update-sample-rate", "update-sample-rate"}));
}

TEST_F(AudioInterfaceClientTest, VisualisationSubscriptions)
{
    size_t const start = connector->sent.size();
    // Ids are handed out in sequence from 65537; the 65539 further down shows a freed id is not
    // reused.
    EXPECT_EQ(client->listenViz(-1, CString("meter")), 65537);
    EXPECT_EQ(client->listenViz(3, CString("scope")), 65538);
    // Unsubscribing an unknown id (4711), or an id a second time (65537), sends nothing: only one
    // unlisten-viz message appears below.
    client->unlistenViz(4711);
    client->unlistenViz(65537);
    client->unlistenViz(65537);
    EXPECT_EQ(client->listenViz(-1, CString("spec")), 65539);
    EXPECT_EQ(sentSince(start), std::vector<Bytes>({
                                    Msg("listen-viz").i32(-1).str("meter").i32(65537).bytes(),
                                    Msg("listen-viz").i32(3).str("scope").i32(65538).bytes(),
                                    Msg("unlisten-viz").i32(65537).bytes(),
                                    Msg("listen-viz").i32(-1).str("spec").i32(65539).bytes(),
                                }));
    // Without a processor the visualisation messages change nothing.
    EXPECT_EQ(run(Msg("viz-data").raw({1, 2, 3}).bytes()), "");
    EXPECT_EQ(run(Msg("clear-client").bytes()), "");

    size_t const beforeRelease = connector->sent.size();
    // Releasing sends one unlisten-viz for each subscription still held, in the order the
    // subscriptions were made.
    client->releaseBridges();
    EXPECT_EQ(sentSince(beforeRelease), std::vector<Bytes>({
                                            Msg("unlisten-viz").i32(65538).bytes(),
                                            Msg("unlisten-viz").i32(65539).bytes(),
                                        }));
    // The two records stay in vizListeners after the release; only the messages to the audio side
    // were sent.
    EXPECT_EQ(client->vizListeners.getItemCount(), 2);
}
