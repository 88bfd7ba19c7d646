// The product under a host's contract: calls after terminate, values the
// host set never sent back to it, bypass and program through a state
// reload, mono into stereo, a reset at activation, no input bus, refused
// sample rates.
#include <cmath>
#include <limits>

#include "Audio/Registry/CAudioParamRegistry.h"
#include "plugins/Quendralux/ProductVST3Fixture.h"

using namespace ziq::vst;

namespace ziqtest {

namespace {

using ProductVST3Contract = ProductVST3;

// Hands every edit straight back as Ardour does: through the controller,
// in single precision, before the call returns.
class EchoingHandler : public vst3host::ComponentHandler {
public:
    // Records the edit through the base handler, then hands it straight back to the plug-in as
    // setParamNormalized, narrowed through float first, all before returning; a value like 0.1 +
    // 1e-9 therefore comes back slightly changed, which is what the state round trip must survive.
    tresult performEdit(ParamID id, ParamValue value) override
    {
        ComponentHandler::performEdit(id, value);
        // With no echo target the handler only records, like the fixture's plain handler.
        if (echoTo)
            echoTo->setParamNormalized(id, double(float(value)));
        return kResultOk;
    }
    IEditController* echoTo = nullptr;
};

// Counts recorded calls that begin with prefix: rfind from position 0 can only match at the start.
// The trailing space in a prefix such as "perform 3 " keeps "perform 31 ..." from counting.
int countOf(std::vector<std::string> const& calls, char const* prefix)
{
    int n = 0;
    for (auto const& call : calls)
        n += call.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}

// Serialises the component into a fresh memory stream; EXPECT rather than ASSERT because the
// function returns a value, so a failed getState still hands back whatever bytes were written.
std::vector<unsigned char> stateOf(IComponent* component)
{
    vst3host::MemoryStream stream;
    EXPECT_EQ(component->getState(&stream), kResultOk);
    return stream.bytes;
}

// Each load gets its own stream holding a copy of the bytes, and the setState result is passed
// back for the caller to check.
tresult loadState(IComponent* component, std::vector<unsigned char> const& bytes)
{
    vst3host::MemoryStream stream;
    stream.bytes = bytes;
    return component->setState(&stream);
}

// Largest absolute sample across every channel; 0.0 when all channels are empty or silent.
double peakOf(std::vector<std::vector<float>> const& channels)
{
    double peak = 0.0;
    for (auto const& channel : channels)
        for (float s : channel)
            peak = std::fmax(peak, std::fabs(double(s)));
    return peak;
}

} // namespace

// After one real block and terminate, every query must answer false, zero or null instead of
// touching released state, and a second initialize must restore it all.
TEST_F(ProductVST3Contract, EveryCallAfterTerminateAnswersAsUninitialised)
{
    startProcessing();
    ASSERT_EQ(runBlock(64, nullptr, true), kResultOk);
    ASSERT_EQ(effect->terminate(), kResultOk);
    // The same object seen as component and as controller, since state calls differ by interface.
    IComponent* component = effect;
    IEditController* controller = effect;

    ProgramListInfo list{};
    String128 name{};
    EXPECT_EQ(effect->getProgramListInfo(0, list), kResultFalse);
    EXPECT_EQ(effect->getProgramName(999, 3, name), kResultFalse);
    vst3host::MemoryStream stream;
    EXPECT_EQ(component->getState(&stream), kResultFalse);
    // Arbitrary filler bytes: the call must fail on being uninitialised, whatever the stream
    // holds.
    stream.bytes.assign(64, 0x11);
    EXPECT_EQ(component->setState(&stream), kResultFalse);
    EXPECT_EQ(controller->setComponentState(&stream), kResultFalse);
    // process reports kNotInitialized rather than kResultFalse.
    EXPECT_EQ(runBlock(64), kNotInitialized);
    ProcessSetup setup{kRealtime, kSample32, 512, 48000.0};
    EXPECT_EQ(effect->setupProcessing(setup), kResultFalse);
    EXPECT_EQ(effect->setProcessing(1), kResultFalse);
    EXPECT_EQ(effect->setActive(1), kResultFalse);
    SpeakerArrangement stereo = SpeakerArr::kStereo;
    EXPECT_EQ(effect->setBusArrangements(&stereo, 1, &stereo, 1), kResultFalse);
    EXPECT_EQ(effect->activateBus(kAudio, kInput, 0, 1), kResultFalse);
    EXPECT_EQ(effect->getBusCount(kAudio, kOutput), 0);
    EXPECT_EQ(effect->getParameterCount(), 0);
    ParameterInfo info{};
    EXPECT_EQ(effect->getParameterInfo(0, info), kResultFalse);
    EXPECT_EQ(effect->setParamNormalized(3, 0.2), kResultFalse);
    EXPECT_EQ(effect->setParamNormalized(999, 0.5), kResultFalse);
    EXPECT_EQ(effect->getParamNormalized(999), 0.0);
    EXPECT_EQ(effect->getParamStringByValue(999, 0.5, name), kResultFalse);
    EXPECT_EQ(effect->getLatencySamples(), 0u);
    EXPECT_EQ(effect->getTailSamples(), 0u);
    EXPECT_EQ(controller->createView("editor"), nullptr);
    // Program changes the core makes meanwhile reach nobody.
    effect->getParamRegistry()->setCurrentProgram(4, nullptr);
    // The core's program change after terminate must produce no handler call at all.
    EXPECT_TRUE(handler.calls.empty());
    EXPECT_EQ(effect->terminate(), kResultOk);

    // A second initialize brings everything back.
    ASSERT_EQ(effect->initialize(&context), kResultOk);
    ASSERT_EQ(effect->getProgramListInfo(0, list), kResultOk);
    EXPECT_EQ(list.programCount, 19);
    EXPECT_EQ(effect->getProgramName(999, 4, name), kResultOk);
    EXPECT_NE(name[0], 0);
    startProcessing();
    EXPECT_EQ(runBlock(64, nullptr, true), kResultOk);
    EXPECT_EQ(component->getState(&stream), kResultOk);
}

// Values a host sets, by setParamNormalized or by sample-accurate parameter changes, must never
// come back as performEdit calls.
TEST_F(ProductVST3Contract, ValuesTheHostSetNeverGoBackToIt)
{
    startProcessing();
    int32 const count = effect->getParameterCount();
    // The controller from another thread's view: every parameter, every way.
    for (int round = 0; round < 3; ++round) {
        for (int32 i = 0; i < count; ++i) {
            ParameterInfo info{};
            ASSERT_EQ(effect->getParameterInfo(i, info), kResultTrue);
            // Spreads values over [0, 1): for the first parameter in round 0 this is 0.137, in
            // round 1 it is 0.427.
            double const v = std::fmod(0.137 * (i + 1) + 0.29 * round, 1.0);
            EXPECT_EQ(effect->setParamNormalized(info.id, v), kResultTrue);
        }
        vst3host::ParameterChanges changes;
        for (ParamID id = 0; id < 13; ++id)
            changes.queues.emplace_back(
                id, std::vector<std::pair<int32, double>>{{0, 0.1 * round}, {31, 0.05 + 0.3 * round}});
        ASSERT_EQ(runBlock(64, &changes), kResultOk);
        // A zero-frame block with the same changes must not echo either.
        ASSERT_EQ(runBlock(0, &changes), kResultOk);
    }
    // front() is evaluated only when the expectation fails, that is when calls is not empty.
    EXPECT_TRUE(handler.calls.empty()) << handler.calls.front();

    // A state load: nothing performed, the host told once to read again.
    std::vector<unsigned char> const saved = stateOf(effect);
    // Changed after saving so the load has something to undo.
    effect->setParamNormalized(3, 0.9);
    effect->setParamNormalized(999, 0.0);
    ASSERT_EQ(loadState(effect, saved), kResultOk);
    // The load must give exactly one recorded call, a restart, and no perform.
    EXPECT_EQ(handler.calls, std::vector<std::string>{"restart 4"});

    // The plug-in's own change still reaches the host.
    handler.calls.clear();
    // A change made inside the plug-in, not by the host, must still be performed once for
    // parameter 3.
    write(*effect, "plugin.modMain.modQuendralux.time", 1234.0);
    EXPECT_EQ(countOf(handler.calls, "perform 3 "), 1);
}

TEST_F(ProductVST3Contract, AStateRoundTripIsByteExactUnderAnEchoingHost)
{
    EchoingHandler echo;
    echo.echoTo = effect;
    ASSERT_EQ(effect->setComponentHandler(&echo), kResultTrue);
    startProcessing();
    // Program k of 19 is k / 18 normalised, so this selects program 7.
    effect->setParamNormalized(999, 7.0 / 18.0);
    for (ParamID id : {1u, 3u, 4u, 6u, 10u})
        effect->setParamNormalized(id, 0.1 + 0.07 * id + 1e-9);
    std::vector<unsigned char> const saved = stateOf(effect);
    // Moves away from program 7 so the load must bring it back.
    effect->setParamNormalized(999, 2.0 / 18.0);
    ASSERT_EQ(loadState(effect, saved), kResultOk);
    // The controller side accepts a null stream and reports success.
    ASSERT_EQ(static_cast<IEditController*>(effect)->setComponentState(nullptr), kResultOk);
    // Byte for byte equal: no echoed float value leaked into the state.
    EXPECT_EQ(stateOf(effect), saved);
    EXPECT_EQ(countOf(echo.calls, "perform"), 0);
    // Swaps the plain handler back before echo goes out of scope, so the effect holds no pointer
    // to it at tear-down.
    ASSERT_EQ(effect->setComponentHandler(&handler), kResultTrue);
}

// The bypass arrives in a flush call: a ProcessData with no buses and no samples, carrying only
// parameter changes.
TEST_F(ProductVST3Contract, BypassFromAFlushCallAndTheProgramComeBackWithTheState)
{
    startProcessing();
    effect->setParamNormalized(999, 7.0 / 18.0);
    vst3host::ParameterChanges changes;
    changes.queues.emplace_back(0, std::vector<std::pair<int32, double>>{{0, 1.0}});
    ProcessData flush{};
    flush.inputParameterChanges = &changes;
    ASSERT_EQ(effect->process(flush), kResultOk);
    // The flush alone applied the change, without any audio.
    ASSERT_EQ(effect->getParamNormalized(0), 1.0);
    std::vector<unsigned char> const saved = stateOf(effect);

    // Same queue, now switching bypass off before the state is reloaded.
    changes.queues[0].points = {{0, 0.0}};
    ASSERT_EQ(effect->process(flush), kResultOk);
    effect->setParamNormalized(999, 2.0 / 18.0);
    ASSERT_EQ(effect->getParamNormalized(0), 0.0);
    ASSERT_EQ(loadState(effect, saved), kResultOk);
    EXPECT_EQ(effect->getParamNormalized(0), 1.0);
    EXPECT_DOUBLE_EQ(effect->getParamNormalized(999), 7.0 / 18.0);
    EXPECT_EQ(effect->getParamRegistry()->getCurrentProgram(), 7);
    String128 shown{};
    // The text shown for the program parameter's value must be the seventh program's name.
    ASSERT_EQ(effect->getParamStringByValue(999, effect->getParamNormalized(999), shown), kResultTrue);
    String128 seventh{};
    ASSERT_EQ(effect->getProgramName(999, 7, seventh), kResultOk);
    EXPECT_EQ(text(shown), text(seventh));
    // A bypassed instance passes its input.
    ASSERT_EQ(runBlock(64, nullptr, true), kResultOk);
    ASSERT_EQ(runBlock(512), kResultOk);
    EXPECT_LT(peakOf(out), 1e-6);
}

// The fixture's effect gets a mono input and stereo output; a second instance with stereo input
// and the same impulse on both sides is the reference.
TEST_F(ProductVST3Contract, AMonoInputFeedsBothSidesOfAStereoOutput)
{
    // The same impulse through a stereo input, and through a mono one.
    auto* stereoFx = new RecordingVST3;
    ASSERT_EQ(stereoFx->initialize(&context), kResultOk);
    SpeakerArrangement mono = SpeakerArr::kMono, stereo = SpeakerArr::kStereo;
    ASSERT_EQ(effect->setBusArrangements(&mono, 1, &stereo, 1), kResultOk);
    startProcessing();
    ProcessSetup setup{kRealtime, kSample32, 512, 44100.0};
    ASSERT_EQ(stereoFx->setupProcessing(setup), kResultOk);
    ASSERT_EQ(stereoFx->setActive(1), kResultOk);
    ASSERT_EQ(stereoFx->setProcessing(1), kResultOk);

    int const frames = 512;
    std::vector<float> monoIn(frames, 0.0f), left(frames, 0.0f), right(frames, 0.0f);
    std::vector<std::vector<float>> ref(2, std::vector<float>(frames));
    for (int block = 0; block < 4; ++block) {
        // The 0.5 impulse is only in frame 0 of the first block; later blocks compare tails.
        monoIn[0] = left[0] = right[0] = block == 0 ? 0.5f : 0.0f;
        std::vector<std::vector<float>> got(2, std::vector<float>(frames));
        float* monoPtrs[] = {monoIn.data()};
        float* stereoPtrs[] = {left.data(), right.data()};
        float* gotPtrs[] = {got[0].data(), got[1].data()};
        float* refPtrs[] = {ref[0].data(), ref[1].data()};
        AudioBusBuffers inBus{}, outBus{};
        inBus.numChannels = 1;
        inBus.channelBuffers32 = monoPtrs;
        outBus.numChannels = 2;
        outBus.channelBuffers32 = gotPtrs;
        ProcessData data = blockOver(&inBus, outBus, frames);
        ASSERT_EQ(effect->process(data), kResultOk);
        // The same ProcessData is reused for the reference, repointed at the stereo input and the
        // ref output.
        inBus.numChannels = 2;
        inBus.channelBuffers32 = stereoPtrs;
        outBus.channelBuffers32 = refPtrs;
        ASSERT_EQ(stereoFx->process(data), kResultOk);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < frames; ++i)
                ASSERT_NEAR(got[size_t(c)][size_t(i)], ref[size_t(c)][size_t(i)], 1e-6) << block << " " << c;
        if (block == 0) {
            // The first sample is the same on both sides, so the mono input reached left and right
            // alike.
            EXPECT_NEAR(got[1][0], got[0][0], 1e-6);
        }
    }
    // The reference is not the fixture's effect, so the test stops and releases it itself.
    stereoFx->setProcessing(0);
    stereoFx->terminate();
    stereoFx->release();
}

TEST_F(ProductVST3Contract, ANewActivationStartsSilent)
{
    startProcessing();
    ASSERT_EQ(runBlock(512, nullptr, true), kResultOk);
    // Into the tail, past the dry impulse and the pre-delay.
    ASSERT_EQ(runBlock(512), kResultOk);
    // Up to 40 more blocks until the tail exceeds 1e-3.
    for (int k = 0; k < 40 && peakOf(out) < 1e-3; ++k)
        ASSERT_EQ(runBlock(512), kResultOk);
    ASSERT_GT(peakOf(out), 1e-3);
    // Without a stop of processing in between, as some hosts do.
    ASSERT_EQ(effect->setActive(0), kResultOk);
    ASSERT_EQ(effect->setActive(1), kResultOk);
    ASSERT_EQ(runBlock(512), kResultOk);
    EXPECT_LT(peakOf(out), 1e-9);
}

TEST_F(ProductVST3Contract, WithoutAnInputBusTheBlockRunsOnSilence)
{
    startProcessing();
    std::vector<std::vector<float>> outs(2, std::vector<float>(256, 7.0f));
    float* outPtrs2[] = {outs[0].data(), outs[1].data()};
    AudioBusBuffers outBus{};
    outBus.numChannels = 2;
    outBus.channelBuffers32 = outPtrs2;
    // A null input bus gives numInputs 0; outputs start at 7.0, so a peak under 1e-9 shows the
    // block overwrote them.
    ProcessData data = blockOver(nullptr, outBus, 256);
    ASSERT_EQ(effect->process(data), kResultOk);
    EXPECT_LT(peakOf(outs), 1e-9);
}

TEST_F(ProductVST3Contract, SampleRatesNoHostRunsAtAreRefused)
{
    double const nan = std::numeric_limits<double>::quiet_NaN();
    double const inf = std::numeric_limits<double>::infinity();
    struct Case {
        double rate;
        tresult result;
    } const cases[] = {{0.0, kResultFalse},   {-48000.0, kResultFalse}, {nan, kResultFalse}, {inf, kResultFalse},
                       {999.0, kResultFalse}, {768001.0, kResultFalse}, {5e6, kResultFalse}, {1e7, kResultFalse},
                       {48000.0, kResultOk},  {8000.0, kResultOk},      {96000.0, kResultOk}};
    for (auto const& c : cases) {
        // Read before each case: a refused rate must leave the rate as it was.
        double const before = effect->getSampleRate();
        ProcessSetup setup{kRealtime, kSample32, 512, c.rate};
        EXPECT_EQ(effect->setupProcessing(setup), c.result) << c.rate;
        EXPECT_EQ(effect->getSampleRate(), c.result == kResultOk ? c.rate : before) << c.rate;
    }
    // 7 is neither kSample32 nor kSample64, so the setup is refused even at an accepted rate.
    ProcessSetup wide{kRealtime, 7, 512, 48000.0};
    EXPECT_EQ(effect->setupProcessing(wide), kResultFalse);
}

} // namespace ziqtest
