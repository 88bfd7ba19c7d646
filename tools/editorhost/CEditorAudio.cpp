/*
 * Drives a hosted VST3 effect to measure how it sounds. start sets the processor up on the first
 * call and switches it off and on again on later calls, clearing the previous render. render then
 * turns the latest values the editor performed, read from the handler's recorded calls, into
 * parameter changes for the first block. It plays an impulse through the effect in blocks on a
 * separate thread and reports peak, energy and tail length. takeEdits keeps editsTaken as a
 * cursor, so each recorded call is read once across renders. values lists each parameter with its
 * normalized value, readout, units and title.
 */
#include "CEditorAudio.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <thread>

namespace ziq {

using namespace vst;

namespace {

// A parameter's text as UTF-8.
std::string editorAudioText(char16 const* text)
{
    std::string s;
    // Stops at the first zero or after 128 units. Each unit is encoded on its own as one to three
    // bytes; for example, U+00E9 becomes 0xC3 0xA9.
    for (int i = 0; i < 128 && text[i]; ++i) {
        unsigned const c = text[i];
        if (c < 0x80) {
            s += char(c);
        } else if (c < 0x800) {
            s += char(0xC0 | (c >> 6));
            s += char(0x80 | (c & 0x3F));
        } else {
            s += char(0xE0 | (c >> 12));
            s += char(0x80 | ((c >> 6) & 0x3F));
            s += char(0x80 | (c & 0x3F));
        }
    }
    return s;
}

double editorAudioDb(double power)
{
    // Power in decibels: 0.01 gives -20. Zero or negative power gives -999.
    return power > 0 ? 10.0 * std::log10(power) : -999.0;
}

} // namespace

std::string CEditorAudio::start()
{
    IAudioProcessor* processor = effect.getProcessor();
    IComponent* component = effect.getComponent();
    // Setup, bus activation and the stereo arrangement happen only before the first activation.
    // Each refusal returns a message and leaves the flags at what succeeded.
    if (!effect.active) {
        ProcessSetup setup{kRealtime, kSample32, BlockFrames, SampleRate};
        if (processor->setupProcessing(setup) != kResultOk)
            return "the effect refused to process 32-bit samples at 48 kHz";
        component->activateBus(kAudio, kInput, 0, 1);
        component->activateBus(kAudio, kOutput, 0, 1);
        SpeakerArrangement in = SpeakerArr::kStereo, out = SpeakerArr::kStereo;
        if (processor->setBusArrangements(&in, 1, &out, 1) != kResultOk)
            return "the effect refused a stereo input and output";
    } else {
        // Off and on again, as a host clears an instance between takes: the
        // last render's tail does not ring into this one.
        if (effect.processing)
            processor->setProcessing(0);
        effect.processing = false;
        component->setActive(0);
        effect.active = false;
    }
    if (component->setActive(1) != kResultOk)
        return "the effect failed to start processing";
    // The flags are set after each successful step, so a later failure leaves them matching the
    // instance's real state.
    effect.active = true;
    if (processor->setProcessing(1) != kResultOk)
        return "the effect failed to start processing";
    effect.processing = true;
    return {};
}

std::vector<std::pair<unsigned, double>> CEditorAudio::takeEdits()
{
    auto const& calls = effect.getHandler().calls;
    std::map<unsigned, double> latest;
    // Reads only calls added since the last take. The map keeps the last performed value per id
    // and returns the values sorted by id.
    for (; editsTaken < calls.size(); ++editsTaken) {
        unsigned id = 0;
        double value = 0;
        if (std::sscanf(calls[editsTaken].c_str(), "perform %u %lf", &id, &value) == 2)
            latest[id] = value;
    }
    return {latest.begin(), latest.end()};
}

std::string CEditorAudio::render(int milliseconds, Measure& measure)
{
    std::string error = start();
    if (!error.empty())
        return error;
    // What the editor performed comes back in the first block, as a host
    // plays its recorded edits to the processor.
    vst3host::ParameterChanges changes;
    for (auto const& [id, value] : takeEdits())
        changes.queues.emplace_back(ParamID(id), std::vector<std::pair<int32, double>>{{0, value}});

    // Milliseconds to frames, rounded. For example, 250 ms at 48000 Hz gives 12000 frames.
    int const frames = int(std::lround(SampleRate * milliseconds / 1000.0));
    std::vector<float> left(size_t(frames) + BlockFrames), right(size_t(frames) + BlockFrames);
    std::vector<float> inLeft(BlockFrames), inRight(BlockFrames);
    bool failed = false;
    // On a thread of its own, as a host's audio runs: the editor's main
    // thread waits for it and runs no other work meanwhile.
    std::thread audio([&] {
        // Stops at the first failed block. The last block is shortened to the frames that remain.
        for (int done = 0; done < frames && !failed; done += BlockFrames) {
            int const n = std::min(BlockFrames, frames - done);
            std::fill(inLeft.begin(), inLeft.end(), 0.0f);
            std::fill(inRight.begin(), inRight.end(), 0.0f);
            // The input is cleared each block; only frame 0 of the first block holds the impulse,
            // on both channels.
            if (done == 0)
                inLeft[0] = inRight[0] = 1.0f;
            float* in[2] = {inLeft.data(), inRight.data()};
            float* out[2] = {left.data() + done, right.data() + done};
            AudioBusBuffers inBus{}, outBus{};
            inBus.numChannels = outBus.numChannels = 2;
            inBus.channelBuffers32 = in;
            outBus.channelBuffers32 = out;
            ProcessData data{};
            data.processMode = kRealtime;
            data.symbolicSampleSize = kSample32;
            data.numSamples = n;
            data.numInputs = data.numOutputs = 1;
            data.inputs = &inBus;
            data.outputs = &outBus;
            // The editor's values go in once, each at offset 0 of the first block.
            data.inputParameterChanges = done == 0 && !changes.queues.empty() ? &changes : nullptr;
            failed = effect.getProcessor()->process(data) != kResultOk;
        }
    });
    // Joined before failed and the buffers are read.
    audio.join();
    if (failed)
        return "the effect's process call failed";

    double peak = 0, energy = 0;
    for (int i = 0; i < frames; ++i) {
        double const l = left[size_t(i)], r = right[size_t(i)];
        peak = std::max({peak, std::fabs(l), std::fabs(r)});
        energy += l * l + r * r;
    }
    // The tail ends at the last frame louder than a thousandth of the peak (-60 dB). For example,
    // last = 24000 at 48000 Hz gives 500 ms. A silent render gives 0.
    int last = 0;
    for (int i = 0; i < frames; ++i)
        if (std::fabs(left[size_t(i)]) > peak * 1e-3 || std::fabs(right[size_t(i)]) > peak * 1e-3)
            last = i;
    // The peak is squared so the same power-to-decibel conversion serves both measures.
    measure.peakDb = editorAudioDb(peak * peak);
    measure.energyDb = editorAudioDb(energy);
    measure.tailMs = peak > 0 ? last * 1000.0 / SampleRate : 0;
    return {};
}

std::vector<std::string> CEditorAudio::values() const
{
    std::vector<std::string> lines;
    IEditController* controller = effect.getController();
    for (int32 i = 0; i < controller->getParameterCount(); ++i) {
        ParameterInfo info{};
        // Parameters whose info cannot be read are left out of the list.
        if (controller->getParameterInfo(i, info) != kResultOk)
            continue;
        ParamValue const value = controller->getParamNormalized(info.id);
        String128 text{};
        controller->getParamStringByValue(info.id, value, text);
        std::string const units = editorAudioText(info.units);
        char normalized[32];
        std::snprintf(normalized, sizeof normalized, "%f", value);
        // One line per parameter: id, value with six decimals, readout, units if any, and the
        // title in quotes.
        lines.push_back("param " + std::to_string(info.id) + " " + normalized + " " + editorAudioText(text) +
                        (units.empty() ? "" : " " + units) + " \"" + editorAudioText(info.title) + "\"");
    }
    return lines;
}

} // namespace ziq
