#include "CRenderJob.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sys/stat.h>
#include <vector>

#include "Core/App/CErrorCodeInfo.h"
#include "Other/Wave/CWaveFile.h"

namespace ziq {

std::string errorMessageOf(long code)
{
    CString text;
    if (!isError(code, text, false))
        return {};
    auto utf8 = text.convertToUTF8();
    std::string message(reinterpret_cast<const char*>(utf8.data));
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
        message.pop_back();
    return message;
}

namespace {

// Channel buffers of one block, with the pointer arrays the engine takes.
struct Buffers {
    std::vector<std::vector<double>> data;
    std::vector<double*> pointers;

    // Each channel zeroed in place: a copied prototype would touch every
    // page twice.
    Buffers(int channels, int frames) : data(channels), pointers(channels)
    {
        for (int c = 0; c < channels; ++c) {
            data[c].assign(frames, 0.0);
            pointers[c] = data[c].data();
        }
    }
    void clear(int frames)
    {
        for (auto& channel : data)
            std::fill(channel.begin(), channel.begin() + frames, 0.0);
    }
};

// Whether two names lead to one file (hard links and symbolic links too).
bool isSameFile(const std::string& a, const std::string& b)
{
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Whether a name asks for what the render writes: RIFF WAVE (RF64 for
// ".rf64", and past 4 GB), or no extension.
bool isWaveName(const std::string& path)
{
    const std::string extension = CRenderOptions::extensionOf(path);
    return extension.empty() || extension == "wav" || extension == "wave" || extension == "rf64";
}

// Takes NaN and infinity as silence; returns how many there were.
long long replaceNonFinite(Buffers& buffers, int frames)
{
    long long count = 0;
    for (auto& channel : buffers.data) {
        for (int i = 0; i < frames; ++i) {
            if (!std::isfinite(channel[i])) {
                channel[i] = 0.0;
                ++count;
            }
        }
    }
    return count;
}

std::string decibels(double level)
{
    char text[32];
    std::snprintf(text, sizeof text, "%+.2f dBFS", 20.0 * std::log10(level));
    return text;
}

class Progress {
public:
    Progress(std::FILE* out, long long total) : out(total > 0 ? out : nullptr), total(total) {}
    void update(long long done)
    {
        if (!out)
            return;
        const int percent = static_cast<int>(done * 100 / total);
        if (percent / 10 != shown / 10) {
            shown = percent;
            std::fprintf(out, "\rrendering: %3d%%", percent);
            std::fflush(out);
        }
    }
    void finish()
    {
        if (out && shown >= 0)
            std::fputs("\n", out);
    }

private:
    std::FILE* out;
    long long total;
    int shown = -1;
};

} // namespace

std::string CRenderJob::run(const CRenderOptions& options, CRenderEngine& engine, std::FILE* progressOut)
{
    inputFrames = 0;
    tailFrames = 0;
    nonFiniteSamples = 0;
    clippedSamples = 0;
    clipPeak = 0.0;
    warnings.clear();
    engine.paramWarnings.clear();
    const auto stopped = [&] { return stopRequest && *stopRequest != 0; };
    if (!isWaveName(options.outputPath))
        return "'" + options.outputPath +
               "' does not name a file the render writes: it writes RIFF WAVE (RF64 past 4 GB), "
               "so give the output the extension .wav, .wave or .rf64, or none (Wave64, .w64, is read, not written)";
    // Checked before anything is read: the render would replace its input.
    if (isSameFile(options.inputPath, options.outputPath))
        return "'" + options.outputPath +
               "' is the input file; the render would replace it, so give another "
               "output name";
    if (!options.stateOut.empty() &&
        (options.stateOut == options.inputPath || options.stateOut == options.outputPath ||
         isSameFile(options.stateOut, options.inputPath) || isSameFile(options.stateOut, options.outputPath)))
        return "the state file '" + options.stateOut + "' would replace the input or the output; give another name";
    std::string problem;
    if (!options.stateIn.empty())
        problem = engine.loadState(options.stateIn);
    if (problem.empty() && (options.hasProgram || options.stateIn.empty()))
        problem = engine.selectProgram(options.program);
    for (size_t i = 0; problem.empty() && i < options.params.size(); ++i)
        problem = engine.setParam(options.params[i].first, options.params[i].second);
    if (!problem.empty())
        return problem;

    CWaveFile input;
    // A pipe or a FIFO named as the input is read as the stream it is.
    if (long code = input.loadFile(CString::fromUTF8(options.inputPath.c_str()), true))
        return "cannot read '" + options.inputPath + "': " + errorMessageOf(code);
    const double rate = input.sampleRate;
    if (!(rate > 0))
        return "cannot render '" + options.inputPath + "': its header gives no sample rate (0 Hz)";
    if (!(rate <= MaxSampleRate))
        return "cannot render '" + options.inputPath + "': its sample rate of " + std::to_string(std::llround(rate)) +
               " Hz is above the " + std::to_string(std::llround(MaxSampleRate)) + " Hz a host runs at";
    const int inChannels = input.channelCount;
    const int block = options.block;
    if (!(problem = engine.prepare(rate, block, inChannels)).empty())
        return problem;
    const int outChannels = engine.getOutputChannels();

    CWaveFile output;
    output.inheritFormat(input);
    output.channelCount = outChannels;
    output.blockAlign = outChannels * input.physicalBits / 8;
    if (outChannels != inChannels)
        output.channelMask = outChannels == 2 ? 0x3 : 0;
    // A pipe gets the sizes before the data: known with a fixed tail.
    output.writeRF64 = CRenderOptions::extensionOf(options.outputPath) == "rf64";
    if (options.hasTail && !input.isInputStream)
        output.streamFrameCount = input.frameCount + std::llround(options.tailSeconds * rate);
    if (long code = output.saveFile(CString::fromUTF8(options.outputPath.c_str())))
        return "cannot write '" + options.outputPath + "': " + errorMessageOf(code);

    // The file is read and written a chunk of whole blocks at a time, the
    // engine run in blocks of the asked length within it: the engine sees
    // the blocks it always saw. The reader and the writer buffer on their
    // own, so chunks stay short: a short render's time goes mostly to first
    // touches of fresh pages, and a long one keeps its buffers in the cache.
    const long long fileBlocks = std::max(1LL, (input.frameCount + block - 1) / block);
    const long long bufferBlocks = std::max(1, ChunkFrames / block);
    const int chunk = block * static_cast<int>(std::min(bufferBlocks, fileBlocks));
    Buffers in(inChannels, chunk);
    Buffers out(outChannels, chunk);
    std::vector<const double*> inAt(inChannels);
    std::vector<double*> outAt(outChannels);
    auto fail = [&](long code) {
        output.discardOutFile();
        return "cannot write '" + options.outputPath + "': " + errorMessageOf(code);
    };
    auto interrupted = [&] {
        output.discardOutFile();
        return std::string("interrupted; no output written");
    };

    // A stream's length is known only at its end: no share of it to show.
    Progress progress(
        !input.isInputStream && rate * ProgressSeconds < static_cast<double>(input.frameCount) ? progressOut : nullptr,
        input.frameCount);
    for (;;) {
        if (stopped()) {
            progress.finish();
            return interrupted();
        }
        int got = 0;
        if (long code = input.readData(in.pointers.data(), chunk, got)) {
            output.discardOutFile();
            return "cannot read '" + options.inputPath + "': " + errorMessageOf(code);
        }
        if (got <= 0)
            break;
        // Integers decode to finite values only.
        if (input.isFloat)
            nonFiniteSamples += replaceNonFinite(in, got);
        for (int done = 0; done < got; done += block) {
            if (done > 0 && stopped()) {
                progress.finish();
                return interrupted();
            }
            for (int c = 0; c < inChannels; ++c)
                inAt[c] = in.pointers[c] + done;
            for (int c = 0; c < outChannels; ++c)
                outAt[c] = out.pointers[c] + done;
            engine.process(inAt.data(), outAt.data(), std::min(block, got - done));
        }
        if (long code = output.writeData(out.pointers.data(), got))
            return fail(code);
        inputFrames += got;
        progress.update(inputFrames);
    }
    progress.finish();

    // The tail: silence in, until the fixed length or until the output has
    // stayed quiet long enough.
    in.clear(block);
    const long long fixedTail = options.hasTail ? std::llround(options.tailSeconds * rate) : -1;
    const double reportedTail = engine.getReportedTailSeconds();
    const double autoTail =
        reportedTail > 0 ? std::min(reportedTail, CRenderOptions::MaxTailSeconds) : MaxAutoTailSeconds;
    const long long maxTail = options.hasTail ? fixedTail : std::llround(autoTail * rate);
    // Quiet for longer than the engine's longest delay: a shorter stretch
    // may be the gap before the next echo.
    const double longestDelay = std::max(0.0, engine.getLongestDelaySeconds());
    const long long quietNeeded = std::llround((QuietSeconds + longestDelay) * rate);
    long long quietRun = 0;
    while (tailFrames < maxTail && (options.hasTail || quietRun < quietNeeded)) {
        if (stopped())
            return interrupted();
        const int frames = static_cast<int>(std::min<long long>(block, maxTail - tailFrames));
        engine.process(in.pointers.data(), out.pointers.data(), frames);
        int used = frames;
        if (!options.hasTail) {
            for (int i = 0; i < frames; ++i) {
                bool quiet = true;
                for (int c = 0; c < outChannels && quiet; ++c)
                    quiet = std::fabs(out.data[c][i]) < QuietLevel;
                quietRun = quiet ? quietRun + 1 : 0;
                if (quietRun >= quietNeeded) {
                    used = i + 1;
                    break;
                }
            }
        }
        if (long code = output.writeData(out.pointers.data(), used))
            return fail(code);
        tailFrames += used;
    }
    if (stopped())
        return interrupted();
    // Before the output is final, so that a state that cannot be written
    // leaves no output either.
    if (!options.stateOut.empty() && !(problem = engine.saveState(options.stateOut)).empty()) {
        output.discardOutFile();
        return problem;
    }
    if (long code = output.finalize())
        return fail(code);

    clippedSamples = output.clipCount;
    clipPeak = output.clipPeak;
    warnings = engine.paramWarnings;
    for (int i = 0; i < input.readWarnings.getItemCount(); ++i) {
        auto utf8 = input.readWarnings[i].convertToUTF8();
        warnings.push_back("'" + options.inputPath + "': " + reinterpret_cast<const char*>(utf8.data) +
                           "; its audio was read");
    }
    if (input.isDataSizeRepaired || input.isRiffSizeRepaired)
        warnings.push_back("'" + options.inputPath +
                           "' claims more data than it holds (a stream of unknown length); it was read to its end, " +
                           std::to_string(input.frameCount) + " frames");
    if (input.frameCount == 0)
        warnings.push_back("'" + options.inputPath + "' holds no sample frames; only the reverb's tail was rendered");
    if (nonFiniteSamples > 0)
        warnings.push_back("'" + options.inputPath + "' holds " + std::to_string(nonFiniteSamples) +
                           " non-finite samples (NaN or infinity); they were rendered as silence");
    if (clippedSamples > 0) {
        std::string peak = clipPeak > 0.0 ? " (peak " + decibels(clipPeak) + ")" : "";
        warnings.push_back("'" + options.outputPath + "' output clipped " + std::to_string(clippedSamples) +
                           " samples" + peak + "; lower the level or render a floating-point file");
    }
    return {};
}

} // namespace ziq
