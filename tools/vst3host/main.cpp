// A VST3 test host: loads a built bundle through its exported entry points
// only, creates the effect, renders an impulse with a chosen program, saves
// and restores its state, and plays the calls real hosts make beyond what
// the interfaces promise, and wild ones. It prints what it did and ends
// with 0 when every check held.
//
//   quendralux-vst3-host [--program N] [--seconds S] [--] BUNDLE.vst3
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Audio/VST/IPlugView.h"
#include "Audio/VST/IPluginFactory.h"
#include "CSettingsFolder.h"
#include "CVST3Module.h"
#include "HostCheck.h"
#include "HostContractCases.h"
#include "HostObjects.h"

using namespace vst3host;

namespace {

// Copies at most `units` UTF-16 code units, stopping at the first zero, and replaces each unit at
// or above 128 with '?'. A title of u"Gain µ" therefore prints as "Gain ?". The default of 128 is
// the length of a String128, so a buffer with no terminating zero stops at its end.
std::string narrow(char16 const* text, int units = 128)
{
    std::string s;
    for (int i = 0; i < units && text[i]; ++i)
        s += text[i] < 128 ? char(text[i]) : '?';
    return s;
}

// The char fields in the factory and class info may fill their whole array with no terminating
// zero. strnlen stops at `size`, so a 64-byte vendor field with every byte used still gives a
// bounded string.
std::string field(char const* text, size_t size)
{
    return std::string(text, strnlen(text, size));
}

// Holds 32-bit and 64-bit channel storage side by side, so one setup serves either sample size.
// The pointer vectors point into the inner vectors, so they stay valid only until the next setup,
// which rebuilds both.
struct Buffers {
    std::vector<std::vector<float>> in, out;
    std::vector<std::vector<double>> in64, out64;
    std::vector<float*> inPtrs, outPtrs;
    std::vector<double*> inPtrs64, outPtrs64;
    AudioBusBuffers inBus{}, outBus{};

    // Zeroes every channel and rebuilds the pointer arrays. The channel arrays are attached to the
    // buses only later, by Effect::run.
    void setup(int channels, int frames)
    {
        in.assign(size_t(channels), std::vector<float>(size_t(frames), 0.0f));
        out.assign(size_t(channels), std::vector<float>(size_t(frames), 0.0f));
        in64.assign(size_t(channels), std::vector<double>(size_t(frames), 0.0));
        out64.assign(size_t(channels), std::vector<double>(size_t(frames), 0.0));
        inPtrs.clear();
        outPtrs.clear();
        inPtrs64.clear();
        outPtrs64.clear();
        for (int c = 0; c < channels; ++c) {
            inPtrs.push_back(in[size_t(c)].data());
            outPtrs.push_back(out[size_t(c)].data());
            inPtrs64.push_back(in64[size_t(c)].data());
            outPtrs64.push_back(out64[size_t(c)].data());
        }
        // The bus structs are reset, so a channel array nulled by an earlier test does not carry
        // over into the next block.
        inBus = AudioBusBuffers{};
        outBus = AudioBusBuffers{};
        inBus.numChannels = outBus.numChannels = channels;
    }
};

// Holds the interfaces that one instance answers; each holds a reference that main releases at the
// end. programId starts at 999 and is replaced by the id of any parameter flagged as program
// change that the listing finds.
struct Effect {
    IComponent* component = nullptr;
    IAudioProcessor* processor = nullptr;
    IEditController* controller = nullptr;
    IUnitInfo* units = nullptr;
    int programCount = 0;
    ParamID programId = 999;

    // Attaches the 32-bit or the 64-bit channel arrays, as `wide` chooses, and builds one
    // ProcessData with a single input bus and a single output bus. It passes no process context
    // and no output changes, and it returns whatever process() answers.
    tresult run(Buffers& b, int frames, bool wide, int32 mode, IParameterChanges* changes = nullptr)
    {
        if (wide) {
            b.inBus.channelBuffers64 = b.inPtrs64.data();
            b.outBus.channelBuffers64 = b.outPtrs64.data();
        } else {
            b.inBus.channelBuffers32 = b.inPtrs.data();
            b.outBus.channelBuffers32 = b.outPtrs.data();
        }
        ProcessData data{};
        data.processMode = mode;
        data.symbolicSampleSize = wide ? kSample64 : kSample32;
        data.numSamples = frames;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &b.inBus;
        data.outputs = &b.outBus;
        data.inputParameterChanges = changes;
        return processor->process(data);
    }

    // Reads every parameter's normalized value in index order, looking each one up by its id. Two
    // such vectors compare equal only when the count and every value match, which is how the state
    // tests see a change.
    std::vector<double> values()
    {
        std::vector<double> v;
        for (int32 i = 0; i < controller->getParameterCount(); ++i) {
            ParameterInfo info{};
            controller->getParameterInfo(i, info);
            v.push_back(controller->getParamNormalized(info.id));
        }
        return v;
    }
};

// Inspects only the 32-bit outputs; the results of a 64-bit block land in out64, which this does
// not read.
bool allFinite(Buffers const& b)
{
    for (auto const& ch : b.out)
        for (float s : ch)
            if (!std::isfinite(s))
                return false;
    return true;
}

// Renders an impulse for `seconds` and prints its size.
void renderImpulse(Effect& fx, double seconds)
{
    // Both channels get a single unit sample, in the first block only.
    Buffers b;
    int const frames = 512;
    b.setup(2, frames);
    b.in[0][0] = b.in[1][0] = 1.0f;
    double energy = 0.0, peak = 0.0;
    long firstSound = -1;
    // The blocks cover at least `seconds` at 44100 Hz. For 1 second, 44100/512 = 86.13 truncates
    // to 86, and adding 1 gives 87 blocks, or 44544 frames.
    int const blocks = int(seconds * 44100.0 / frames) + 1;
    bool finite = true;
    for (int k = 0; k < blocks; ++k) {
        check(fx.run(b, frames, false, kRealtime) == kResultOk, "process an impulse block");
        finite = finite && allFinite(b);
        for (int i = 0; i < frames; ++i) {
            for (auto const& ch : b.out) {
                double const s = ch[size_t(i)];
                energy += s * s;
                if (std::fabs(s) > peak)
                    peak = std::fabs(s);
                // Frames are counted from the start of the first block, so a sound at frame 10 of
                // block 2 reports 1034.
                if (firstSound < 0 && std::fabs(s) > 1e-9)
                    firstSound = long(k) * frames + i;
            }
        }
        // Clears the impulse after the first block, so the later blocks feed silence and measure
        // only the tail.
        b.in[0][0] = b.in[1][0] = 0.0f;
    }
    check(finite, "the impulse response is finite");
    check(energy > 0.0, "the impulse response is not silent");
    std::printf("impulse: %d blocks of %d frames, peak %.6f, energy %.6f, first sound at frame %ld\n", blocks, frames,
                peak, energy, firstSound);
}

void saveAndRestore(Effect& fx)
{
    // The stream starts with 48 bytes that a host might already have written and sits at position
    // 48. getState must therefore append after them rather than assume position 0.
    MemoryStream saved;
    saved.bytes.assign(48, 0x42); // a host's own header before the chunk
    saved.pos = 48;
    check(fx.component->getState(&saved) == kResultOk, "getState");
    std::vector<double> const before = fx.values();
    std::printf("state: %zu bytes after a 48-byte host header\n", saved.bytes.size() - 48);

    // Moves two parameters away from the saved values, so the comparison after the restore shows
    // that setState really reloaded them.
    fx.controller->setParamNormalized(3, 0.05);
    fx.controller->setParamNormalized(1, 0.95);
    // Read back from the middle of the host's buffer.
    saved.pos = 48;
    check(fx.component->setState(&saved) == kResultOk, "setState from a stream not at position 0");
    check(fx.controller->setComponentState(&saved) == kResultOk, "setComponentState");
    check(fx.values() == before, "the restored state has the saved values");

    // Damaged and truncated chunks are refused and change nothing.
    std::vector<unsigned char> const chunk(saved.bytes.begin() + 48, saved.bytes.end());
    // The seed is fixed, so every run flips the same bits and a failure can be repeated.
    std::mt19937 random(43);
    int refused = 0;
    std::vector<std::vector<unsigned char>> bad;
    bad.push_back({});
    // Cuts the chunk to 1, 4 and 12 bytes, to half its length and to all but one byte. A cut that
    // is not shorter than the chunk becomes 0. A chunk of 10 bytes thus gives cuts of 1, 4, 0, 5
    // and 9.
    for (size_t cut : {size_t(1), size_t(4), size_t(12), chunk.size() / 2, chunk.size() - 1})
        bad.emplace_back(chunk.begin(), chunk.begin() + long(cut < chunk.size() ? cut : 0));
    // Makes 24 copies, each with one bit flipped at a random byte. A flip that lands where the
    // effect does not check may be accepted.
    for (int k = 0; k < 24; ++k) {
        auto damaged = chunk;
        damaged[random() % damaged.size()] ^= uint8_t(1u << (random() % 8));
        bad.push_back(damaged);
    }
    // 300 random bytes form a chunk that no encoder wrote.
    std::vector<unsigned char> noise(300);
    for (auto& byte : noise)
        byte = uint8_t(random());
    bad.push_back(noise);
    // Parameter 3 is moved away from the saved value first. A refused state that fell back to the
    // saved values would then show up as a change.
    fx.controller->setParamNormalized(3, 0.3);
    std::vector<double> current = fx.values();
    // Each bad chunk gets a fresh stream at position 0. A refusal must leave every value equal to
    // `current`. The loop prints each parameter that moved before the check counts the failure.
    for (auto const& bytes : bad) {
        MemoryStream stream;
        stream.bytes = bytes;
        tresult const r = fx.component->setState(&stream);
        // An accepted chunk becomes the new baseline, since its values are now the effect's own.
        if (r != kResultOk) {
            ++refused;
            std::vector<double> const now = fx.values();
            for (size_t i = 0; i < now.size() && i < current.size(); ++i)
                if (now[i] != current[i] && !(std::isnan(now[i]) && std::isnan(current[i])))
                    std::printf("  after %zu bytes: parameter %zu was %.17g, is %.17g\n", bytes.size(), i, current[i],
                                now[i]);
            check(now == current, "a refused state leaves the values as they were");
        } else {
            // A flip the block's checks cannot see (an unchecked header bit).
            current = fx.values();
        }
    }
    // A flipped bit inside the compressed data may still inflate; the size
    // checks catch the rest. Truncations and noise must all be refused.
    check(refused >= 7, "truncated and random states are refused");
    // bad holds 1 empty chunk, 5 cuts, 24 flips and 1 noise chunk, 31 in all.
    std::printf("damaged states: %d of %zu refused, nothing crashed\n", refused, bad.size());
    // With refuseWrites set, every write returns kResultFalse, and getState must pass that failure
    // on.
    MemoryStream full;
    full.refuseWrites = true;
    check(fx.component->getState(&full) != kResultOk, "getState into a stream that takes nothing fails");
    check(fx.component->setState(nullptr) != kResultOk, "setState(null) fails");
}

// Runs against the instance that main left active and processing. The order matters, because later
// checks read the values that earlier blocks set.
void wildCalls(Effect& fx)
{
    Buffers b;
    // 4096 frames, while setupProcessing announced at most 512 per block.
    b.setup(2, 4096);
    // Blocks longer than the announced maximum, 64-bit samples.
    check(fx.run(b, 4096, false, kRealtime) == kResultOk, "a block past the announced size");
    check(fx.run(b, 256, true, kRealtime) == kResultOk, "a 64-bit block");
    // Offline without a new setup, then back.
    check(fx.run(b, 256, false, kOffline) == kResultOk, "an offline block without setupProcessing");
    check(fx.run(b, 256, false, kRealtime) == kResultOk, "back to realtime");

    // Flush calls: no frames, no buses; their changes apply at once.
    ParameterChanges changes;
    // Parameter 3 gets points at offsets 0 and 100000. On a 0-frame block the check expects the
    // last point's value, 0.6, to be in effect afterwards.
    changes.queues.emplace_back(3, std::vector<std::pair<int32, double>>{{0, 0.2}, {100000, 0.6}});
    check(fx.run(b, 0, false, kRealtime, &changes) == kResultOk, "a 0-frame call");
    check(std::fabs(fx.controller->getParamNormalized(3) - 0.6) < 1e-9, "a 0-frame call applies its changes");
    // A ProcessData with no samples and no buses: numInputs and numOutputs stay 0, and only the
    // parameter changes are set.
    ProcessData flush{};
    flush.inputParameterChanges = &changes;
    // A single point at a negative offset, -50. The check expects its value, 0.4, to be applied
    // anyway.
    changes.queues[0].points = {{-50, 0.4}};
    check(fx.processor->process(flush) == kResultOk, "a call without buses");
    check(std::fabs(fx.controller->getParamNormalized(3) - 0.4) < 1e-9, "a call without buses applies its changes");

    // Points beyond the block, before it, for unknown and program ids.
    changes.queues.clear();
    // Parameter 2 gets one point before the block and one at 5000 in a 128-frame block, and the
    // check expects the later value, 0.9. The other three queues carry ids that must not make the
    // block fail.
    changes.queues.emplace_back(2, std::vector<std::pair<int32, double>>{{-7, 0.1}, {5000, 0.9}});
    changes.queues.emplace_back(999, std::vector<std::pair<int32, double>>{{0, 0.5}});
    changes.queues.emplace_back(77, std::vector<std::pair<int32, double>>{{0, 0.5}});
    changes.queues.emplace_back(0xFFFFFFFFu, std::vector<std::pair<int32, double>>{{0, 0.5}});
    check(fx.run(b, 128, false, kRealtime, &changes) == kResultOk, "points outside the block");
    check(std::fabs(fx.controller->getParamNormalized(2) - 0.9) < 1e-9, "a point past the block ends it");
    std::vector<std::pair<int32, double>> dense;
    // The offsets cycle through 0 to 127 while the values step by 0.01. Offsets therefore repeat
    // and do not rise through the queue.
    for (int i = 0; i < 5000; ++i)
        dense.emplace_back(i % 128, (i % 100) / 100.0);
    // Replaces every queue with a single one for parameter 4.
    changes.queues.assign(1, ValueQueue(4, dense));
    check(fx.run(b, 128, false, kRealtime, &changes) == kResultOk, "5000 points in one block");

    // Null buffers, a null channel, wrong channel counts.
    b.setup(2, 256);
    b.inBus.channelBuffers32 = nullptr;
    ProcessData data{};
    data.numSamples = 256;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &b.inBus;
    data.outputs = &b.outBus;
    b.outBus.channelBuffers32 = nullptr;
    check(fx.processor->process(data) == kResultOk, "null channel arrays");
    b.outBus.channelBuffers32 = b.outPtrs.data();
    // The output channel array is present, but its second entry is null.
    b.outPtrs[1] = nullptr;
    check(fx.processor->process(data) == kResultOk, "a null output channel");
    // Six channels on each bus after the arrangements set in main. The block must be refused, and
    // the outputs must keep the zeros that setup wrote.
    b.setup(6, 256);
    check(fx.run(b, 256, false, kRealtime) != kResultOk, "six channels into a stereo instance are refused");
    for (auto const& ch : b.out)
        for (float s : ch)
            check(s == 0.0f, "a refused block is silent");
    // Zero channels, so both pointer arrays are empty.
    b.setup(0, 256);
    check(fx.run(b, 256, false, kRealtime) == kResultOk, "zero channels");

    // What a host does on its process thread at the end of an export.
    std::thread audio([&] {
        fx.processor->setProcessing(0);
        fx.component->setActive(0);
        fx.component->setActive(1);
        fx.processor->setProcessing(1);
    });
    audio.join();
    b.setup(2, 256);
    check(fx.run(b, 256, false, kRealtime) == kResultOk && allFinite(b), "processing after a restart");

    // Odd queries.
    if (IPlugView* view = fx.controller->createView(nullptr))
        view->release();
    if (IPlugView* view = fx.controller->createView("editor"))
        view->release();
    String128 name;
    // Program indices before the first and past the last must still answer kResultOk, with an
    // empty name.
    check(fx.units->getProgramName(999, -1, name) == kResultOk && name[0] == 0, "a program before the first");
    check(fx.units->getProgramName(999, 1 << 30, name) == kResultOk && name[0] == 0, "a program past the last");
    ParameterInfo info{};
    check(fx.controller->getParameterInfo(-1, info) != kResultOk, "a parameter index before the first");
    check(fx.controller->setParamNormalized(12345, 0.5) != kResultOk, "an unknown parameter id");
    check(fx.controller->setParamNormalized(3, std::nan("")) == kResultOk, "NaN is taken and ignored");
    BusInfo bus{};
    check(fx.component->getBusInfo(kAudio, kOutput, 9, bus) != kResultOk, "a bus past the last");
    // 42 is used for both the media type and the direction, values that name neither.
    check(fx.component->getBusInfo(42, 42, 0, bus) != kResultOk, "a bus of no media type");
    std::printf("wild calls: done\n");
}

char const* const VST3HostUsage =
    "usage: quendralux-vst3-host [--program N] [--seconds S] [--] BUNDLE.vst3\n"
    "Loads the bundle through its exported entry points only, as a Linux host does,\n"
    "lists its class, parameters, programs and buses (audio and event, the MIDI\n"
    "input hosts offer), renders an impulse through program N (default 0) for S\n"
    "seconds (default 1), saves and restores its state, and plays the calls real\n"
    "hosts make beyond what the interfaces promise, in configuration folders of its\n"
    "own (a temporary XDG_CONFIG_HOME, and XDG_CONFIG_DIRS for the computer-wide\n"
    "one, removed at the end).\n"
    "  --program N   0 to 1000000, a program the effect lists\n"
    "  --seconds S   above 0 up to 3600\n"
    "  --help        this text;  --version  the version\n"
    "  --            ends the options: a bundle named '-x.vst3' follows it\n"
    "Exits with 0 when every check held, 1 when one failed, 2 for a wrong command line.\n";

// Prints the message and then the whole usage text to stderr. The 2 it returns becomes main's exit
// code for a wrong command line.
int vst3HostUsageError(std::string const& message)
{
    std::fprintf(stderr, "quendralux-vst3-host: %s\n%s", message.c_str(), VST3HostUsage);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string bundle;
    int program = 0;
    double seconds = 1.0;
    bool optionsEnded = false;
    // Numbers as the render tool reads them: the whole text, within range.
    for (int i = 1; i < argc; ++i) {
        std::string const option = argv[i];
        // An argument counts as the bundle when it does not start with '-', when it is empty, or
        // when it comes after '--'. A second such argument is an error.
        if (optionsEnded || option.empty() || option[0] != '-') {
            if (!bundle.empty())
                return vst3HostUsageError("one bundle only, not also '" + option + "'");
            bundle = option;
            continue;
        }
        if (option == "--") {
            optionsEnded = true;
            continue;
        }
        if (option == "-h" || option == "--help") {
            std::fputs(VST3HostUsage, stdout);
            return 0;
        }
        if (option == "--version") {
            std::printf("quendralux-vst3-host (Quendralux %s)\n", QUENDRALUX_VERSION);
            return 0;
        }
        if (option != "--program" && option != "--seconds")
            return vst3HostUsageError("unknown option '" + option + "'");
        // A missing value becomes the empty string, which the checks below refuse.
        char const* value = i + 1 < argc ? argv[++i] : "";
        char* end = nullptr;
        // errno is cleared so that an overflow reported by strtol is seen. A value such as
        // "99999999999999999999" sets ERANGE.
        errno = 0;
        bool ok = false;
        if (option == "--program") {
            long const number = std::strtol(value, &end, 10);
            // The whole text must be read, and the number must be in range. "12x" leaves end at
            // 'x' and is refused, and "" fails on *value.
            ok = *value && !errno && !*end && number >= 0 && number <= 1000000;
            program = ok ? int(number) : 0;
        } else {
            double const number = std::strtod(value, &end);
            // strtod also reads forms such as "1e1". Overflow yields infinity, and that, along
            // with "inf" and "nan", is refused by isfinite.
            ok = *value && !*end && std::isfinite(number) && number > 0.0 && number <= 3600.0;
            seconds = ok ? number : 0.0;
        }
        if (!ok)
            return vst3HostUsageError(
                "'" + option + " " + value +
                "' is not an option this host takes (--program 0 to 1000000, --seconds above 0 up to 3600)");
    }
    if (bundle.empty())
        return vst3HostUsageError("name the bundle to load");
    // The effect keeps settings and the user's default preset: it runs in a
    // configuration folder of its own, never the user's.
    ziq::CSettingsFolder config;
    // useEmpty answers with a description of the problem, or an empty string when it succeeds.
    if (std::string const problem = config.useEmpty("quendralux-vst3-host"); !problem.empty()) {
        std::printf("%s\n", problem.c_str());
        return 1;
    }
    ziq::CVST3Module module;
    std::string const problem = module.load(bundle);
    if (!problem.empty()) {
        std::printf("%s\n", problem.c_str());
        return 1;
    }
    std::printf("loaded %s\n", module.getLibraryPath().c_str());
    IPluginFactory* factory = module.getFactory();
    PFactoryInfo factoryInfo;
    check(factory->getFactoryInfo(&factoryInfo) == kResultOk, "getFactoryInfo");
    std::printf("factory: vendor \"%s\", url \"%s\", e-mail \"%s\", flags %d, %d class(es)\n",
                field(factoryInfo.vendor, 64).c_str(), field(factoryInfo.url, 256).c_str(),
                field(factoryInfo.email, 128).c_str(), factoryInfo.flags, factory->countClasses());
    // ask adds a reference, which is released near the end once the effect is gone.
    auto* factory2 = ask<IPluginFactory2>(factory);
    check(factory2 != nullptr, "the factory answers IPluginFactory2");
    PClassInfo2 classInfo;
    // Class index 0 is taken as the effect to test.
    check(factory2 && factory2->getClassInfo2(0, &classInfo) == kResultOk, "getClassInfo2");
    std::printf("class: \"%s\", category \"%s\", sub-categories \"%s\", version \"%s\", sdk \"%s\"\n",
                field(classInfo.name, 64).c_str(), field(classInfo.category, 32).c_str(),
                field(classInfo.subCategories, 128).c_str(), field(classInfo.version, 64).c_str(),
                field(classInfo.sdkVersion, 64).c_str());

    Effect fx;
    void* obj = nullptr;
    check(factory->createInstance(classInfo.cid, IComponent::iid.data(), &obj) == kResultOk && obj, "createInstance");
    fx.component = static_cast<IComponent*>(obj);
    // Without a component nothing else can be tested, so the run ends with 1.
    if (!fx.component)
        return 1;
    HostApplication context;
    ComponentHandler handler;
    check(fx.component->initialize(&context) == kResultOk, "initialize");
    // The controller and the processor are asked of the component, and the units of the
    // controller. The check below needs one object to answer all of them.
    fx.controller = ask<IEditController>(fx.component);
    fx.processor = ask<IAudioProcessor>(fx.component);
    fx.units = ask<IUnitInfo>(fx.controller);
    check(fx.controller && fx.processor && fx.units, "one object is component, processor, controller and units");
    if (!fx.controller || !fx.processor || !fx.units)
        return 1;
    // A host's second initialize through the controller.
    tresult const again = fx.controller->initialize(&context);
    check(again == kResultOk || again == kResultFalse, "a second initialize answers calmly");
    void* none = nullptr;
    // The check requires exactly kNoInterface with obj left null; the host's own objects answer
    // kResultFalse instead.
    check(fx.component->queryInterface(ConnectionPointId.data(), &none) == kNoInterface && !none,
          "no connection point");
    check(fx.controller->setComponentHandler(&handler) == kResultOk, "setComponentHandler");

    int32 const count = fx.controller->getParameterCount();
    std::printf("parameters: %d\n", count);
    for (int32 i = 0; i < count; ++i) {
        ParameterInfo info{};
        check(fx.controller->getParameterInfo(i, info) == kResultOk, "getParameterInfo");
        String128 readout{};
        fx.controller->getParamStringByValue(info.id, fx.controller->getParamNormalized(info.id), readout);
        std::printf("  %4u \"%s\" [%s] flags 0x%x steps %d default %.4f now \"%s\"\n", info.id,
                    narrow(info.title).c_str(), narrow(info.units).c_str(), unsigned(info.flags), info.stepCount,
                    info.defaultNormalizedValue, narrow(readout).c_str());
        // If several parameters are flagged as program change, the last one wins.
        if (info.flags & ParameterInfo::kIsProgramChange)
            fx.programId = info.id;
    }
    ProgramListInfo list{};
    // Only program list index 0 is read.
    check(fx.units->getProgramListInfo(0, list) == kResultOk, "getProgramListInfo");
    fx.programCount = list.programCount;
    std::printf("programs: list %d \"%s\", %d programs\n", list.id, narrow(list.name).c_str(), list.programCount);
    for (int32 p = 0; p < list.programCount; ++p) {
        String128 name{};
        fx.units->getProgramName(list.id, p, name);
        std::printf("  %2d %s\n", p, narrow(name).c_str());
    }
    // Every bus a host sees: the audio ones and the event (MIDI) ones.
    for (MediaType type : {kAudio, kEvent}) {
        for (BusDirection dir : {kInput, kOutput}) {
            for (int32 i = 0; i < fx.component->getBusCount(type, dir); ++i) {
                BusInfo bus{};
                check(fx.component->getBusInfo(type, dir, i, bus) == kResultOk, "getBusInfo");
                std::printf("bus: %s %s %d \"%s\", %d channel%s\n", type == kAudio ? "audio" : "event",
                            dir == kInput ? "in" : "out", i, narrow(bus.name).c_str(), bus.channelCount,
                            bus.channelCount == 1 ? "" : "s");
            }
        }
    }

    // The call order of a real host around processing.
    ProcessSetup setup{kRealtime, kSample32, 512, 44100.0};
    // Setup, bus activation and arrangements come before setActive, and setProcessing comes last.
    // This announces 512-frame blocks at 44100 Hz, which wildCalls then exceeds.
    check(fx.processor->setupProcessing(setup) == kResultOk, "setupProcessing");
    check(fx.component->activateBus(kAudio, kInput, 0, 1) == kResultOk, "activateBus in");
    check(fx.component->activateBus(kAudio, kOutput, 0, 1) == kResultOk, "activateBus out");
    SpeakerArrangement stereo = 3;
    SpeakerArrangement stereoOut = 3;
    check(fx.processor->setBusArrangements(&stereo, 1, &stereoOut, 1) == kResultOk, "setBusArrangements");
    check(fx.component->setActive(1) == kResultOk, "setActive");
    check(fx.processor->setProcessing(1) == kResultOk, "setProcessing");

    // The program must be one the list has; --program has only limited it to 0 through 1000000.
    if (program < 0 || program >= fx.programCount) {
        std::printf("program %d does not exist\n", program);
        return 1;
    }
    // Maps the program index onto the normalized range. With 5 programs, program 2 gives 2/4 =
    // 0.5, and a single program gives 0.
    double const value = fx.programCount > 1 ? double(program) / double(fx.programCount - 1) : 0.0;
    check(fx.controller->setParamNormalized(fx.programId, value) == kResultOk, "choose the program");
    String128 chosen{};
    fx.units->getProgramName(list.id, program, chosen);
    std::printf("program %d \"%s\" chosen; tail %u samples, latency %u samples\n", program, narrow(chosen).c_str(),
                fx.processor->getTailSamples(), fx.processor->getLatencySamples());
    renderImpulse(fx, seconds);
    saveAndRestore(fx);
    wildCalls(fx);
    // Works on fresh instances from the same factory, while fx stays active and processing.
    playContractCases(factory, classInfo.cid);

    check(fx.processor->setProcessing(0) == kResultOk, "setProcessing(0)");
    check(fx.component->setActive(0) == kResultOk, "setActive(0)");
    // The handler is cleared before terminate, so the effect can drop its reference to the host's
    // handler.
    fx.controller->setComponentHandler(nullptr);
    check(fx.component->terminate() == kResultOk, "terminate");
    check(fx.component->terminate() == kResultOk, "terminate again");
    // Releases the three references that ask added. The component's reference from createInstance
    // goes last, and after it the count must be 0.
    fx.units->release();
    fx.processor->release();
    fx.controller->release();
    check(fx.component->release() == 0, "the last release destroys the effect");
    // The host objects start at 1 and only count, so 1 means every addRef was matched by a
    // release.
    check(handler.refs == 1 && context.refs == 1, "the effect gave back every host reference");
    factory2->release();
    // The factory must be gone once its last reference is released, before the module is unloaded.
    check(module.releaseFactory() == 0, "the last release destroys the factory");
    check(module.unload(), "ModuleExit");
    check(ziq::CVST3Module::ExitCount == 1, "ModuleExit is called once");
    std::printf("%s\n", Failures ? "FAILED" : "all checks held");
    // Failures counts every check that did not hold, across the contract cases too.
    return Failures ? 1 : 0;
}
