/*
 * Declares the processor-side interfaces and the plain structs they pass, laid out to the sizes
 * checked below. A host reaches IComponent and IAudioProcessor on the plug-in. The value queues,
 * change lists and event lists belong to the host and reach process through ProcessData.
 */
#pragma once
// The processor side of a VST3 plug-in: the component, the audio processor
// and what a process call carries (host parameter changes, events, buffers).
#include <cstddef>

#include "Audio/VST/IPluginBase.h"

namespace ziq::vst {

class IBStream;

enum : MediaType { kAudio = 0, kEvent = 1, kNumMediaTypes = 2 };
enum : BusDirection { kInput = 0, kOutput = 1 };
enum : BusType { kMain = 0, kAux = 1 };
enum : uint32 { kDefaultActive = 1, kIsControlVoltage = 2 };
enum : int32 { kSample32 = 0, kSample64 = 1 };
enum : int32 { kRealtime = 0, kPrefetch = 1, kOffline = 2 };

namespace SpeakerArr {
constexpr SpeakerArrangement kEmpty = 0;
// kMono is bit 19 alone, while kStereo is the two lowest bits.
constexpr SpeakerArrangement kMono = SpeakerArrangement(1) << 19;
constexpr SpeakerArrangement kStereo = 0x3;
} // namespace SpeakerArr

struct BusInfo {
    MediaType mediaType;
    BusDirection direction;
    int32 channelCount;
    String128 name;
    BusType busType;
    uint32 flags;
};

struct RoutingInfo {
    MediaType mediaType;
    int32 busIndex;
    int32 channel;
};

struct ProcessSetup {
    int32 processMode;
    int32 symbolicSampleSize;
    int32 maxSamplesPerBlock;
    SampleRate sampleRate;
};

struct AudioBusBuffers {
    int32 numChannels;
    uint64 silenceFlags;
    // A single pointer field, read as 32-bit or 64-bit channel arrays according to the
    // symbolicSampleSize carried in ProcessData (kSample32 or kSample64).
    union {
        Sample32** channelBuffers32;
        Sample64** channelBuffers64;
    };
};

class IParameterChanges;
class IEventList;
struct ProcessContext;

struct ProcessData {
    int32 processMode;
    int32 symbolicSampleSize;
    int32 numSamples;
    int32 numInputs;
    int32 numOutputs;
    AudioBusBuffers* inputs;
    AudioBusBuffers* outputs;
    IParameterChanges* inputParameterChanges;
    IParameterChanges* outputParameterChanges;
    IEventList* inputEvents;
    IEventList* outputEvents;
    ProcessContext* processContext;
};

// Every BusInfo member aligns to 4, so there is no padding: 4+4+4, then 256 for the 128 UTF-16
// units, then 4+4, giving 276.
static_assert(sizeof(BusInfo) == 276);
// The three int32 members fill offsets 0 to 11, then 4 bytes of padding bring the double to offset
// 16, giving 24 in all.
static_assert(sizeof(ProcessSetup) == 24 && offsetof(ProcessSetup, sampleRate) == 16);
// numChannels is followed by 4 bytes of padding so that silenceFlags sits at 8, and the pointer
// union sits at 16, giving 24.
static_assert(sizeof(AudioBusBuffers) == 24 && offsetof(AudioBusBuffers, channelBuffers32) == 16);
// The five int32 members take 20 bytes and are padded to 24 for the first pointer, and seven
// 8-byte pointers follow, giving 24+56 = 80.
static_assert(sizeof(ProcessData) == 80 && offsetof(ProcessData, inputs) == 24);

// IPluginBase's methods come first in the table and these follow in declaration order, so
// reordering or inserting a method here changes which method a host calls.
class IComponent : public IPluginBase {
public:
    static constexpr InterfaceId iid{0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802};

    // Writes the 16-byte id of the edit controller class into the caller's TUID array.
    virtual tresult getControllerClassId(TUID classId) = 0;
    virtual tresult setIoMode(IoMode mode) = 0;
    virtual int32 getBusCount(MediaType type, BusDirection dir) = 0;
    virtual tresult getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) = 0;
    virtual tresult getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) = 0;
    virtual tresult activateBus(MediaType type, BusDirection dir, int32 index, TBool state) = 0;
    virtual tresult setActive(TBool state) = 0;
    virtual tresult setState(IBStream* state) = 0;
    virtual tresult getState(IBStream* state) = 0;
};

class IAudioProcessor : public FUnknown {
public:
    static constexpr InterfaceId iid{0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D};

    virtual tresult setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                       int32 numOuts) = 0;
    virtual tresult getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) = 0;
    virtual tresult canProcessSampleSize(int32 symbolicSampleSize) = 0;
    virtual uint32 getLatencySamples() = 0;
    virtual tresult setupProcessing(ProcessSetup& setup) = 0;
    virtual tresult setProcessing(TBool state) = 0;
    virtual tresult process(ProcessData& data) = 0;
    virtual uint32 getTailSamples() = 0;
};

// Host side: the points of one parameter within a block, in offset order.
class IParamValueQueue : public FUnknown {
public:
    static constexpr InterfaceId iid{0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA};

    virtual ParamID getParameterId() = 0;
    virtual int32 getPointCount() = 0;
    virtual tresult getPoint(int32 index, int32& sampleOffset, ParamValue& value) = 0;
    // index is an out parameter that receives the position of the added point.
    virtual tresult addPoint(int32 sampleOffset, ParamValue value, int32& index) = 0;
};

// Host side: the queues of one block; getParameterData lends its queue.
class IParameterChanges : public FUnknown {
public:
    static constexpr InterfaceId iid{0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D};

    virtual int32 getParameterCount() = 0;
    virtual IParamValueQueue* getParameterData(int32 index) = 0;
    // index receives the position of the added queue, and the queue returned is lent, just as with
    // getParameterData.
    virtual IParamValueQueue* addParameterData(ParamID const& id, int32& index) = 0;
};

struct Event;

// Host side; declared for the process data, never read.
class IEventList : public FUnknown {
public:
    static constexpr InterfaceId iid{0x3A2C4214, 0x346349FE, 0xB2C4F397, 0xB9695A44};

    virtual int32 getEventCount() = 0;
    virtual tresult getEvent(int32 index, Event& e) = 0;
    virtual tresult addEvent(Event& e) = 0;
};

} // namespace ziq::vst
