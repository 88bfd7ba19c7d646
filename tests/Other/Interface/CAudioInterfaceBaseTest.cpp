// The audio interface base's audio information for the editors, the edit
// brackets and label import it passes to the core, and what it does with
// messages it cannot read.
#include <gtest/gtest.h>

#include <functional>

#include "AudioInterfaceTestSupport.h"

using namespace ziqtest;

namespace {

// The 32-bit counter and the rate of an "update-sample-rate".
std::pair<int, double> counterAndRate(SentMessage const& m)
{
    // Reads the 32-bit counter, then the rate as a double, and checks that nothing else follows
    // them.
    ziq::CMemoryReader reader(m.fields.data(), static_cast<int>(m.fields.size()));
    int counter = 0;
    double rate = 0;
    EXPECT_EQ(reader.readInt32(counter), 0);
    EXPECT_EQ(reader.readDouble(rate), 0);
    EXPECT_EQ(m.fields.size(), 12u);
    return {counter, rate};
}

// True when any line contains the text anywhere.
bool contains(std::vector<std::string> const& lines, std::string const& part)
{
    for (auto const& line : lines)
        if (line.find(part) != std::string::npos)
            return true;
    return false;
}

} // namespace

class AudioInterfaceBaseTest : public AudioInterfaceFixture {};

TEST_F(AudioInterfaceBaseTest, RequestsAreAnsweredToTheRequesterWithTheProvidersCurrentCounts)
{
    start();
    // Each case names a request, its client id, a change to the provider, and the expected reply
    // with its 32-bit fields.
    struct Case {
        char const* request;
        int clientId;
        std::function<void(FakeDataProvider&)> situation;
        char const* reply;
        std::vector<int> fields;
    };
    // Provider changes carry over to later cases, so the case that expects the default counts 2,
    // 2, 0 comes before the one that sets 1, 6, 2.
    Case const cases[] = {
        {"request-internal-channel-count", 3, [](FakeDataProvider&) {}, "update-internal-channel-count", {4}},
        {"request-group-count", 0, [](FakeDataProvider& p) { p.groups = 5; }, "update-group-count", {5}},
        // Input, output and side-chain channels, in this order.
        {"request-io-channel-counts", 1, [](FakeDataProvider&) {}, "update-io-channel-counts", {2, 2, 0}},
        {"request-io-channel-counts",
         65537,
         [](FakeDataProvider& p) {
             p.inputs = 1;
             p.outputs = 6;
             p.sidechains = 2;
         },
         "update-io-channel-counts",
         {1, 6, 2}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.request);
        connector->sent.clear();
        // Changes the provider before the request, so the reply shows the counts at the moment it
        // is sent.
        c.situation(provider);
        runOk(EditorMessage(c.request).i32(c.clientId));
        ASSERT_EQ(connector->sent.size(), 1u);
        SentMessage const& reply = connector->sent[0];
        EXPECT_EQ(reply.name, c.reply);
        // The client id of a request is used as it is, not as a listener id.
        EXPECT_EQ(reply.clientId, c.clientId);
        // Each field is a 32-bit integer, 4 bytes.
        EXPECT_EQ(reply.fields.size(), 4 * c.fields.size());
        EXPECT_EQ(reply.ints(), c.fields);
    }
}

// One counter is shared by replies and broadcasts: the reply to client 0 gets 1, the broadcast to
// -1 gets 2 and the reply to client 1 gets 3, each with the provider's rate at that moment.
TEST_F(AudioInterfaceBaseTest, EverySampleRateMessageCarriesTheNextNumberWhoeverItGoesTo)
{
    start();
    runOk(EditorMessage("request-sample-rate").i32(0));
    provider.sampleRate = 48000.0;
    base->updateSampleRate(-1);
    runOk(EditorMessage("request-sample-rate").i32(1));

    ASSERT_EQ(connector->names(),
              (std::vector<std::string>{"update-sample-rate", "update-sample-rate", "update-sample-rate"}));
    std::vector<int> const clients = {connector->sent[0].clientId, connector->sent[1].clientId,
                                      connector->sent[2].clientId};
    EXPECT_EQ(clients, (std::vector<int>{0, -1, 1}));
    EXPECT_EQ(counterAndRate(connector->sent[0]), std::make_pair(1, 44100.0));
    EXPECT_EQ(counterAndRate(connector->sent[1]), std::make_pair(2, 48000.0));
    EXPECT_EQ(counterAndRate(connector->sent[2]), std::make_pair(3, 48000.0));
}

TEST_F(AudioInterfaceBaseTest, TheCoresMessagesGoToTheClientsItNames)
{
    start();
    struct Case {
        std::function<void()> send;
        char const* name;
        int clientId;
        std::vector<int> fields;
    };
    // Each core call sends one message to the client id it is given, with the provider's current
    // counts as fields.
    Case const cases[] = {
        {[&] { base->clearClient(); }, "clear-client", -1, {}},
        {[&] { base->startViz(-1); }, "start-viz", -1, {}},
        {[&] { base->stopViz(2); }, "stop-viz", 2, {}},
        {[&] { base->updateIOChannelCounts(-1); }, "update-io-channel-counts", -1, {2, 2, 0}},
        {[&] { base->updateGroupCount(1); }, "update-group-count", 1, {2}},
        {[&] { base->updateInternalChannelCount(-1); }, "update-internal-channel-count", -1, {4}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        connector->sent.clear();
        c.send();
        ASSERT_EQ(connector->sent.size(), 1u);
        EXPECT_EQ(connector->sent[0].name, c.name);
        EXPECT_EQ(connector->sent[0].clientId, c.clientId);
        EXPECT_EQ(connector->sent[0].fields.size(), 4 * c.fields.size());
        EXPECT_EQ(connector->sent[0].ints(), c.fields);
    }
}

TEST_F(AudioInterfaceBaseTest, BeforeTheProviderIsSetNothingRunsAndNothingIsTold)
{
    // Init succeeds without a provider.
    ASSERT_EQ(firstLine(base->init()), "");
    // A request that arrives before a provider is set fails with the text below.
    auto const lines = takeLines(run(EditorMessage("request-group-count").i32(0)));
    EXPECT_TRUE(contains(lines, "No base object defined.")) << (lines.empty() ? "" : lines[0]);
    // Without a provider there are no counts to tell, and no number is used up.
    base->updateSampleRate(-1);
    base->updateIOChannelCounts(-1);
    EXPECT_TRUE(connector->sent.empty());

    base->setDataProvider(&provider);
    base->updateSampleRate(-1);
    // The first update after the provider is set still carries counter 1.
    ASSERT_EQ(connector->sent.size(), 1u);
    EXPECT_EQ(counterAndRate(connector->sent[0]).first, 1);
}

TEST_F(AudioInterfaceBaseTest, EditBracketsAndLabelImportReachTheProvider)
{
    start();
    ziq::CAudioParam* gain = paramCollector->getParam("plugin.gain");
    // The undo and parameter messages call the brackets through the base class.
    ziq::CParamInterfaceBase* asBase = base;
    asBase->beginParamEdit(gain, 1, 3);
    asBase->endParamEdit(gain, 1, 3);
    // The message has no fields; anything after its name is ignored.
    runOk(EditorMessage("import-channel-labels").raw({1, 2, 3, 4, 5}));

    // Each bracket passes on the parameter and both numbers in order, the import passes on
    // nothing, and no editor is sent a message.
    EXPECT_EQ(provider.log, (std::vector<std::string>{"begin g1 e3", "end g1 e3", "import"}));
    EXPECT_EQ(provider.editedParams, (std::vector<ziq::CAudioParam*>{gain, gain}));
    EXPECT_TRUE(connector->sent.empty());
}

TEST_F(AudioInterfaceBaseTest, UnreadableMessagesFailWithTheReasonAndChangeNothing)
{
    start();
    std::string const eof = "Premature end of memory resource";
    struct Case {
        char const* name;
        std::function<void(EditorMessage&)> fields;
        std::string reason;
    };
    // Each case gives a message too short for its fields, or a listen-viz naming a slot that is
    // not there, along with the text the failure must contain.
    Case const cases[] = {
        {"request-sample-rate",
         [](EditorMessage& m) {
             // Two bytes, where the client id needs four.
             m.raw({1, 0});
         },
         eof},
        {"request-io-channel-counts", [](EditorMessage&) {}, eof},
        {"request-viz-data", [](EditorMessage&) {}, eof},
        {"request-export-slot-names",
         [](EditorMessage& m) {
             // Three bytes, one short of a 32-bit field.
             m.raw({0, 0, 0});
         },
         eof},
        {"request-group-count", [](EditorMessage&) {}, eof},
        {"request-internal-channel-count", [](EditorMessage&) {}, eof},
        // No listener id.
        {"listen-viz", [](EditorMessage& m) { m.i32(-1).str("meter"); }, eof},
        // A name cut short.
        {"listen-viz",
         [](EditorMessage& m) {
             // The length prefix claims 100 bytes, but only three follow.
             m.i32(-1).raw({100, 0, 0, 0, 'm', 'e', 't'});
         },
         eof},
        {"listen-viz",
         [](EditorMessage& m) {
             // Two bytes, too short for the slot number.
             m.raw({0xff, 0xff});
         },
         eof},
        {"unlisten-viz", [](EditorMessage&) {}, eof},
        {"listen-viz", [](EditorMessage& m) { m.i32(48).str("meter").i32(7); }, "Export slot 48 does not exist."},
        {"listen-viz", [](EditorMessage& m) { m.i32(-2).str("meter").i32(7); }, "Export slot -2 does not exist."},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name + (" " + c.reason));
        EditorMessage message(c.name);
        c.fields(message);
        auto const lines = takeLines(run(message));
        ASSERT_FALSE(lines.empty());
        EXPECT_TRUE(contains(lines, c.reason)) << lines[0];
        // The failure names the interface object.
        EXPECT_TRUE(contains(lines, "interface-base"));
    }
    // None of the failed messages sent a reply, added a listener, or left an attachment or listen
    // pending in the collector.
    EXPECT_TRUE(connector->sent.empty());
    EXPECT_EQ(base->getVizListenerCount(), 0);
    EXPECT_TRUE(vizCollector->sources.isEmpty());
    EXPECT_FALSE(vizCollector->pendingAttach);
    EXPECT_FALSE(vizCollector->pendingListen);
    // The failed sample-rate request used no number.
    runOk(EditorMessage("request-sample-rate").i32(0));
    ASSERT_EQ(connector->sent.size(), 1u);
    EXPECT_EQ(counterAndRate(connector->sent[0]).first, 1);
}

TEST_F(AudioInterfaceBaseTest, AnInterfaceWithoutItsVisualisationCollectorDoesNotStart)
{
    struct Case {
        char const* value;
        char const* reason;
    };
    // An empty value, a name with no object behind it, and an object of another type each make
    // init fail.
    Case const cases[] = {
        {"", "cannot be empty"},
        {"^nothing-here", "non-existent object"},
        {"^interface-base-connector", "incompatible type"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.value);
        // The same object is initialised again for each case, with only its collector reference
        // changed.
        base->setAttribute("viz-collector", ziq::CString(c.value), false);
        auto const lines = takeLines(base->init());
        ASSERT_FALSE(lines.empty());
        EXPECT_TRUE(contains(lines, c.reason)) << lines[0];
        EXPECT_TRUE(contains(lines, "interface-base"));
        // A failed init leaves the interface with no collector.
        EXPECT_EQ(base->getVizCollector(), nullptr);
    }
}
