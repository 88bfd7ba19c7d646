#pragma once
// The product's instance behind the VST3 adapter, driven as a host drives
// it, with the host objects the test host and the render tool lend it.
#include <string>
#include <vector>

#include "Audio/VST/CAudioWrapperVST3.h"
#include "Audio/VST/CAudioWrapperVST3Parameter.h"
#include "Audio/VST/UString.h"
#include "HostObjects.h"
#include "ProductCoreFixture.h"
#include "plugins/Quendralux/CExtParamTexts.h"

namespace ziqtest {

// Records every automation event the core applies, in place (outside a
// block) or handed over (inside one, whichever thread runs it).
class RecordingVST3 : public ziq::CAudioWrapperVST3 {
public:
    RecordingVST3() : CAudioWrapperVST3(&ziq::CExtParamTexts::get()) { events.reserve(4096); }
    void handleExtEventAutomation(CExtEvent const& event) override
    {
        events.push_back(event);
        CAudioWrapperVST3::handleExtEventAutomation(event);
    }
    bool handOverAutomation(CExtEvent const& event) override
    {
        // Only within the room made here: a block must not allocate.
        if (events.size() < events.capacity())
            events.push_back(event);
        return CAudioWrapperVST3::handOverAutomation(event);
    }
    std::vector<CExtEvent> events;
};

class ProductVST3 : public ProductCore {
protected:
    void SetUp() override
    {
        ProductCore::SetUp();
        effect = new RecordingVST3;
        ASSERT_EQ(effect->initialize(&context), ziq::vst::kResultOk);
        ASSERT_EQ(effect->setComponentHandler(&handler), ziq::vst::kResultTrue);
    }
    void TearDown() override
    {
        if (effect) {
            effect->terminate();
            effect->release();
        }
        ProductCore::TearDown();
    }

    // One stereo block of `frames` 32-bit frames; the left input holds an
    // impulse at frame 0 when asked.
    ziq::vst::tresult runBlock(int frames, vst3host::ParameterChanges* changes = nullptr, bool impulse = false)
    {
        using namespace ziq::vst;
        in.assign(2, std::vector<float>(size_t(frames > 0 ? frames : 1), 0.0f));
        out.assign(2, std::vector<float>(size_t(frames > 0 ? frames : 1), 1.0f));
        if (impulse)
            in[0][0] = 1.0f;
        inPtrs = {in[0].data(), in[1].data()};
        outPtrs = {out[0].data(), out[1].data()};
        AudioBusBuffers inBus{};
        inBus.numChannels = 2;
        inBus.channelBuffers32 = inPtrs.data();
        AudioBusBuffers outBus{};
        outBus.numChannels = 2;
        outBus.channelBuffers32 = outPtrs.data();
        ProcessData data = blockOver(&inBus, outBus, frames);
        data.inputParameterChanges = changes;
        return effect->process(data);
    }

    // A realtime block of `frames` 32-bit frames over the given buses;
    // without an input bus when `in` is null.
    static ziq::vst::ProcessData blockOver(ziq::vst::AudioBusBuffers* in, ziq::vst::AudioBusBuffers& out, int frames)
    {
        ziq::vst::ProcessData data{};
        data.processMode = ziq::vst::kRealtime;
        data.symbolicSampleSize = ziq::vst::kSample32;
        data.numSamples = frames;
        data.numInputs = in ? 1 : 0;
        data.inputs = in;
        data.numOutputs = 1;
        data.outputs = &out;
        return data;
    }

    void startProcessing(double rate = 44100.0)
    {
        ziq::vst::ProcessSetup setup{ziq::vst::kRealtime, ziq::vst::kSample32, 512, rate};
        ASSERT_EQ(effect->setupProcessing(setup), ziq::vst::kResultOk);
        ASSERT_EQ(effect->setActive(1), ziq::vst::kResultOk);
        ASSERT_EQ(effect->setProcessing(1), ziq::vst::kResultOk);
    }

    static std::string text(ziq::vst::char16 const* s) { return ziq::vst::UString::toASCII(s, 128).c_str(); }

    RecordingVST3* effect = nullptr;
    vst3host::ComponentHandler context;
    vst3host::ComponentHandler handler;
    std::vector<std::vector<float>> in, out;
    std::vector<float*> inPtrs, outPtrs;
};

} // namespace ziqtest
