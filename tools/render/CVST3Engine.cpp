/*
 * Drives a VST3 effect loaded from a bundle as the render engine. open() takes the component,
 * processor and controller from the loaded effect and maps --param names to parameter IDs;
 * selectProgram() and setParam() then work through the controller. prepare() records the channel
 * count and rate and starts processing, and process() needs both. Audio crosses the effect as one
 * stereo 64-bit bus in realtime mode, with mono input fed to both sides. loadState() and
 * saveState() move the component's state through an in-memory stream. close(), also run by the
 * destructor and at the start of open(), closes the effect and nulls the three interface pointers.
 */
#include "CVST3Engine.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CParamValueText.h"
#include "CRenderJob.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/Streams/CFileReader.h"
#include "Core/Streams/CFileWriter.h"

namespace ziq {
namespace {

using namespace vst;

// The host parameters' titles are short display names; --param keeps the
// names it has always taken and the help its longer labels. A title not
// listed is taken in lower case.
struct KnownParam {
    // Compared with the controller's title after narrow() has turned it into UTF-8, exactly and
    // case-sensitively.
    const char* title;
    // The --param name given in place of the lower-cased title.
    const char* name;
    // The longer text that listParams() shows for the parameter.
    const char* label;
};
// The loop in open() does not stop at a match, so a later entry with the same title would win.
// Names that begin with 'eq' also join the combined eq-gain entry.
constexpr KnownParam Known[] = {
    {"Bypass", "bypass-enable", "Bypass"},
    {"PreDly", "predelay", "Pre-delay"},
    {"Space", "space", "Space"},
    {"Time", "time",
     "Decay setting (measured RT60: 0.9 to 1.35 times it at 200 ms, 0.45 to 1.3 at 10000 ms, by program)"},
    {"Width", "width", "Stereo width"},
    {"DampLo", "damplo", "Low damping"},
    {"DampHi", "damphi", "High damping"},
    {"EQLo", "eqlo", "Low EQ gain"},
    {"EQMid", "eqmid", "Mid EQ gain"},
    {"EQHi", "eqhi", "High EQ gain"},
    {"RevGain", "wetgain", "Reverb gain"},
    {"DryGain", "drygain", "Dry gain"},
    {"DryMute", "drymute", "Dry mute"},
};

// Converts at most 128 UTF-16 units, stopping at the first zero, and encodes each unit on its own.
// For example, 0x00E9 becomes the two bytes 0xC3 0xA9, and units from 0x800 up become three bytes.
std::string narrow(const char16* text)
{
    std::string s;
    for (int i = 0; i < 128 && text[i]; ++i) {
        const char32_t c = text[i];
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

// UTF-8 to UTF-16 within 127 units; false for text that is not UTF-8 or too
// long.
bool widen(const std::string& text, String128 out)
{
    size_t n = 0;
    for (size_t i = 0; i < text.size();) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        char32_t c = 0;
        size_t extra = 0;
        // Only one- to three-byte sequences are taken. A four-byte lead byte or a stray
        // continuation byte makes the text count as not UTF-8.
        if (b < 0x80) {
            c = b;
        } else if ((b & 0xE0) == 0xC0) {
            c = b & 0x1F;
            extra = 1;
        } else if ((b & 0xF0) == 0xE0) {
            c = b & 0x0F;
            extra = 2;
        } else {
            return false;
        }
        // All continuation bytes must lie inside the text: with two extra bytes at i, the last one
        // is at i + 2, which must be below the size.
        if (extra > 0 && i + extra >= text.size())
            return false;
        for (size_t k = 1; k <= extra; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (next & 0x3F);
        }
        // At most 127 units are written, so the terminating zero after the loop still fits in the
        // 128-unit buffer.
        if (n >= 127)
            return false;
        out[n++] = char16(c);
        i += extra + 1;
    }
    out[n] = 0;
    return true;
}

// The number at the start of a value text, with the "k" of thousands
// ("2.00k Hz"), and half a step of its last shown digit; false when the text
// does not start with a number.
bool leadingNumber(const std::string& text, double& value, double& halfStep)
{
    const char* start = text.c_str();
    char* end = nullptr;
    value = std::strtod(start, &end);
    if (end == start || !std::isfinite(value))
        return false;
    // The half step follows the decimals shown: '1.25' has two, so halfStep is 0.005, and '20'
    // gives 0.5. With the 'k', '2.00k' gives a value of 2000 and a half step of 5.
    const std::string digits(start, static_cast<size_t>(end - start));
    const size_t point = digits.find('.');
    const size_t decimals = point == std::string::npos ? 0 : digits.size() - point - 1;
    halfStep = 0.5 * std::pow(10.0, -double(decimals));
    // The 'k' counts only when it directly follows the digits, as in '2.00k Hz'.
    if (*end == 'k') {
        value *= 1000.0;
        halfStep *= 1000.0;
    }
    return true;
}

std::string lower(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

CVST3Engine::~CVST3Engine()
{
    close();
}

// The effect is closed first, then the three interface pointers are nulled. The 'not loaded'
// checks in the other methods test those pointers.
void CVST3Engine::close()
{
    effect.close();
    controller = nullptr;
    processor = nullptr;
    component = nullptr;
}

// Any effect already loaded is closed first, so open() can be called again. Parameters that the
// controller fails to describe are skipped. The program-change parameter is kept apart as the
// program list, with stepCount + 1 programs, so a stepCount of 9 gives 10. Every parameter named
// with 'eq' is also collected under 'eq-gain', so that one --param sets all the bands.
std::string CVST3Engine::open(const std::string& bundlePath)
{
    close();
    std::string problem = effect.open(bundlePath);
    if (!problem.empty())
        return problem;
    component = effect.getComponent();
    processor = effect.getProcessor();
    controller = effect.getController();

    params.clear();
    labels.clear();
    std::vector<ParamID> eqBands;
    for (int32 i = 0; i < controller->getParameterCount(); ++i) {
        ParameterInfo p{};
        if (controller->getParameterInfo(i, p) != kResultOk)
            continue;
        if (p.flags & ParameterInfo::kIsProgramChange) {
            programId = p.id;
            programCount = p.stepCount + 1;
            hasProgramList = true;
            continue;
        }
        const std::string title = narrow(p.title);
        std::string name = lower(title);
        std::string label = title;
        for (const KnownParam& known : Known) {
            if (title == known.title) {
                name = known.name;
                label = known.label;
            }
        }
        // An empty title gives no name, so the parameter is not offered. When two parameters map
        // to the same name, the first one found keeps it.
        if (name.empty() || params.count(name))
            continue;
        params[name] = {p.id};
        labels[name] = label;
        if (name.compare(0, 2, "eq") == 0)
            eqBands.push_back(p.id);
    }
    if (!eqBands.empty()) {
        params["eq-gain"] = eqBands;
        labels["eq-gain"] = "EQ gain, every band";
    }
    return {};
}

std::string CVST3Engine::validNames() const
{
    std::string names;
    for (const auto& entry : params)
        names += (names.empty() ? "" : ", ") + entry.first;
    return names;
}

// Program k of n maps to the normalized value k / (n - 1): with 10 programs, program 3 is 3/9,
// about 0.333. A single program is 0.0, which also avoids a division by zero. Without a program
// list, only program 0 is accepted, and it changes nothing.
std::string CVST3Engine::selectProgram(int program)
{
    if (!controller)
        return "the effect is not loaded";
    if (!hasProgramList || programCount < 1)
        return program == 0 ? std::string() : "the effect has no programs";
    if (program < 0 || program >= programCount)
        return "no program " + std::to_string(program) + ": the factory programs are 0 to " +
               std::to_string(programCount - 1);
    const double value = programCount > 1 ? double(program) / double(programCount - 1) : 0.0;
    if (controller->setParamNormalized(programId, value) != kResultOk)
        return "the effect refused program " + std::to_string(program);
    return {};
}

// Each name is the controller's text for the program parameter at that program's normalized value,
// the same mapping that selectProgram() uses. The buffer starts zeroed, so a call that writes
// nothing gives an empty name.
std::vector<std::string> CVST3Engine::listPrograms() const
{
    std::vector<std::string> names;
    if (!controller || !hasProgramList)
        return names;
    for (int k = 0; k < programCount; ++k) {
        String128 name{};
        const double value = programCount > 1 ? double(k) / double(programCount - 1) : 0.0;
        controller->getParamStringByValue(programId, value, name);
        names.push_back(narrow(name));
    }
    return names;
}

std::string CVST3Engine::setParam(const std::string& name, const std::string& valueText)
{
    if (!controller)
        return "the effect is not loaded";
    auto it = params.find(name);
    if (it == params.end())
        return "unknown parameter \"" + name + "\"; the parameters are " + validNames();
    // The group's first ID stands for all of them: its unit, range and text conversion are used.
    // The resulting normalized value is then written to every ID in the group, which is every EQ
    // band for eq-gain.
    const ParamID first = it->second.front();
    ParameterInfo info{};
    for (int32 i = 0; i < controller->getParameterCount(); ++i)
        if (controller->getParameterInfo(i, info) == kResultOk && info.id == first)
            break;
    const std::string unit = narrow(info.units);
    const std::string withUnit = unit.empty() ? "" : " " + unit;
    String128 lo{}, hi{};
    // The texts at normalized 0 and 1, joined by ' to ' and followed by the unit, form the range
    // quoted in errors and warnings.
    controller->getParamStringByValue(first, 0.0, lo);
    controller->getParamStringByValue(first, 1.0, hi);
    const std::string range = narrow(lo) + " to " + narrow(hi) + withUnit;

    // read() returns a problem message or an empty string. Its `plain` text is what the controller
    // is asked to parse.
    CParamValueText read;
    std::string problem = read.read(valueText, unit);
    String128 text{};
    ParamValue value = 0.0;
    // The plain text must widen to UTF-16, and the controller must parse it into a finite
    // normalized value within 0 to 1. Otherwise the message depends on whether the parameter has a
    // unit.
    if (problem.empty() &&
        !(widen(read.plain, text) && controller->getParamValueByString(first, text, value) == kResultOk &&
          std::isfinite(value) && value >= 0.0 && value <= 1.0))
        problem = unit.empty() ? "give one of its values or its number" : "the effect cannot read it";
    if (!problem.empty())
        return "cannot read \"" + valueText + "\" as a value of " + name + ": " + problem + "; " + name + " runs " +
               range;

    // The effect takes a number past a limit as the limit; say so.
    if (value <= 0.0 || value >= 1.0) {
        // Only a value at an end of the range is checked. For a stepped parameter without a unit,
        // the number asked for is compared with 0 and stepCount. Otherwise the asked text and the
        // effect's text for the value used are both read as numbers, and the ask counts as outside
        // only beyond the bound's half step. For example, with a bound of '20.0' (half step 0.05),
        // 20.04 gets no warning and 20.06 does.
        String128 boundText{};
        double bound = 0, boundStep = 0, askedStep = 0, asked = read.number;
        controller->getParamStringByValue(first, value, boundText);
        const std::string used = narrow(boundText);
        bool outside = false;
        if (read.isNumber && unit.empty() && info.stepCount > 0) {
            // A switch or a choice by number: 0 to its step count.
            outside = value <= 0.0 ? asked < 0.0 : asked > double(info.stepCount);
        } else if (read.isNumber && leadingNumber(read.plain, asked, askedStep) &&
                   leadingNumber(used, bound, boundStep)) {
            outside = value <= 0.0 ? asked < bound - boundStep : asked > bound + boundStep;
        }
        if (outside)
            paramWarnings.push_back("--param " + name + "=" + valueText + " is outside " + range + "; " + used +
                                    withUnit + " was used");
    }
    // Every ID in the group gets the same normalized value.
    for (ParamID id : it->second)
        controller->setParamNormalized(id, value);
    return {};
}

// The checks run in order: the effect is loaded, the input has 1 or 2 channels, and the rate and
// block length are valid. Then the effect must accept 64-bit samples, the setup, and a stereo
// input and output on its first buses, whatever the input's channel count.
std::string CVST3Engine::prepare(double sampleRate, int maxBlockFrames, int channels)
{
    if (!processor)
        return "the effect is not loaded";
    if (channels < 1 || channels > 2)
        return "the reverb takes mono or stereo input, not " + std::to_string(channels) + " channels";
    // !(sampleRate > 0) also rejects NaN, as well as zero and negative rates.
    if (!(sampleRate > 0) || maxBlockFrames < 1)
        return "bad sample rate or block length";
    inputChannels = channels;
    preparedRate = sampleRate;
    // A mono input feeds both sides of the stereo bus. Realtime mode, as the
    // render has always run: offline, the instance raises its oversampling
    // and the output would no longer match earlier renders.
    ProcessSetup setup{kRealtime, kSample64, maxBlockFrames, sampleRate};
    if (processor->canProcessSampleSize(kSample64) != kResultOk)
        return "the effect cannot process 64-bit samples";
    if (processor->setupProcessing(setup) != kResultOk)
        return "the effect refused a sample rate of " + std::to_string(sampleRate);
    component->activateBus(kAudio, kInput, 0, 1);
    component->activateBus(kAudio, kOutput, 0, 1);
    SpeakerArrangement in = SpeakerArr::kStereo;
    SpeakerArrangement out = SpeakerArr::kStereo;
    if (processor->setBusArrangements(&in, 1, &out, 1) != kResultOk)
        return "the effect refused a stereo input and output";
    if (component->setActive(1) != kResultOk)
        return "the effect failed to start processing";
    // effect.active and, below, effect.processing are set only after each stage has succeeded.
    effect.active = true;
    // A call without frames, as hosts flush, hands the instance the stereo
    // layout before processing starts: the start then primes the channels
    // that will run, as the framework's own render does.
    double silence[2] = {0.0, 0.0};
    // Two one-value buffers give the zero-frame call real channel pointers; the call's result is
    // not checked.
    double* none[2] = {&silence[0], &silence[1]};
    runBlock(none, none, 0);
    if (processor->setProcessing(1) != kResultOk)
        return "the effect failed to start processing";
    effect.processing = true;
    return {};
}

// The tail is reported in samples at the prepared rate, so 96000 samples at 48000 Hz is 2 s.
// Without a positive prepared rate, 0 is returned.
double CVST3Engine::getReportedTailSeconds() const
{
    if (!processor || !(preparedRate > 0))
        return 0.0;
    return double(processor->getTailSamples()) / preparedRate;
}

// 0.150 s × 5 = 0.75 s, and × 1.02 gives 0.765 s.
double CVST3Engine::getLongestDelaySeconds() const
{
    // The ramps that lengthen the loops and output delays are not host
    // parameters, so the bound is the longest any program can set: 150 ms
    // grown 5 times, widened 2 % for the stereo width.
    return 0.150 * 5.0 * 1.02;
}

// Gives one row per --param name, eq-gain included, using the first ID's range and unit. A name
// whose first ID the controller does not list is skipped. The infos map is filled once and keyed
// by ID, so the rows need no second pass over the controller.
std::vector<CRenderEngine::ParamInfo> CVST3Engine::listParams() const
{
    std::vector<ParamInfo> list;
    if (!controller)
        return list;
    std::map<ParamID, ParameterInfo> infos;
    for (int32 i = 0; i < controller->getParameterCount(); ++i) {
        ParameterInfo p{};
        if (controller->getParameterInfo(i, p) == kResultOk)
            infos[p.id] = p;
    }
    for (const auto& [name, ids] : params) {
        auto found = infos.find(ids.front());
        if (found == infos.end())
            continue;
        const ParameterInfo& p = found->second;
        String128 lo{}, hi{};
        controller->getParamStringByValue(p.id, 0.0, lo);
        controller->getParamStringByValue(p.id, 1.0, hi);
        const std::string unit = narrow(p.units);
        ParamInfo row;
        row.name = name;
        row.label = labels.at(name);
        row.range = narrow(lo) + " to " + narrow(hi) + (unit.empty() ? "" : " " + unit);
        list.push_back(row);
    }
    return list;
}

// Both buses always claim two channels, matching the stereo arrangement set in prepare(), so the
// caller must pass two input and two output pointers. The zeroed ProcessData passes no parameter
// changes or events.
tresult CVST3Engine::runBlock(double* const* in, double* const* out, int frames)
{
    AudioBusBuffers inBus{};
    AudioBusBuffers outBus{};
    inBus.numChannels = outBus.numChannels = 2;
    inBus.channelBuffers64 = const_cast<double**>(in);
    outBus.channelBuffers64 = const_cast<double**>(out);
    ProcessData data{};
    data.processMode = kRealtime;
    data.symbolicSampleSize = kSample64;
    data.numSamples = frames;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
    return processor->process(data);
}

void CVST3Engine::process(const double* const* inputs, double* const* outputs, int frames)
{
    // With mono input, the same buffer is given to both input channels.
    double* in[2] = {const_cast<double*>(inputs[0]), const_cast<double*>(inputs[inputChannels == 1 ? 0 : 1])};
    double* out[2] = {outputs[0], outputs[1]};
    // When the effect reports a failure, the block is written as silence and not left as the
    // buffers were.
    if (runBlock(in, out, frames) != kResultOk) {
        for (double* channel : out)
            std::fill(channel, channel + frames, 0.0);
    }
}

// The file size is checked against MaxStateBytes before the buffer is sized, then the file is read
// whole into memory and handed to the component. Only when the component accepts it does the
// controller receive the same bytes.
std::string CVST3Engine::loadState(const std::string& path)
{
    if (!component)
        return "the effect is not loaded";
    // The reader refuses a FIFO or a device, as it does for every input,
    // and the size is checked before anything is read.
    CFileReader file;
    long long size = 0;
    long code = file.open(CString::fromUTF8(path.c_str()), false);
    if (!code)
        code = file.getSize(size);
    if (code)
        return "cannot read the state file '" + path + "': " + errorMessageOf(code);
    if (size > MaxStateBytes)
        return "'" + path + "' is too large to be a state of this effect";
    vst3host::MemoryStream stream;
    stream.bytes.resize(size_t(size));
    if (size > 0 && (code = file.read(stream.bytes.data(), int(size))))
        return "cannot read the state file '" + path + "': " + errorMessageOf(code);
    // An empty file gets its own message and never reaches setState().
    if (stream.bytes.empty())
        return "the state file '" + path + "' is empty";
    if (component->setState(&stream) != kResultOk)
        return "the state in '" + path + "' is damaged or not a state of this effect; nothing was restored";
    // The controller side of a host's restore.
    stream.pos = 0;
    controller->setComponentState(&stream);
    return {};
}

std::string CVST3Engine::saveState(const std::string& path)
{
    if (!component)
        return "the effect is not loaded";
    // The state is gathered in memory first, so a refused or empty state is reported before any
    // file is opened.
    vst3host::MemoryStream stream;
    if (component->getState(&stream) != kResultOk || stream.bytes.empty())
        return "the effect did not give its state";
    // A regular file (or a new one) is replaced through a temporary file
    // beside it, so a failed write keeps an older state; anything else (a
    // FIFO, a device) is written in place rather than renamed over.
    CFileWriter file;
    long code =
        file.openReplace(CString::fromUTF8(path.c_str()), CFileWriter::ESpecialTarget::Wait, CFileWriter::UserFileMode);
    if (!code)
        code = file.write(stream.bytes.data(), static_cast<int>(stream.bytes.size()));
    if (!code)
        code = file.commit();
    // discard() runs when the open, the write or the commit fails.
    if (code) {
        file.discard();
        return "cannot write the state file '" + path + "': " + errorMessageOf(code);
    }
    return {};
}

} // namespace ziq
