// The product through its VST3 adapter: declared parameters, buses, unit
// and programs; host automation cut to at most 32 points; flush calls;
// refused layouts; an offline render that waits for the reverb's rings;
// state through the host's stream; edits to the host.
#include <algorithm>
#include <cmath>

#include <thread>

#include "Audio/CAudioEnv.h"
#include "Audio/Processes/CModQXReverb.h"
#include "Audio/Registry/CAudioParamRegistry.h"
#include "Core/LogCapture.h"
#include "Platform/CPlatMainLoop.h"
#include "plugins/Quendralux/ProductVST3Fixture.h"

using namespace ziq::vst;

namespace ziqtest {

namespace {

using ProductVST3Declare = ProductVST3;
using ProductVST3Process = ProductVST3;
using ProductVST3State = ProductVST3;

// The longest delay any operator of the instance's reverb is set to.
int ProductVST3LongestReverbDelay(ziq::CAudioWrapperVST3* effect)
{
    // Returns 0 when the process holds no reverb, because the loop condition checks the pointer
    // before each step. Otherwise it takes the maximum over every operator of both its output tap
    // delay and its feedback tap delay.
    ziq::CModQXReverb* reverb = ziq::CModQXReverb::findIn(effect->getMainProcess());
    int longest = 0;
    for (int i = 0; reverb && i < reverb->network.getOperatorCount(); ++i) {
        ziq::CModQXReverbDelay& op = reverb->network.getOperator(i);
        longest = std::max({longest, int(op.getOutputTap().delay), int(op.getFeedbackTap().delay)});
    }
    return longest;
}

// One expected row of ParameterInfo. The flags and step counts are compared as raw values, so a
// change to any flag bit fails the row.
struct ParamRow {
    ParamID id;
    char const* title;
    char const* units;
    int32 flags;
    int32 steps;
};

} // namespace

TEST_F(ProductVST3Declare, ThirteenParametersThenTheProgramParameter)
{
    ParamRow const rows[] = {
        {0, "Bypass", "", 0x10001, 1}, {1, "PreDly", "ms", 1, 0},        {2, "Space", "ms", 1, 0},
        {3, "Time", "ms", 1, 0},       {4, "Width", "%", 1, 0},          {5, "DampLo", "Hz", 1, 0},
        {6, "DampHi", "Hz", 1, 0},     {7, "EQLo", "dB", 1, 0},          {8, "EQMid", "dB", 1, 0},
        {9, "EQHi", "dB", 1, 0},       {10, "RevGain", "dB", 1, 0},      {11, "DryGain", "dB", 1, 0},
        {12, "DryMute", "", 1, 1},     {999, "Program", "", 0x8008, 18},
    };
    // Thirteen host parameters with ids 0 to 12, then the program parameter with id 999. Its 18
    // steps give 19 values, one for each of the 19 programs in the program list below.
    ASSERT_EQ(effect->getParameterCount(), 14);
    for (int i = 0; i < 14; ++i) {
        ParameterInfo info{};
        ASSERT_EQ(effect->getParameterInfo(i, info), kResultTrue);
        EXPECT_EQ(info.id, rows[i].id) << i;
        EXPECT_EQ(text(info.title), rows[i].title) << i;
        EXPECT_EQ(text(info.shortTitle), "") << i;
        EXPECT_EQ(text(info.units), rows[i].units) << i;
        EXPECT_EQ(info.flags, rows[i].flags) << i;
        EXPECT_EQ(info.stepCount, rows[i].steps) << i;
        EXPECT_EQ(info.unitId, 0) << i;
        EXPECT_GE(info.defaultNormalizedValue, 0.0) << i;
        EXPECT_LE(info.defaultNormalizedValue, 1.0) << i;
    }
    ParameterInfo info{};
    // Index 14 is one past the last parameter, so it is refused.
    EXPECT_EQ(effect->getParameterInfo(14, info), kResultFalse);
    String128 readout;
    // The bypass readout at 1.0 only has to be non-empty; its exact text is not pinned.
    EXPECT_EQ(effect->getParamStringByValue(0, 1.0, readout), kResultTrue);
    EXPECT_NE(text(readout), "");
    // Text the parameter cannot read changes nothing and says so.
    UString::assign(readout, 128, "loud");
    double value = -1.0;
    // On a refusal the output value is left untouched, so the -1 set beforehand survives.
    EXPECT_EQ(effect->getParamValueByString(3, readout, value), kResultFalse);
    EXPECT_EQ(value, -1.0);
}

TEST_F(ProductVST3Declare, BusesUnitAndProgramList)
{
    BusInfo bus{};
    // One stereo audio input, one audio output and a single one-channel event input.
    ASSERT_EQ(effect->getBusCount(kAudio, kInput), 1);
    ASSERT_EQ(effect->getBusCount(kAudio, kOutput), 1);
    ASSERT_EQ(effect->getBusCount(kEvent, kInput), 1);
    ASSERT_EQ(effect->getBusInfo(kAudio, kInput, 0, bus), kResultTrue);
    EXPECT_EQ(text(bus.name), "Audio In");
    EXPECT_EQ(bus.channelCount, 2);
    EXPECT_EQ(bus.flags, kDefaultActive);
    ASSERT_EQ(effect->getBusInfo(kEvent, kInput, 0, bus), kResultTrue);
    EXPECT_EQ(text(bus.name), "MIDI In");
    EXPECT_EQ(bus.channelCount, 1);

    // A single root unit with no parent (-1) owns program list 999. Index 1 and unit 1 do not
    // exist.
    UnitInfo unit{};
    EXPECT_EQ(effect->getUnitCount(), 1);
    ASSERT_EQ(effect->getUnitInfo(0, unit), kResultOk);
    EXPECT_EQ(unit.parentUnitId, -1);
    EXPECT_EQ(unit.programListId, 999);
    EXPECT_EQ(text(unit.name), "Root");
    EXPECT_EQ(effect->getUnitInfo(1, unit), kResultFalse);
    EXPECT_EQ(effect->selectUnit(1), kResultFalse);
    EXPECT_EQ(effect->selectUnit(0), kResultOk);

    ProgramListInfo list{};
    ASSERT_EQ(effect->getProgramListInfo(0, list), kResultOk);
    EXPECT_EQ(list.id, 999);
    EXPECT_EQ(text(list.name), "Programs");
    EXPECT_EQ(list.programCount, 19);
    EXPECT_EQ(effect->getProgramListInfo(1, list), kResultFalse);

    // The name the host sees is the last part that separateIdAndName splits from the registry's
    // program name.
    ziq::CAudioParamRegistry* registry = effect->getParamRegistry();
    ziq::CString id, last;
    ziq::CAudioParamRegistry::separateIdAndName(registry->getProgramName(18), id, last);
    String128 name;
    ASSERT_EQ(effect->getProgramName(999, 18, name), kResultOk);
    EXPECT_EQ(text(name), last.convertToASCII().c_str());
    EXPECT_NE(text(name), "");
    // An index past the 19 programs still returns kResultOk, but the name is empty. Only an
    // unknown list id such as 1 is refused.
    ASSERT_EQ(effect->getProgramName(999, 19, name), kResultOk);
    EXPECT_EQ(text(name), "");
    EXPECT_EQ(effect->getProgramName(1, 0, name), kResultFalse);
    // Program info, pitch names and program data are not supported, and each of these calls
    // answers kResultFalse.
    for (tresult r : {effect->getProgramInfo(999, 0, "x", name), effect->hasProgramPitchNames(999, 0),
                      effect->getProgramPitchName(999, 0, 60, name), effect->setUnitProgramData(999, 0, nullptr)})
        EXPECT_EQ(r, kResultFalse);

    // queryInterface adds a reference to the returned interface, and the release call after the
    // check balances it.
    void* obj = nullptr;
    ASSERT_EQ(static_cast<IComponent*>(effect)->queryInterface(IUnitInfo::iid.data(), &obj), kResultOk);
    EXPECT_EQ(static_cast<IUnitInfo*>(obj)->getProgramListCount(), 1);
    static_cast<IUnitInfo*>(obj)->release();
}

TEST_F(ProductVST3Declare, ProgramsChosenByTheHostStayThereOthersReachIt)
{
    ziq::CAudioParamRegistry* registry = effect->getParamRegistry();
    struct Case {
        double value;
        int program;
    } const cases[] = {{0.5, 9}, {0.53, 10}, {1.0, 18}, {0.0, 0}, {0.97, 17}};
    // Host values map to the nearest program of 0..18. For example, 0.53 * 18 = 9.54 gives program
    // 10, and 0.97 * 18 = 17.46 gives program 17.
    for (auto const& c : cases) {
        EXPECT_EQ(effect->setParamNormalized(999, c.value), kResultTrue);
        EXPECT_EQ(registry->getCurrentProgram(), c.program) << c.value;
    }
    // Nothing of a program the host chose goes back to it: neither the program nor its values.
    auto programCalls = [&] {
        std::vector<std::string> calls;
        for (auto const& call : handler.calls)
            if (call.find("999") != std::string::npos)
                calls.push_back(call);
        handler.calls.clear();
        return calls;
    };
    EXPECT_TRUE(handler.calls.empty());
    // Plain value = normalized * 18, so 0.5 gives program 9 and program 9 maps back to 0.5.
    EXPECT_EQ(effect->normalizedParamToPlain(999, 0.5), 9.0);
    EXPECT_EQ(effect->plainParamToNormalized(999, 9.0), 0.5);

    // A program chosen inside the core, not by the host, is reported. The normalized value becomes
    // 3/18 ≈ 0.1667, sent as one begin/perform/end gesture followed by a "programs 999 -1" call.
    registry->setCurrentProgram(3, nullptr);
    double const shown = 3.0 / 18.0;
    EXPECT_DOUBLE_EQ(effect->getParamNormalized(999), shown);
    std::vector<std::string> const calls = programCalls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0], "begin 999");
    EXPECT_EQ(calls[1], "perform 999 " + std::to_string(shown));
    EXPECT_EQ(calls[2], "end 999");
    EXPECT_EQ(calls[3], "programs 999 -1");
    // Setting the value it already has selects nothing again.
    effect->setParamNormalized(999, shown);
    EXPECT_TRUE(handler.calls.empty());
}

TEST_F(ProductVST3Declare, EditsReachTheHostAsBeginPerformEnd)
{
    ziq::CAudioHostParam* time = effect->getHostParamList()->getHostParam(3);
    ASSERT_NE(time, nullptr);
    ziq::CAudioParam* param = time->getParam();
    effect->beginParamEdit(param, time->getGroup(), time->getElementIndex());
    // Read inside the gesture, before the write, so that before and after can differ.
    double const before = effect->getParamNormalized(3);
    write(*effect, "plugin.modMain.modQuendralux.time", 2000.0);
    effect->endParamEdit(param, time->getGroup(), time->getElementIndex());
    double const after = effect->getParamNormalized(3);
    EXPECT_NE(before, after);
    // At least begin, perform and end. Only the first, second and last calls are pinned. The
    // perform text uses std::to_string's six decimals, as the handler records it.
    ASSERT_GE(handler.calls.size(), 3u);
    EXPECT_EQ(handler.calls.front(), "begin 3");
    EXPECT_EQ(handler.calls[1], "perform 3 " + std::to_string(after));
    EXPECT_EQ(handler.calls.back(), "end 3");
}

// A value the core sends outside a gesture (an undo step, a loaded preset)
// reaches the host as a gesture of its own; inside one it is only performed,
// and nested gestures end where the outermost does.
TEST_F(ProductVST3Declare, AValueOutsideAGestureIsAGestureOfItsOwn)
{
    ziq::CAudioHostParam* time = effect->getHostParamList()->getHostParam(3);
    ASSERT_NE(time, nullptr);
    ziq::CAudioParam* param = time->getParam();
    // Returns the new normalized value formatted the way the handler records it, so each expected
    // perform line can be built from it.
    auto const edit = [&](double ms) {
        write(*effect, "plugin.modMain.modQuendralux.time", ms);
        return std::to_string(effect->getParamNormalized(3));
    };
    std::string const lone = edit(2000.0);
    EXPECT_EQ(handler.calls, (std::vector<std::string>{"begin 3", "perform 3 " + lone, "end 3"}));
    handler.calls.clear();

    // Each begin and end is forwarded. The second value is sent after the inner end but still
    // inside the outer gesture, so it gets no begin of its own. Only after the outer end does a
    // value form its own gesture again.
    effect->beginParamEdit(param, time->getGroup(), time->getElementIndex());
    effect->beginParamEdit(param, time->getGroup(), time->getElementIndex());
    std::string const first = edit(2500.0);
    effect->endParamEdit(param, time->getGroup(), time->getElementIndex());
    std::string const second = edit(3000.0);
    effect->endParamEdit(param, time->getGroup(), time->getElementIndex());
    std::string const after = edit(3500.0);
    EXPECT_EQ(handler.calls,
              (std::vector<std::string>{"begin 3", "begin 3", "perform 3 " + first, "end 3", "perform 3 " + second,
                                        "end 3", "begin 3", "perform 3 " + after, "end 3"}));
}

TEST_F(ProductVST3Declare, ArrangementsUpToTheInternalChannels)
{
    struct Case {
        SpeakerArrangement in;
        SpeakerArrangement out;
        tresult result;
        char const* firstLabel;
    } const cases[] = {
        {SpeakerArr::kStereo, SpeakerArr::kStereo, kResultOk, "L"},
        {SpeakerArr::kMono, SpeakerArr::kStereo, kResultOk, "M"},
        {SpeakerArr::kMono, SpeakerArr::kMono, kResultOk, "M"},
        {SpeakerArr::kStereo, SpeakerArr::kMono, kResultFalse, nullptr},
        {0x7, SpeakerArr::kStereo, kResultFalse, nullptr},
        {SpeakerArr::kEmpty, SpeakerArr::kStereo, kResultFalse, nullptr},
    };
    for (auto const& c : cases) {
        SpeakerArrangement in = c.in, out = c.out;
        // Accepted: stereo to stereo, mono to stereo and mono to mono. Refused: more outputs fewer
        // than inputs (stereo to mono), the 0x7 arrangement, and an empty input.
        EXPECT_EQ(effect->setBusArrangements(&in, 1, &out, 1), c.result) << c.in << "/" << c.out;
        SpeakerArrangement now = 0;
        // getBusArrangement answers kResultTrue even after a refusal. The current arrangement is
        // compared only for accepted cases.
        EXPECT_EQ(effect->getBusArrangement(kInput, 0, now), kResultTrue);
        if (c.firstLabel) {
            EXPECT_EQ(now, c.in);
            // inChannelNames is read under syncObject's lock. The first label is "L" for stereo
            // input and "M" for mono.
            ziq::CSyncKeeper hold(effect->syncObject);
            ASSERT_GE(effect->inChannelNames.getItemCount(), 1);
            EXPECT_EQ(effect->inChannelNames[0], c.firstLabel);
        }
    }
    SpeakerArrangement in = SpeakerArr::kStereo;
    // Zero input buses or a null arrangement array are refused, whatever the outputs are.
    EXPECT_EQ(effect->setBusArrangements(&in, 0, &in, 1), kResultFalse);
    EXPECT_EQ(effect->setBusArrangements(nullptr, 1, &in, 1), kResultFalse);
    EXPECT_EQ(effect->canProcessSampleSize(kSample64), kResultOk);
    // 64-bit samples are accepted; 2 is not a sample size the instance takes.
    EXPECT_EQ(effect->canProcessSampleSize(2), kResultFalse);
}

TEST_F(ProductVST3Process, AutomationIsCutToThirtyTwoPointsPerParameter)
{
    startProcessing();
    // Point j sits at sample offset j with value j/1000. Rounding value * 1000 therefore recovers
    // the offset, so each event can be checked against its own offset.
    auto pointsOf = [](int n) {
        std::vector<std::pair<int32, double>> points;
        for (int j = 0; j < n; ++j)
            points.emplace_back(j, j / 1000.0);
        return points;
    };
    // 40 points cut to 32: the first and last are kept, and 8 evenly spread points (4, 9, 14, 19,
    // 24, 29, 34, 38) are dropped. For 33 points, only 31 is dropped.
    std::vector<int> const expected40 = {0,  1,  2,  3,  5,  6,  7,  8,  10, 11, 12, 13, 15, 16, 17, 18,
                                         20, 21, 22, 23, 25, 26, 27, 28, 30, 31, 32, 33, 35, 36, 37, 39};
    std::vector<int> expected33;
    for (int j = 0; j <= 30; ++j)
        expected33.push_back(j);
    expected33.push_back(32);
    struct Case {
        int n;
        std::vector<int> points;
    } const cases[] = {{1, {0}}, {33, expected33}, {40, expected40}};
    for (auto const& c : cases) {
        vst3host::ParameterChanges changes;
        changes.queues.emplace_back(4, pointsOf(c.n));
        changes.queues.emplace_back(999, pointsOf(3)); // the program: never here
        changes.queues.emplace_back(13, pointsOf(3));  // past the host parameters
        changes.extraNullQueues = 1;
        effect->events.clear();
        ASSERT_EQ(runBlock(64, &changes), kResultOk);
        std::vector<int> got;
        // Every event must come from parameter 4: the program queue, id 13 and the extra null
        // queues yield none.
        for (auto const& e : effect->events) {
            EXPECT_EQ(e.index, 4);
            got.push_back(int(std::lround(e.value * 1000.0)));
            EXPECT_EQ(e.sampleOffset, got.back());
        }
        EXPECT_EQ(got, c.points) << c.n;
    }
    // A point the host cannot deliver is skipped.
    vst3host::ParameterChanges changes;
    changes.queues.emplace_back(4, pointsOf(3));
    // With point 1 refused, 3 points yield only 2 events.
    changes.queues[0].refusedPoint = 1;
    effect->events.clear();
    ASSERT_EQ(runBlock(64, &changes), kResultOk);
    EXPECT_EQ(effect->events.size(), 2u);
}

TEST_F(ProductVST3Process, FlushCallsApplyTheirChangesAtOnce)
{
    startProcessing();
    // A block of 0 or of -5 frames still applies both queued points at once, leaving the last
    // value, 0.75. The reset to 0.5 makes the next round's change visible.
    for (int frames : {0, -5}) {
        vst3host::ParameterChanges changes;
        changes.queues.emplace_back(3, std::vector<std::pair<int32, double>>{{40, 0.25}, {900, 0.75}});
        effect->events.clear();
        ASSERT_EQ(runBlock(frames, &changes), kResultOk);
        ASSERT_EQ(effect->events.size(), 2u) << frames;
        EXPECT_EQ(effect->getParamNormalized(3), 0.75);
        effect->setParamNormalized(3, 0.5);
    }
    // No buses at all: the same.
    vst3host::ParameterChanges changes;
    changes.queues.emplace_back(3, std::vector<std::pair<int32, double>>{{0, 0.125}});
    // numSamples is set but there are no buses at all, and the parameter change is still applied.
    ProcessData data{};
    data.numSamples = 256;
    data.inputParameterChanges = &changes;
    effect->events.clear();
    ASSERT_EQ(effect->process(data), kResultOk);
    EXPECT_EQ(effect->events.size(), 1u);
    EXPECT_EQ(effect->getParamNormalized(3), 0.125);
    // Nothing stays queued for the next block.
    effect->events.clear();
    ASSERT_EQ(runBlock(64), kResultOk);
    EXPECT_TRUE(effect->events.empty());
}

TEST_F(ProductVST3Process, AnImpulseComesOutAsAFiniteTailAndWideLayoutsAreRefused)
{
    startProcessing(48000.0);
    // At 48000 Hz, 1920000 samples is a 40-second tail.
    EXPECT_EQ(effect->getTailSamples(), 1920000u);
    EXPECT_EQ(effect->getLatencySamples(), 0u);
    ASSERT_EQ(runBlock(512, nullptr, true), kResultOk);
    double energy = 0.0;
    // The output of each block is checked and summed before the next block overwrites it, so nine
    // blocks of the impulse's ring are covered.
    for (int i = 0; i < 8; ++i) {
        for (auto const& channel : out)
            for (float s : channel) {
                ASSERT_TRUE(std::isfinite(s));
                energy += double(s) * double(s);
            }
        ASSERT_EQ(runBlock(512), kResultOk);
    }
    EXPECT_GT(energy, 0.0);

    // Four input channels into a two-channel instance: refused, silenced.
    std::vector<std::vector<float>> four(4, std::vector<float>(64, 0.5f));
    std::vector<float*> fourPtrs = {four[0].data(), four[1].data(), four[2].data(), four[3].data()};
    std::vector<std::vector<float>> outs(4, std::vector<float>(64, 0.5f));
    std::vector<float*> outPtrs4 = {outs[0].data(), outs[1].data(), outs[2].data(), outs[3].data()};
    AudioBusBuffers inBus{};
    inBus.numChannels = 4;
    inBus.channelBuffers32 = fourPtrs.data();
    AudioBusBuffers outBus{};
    outBus.numChannels = 4;
    outBus.channelBuffers32 = outPtrs4.data();
    ProcessData data{};
    data.numSamples = 64;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
    {
        ziq::test::RecordingConsole console;
        // The audio call logs nothing itself, so the refused layout is reported only from the main
        // thread.
        EXPECT_EQ(effect->process(data), kInvalidArgument);
        EXPECT_TRUE(console.lines.empty());
        // The next host call on the main thread logs it, once.
        effect->getParamNormalized(0);
        effect->getParamNormalized(0);
        // Two host calls, but only one report: the message is logged once.
        EXPECT_EQ(std::count_if(console.lines.begin(), console.lines.end(),
                                [](std::string const& line) {
                                    return line.find("more channels than the instance takes") != std::string::npos;
                                }),
                  1);
    }
    // A refused block zeroes all four output channels, which were pre-filled with 0.5.
    for (auto const& channel : outs)
        for (float s : channel)
            EXPECT_EQ(s, 0.0f);
    // Null channel buffers and an offline block without a new setup.
    inBus.numChannels = outBus.numChannels = 2;
    inBus.channelBuffers32 = nullptr;
    data.processMode = kOffline;
    EXPECT_EQ(effect->process(data), kResultOk);
    // The new mode writes parameters: the main thread takes it at its next
    // host call.
    effect->getParamNormalized(0);
    // isOffline turns true only after the main thread's next host call, not at the process call
    // itself.
    EXPECT_TRUE(effect->isOffline());
    EXPECT_TRUE(std::isfinite(outs[0][0]));
}

// Offline the reverb makes the longer rings a program needs before the
// block it is chosen for: the render is the one that started with it,
// whenever the reverb's worker gets to run.
TEST_F(ProductVST3Process, OfflineALongerProgramIsInForceFromTheBlockItIsChosenFor)
{
    constexpr int Frames = 512;
    constexpr int Programs = 19;
    ProcessSetup setup{kOffline, kSample32, Frames, 48000.0};
    std::vector<float> left(Frames), right(Frames), outLeft(Frames), outRight(Frames);
    // One offline block of an impulse, a burst of noise, then silence.
    auto block = [&](ziq::CAudioWrapperVST3* instance, int index, std::vector<float>* got) {
        // The generator is reseeded to 1 in every block, so blocks 0 to 3 carry identical noise.
        // The top 24 bits of the state scaled to [0,1), minus 0.5, times 0.5, give samples in
        // [-0.25, 0.25). The right channel is half the left.
        uint32 noise = 1;
        for (int i = 0; i < Frames; ++i) {
            noise = noise * 1664525u + 1013904223u;
            left[size_t(i)] = index < 4 ? float((double(noise >> 8) / double(1u << 24) - 0.5) * 0.5) : 0.0f;
            right[size_t(i)] = 0.5f * left[size_t(i)];
        }
        // Block 0 also starts with a full-scale impulse on the left.
        if (index == 0)
            left[0] = 1.0f;
        float* ins[] = {left.data(), right.data()};
        float* outs[] = {outLeft.data(), outRight.data()};
        AudioBusBuffers inBus{};
        inBus.numChannels = 2;
        inBus.channelBuffers32 = ins;
        AudioBusBuffers outBus{};
        outBus.numChannels = 2;
        outBus.channelBuffers32 = outs;
        ProcessData data = blockOver(&inBus, outBus, Frames);
        data.processMode = kOffline;
        ASSERT_EQ(instance->process(data), kResultOk);
        if (got) {
            got->insert(got->end(), outLeft.begin(), outLeft.end());
            got->insert(got->end(), outRight.begin(), outRight.end());
        }
    };
    // setupProcessing, setActive, then setProcessing, in that order, each required to succeed.
    auto start = [&](ziq::CAudioWrapperVST3* instance) {
        ASSERT_EQ(instance->setupProcessing(setup), kResultOk);
        ASSERT_EQ(instance->setActive(1), kResultOk);
        ASSERT_EQ(instance->setProcessing(1), kResultOk);
    };

    // The program whose delays are longest, set up at the first one.
    start(effect);
    int longProgram = 0;
    int longest = 0;
    int first = 0;
    for (int p = 0; p < Programs; ++p) {
        // p / 18 selects program p exactly. One block runs after each change so that the delays in
        // force can be read.
        effect->setParamNormalized(999, p / double(Programs - 1));
        block(effect, 0, nullptr);
        int const delay = ProductVST3LongestReverbDelay(effect);
        if (p == 0)
            first = delay;
        if (delay > longest) {
            longest = delay;
            longProgram = p;
        }
    }
    // The longest program must more than double program 0's delays, or switching to it would show
    // little.
    ASSERT_GT(longest, 2 * first);

    // An instance set up at program `setUp`, switched to `chosen` before its
    // first block (or left there with -1).
    auto render = [&](int setUp, int chosen) {
        std::vector<float> got;
        // The same denormal noise in both.
        ziq::CAudioEnv::rndinit.store(20261215);
        auto* instance = new RecordingVST3;
        EXPECT_EQ(instance->initialize(&context), kResultOk);
        instance->setParamNormalized(999, setUp / double(Programs - 1));
        start(instance);
        if (chosen >= 0)
            instance->setParamNormalized(999, chosen / double(Programs - 1));
        // Past the longest delay, so its output is heard.
        for (int b = 0; b * Frames < longest + 8 * Frames; ++b)
            block(instance, b, &got);
        EXPECT_EQ(ProductVST3LongestReverbDelay(instance), longest);
        // Torn down in reverse order of start, then released.
        instance->setProcessing(0);
        instance->setActive(0);
        instance->terminate();
        instance->release();
        return got;
    };
    std::vector<float> const changed = render(0, longProgram);
    std::vector<float> const started = render(longProgram, -1);
    ASSERT_EQ(changed.size(), started.size());
    size_t differ = 0;
    double energy = 0.0;
    for (size_t i = 0; i < changed.size(); ++i) {
        differ += changed[i] != started[i] ? 1 : 0;
        energy += double(started[i]) * double(started[i]);
    }
    // Every sample must match between the switched render and the one set up at the long program.
    EXPECT_EQ(differ, 0u) << "of " << changed.size() << " samples, program " << longProgram;
    EXPECT_GT(energy, 0.0);
}

TEST_F(ProductVST3State, StateRoundTripsAfterTheHostsHeader)
{
    startProcessing();
    effect->setParamNormalized(999, 0.5);
    effect->setParamNormalized(3, 0.8);
    vst3host::MemoryStream saved;
    // 48 bytes of 0xAB stand for a host header already in the stream. getState must write after
    // position 48 and leave byte 47 as it was.
    saved.bytes.assign(48, 0xAB);
    saved.pos = 48;
    ASSERT_EQ(static_cast<IComponent*>(effect)->getState(&saved), kResultOk);
    // More than 60 bytes means at least 13 bytes of state follow the header.
    ASSERT_GT(saved.bytes.size(), 60u);
    EXPECT_EQ(saved.bytes[47], 0xAB);

    effect->setParamNormalized(3, 0.1);
    vst3host::MemoryStream load;
    // The copy is only the instance's part, so setState reads from position 0.
    load.bytes.assign(saved.bytes.begin() + 48, saved.bytes.end());
    ASSERT_EQ(static_cast<IComponent*>(effect)->setState(&load), kResultOk);
    EXPECT_NEAR(effect->getParamNormalized(3), 0.8, 1e-9);

    // Damaged or cut short: refused, the state stays as it was.
    effect->setParamNormalized(3, 0.3);
    // Refused inputs: an empty stream, the first 11 bytes, all but the last byte, 64 bytes of
    // 0x5A, and a copy with its middle byte inverted. After each, parameter 3 must still be 0.3.
    std::vector<std::vector<unsigned char>> bad = {
        {},
        std::vector<unsigned char>(load.bytes.begin(), load.bytes.begin() + 11),
        std::vector<unsigned char>(load.bytes.begin(), load.bytes.end() - 1),
        std::vector<unsigned char>(64, 0x5A),
    };
    auto flipped = load.bytes;
    flipped[flipped.size() / 2] ^= 0xFF;
    bad.push_back(flipped);
    for (auto const& bytes : bad) {
        vst3host::MemoryStream stream;
        stream.bytes = bytes;
        EXPECT_EQ(static_cast<IComponent*>(effect)->setState(&stream), kResultFalse) << bytes.size();
        EXPECT_NEAR(effect->getParamNormalized(3), 0.3, 1e-9);
    }
    EXPECT_EQ(static_cast<IComponent*>(effect)->setState(nullptr), kResultFalse);
    // The host's stream taking nothing: a failed save.
    vst3host::MemoryStream full;
    // When the stream takes no bytes, getState reports failure rather than a short save.
    full.refuseWrites = true;
    EXPECT_EQ(static_cast<IComponent*>(effect)->getState(&full), kResultFalse);
}

TEST_F(ProductVST3State, TerminateAndInitializeDeclareAgainWithoutANewCore)
{
    ziq::CObject* root = effect->getRootObject();
    // A second initialize through the controller interface, while already initialized, is refused.
    EXPECT_EQ(static_cast<IEditController*>(effect)->initialize(&context), kResultFalse);
    EXPECT_EQ(effect->terminate(), kResultOk);
    // A repeated terminate is accepted, and after it no parameters are declared.
    EXPECT_EQ(effect->terminate(), kResultOk);
    EXPECT_EQ(effect->getParameterCount(), 0);
    ASSERT_EQ(effect->initialize(&context), kResultOk);
    // Initializing again declares the same 14 parameters and buses on the same root object.
    EXPECT_EQ(effect->getRootObject(), root);
    EXPECT_EQ(effect->getParameterCount(), 14);
    EXPECT_EQ(effect->getBusCount(kAudio, kOutput), 1);
    // The handler is attached again after the new initialize.
    ASSERT_EQ(effect->setComponentHandler(&handler), kResultTrue);
}

} // namespace ziqtest

namespace ziqtest {

TEST_F(ProductVST3State, WithoutAHostRunLoopPostedWorkRunsAtTheNextHostCall)
{
    ziq::CPlatMainLoop& loop = ziq::CPlatMainLoop::instance();
    loop.setMainThread();
    // Clears anything already posted, so ran counts only the work posted here.
    loop.pump();
    int ran = 0;
    loop.post([&] { ++ran; });
    // A host call on the main thread runs the posted work before returning.
    EXPECT_EQ(effect->setParamNormalized(3, 0.4), kResultTrue);
    EXPECT_EQ(ran, 1);
    loop.post([&] { ++ran; });
    vst3host::MemoryStream stream;
    // An empty component-state stream is accepted here and also runs the posted work.
    EXPECT_EQ(static_cast<IEditController*>(effect)->setComponentState(&stream), kResultOk);
    EXPECT_EQ(ran, 2);
    // Not from another thread: the work stays for the main thread.
    loop.post([&] { ++ran; });
    // A host call from another thread leaves the work queued, and only the next pump on the main
    // thread runs it.
    std::thread other([&] { effect->setParamNormalized(3, 0.5); });
    other.join();
    EXPECT_EQ(ran, 2);
    loop.pump();
    EXPECT_EQ(ran, 3);
}

} // namespace ziqtest
