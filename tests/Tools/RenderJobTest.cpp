// The render tool's job: options, the block loop, the tail, formats, errors
// and the demo signal, through small stand-in engines.
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "CDemoSignal.h"
#include "CRenderJob.h"
#include "Core/FileTestSupport.h"
#include "Other/Wave/CWaveFile.h"
#include "WaveTestSupport.h"

namespace {

using ziq::CRenderEngine;
using ziq::CRenderJob;
using ziq::CRenderOptions;
using ziqtest::impulse;
using ziqtest::readWave;
using ziqtest::Wave;
using ziqtest::writeWave;

// Stereo (or wider) out: each output channel takes its input channel (mono
// feeds all) plus a feedback echo with the given gain.
class EchoEngine : public CRenderEngine {
public:
    // Gain on the delayed output fed back into each channel; setParam replaces it with std::stod
    // of the given value, and 1.0 makes echoes that never decay.
    double feedback = 0.5;
    // Delay in frames; prepare sizes every channel's ring to this length, so a test must set it
    // before run prepares the engine.
    int delay = 10;
    // Largest frame count of any process call, so a test can check that no block went beyond the
    // asked size.
    int maxFrames = 0;
    // Last number passed to selectProgram, recorded even when it is refused; -1 until that call.
    int program = -1;
    std::vector<std::pair<std::string, std::string>> params;
    // Returned by prepare after the rings are already sized, so a test can make preparation fail
    // with a message of its choosing.
    std::string prepareProblem;
    // Reported through getLongestDelaySeconds and kept apart from delay, so a test sets both to
    // agree.
    double longestDelay = 0.0;
    // Raises *stop to this signal once this many blocks have run (0: never).
    int stopAfterBlocks = 0;
    // Flag shared with the job's stopRequest; volatile sig_atomic_t is the type a signal handler
    // may write.
    volatile std::sig_atomic_t* stop = nullptr;
    // Count of process calls so far, compared against stopAfterBlocks.
    int blocks = 0;
    // Lets a test check that the job refused its input without ever calling prepare.
    bool prepared = false;
    // The frames of each process call.
    std::vector<int> calls;

    // Numbers 0 to 3 are accepted with an empty string; anything higher gives a message, e.g. 9
    // gives "program 9 does not exist".
    std::string selectProgram(int p) override
    {
        program = p;
        return p > 3 ? "program " + std::to_string(p) + " does not exist" : "";
    }
    // Only the name "feedback" is accepted; a rejected name leaves params and feedback unchanged.
    std::string setParam(const std::string& name, const std::string& value) override
    {
        if (name != "feedback")
            return "unknown parameter '" + name + "'; valid: feedback";
        params.emplace_back(name, value);
        feedback = std::stod(value);
        return {};
    }
    // Rate and block size are ignored; outputs are at least two, so mono becomes stereo while
    // wider input keeps its width, and each ring is refilled with zeros.
    std::string prepare(double, int, int inputChannels) override
    {
        in = inputChannels;
        out = std::max(2, inputChannels);
        lines.assign(out, std::vector<double>(delay, 0.0));
        prepared = true;
        return prepareProblem;
    }
    int getOutputChannels() const override { return out; }
    double getLongestDelaySeconds() const override { return longestDelay; }
    std::vector<ParamInfo> listParams() const override { return {{"feedback", "Feedback", "0..1"}}; }
    // Each channel keeps a ring of delay frames, so y[i] = x[i] + feedback · y[i - delay]; with
    // delay 10 and feedback 0.5, an impulse of 0.5 at frame 0 gives 0.25 at frame 10.
    void process(const double* const* inputs, double* const* outputs, int frames) override
    {
        maxFrames = std::max(maxFrames, frames);
        calls.push_back(frames);
        // The counter is raised before the comparison, so stopAfterBlocks 2 sets the flag during
        // the second call, and that block is still processed in full.
        if (++blocks == stopAfterBlocks && stop)
            *stop = SIGINT;
        for (int c = 0; c < out; ++c) {
            for (int i = 0; i < frames; ++i) {
                // Because pos cycles with period delay, the slot still holds the output of exactly
                // delay frames ago until it is overwritten here.
                double& slot = lines[c][pos[c]];
                // A mono input is read for every output channel, which is how one input channel
                // yields two identical outputs.
                const double y = inputs[in == 1 ? 0 : c][i] + feedback * slot;
                slot = y;
                pos[c] = (pos[c] + 1) % delay;
                outputs[c][i] = y;
            }
        }
    }

private:
    // Input channel count from prepare, used only to pick between mono fan-out and one input per
    // output.
    int in = 0;
    int out = 2;
    std::vector<std::vector<double>> lines;
    // Per-channel ring positions; prepare does not reset them, they only advance modulo delay.
    int pos[8] = {};
};

// Builds options with only the two paths set, so every other option keeps its default.
CRenderOptions options(const std::string& in, const std::string& out)
{
    CRenderOptions o;
    o.inputPath = in;
    o.outputPath = out;
    return o;
}

TEST(RenderOptionsTest, ParsesAndRefusesTable)
{
    // One argument list and the exact problem text parse must return for it.
    struct Case {
        std::vector<const char*> args;
        std::string problem; // "" when accepted
    };
    // Options come as separate values or joined with '=', and a number check refuses trailing text
    // ('12x') as well as values outside its range.
    const Case cases[] = {
        {{"in.wav", "out.wav"}, ""},
        {{"in.wav", "out.wav", "--program", "3", "--param", "time=1500", "--param=width=50", "--tail=2.5", "--block",
          "64"},
         ""},
        {{"in.wav"}, "an input and an output file are needed"},
        {{"a", "b", "c"}, "too many file names"},
        {{"a", "b", "--bogus"}, "unknown option '--bogus'"},
        {{"a", "b", "--block"}, "option '--block' needs a value"},
        {{"a", "b", "--block", "0"}, "--block takes a number of frames from 1 to 8192, not '0'"},
        {{"a", "b", "--block", "8193"}, "--block takes a number of frames from 1 to 8192, not '8193'"},
        {{"a", "b", "--block", "12x"}, "--block takes a number of frames from 1 to 8192, not '12x'"},
        {{"a", "b", "--program", "-1"}, "--program takes a program number from 0, not '-1'"},
        {{"a", "b", "--tail", "nan"}, "--tail takes seconds from 0 to 3600, not 'nan'"},
        {{"a", "b", "--tail", "-1"}, "--tail takes seconds from 0 to 3600, not '-1'"},
        {{"a", "b", "--param", "time"}, "--param takes NAME=VALUE, not 'time'"},
        {{"a", "b", "--param", "=5"}, "--param takes NAME=VALUE, not '=5'"},
        {{"a", "b", "--state-in", "s", "--state-out=t", "--module", "m.vst3", "--engine", "framework"}, ""},
        {{"a", "b", "--state-in"}, "option '--state-in' needs a value"},
        {{"a", "b", "--state-out="}, "option '--state-out' needs a file name"},
        {{"a", "b", "--module", ""}, "option '--module' needs a file name"},
        {{"a", "b", "--engine", "vst2"}, "--engine takes module or framework, not 'vst2'"},
    };
    // Each case gets a program name prepended as argv[0]; the argument count is streamed so a
    // failing case can be told apart.
    for (const auto& c : cases) {
        std::vector<const char*> argv = {"quendralux-render"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        CRenderOptions o;
        EXPECT_EQ(o.parse(static_cast<int>(argv.size()), argv.data()), c.problem) << c.args.size();
    }
    // Parses one accepted line again and checks the fields it fills; "--param=w=a=b" splits only
    // at the first '=' after the name, giving w and a=b.
    const char* argv[] = {"r",         "in.wav",        "out.wav",    "--program", "3", "--param",
                          "time=1500", "--param=w=a=b", "--tail=2.5", "--block",   "64"};
    CRenderOptions o;
    ASSERT_EQ(o.parse(11, argv), "");
    EXPECT_EQ(o.inputPath, "in.wav");
    EXPECT_EQ(o.outputPath, "out.wav");
    EXPECT_EQ(o.program, 3);
    ASSERT_EQ(o.params.size(), 2u);
    EXPECT_EQ(o.params[0], std::make_pair(std::string("time"), std::string("1500")));
    EXPECT_EQ(o.params[1], std::make_pair(std::string("w"), std::string("a=b")));
    EXPECT_TRUE(o.hasTail);
    EXPECT_DOUBLE_EQ(o.tailSeconds, 2.5);
    EXPECT_EQ(o.block, 64);
    EXPECT_TRUE(o.hasProgram);
    // No --engine option was given, so "module" is the default.
    EXPECT_EQ(o.engine, "module");

    // Without --program a restored state keeps its own.
    const char* state[] = {"r", "in.wav", "out.wav", "--state-in", "s.bin", "--state-out", "t.bin", "--module=m"};
    // With --state-in and no --program, hasProgram stays false.
    CRenderOptions st;
    ASSERT_EQ(st.parse(8, state), "");
    EXPECT_FALSE(st.hasProgram);
    EXPECT_EQ(st.stateIn, "s.bin");
    EXPECT_EQ(st.stateOut, "t.bin");
    EXPECT_EQ(st.modulePath, "m");

    // --help is accepted with no file names at all and only sets wantsHelp.
    const char* help[] = {"r", "--help"};
    CRenderOptions h;
    EXPECT_EQ(h.parse(2, help), "");
    EXPECT_TRUE(h.wantsHelp);
}

// The usage names every option the parser takes, and the parser takes every
// option of its table (a value after those that take one).
TEST(RenderOptionsTest, TheUsageNamesEveryOptionTheParserTakes)
{
    // Each option must appear in the usage after two spaces and before one, as a listed entry
    // rather than inside other text.
    const std::string usage = CRenderOptions::usage("quendralux-render");
    for (const auto& option : CRenderOptions::optionNames()) {
        SCOPED_TRACE(option.name);
        EXPECT_NE(usage.find(std::string("  ") + option.name + " "), std::string::npos) << usage;
        // Both the name and the alias are tried; a null alias is skipped.
        for (const char* word : {option.name, option.alias}) {
            if (!word)
                continue;
            std::vector<const char*> argv = {"r", "in.wav", "out.wav", word};
            // --engine only takes module or framework; "1=1" suits --param and any file-name
            // option, and a range complaint for a number option still passes, since only unknown
            // or value-less options fail here.
            if (!option.flag)
                argv.push_back(std::string(word) == "--engine" ? "framework" : "1=1");
            CRenderOptions o;
            const std::string problem = o.parse(static_cast<int>(argv.size()), argv.data());
            EXPECT_EQ(problem.find("unknown option"), std::string::npos) << problem;
            EXPECT_EQ(problem.find("needs a value"), std::string::npos) << problem;
            if (option.flag) {
                // flag is a pointer to a bool member, so every flag option must turn its own field
                // on.
                EXPECT_TRUE(o.*option.flag);
            }
        }
    }
}

TEST(RenderJobTest, MonoFloatInputGivesStereoFloatWithTheTailUntilQuiet)
{
    ziqtest::TempDir dir;
    const std::string in = dir.path("in.wav"), out = dir.path("out.wav");
    ASSERT_EQ(writeWave(in, 1000.0, 1, 32, true, impulse(1, 50)), "");
    EchoEngine engine;
    auto o = options(in, out);
    // A block of 7 frames does not divide the 50 input frames, and maxFrames 7 shows no call was
    // longer than asked.
    o.block = 7;
    CRenderJob job;
    ASSERT_EQ(job.run(o, engine, nullptr), "");
    EXPECT_EQ(engine.maxFrames, 7);

    Wave w = readWave(out);
    EXPECT_TRUE(w.isFloat);
    EXPECT_EQ(w.bits, 32);
    EXPECT_EQ(w.channels, 2);
    EXPECT_EQ(w.rate, 1000.0);
    // Echoes of 0.5 · 0.5^k every 10 frames: the last one above -90 dBFS is
    // k = 13 at frame 130, and the render ends after 100 quiet frames.
    const long long frames = static_cast<long long>(w.data[0].size());
    // -90 dBFS is about 3.16e-5; 0.5 · 0.5^13 ≈ 6.1e-5 is above it, 0.5 · 0.5^14 ≈ 3.05e-5 is
    // below, so frame 130 is the last loud one and 130 + 1 + 100 = 231 frames: 50 input and 181
    // tail.
    EXPECT_EQ(job.inputFrames, 50);
    EXPECT_EQ(frames, job.inputFrames + job.tailFrames);
    EXPECT_EQ(frames, 231);
    for (int c = 0; c < 2; ++c) {
        EXPECT_FLOAT_EQ(w.data[c][0], 0.5f);
        EXPECT_FLOAT_EQ(w.data[c][130], static_cast<float>(0.5 * std::pow(0.5, 13)));
        // The echo at 140 is below the quiet level yet still nonzero, so quiet samples are written
        // as rendered, not cut to zero.
        EXPECT_GT(w.data[c][140], 0.0);
        for (long long i = 131; i < frames; ++i)
            EXPECT_LT(std::fabs(w.data[c][i]), CRenderJob::QuietLevel) << i;
    }
}

TEST(RenderJobTest, PcmStaysPcmAndAFixedTailHasItsLength)
{
    ziqtest::TempDir dir;
    const std::string in = dir.path("in.wav"), out = dir.path("out.wav");
    // 16-bit PCM stereo at 8000 Hz with 100 frames, so the fixed tails of 0 and 0.25 s add 0 and
    // 2000 frames.
    ASSERT_EQ(writeWave(in, 8000.0, 2, 16, false, impulse(2, 100)), "");
    for (double tail : {0.0, 0.25}) {
        EchoEngine engine;
        auto o = options(in, out);
        o.hasTail = true;
        o.tailSeconds = tail;
        CRenderJob job;
        ASSERT_EQ(job.run(o, engine, nullptr), "");
        Wave w = readWave(out);
        EXPECT_FALSE(w.isFloat);
        EXPECT_EQ(w.bits, 16);
        EXPECT_EQ(w.channels, 2);
        EXPECT_EQ(w.data[0].size(), 100u + static_cast<size_t>(tail * 8000));
        // The right channel's first echo, 0.5 · 0.5, lands at frame 10; the tolerance is two
        // 16-bit steps of 1/32768.
        EXPECT_NEAR(w.data[1][10], 0.25, 1.0 / 16384);
    }
}

TEST(RenderJobTest, TheEngineGetsTheAskedBlocksWhateverTheFileIsReadIn)
{
    // Files longer than the reader's buffer and shorter than it or than a
    // block; blocks that divide the buffer, that do not, and that pass it:
    // every call but the input's last and the tail's has the asked length,
    // and every frame lands where it belongs.
    ziqtest::TempDir dir;
    const int tail = 500;
    // Lengths that cross the reader's buffer twice, fall inside it, are shorter than most blocks,
    // and are a single frame.
    for (int frames : {2 * ziq::CWaveFile::BufferFrames + 1234, 4800, 100, 1}) {
        SCOPED_TRACE(frames);
        const std::string in = dir.path("in" + std::to_string(frames) + ".wav");
        // Each channel has its own sine frequency, so a channel swap or misplaced frame changes
        // the output.
        std::vector<std::vector<double>> signal(2, std::vector<double>(frames));
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < frames; ++i)
                signal[c][i] = 0.4 * std::sin(0.01 * i * (c + 1));
        // 64-bit float makes the round trip exact, which the exact comparison of data against
        // expected needs.
        ASSERT_EQ(writeWave(in, 1000.0, 2, 64, true, signal), "");
        // The echo engine's output, y[i] = x[i] + 0.5 y[i - 10].
        std::vector<std::vector<double>> expected(2, std::vector<double>(frames + tail, 0.0));
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < frames + tail; ++i)
                expected[c][i] = (i < frames ? signal[c][i] : 0.0) + (i >= 10 ? 0.5 * expected[c][i - 10] : 0.0);
        // Block 1 is the smallest and 8192 the largest the parser accepts; 8191 cannot divide a
        // power-of-two buffer.
        for (int block : {1, 512, 3000, 8191, 8192}) {
            SCOPED_TRACE(block);
            const std::string out = dir.path("out" + std::to_string(block) + ".wav");
            EchoEngine engine;
            auto o = options(in, out);
            o.block = block;
            o.hasTail = true;
            o.tailSeconds = tail / 1000.0;
            CRenderJob job;
            ASSERT_EQ(job.run(o, engine, nullptr), "");
            // Full blocks, then the remainder, then the tail in blocks of its own; e.g. 4800
            // frames at block 3000 give 3000, 1800 and then 500, so the tail never fills the
            // input's short last block.
            std::vector<int> calls(frames / block, block);
            if (frames % block)
                calls.push_back(frames % block);
            for (int left = tail; left > 0; left -= block)
                calls.push_back(std::min(left, block));
            EXPECT_EQ(engine.calls, calls);
            EXPECT_EQ(readWave(out).data, expected);
        }
    }
}

// At the tail the engine reports to hosts, or at 30 s when it reports none.
TEST(RenderJobTest, AnEndlessTailStopsAtTheReportedTail)
{
    // Adds a reported tail to the echo engine; with feedback 1.0 the output never goes quiet, so
    // only this length ends the render.
    struct ReportingEngine : EchoEngine {
        double reported = 0.0;
        double getReportedTailSeconds() const override { return reported; }
    };
    ziqtest::TempDir dir;
    const std::string in = dir.path("in.wav"), out = dir.path("out.wav");
    ASSERT_EQ(writeWave(in, 100.0, 1, 32, true, impulse(1, 5)), "");
    // At 100 Hz: nothing reported gives the 30 s default, 3000 frames; 40 s is kept above that,
    // 4000 frames; 2.5 s gives 250.
    for (auto const& [reported, frames] : {std::pair{0.0, 3000}, {40.0, 4000}, {2.5, 250}}) {
        SCOPED_TRACE(reported);
        ReportingEngine engine;
        engine.feedback = 1.0;
        engine.reported = reported;
        CRenderJob job;
        ASSERT_EQ(job.run(options(in, out), engine, nullptr), "");
        EXPECT_EQ(job.tailFrames, frames);
        // The output holds the 5 input frames followed by the tail.
        EXPECT_EQ(readWave(out).data[0].size(), size_t(frames) + 5);
    }
}

TEST(RenderJobTest, ProgressOnlyForLongInputs)
{
    ziqtest::TempDir dir;
    // A 4 s input writes nothing to the progress stream while 6 s writes a line, so the length
    // threshold lies between them.
    for (int seconds : {4, 6}) {
        const std::string in = dir.path("in.wav"), out = dir.path("out.wav");
        ASSERT_EQ(writeWave(in, 1000.0, 1, 32, true, impulse(1, seconds * 1000)), "");
        // A temporary stream collects the progress text; rewind makes it readable from the start.
        std::FILE* progress = std::tmpfile();
        EchoEngine engine;
        CRenderJob job;
        ASSERT_EQ(job.run(options(in, out), engine, progress), "");
        std::rewind(progress);
        // The zeroed buffer and reading at most 511 bytes keep text terminated for the std::string
        // search.
        char text[512] = {};
        const size_t n = std::fread(text, 1, sizeof(text) - 1, progress);
        std::fclose(progress);
        if (seconds == 4) {
            EXPECT_EQ(n, 0u);
        } else {
            EXPECT_NE(std::string(text).find("rendering: 100%\n"), std::string::npos) << text;
        }
    }
}

TEST(RenderJobTest, FailuresLeaveNoOutputBehind)
{
    ziqtest::TempDir dir;
    const std::string in = dir.path("in.wav"), out = dir.path("out.wav");
    ASSERT_EQ(writeWave(in, 1000.0, 1, 32, true, impulse(1, 20)), "");
    // A short file the reader must refuse, giving the second "cannot read" case.
    ziqtest::writeFile(dir.path("damaged.wav"), "RIFF\x10\0\0\0WAVEfmt \x40\0\0\0xx");
    // A previous output with known contents shows whether a failed run replaced or removed it.
    ziqtest::writeFile(out, "kept");

    struct Case {
        std::string input;
        std::string output;
        std::string program; // "" or a number
        std::vector<std::pair<std::string, std::string>> params;
        std::string prepareProblem;
        std::string messageStart;
    };
    const Case cases[] = {
        {dir.path("missing.wav"), out, "", {}, "", "cannot read '" + dir.path("missing.wav") + "': "},
        {dir.path("damaged.wav"), out, "", {}, "", "cannot read '" + dir.path("damaged.wav") + "': "},
        {in, dir.path("no/such/folder/out.wav"), "", {}, "", "cannot write '" + dir.path("no/such/folder/out.wav")},
        {in, out, "9", {}, "", "program 9 does not exist"},
        {in, out, "", {{"fedback", "1"}}, "", "unknown parameter 'fedback'; valid: feedback"},
        {in, out, "", {}, "sample rate 1000 Hz is not supported", "sample rate 1000 Hz is not supported"},
    };
    for (const auto& c : cases) {
        EchoEngine engine;
        engine.prepareProblem = c.prepareProblem;
        auto o = options(c.input, c.output);
        // An empty program maps to 0, a number the echo engine accepts.
        o.program = c.program.empty() ? 0 : std::stoi(c.program);
        o.params = c.params;
        CRenderJob job;
        const std::string problem = job.run(o, engine, nullptr);
        // Only the start is fixed, since the read and write cases append a reason from the system
        // or the reader.
        EXPECT_EQ(problem.compare(0, c.messageStart.size(), c.messageStart), 0) << problem;
        EXPECT_GT(problem.size(), c.messageStart.size() - 1) << problem;
        // The old output is untouched, and no temporary file is left.
        EXPECT_EQ(ziqtest::readFile(out), "kept") << problem;
        // The three entries are in.wav, damaged.wav and the kept out.wav.
        EXPECT_EQ(dir.list().size(), 3u) << problem;
    }
}

// Echoes 300 frames apart at 1000 Hz: the quiet gaps between them are longer
// than 100 ms, so the tail waits for more than the engine's longest delay.
TEST(RenderJobTest, TheAutomaticTailOutwaitsTheLongestDelay)
{
    ziqtest::TempDir dir;
    const std::string in = dir.path("in.wav"), out = dir.path("out.wav");
    ASSERT_EQ(writeWave(in, 1000.0, 1, 32, true, impulse(1, 50)), "");
    EchoEngine engine;
    // Echoes 300 frames apart put 13 · 300 = 3900 frames before the last loud one, the same level
    // as in the 10-frame test.
    engine.delay = 300;
    engine.longestDelay = 0.3;
    CRenderJob job;
    ASSERT_EQ(job.run(options(in, out), engine, nullptr), "");
    // The last echo above -90 dBFS is 0.5 · 0.5^13 at frame 3900, followed by
    // 100 ms beyond the longest delay.
    Wave w = readWave(out);
    // 3900 frames up to the last loud echo, plus that frame, plus 400 quiet frames: the 0.3 s
    // longest delay and 100 ms more at 1000 Hz; with no longest delay the wait was 100 frames.
    ASSERT_EQ(w.data[0].size(), 3900u + 400u + 1u);
    EXPECT_FLOAT_EQ(w.data[0][3900], static_cast<float>(0.5 * std::pow(0.5, 13)));
}

TEST(RenderJobTest, ClippedIntegerOutputIsReportedWithItsPeak)
{
    ziqtest::TempDir dir;
    const std::string out = dir.path("out.wav");
    // 0.8 for 20 frames and its echo of 0.4 after 10: 10 frames of 1.2 on
    // each of two channels.
    std::vector<std::vector<double>> loud(1, std::vector<double>(20, 0.8));
    for (bool isFloat : {false, true}) {
        SCOPED_TRACE(isFloat);
        const std::string in = dir.path("in.wav");
        ASSERT_EQ(writeWave(in, 1000.0, 1, isFloat ? 32 : 16, isFloat, loud), "");
        EchoEngine engine;
        CRenderJob job;
        ASSERT_EQ(job.run(options(in, out), engine, nullptr), "");
        if (isFloat) {
            EXPECT_EQ(job.clippedSamples, 0);
            EXPECT_TRUE(job.warnings.empty());
            continue;
        }
        // 10 frames on each of 2 channels give 20 clipped samples; 20 · log10(1.2) ≈ 1.58 gives
        // the peak in the message, and 1e-4 allows for the input's 16-bit rounding of 0.8.
        EXPECT_EQ(job.clippedSamples, 20);
        EXPECT_NEAR(job.clipPeak, 1.2, 1e-4);
        ASSERT_EQ(job.warnings.size(), 1u);
        EXPECT_EQ(job.warnings[0], "'" + out +
                                       "' output clipped 20 samples (peak +1.58 dBFS); lower the level or "
                                       "render a floating-point file");
    }
}

TEST(RenderJobTest, NonFiniteInputIsRenderedAsSilenceAndCounted)
{
    ziqtest::TempDir dir;
    const std::string in = dir.path("in.wav"), out = dir.path("out.wav");
    std::vector<std::vector<double>> data = impulse(2, 40);
    // Three non-finite samples over both channels; each counts once, whatever its kind.
    data[0][5] = std::numeric_limits<double>::quiet_NaN();
    data[1][7] = std::numeric_limits<double>::infinity();
    data[1][30] = -std::numeric_limits<double>::infinity();
    ASSERT_EQ(writeWave(in, 1000.0, 2, 32, true, data), "");
    EchoEngine engine;
    CRenderJob job;
    ASSERT_EQ(job.run(options(in, out), engine, nullptr), "");
    EXPECT_EQ(job.nonFiniteSamples, 3);
    ASSERT_EQ(job.warnings.size(), 1u);
    EXPECT_EQ(job.warnings[0], "'" + in +
                                   "' holds 3 non-finite samples (NaN or infinity); they were rendered as "
                                   "silence");
    Wave w = readWave(out);
    for (auto const& channel : w.data)
        for (double v : channel)
            ASSERT_TRUE(std::isfinite(v));
    // The left channel's echo of the impulse is still 0.25 at frame 10; the NaN at frame 5 would
    // have spread into the echoes at 15, 25 and so on had it not been rendered as zero.
    EXPECT_FLOAT_EQ(w.data[0][10], 0.25f);
}

TEST(RenderJobTest, RatesAboveWhatHostsRunAreRefusedBeforeTheEngineIsPrepared)
{
    ziqtest::TempDir dir;
    const std::string in = dir.path("in.wav"), out = dir.path("out.wav");
    // 768000 Hz is the highest rate accepted; the higher ones must be refused before prepare and
    // leave no file.
    for (double rate : {768000.0, 768001.0, 4294967295.0}) {
        SCOPED_TRACE(rate);
        ASSERT_EQ(writeWave(in, rate, 2, 16, false, impulse(2, 2)), "");
        EchoEngine engine;
        auto o = options(in, out);
        o.hasTail = true;
        CRenderJob job;
        const std::string problem = job.run(o, engine, nullptr);
        if (rate == 768000.0) {
            EXPECT_EQ(problem, "");
            // The accepted rate writes an output, removed so that the later listings hold only
            // in.wav.
            std::filesystem::remove(out);
            continue;
        }
        // The rate is printed rounded to a whole number with std::llround.
        EXPECT_EQ(problem, "cannot render '" + in + "': its sample rate of " + std::to_string(std::llround(rate)) +
                               " Hz is above the 768000 Hz a host runs at");
        EXPECT_FALSE(engine.prepared);
        EXPECT_EQ(dir.list().size(), 1u);
    }
}

TEST(RenderJobTest, TheInputIsNeverTheOutput)
{
    ziqtest::TempDir dir;
    const std::string in = dir.path("in.wav");
    ASSERT_EQ(writeWave(in, 1000.0, 1, 32, true, impulse(1, 50)), "");
    const std::string stored = ziqtest::readFile(in);
    // The symbolic link's target is relative, so it resolves to in.wav in the same folder.
    ASSERT_EQ(symlink("in.wav", dir.path("link.wav").c_str()), 0);
    // A hard link shares the input's file under another name, so comparing names alone would not
    // refuse it.
    ASSERT_EQ(link(in.c_str(), dir.path("hard.wav").c_str()), 0);
    for (const std::string& out : {in, dir.path("link.wav"), dir.path("hard.wav"), dir.root() + "/./in.wav"}) {
        SCOPED_TRACE(out);
        EchoEngine engine;
        CRenderJob job;
        EXPECT_EQ(job.run(options(in, out), engine, nullptr),
                  "'" + out + "' is the input file; the render would replace it, so give another output name");
        EXPECT_EQ(ziqtest::readFile(in), stored);
        // The folder still holds only in.wav and the two links: no output or temporary file was
        // created.
        EXPECT_EQ(dir.list().size(), 3u);
    }
}

TEST(RenderJobTest, AStopRequestEndsTheRenderWithoutOutput)
{
    ziqtest::TempDir dir;
    const std::string in = dir.path("in.wav"), out = dir.path("out.wav");
    ASSERT_EQ(writeWave(in, 1000.0, 1, 32, true, impulse(1, 500)), "");
    // Stopped within the input and within a fixed tail.
    for (int after : {2, 70}) {
        SCOPED_TRACE(after);
        // One flag shared by engine and job; the engine raises it during block after and the job
        // must then stop before another process call.
        volatile std::sig_atomic_t stop = 0;
        EchoEngine engine;
        engine.stop = &stop;
        engine.stopAfterBlocks = after;
        auto o = options(in, out);
        o.block = 10;
        o.hasTail = true;
        o.tailSeconds = 10;
        CRenderJob job;
        job.stopRequest = &stop;
        EXPECT_EQ(job.run(o, engine, nullptr), "interrupted; no output written");
        // Exactly after calls were made, so no block runs once the flag is set.
        EXPECT_EQ(engine.blocks, after);
        // Neither an output nor a temporary file remains, only the input.
        EXPECT_EQ(dir.list(), std::vector<std::string>({"in.wav"}));
    }
}

TEST(DemoSignalTest, StereoClicksAndABurstTheSameEveryRun)
{
    // Two calls must give equal signals, so nothing random or time-dependent goes into it.
    auto a = ziq::CDemoSignal::generate();
    auto b = ziq::CDemoSignal::generate();
    ASSERT_EQ(a.size(), 2u);
    // 192000 frames, which the written file shows are 4 s at 48000 Hz.
    ASSERT_EQ(a[0].size(), 192000u);
    EXPECT_EQ(a, b);
    double peak = 0.0;
    for (auto& c : a)
        for (double s : c)
            peak = std::max(peak, std::fabs(s));
    EXPECT_GT(peak, 0.3);
    EXPECT_LT(peak, 1.0);
    // The first click is left only, the second right only.
    EXPECT_NE(a[0][10], 0.0);
    EXPECT_EQ(a[1][10], 0.0);
    EXPECT_EQ(a[0][24010], 0.0);
    EXPECT_NE(a[1][24010], 0.0);

    ziqtest::TempDir dir;
    ASSERT_EQ(ziq::CDemoSignal::write(dir.path("demo.wav")), "");
    Wave w = readWave(dir.path("demo.wav"));
    EXPECT_EQ(w.channels, 2);
    EXPECT_EQ(w.bits, 24);
    EXPECT_EQ(w.rate, 48000.0);
    ASSERT_EQ(w.data[0].size(), 192000u);
    // 24-bit samples have steps of about 1.2e-7, within the 1e-6 tolerance.
    EXPECT_NEAR(w.data[0][10], a[0][10], 1e-6);
}

} // namespace
