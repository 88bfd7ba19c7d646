// The single-component effect as a host reaches it: through the raw tables
// of each interface, by id, with one reference count for all of them.
#include <gtest/gtest.h>

#include "Audio/VST/SingleComponentEffect.h"
#include "Audio/VST/UString.h"
#include "HostObjects.h"

using namespace ziq::vst;
using namespace vst3host;

namespace {

// Rises in the constructor and falls in the destructor, so the test can see the moment the last
// release destroys the effect.
int LiveEffects = 0;

// Counts the calls to setProcessorState, so the test can check which table slot reaches it. The
// destructor is protected, so the object can only be ended through release().
class TestEffect : public SingleComponentEffect {
public:
    TestEffect() { ++LiveEffects; }
    tresult setProcessorState(IBStream*) override
    {
        ++stateLoads;
        return kResultOk;
    }
    int stateLoads = 0;

protected:
    ~TestEffect() override { --LiveEffects; }
};

// Calls table slot `slot` of an interface pointer the way a C host does:
// the table pointer first, the object as the first argument.
template <typename R, typename... A>
R callSlot(void* itf, int slot, A... args)
{
    using Fn = R (*)(void*, A...);
    // The object's first pointer-sized word is taken as its function table. The slot number must
    // follow the interface's declared order, or a different function is called with mismatched
    // arguments.
    Fn fn = (*reinterpret_cast<Fn**>(itf))[slot];
    return fn(itf, args...);
}

template <typename I>
I* mustAsk(FUnknown* object)
{
    // obj starts null, so a refused query returns nullptr. EXPECT_EQ lets the test continue after
    // such a failure.
    void* obj = nullptr;
    EXPECT_EQ(object->queryInterface(I::iid.data(), &obj), kResultOk);
    return static_cast<I*>(obj);
}

} // namespace

// The id built from four words must equal the sixteen-byte table exactly. FUnknown's id must match
// its own table, and a null id matches nothing.
TEST(VSTInterfaces, IdsAreTheWordsInMemoryOrder)
{
    unsigned char const plugView[16] = {0x5B, 0xC3, 0x25, 0x07, 0xD0, 0x60, 0x49, 0xEA,
                                        0xA6, 0x15, 0x1B, 0x52, 0x2B, 0x75, 0x5B, 0x29};
    InterfaceId const id{0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29};
    EXPECT_EQ(std::memcmp(id.bytes, plugView, 16), 0);
    unsigned char const unknown[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
    EXPECT_TRUE(FUnknown::iid.matches(unknown));
    EXPECT_FALSE(FUnknown::iid.matches(nullptr));
}

TEST(SingleComponentEffect, EachInterfaceAnswersThroughItsOwnTableWithOneCount)
{
    auto* effect = new TestEffect;
    effect->addAudioInput("In", SpeakerArr::kStereo, kMain, kDefaultActive);
    effect->addAudioOutput("Out", SpeakerArr::kMono, kMain, kDefaultActive);

    FUnknown* unknown = static_cast<IComponent*>(effect);
    auto* component = mustAsk<IComponent>(unknown);
    auto* processor = mustAsk<IAudioProcessor>(unknown);
    auto* controller = mustAsk<IEditController>(unknown);
    auto* controller2 = mustAsk<IEditController2>(unknown);
    auto* base = mustAsk<IPluginBase>(unknown);
    auto* root = mustAsk<FUnknown>(unknown);
    // Seven is the reference from new plus one for each of the six successful queries, all counted
    // on a single object.
    EXPECT_EQ(effect->getRefCount(), 7u);
    // Distinct sub-objects, as the host keeps them.
    EXPECT_NE(static_cast<void*>(component), static_cast<void*>(processor));
    EXPECT_NE(static_cast<void*>(component), static_cast<void*>(controller));

    // Starting from a non-null value shows that a refused query writes nullptr into the output.
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(unknown->queryInterface(ConnectionPointId.data(), &none), kNoInterface);
    EXPECT_EQ(none, nullptr);

    // IComponent slot 7 getBusCount, slot 8 getBusInfo; IEditController slot 8
    // getParameterCount; IAudioProcessor slot 5 canProcessSampleSize.
    EXPECT_EQ((callSlot<int32, int32, int32>(component, 7, kAudio, kInput)), 1);
    BusInfo info{};
    EXPECT_EQ((callSlot<tresult, int32, int32, int32, BusInfo*>(component, 8, kAudio, kOutput, 0, &info)), kResultTrue);
    EXPECT_EQ(info.channelCount, 1);
    EXPECT_EQ(UString::toASCII(info.name, 128), "Out");
    // No parameters were added, so the controller's count is 0.
    EXPECT_EQ((callSlot<int32>(controller, 8)), 0);
    EXPECT_EQ((callSlot<tresult, int32>(processor, 5, kSample32)), kResultTrue);

    // The state slots of the two sides stay apart: component slot 12 loads,
    // controller slot 6 is not implemented.
    MemoryStream stream;
    // The component's slot reaches setProcessorState, so stateLoads becomes 1. The controller's
    // slots 6 and 7 never do, which keeps the loads at 1.
    EXPECT_EQ((callSlot<tresult, IBStream*>(component, 12, &stream)), kResultOk);
    EXPECT_EQ((callSlot<tresult, IBStream*>(controller, 6, &stream)), kNotImplemented);
    EXPECT_EQ((callSlot<tresult, IBStream*>(controller, 7, &stream)), kNotImplemented);
    EXPECT_EQ(effect->stateLoads, 1);
    // Slot 5 of the controller: hosts re-read the parameters after a load.
    EXPECT_EQ((callSlot<tresult, IBStream*>(controller, 5, &stream)), kResultOk);

    // Releasing the six query references leaves the reference from new, so the effect is still
    // alive. Its release returns 0 and runs the destructor.
    for (FUnknown* p :
         {static_cast<FUnknown*>(component), static_cast<FUnknown*>(processor), static_cast<FUnknown*>(controller),
          static_cast<FUnknown*>(controller2), static_cast<FUnknown*>(base), root})
        p->release();
    EXPECT_EQ(LiveEffects, 1);
    EXPECT_EQ(unknown->release(), 0u);
    EXPECT_EQ(LiveEffects, 0);
}

TEST(SingleComponentEffect, InitializeTwiceAndTerminateTwiceAreHarmless)
{
    auto* effect = new TestEffect;
    ComponentHandler context;
    ComponentHandler handler;
    // initialize takes one reference to the context, raising it from 1 to 2.
    EXPECT_EQ(effect->initialize(&context), kResultOk);
    EXPECT_EQ(context.refs, 2);
    // A host's second initialize through the controller changes nothing.
    EXPECT_EQ(static_cast<IEditController*>(effect)->initialize(&context), kResultFalse);
    EXPECT_EQ(context.refs, 2);
    // Passing the same handler twice still holds a single reference, so its count is 2 rather than
    // 3.
    EXPECT_EQ(effect->setComponentHandler(&handler), kResultTrue);
    EXPECT_EQ(effect->setComponentHandler(&handler), kResultTrue);
    EXPECT_EQ(handler.refs, 2);
    effect->addEventInput("MIDI In", 1, kMain, kDefaultActive);
    effect->getParameters().addParameter(new Parameter(ParameterInfo{}));

    // terminate releases the context and the handler and drops buses and parameters. A second
    // terminate succeeds but releases nothing more, so each count is back at 1. With no handler
    // left, beginEdit fails.
    EXPECT_EQ(effect->terminate(), kResultOk);
    EXPECT_EQ(effect->terminate(), kResultOk);
    EXPECT_EQ(context.refs, 1);
    EXPECT_EQ(handler.refs, 1);
    EXPECT_EQ(effect->getBusCount(kEvent, kInput), 0);
    EXPECT_EQ(effect->getParameterCount(), 0);
    EXPECT_EQ(effect->beginEdit(0), kResultFalse);
    // After terminate, initialize with a null context is accepted.
    EXPECT_EQ(effect->initialize(nullptr), kResultOk);
    effect->release();
}

TEST(SingleComponentEffect, BusesAnswerOnlyForWhatExists)
{
    auto* effect = new TestEffect;
    effect->addAudioInput("In", SpeakerArr::kStereo, kMain, kDefaultActive);
    effect->addAudioInput("Side", SpeakerArr::kStereo, kAux, 0);
    effect->addAudioOutput("Out", SpeakerArr::kStereo, kMain, kDefaultActive);
    effect->addEventInput("MIDI In", 1, kMain, kDefaultActive);
    BusInfo info{};
    // Two audio inputs exist, so index 1 is valid and indices 2 and -1 are not. There is no event
    // output, media type 7 is unknown, and direction 5 is unknown. Each of those answers
    // kInvalidArgument.
    struct Case {
        MediaType type;
        BusDirection dir;
        int32 index;
        tresult result;
    } const cases[] = {{kAudio, kInput, 1, kResultTrue},       {kAudio, kInput, 2, kInvalidArgument},
                       {kAudio, kInput, -1, kInvalidArgument}, {kEvent, kInput, 0, kResultTrue},
                       {kEvent, kOutput, 0, kInvalidArgument}, {7, kInput, 0, kInvalidArgument},
                       {kAudio, 5, 0, kInvalidArgument}};
    for (auto const& c : cases)
        EXPECT_EQ(effect->getBusInfo(c.type, c.dir, c.index, info), c.result) << c.type << c.dir << c.index;
    // The side input was added as kAux with flags 0, and both come back unchanged.
    EXPECT_EQ(effect->getBusInfo(kAudio, kInput, 1, info), kResultTrue);
    EXPECT_EQ(info.busType, kAux);
    EXPECT_EQ(info.flags, 0u);
    EXPECT_EQ(effect->activateBus(kAudio, kInput, 1, 1), kResultTrue);
    // An out-of-range index in activateBus answers kResultFalse, not the kInvalidArgument that
    // getBusInfo gives.
    EXPECT_EQ(effect->activateBus(kAudio, kOutput, 3, 1), kResultFalse);
    SpeakerArrangement arr = 0;
    EXPECT_EQ(effect->getBusArrangement(kOutput, 0, arr), kResultTrue);
    EXPECT_EQ(arr, SpeakerArr::kStereo);
    EXPECT_EQ(effect->getBusArrangement(kOutput, 1, arr), kResultFalse);
    // More arrangements than buses, or none to read: refused.
    SpeakerArrangement three[3] = {1, 1, 1};
    // Three input arrangements for two audio inputs are refused, and so is a null input array.
    EXPECT_EQ(effect->setBusArrangements(three, 3, three, 1), kResultFalse);
    EXPECT_EQ(effect->setBusArrangements(nullptr, 1, three, 1), kResultFalse);
    // Only the audio buses go; the event input stays.
    effect->removeAudioBusses();
    EXPECT_EQ(effect->getBusCount(kAudio, kInput), 0);
    EXPECT_EQ(effect->getBusCount(kEvent, kInput), 1);
    // No view is made, whether the name is null or named.
    EXPECT_EQ(effect->createView(nullptr), nullptr);
    EXPECT_EQ(effect->createView("editor"), nullptr);
    effect->release();
}
