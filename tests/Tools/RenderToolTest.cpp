// quendralux-render run as built: the reverb time heard in the decay, the
// bypass, the failures and the help text.
#include <gtest/gtest.h>

#include <csignal>
#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "Core/FileTestSupport.h"
#include "Support/EnvSupport.h"
#include "Support/ProcessSupport.h"
#include "WaveTestSupport.h"

namespace {

struct ToolOutcome {
    int status = -1;
    std::string out, err;
};

class RenderTool : public ::testing::Test {
protected:
    ToolOutcome run(std::vector<std::string> args)
    {
        args.insert(args.begin(), QUENDRALUX_RENDER_BIN);
        auto const exit = ziqtest::runProgram(std::move(args), dir.path("stdout.txt"), dir.path("stderr.txt"), false);
        ToolOutcome result;
        result.status = exit.exited ? exit.status : -1;
        result.out = ziqtest::readFile(dir.path("stdout.txt"));
        result.err = ziqtest::readFile(dir.path("stderr.txt"));
        return result;
    }

    ToolOutcome runZiqData(std::vector<std::string> args)
    {
        args.insert(args.begin(), ZIQDATA_BIN);
        auto const exit = ziqtest::runProgram(std::move(args), dir.path("stdout.txt"), dir.path("stderr.txt"), false);
        return {exit.exited ? exit.status : -1, ziqtest::readFile(dir.path("stdout.txt")),
                ziqtest::readFile(dir.path("stderr.txt"))};
    }

    // Starts a render with its error stream in stderr.txt and waits (at most
    // 20 s) until it writes its temporary output.
    pid_t startRender(std::vector<std::string> args)
    {
        args.insert(args.begin(), QUENDRALUX_RENDER_BIN);
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, dir.path("stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        pid_t pid = 0;
        EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        bool writing = false;
        for (int i = 0; i < 2000 && !writing; ++i) {
            for (auto const& name : dir.list())
                writing = writing || name.rfind(".ziq", 0) == 0;
            if (!writing)
                usleep(10000);
        }
        EXPECT_TRUE(writing);
        return pid;
    }

    // A shell line with the render as "$R" and the scratch folder as "$D";
    // the status of the line, and its standard output.
    ToolOutcome shell(std::string const& line)
    {
        std::string const script = "R=\"$1\" D=\"$2\"; set -o pipefail; " + line;
        auto const exit = ziqtest::runProgram({"bash", "-c", script, "bash", QUENDRALUX_RENDER_BIN, dir.root()},
                                              dir.path("stdout.txt"), dir.path("stderr.txt"), true);
        ToolOutcome result;
        result.status = exit.exited ? exit.status : -1;
        result.out = ziqtest::readFile(dir.path("stdout.txt"));
        result.err = ziqtest::readFile(dir.path("stderr.txt"));
        return result;
    }

    ziqtest::TempDir dir;
};

// The 60 dB decay time from the backward-integrated energy of all channels:
// twice the time it takes to fall from 5 dB to 35 dB below its total, so the
// pre-delay and the build-up do not count.
double decayTime(ziqtest::Wave const& wave)
{
    size_t const n = wave.data[0].size();
    std::vector<double> remaining(n + 1, 0.0);
    for (size_t i = n; i-- > 0;) {
        double e = 0;
        for (auto const& c : wave.data)
            e += c[i] * c[i];
        remaining[i] = remaining[i + 1] + e;
    }
    auto const reaches = [&](double dB) {
        size_t i = 0;
        while (i < n && remaining[i] > remaining[0] * std::pow(10.0, -dB / 10))
            ++i;
        return double(i) / wave.rate;
    };
    return 2 * (reaches(35) - reaches(5));
}

TEST_F(RenderTool, DecayTimeFollowsTheReverbTime)
{
    std::string const in = dir.path("impulse.wav");
    ASSERT_EQ(ziqtest::writeWave(in, 48000.0, 2, 32, true, ziqtest::impulse(2, 4800, 1.0)), "");
    // Tolerance: the measured decay lies within 40 % of the set time (it
    // measures about 1.27 times it at each of these), and grows with it.
    double previous = 0;
    for (double const ms : {500.0, 1500.0, 4000.0}) {
        SCOPED_TRACE(ms);
        std::string const out = dir.path("out.wav");
        ToolOutcome const r = run({in, out, "--param", "time=" + std::to_string(int(ms)), "--param", "drymute=1",
                                   "--tail", std::to_string(2 * ms / 1000 + 1)});
        ASSERT_EQ(r.status, 0) << r.err;
        ziqtest::Wave const wave = ziqtest::readWave(out);
        ASSERT_EQ(wave.channels, 2);
        double const t = decayTime(wave);
        EXPECT_NEAR(t, ms / 1000, 0.4 * ms / 1000);
        EXPECT_GT(t, previous * 1.5);
        previous = t;
    }
}

// The decay each factory program gives at both ends of the time range, as
// the README, the help and the control's hint state it: about 0.9 to 1.35
// times the setting at 200 ms; at 10000 ms from about 0.45 times (In Your
// Face, whose short loops pass the damping most often) to 1.3 (Deep Reverb).
TEST_F(RenderTool, DecayByProgramAtTheEndsOfTheTimeRange)
{
    std::string const in = dir.path("impulse.wav");
    ASSERT_EQ(ziqtest::writeWave(in, 48000.0, 2, 32, true, ziqtest::impulse(2, 4800, 1.0)), "");
    struct End {
        int ms;
        double low, high;    // the factors stated, with a little room
        int lowest, highest; // the programs of the least and the most
    } const ends[] = {{200, 0.87, 1.38, -1, -1}, {10000, 0.42, 1.33, 3, 17}};
    for (End const& end : ends) {
        double const setting = end.ms / 1000.0;
        int lowest = -1, highest = -1;
        double least = 1e9, most = 0;
        for (int program = 0; program < 19; ++program) {
            SCOPED_TRACE(std::to_string(end.ms) + " ms, program " + std::to_string(program));
            std::string const out = dir.path("out.wav");
            ToolOutcome const r =
                run({in, out, "--program", std::to_string(program), "--param", "time=" + std::to_string(end.ms),
                     "--param", "drymute=1", "--tail", std::to_string(1.4 * setting + 0.6)});
            ASSERT_EQ(r.status, 0) << r.err;
            double const factor = decayTime(ziqtest::readWave(out)) / setting;
            EXPECT_GE(factor, end.low);
            EXPECT_LE(factor, end.high);
            if (factor < least)
                least = factor, lowest = program;
            if (factor > most)
                most = factor, highest = program;
        }
        if (end.lowest >= 0) {
            EXPECT_EQ(lowest, end.lowest) << least;
            EXPECT_EQ(highest, end.highest) << most;
        }
    }
}

TEST_F(RenderTool, BypassReturnsTheInputUnchanged)
{
    // Mono input comes out on both sides.
    for (int const channels : {1, 2}) {
        SCOPED_TRACE(channels);
        std::vector<std::vector<double>> signal(size_t(channels), std::vector<double>(9000));
        for (int c = 0; c < channels; ++c)
            for (size_t i = 0; i < signal[0].size(); ++i)
                signal[size_t(c)][i] = 0.5 * std::sin(0.01 * double(i) * (c + 1)) * ((i % 1000) < 20 ? 1 : 0.1);
        std::string const in = dir.path("in.wav"), out = dir.path("out.wav");
        ASSERT_EQ(ziqtest::writeWave(in, 44100.0, channels, 32, true, signal), "");
        ToolOutcome const r = run({in, out, "--param", "bypass-enable=1", "--tail", "0", "--block", "300"});
        ASSERT_EQ(r.status, 0) << r.err;
        ziqtest::Wave const wave = ziqtest::readWave(out);
        ziqtest::Wave const stored = ziqtest::readWave(in);
        ASSERT_EQ(wave.channels, 2);
        EXPECT_TRUE(wave.isFloat);
        ASSERT_EQ(wave.data[0].size(), signal[0].size());
        for (int c = 0; c < 2; ++c)
            for (size_t i = 0; i < signal[0].size(); ++i)
                ASSERT_EQ(wave.data[size_t(c)][i], stored.data[size_t(channels == 1 ? 0 : c)][i]) << c << " " << i;
    }
}

TEST_F(RenderTool, FailuresGiveTheirMessageStatusOneAndNoOutput)
{
    std::string const in = dir.path("in.wav");
    ASSERT_EQ(ziqtest::writeWave(in, 48000.0, 2, 24, false, ziqtest::impulse(2, 480)), "");
    ziqtest::writeFile(dir.path("damaged.wav"), std::string("RIFF\x10\0\0\0WAVEfmt \x40\0\0\0xx", 22));
    // 52 bytes that declare 4294967295 Hz.
    std::string const huge = dir.path("huge.wav");
    ASSERT_EQ(ziqtest::writeWave(huge, 4294967295.0, 2, 16, false, ziqtest::impulse(2, 2)), "");
    ASSERT_EQ(std::filesystem::file_size(huge), 52u);
    // And one whose header declares 0 Hz (and 0 bytes a second): no writer
    // makes it, so the bytes of a good one are changed.
    std::string const zero = dir.path("zero.wav");
    ASSERT_EQ(ziqtest::writeWave(zero, 48000.0, 2, 16, false, ziqtest::impulse(2, 2)), "");
    std::string bytes = ziqtest::readFile(zero);
    size_t const fmt = bytes.find("fmt ");
    ASSERT_NE(fmt, std::string::npos);
    bytes.replace(fmt + 12, 8, 8, '\0');
    ziqtest::writeFile(zero, bytes);
    std::string const out = dir.path("out.wav");
    struct Case {
        std::vector<std::string> args;
        std::string expected; // a part of the message
    } const cases[] = {
        {{in}, "usage: quendralux-render"},
        {{in, out, "--block", "0"}, "--block"},
        {{in, out, "--frobnicate"}, "--frobnicate"},
        {{in, out, "--program", "19"}, "the factory programs are 0 to 18"},
        {{in, out, "--param", "tme=3"}, "unknown parameter \"tme\"; the parameters are bypass-enable, "},
        {{in, out, "--param", "time=slow"}, "cannot read \"slow\" as a value of time: give a number"},
        {{in, out, "-x"}, "unknown option '-x' (a file whose name starts with '-' goes after --)"},
        {{dir.path("damaged.wav"), out}, "cannot read '" + dir.path("damaged.wav") + "': "},
        {{dir.path("missing.wav"), out}, "cannot read '" + dir.path("missing.wav") + "': "},
        {{in, dir.path("no/such/folder/out.wav")}, "cannot write '" + dir.path("no/such/folder/out.wav") + "': "},
        {{huge, out}, "its sample rate of 4294967295 Hz is above the 768000 Hz a host runs at"},
        {{zero, out}, "cannot render '" + zero + "': its header gives no sample rate (0 Hz)"},
        {{in, in}, "'" + in + "' is the input file; the render would replace it"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.expected);
        ToolOutcome const r = run(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.rfind("quendralux-render: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.expected), std::string::npos) << r.err;
        // Where in the sources a failure arose is for the log, not the user.
        EXPECT_EQ(r.err.find(".cpp("), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(out));
    }
    for (std::string const& name : {dir.path("damaged.wav"), dir.path("missing.wav")}) {
        ToolOutcome const info = runZiqData({"wav-info", name});
        EXPECT_EQ(info.status, 1);
        EXPECT_EQ(info.err.rfind("ziqdata: ", 0), 0u) << info.err;
        EXPECT_EQ(info.err.find(".cpp("), std::string::npos) << info.err;
    }
    // Only the inputs and the captured output streams are left.
    EXPECT_EQ(dir.list().size(), 6u);
    EXPECT_EQ(ziqtest::readWave(in).data[0].size(), 480u);
}

TEST_F(RenderTool, ClippedIntegerOutputWarnsAndSucceeds)
{
    std::string const in = dir.path("in.wav"), out = dir.path("out.wav");
    std::vector<std::vector<double>> loud(2, std::vector<double>(4800));
    for (size_t i = 0; i < loud[0].size(); ++i)
        loud[0][i] = loud[1][i] = 0.9 * std::sin(0.05 * double(i));
    ASSERT_EQ(ziqtest::writeWave(in, 48000.0, 2, 16, false, loud), "");
    ToolOutcome const r = run({in, out, "--param", "drygain=12", "--tail", "0"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.rfind("quendralux-render: warning: '" + out + "' output clipped ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(" samples (peak +"), std::string::npos) << r.err;
    EXPECT_TRUE(std::filesystem::exists(out));
}

// A render stopped by a signal removes its temporary file and ends by that
// signal; the fixed tail of an hour keeps it busy until then.
TEST_F(RenderTool, AnInterruptedRenderLeavesNothingBehind)
{
    std::string const in = dir.path("in.wav");
    ASSERT_EQ(ziqtest::writeWave(in, 8000.0, 1, 16, false, ziqtest::impulse(1, 800)), "");
    for (int const signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        pid_t const pid = startRender({in, dir.path("out.wav"), "--tail", "3600"});
        kill(pid, signal);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        std::filesystem::remove(dir.path("stderr.txt"));
        EXPECT_EQ(dir.list(), std::vector<std::string>({"in.wav"}));
    }
}

// Two signals back to back, of one kind or of two: the second arrives while
// the first is handled, and still no temporary file stays behind. The
// program ends by the one it took first.
TEST_F(RenderTool, RepeatedSignalsLeaveNoTemporaryFile)
{
    // Long blocks keep the render between its checks for a while, so that
    // a second signal often comes after the first was taken and before the
    // file is gone.
    std::string const in = dir.path("in.wav");
    ASSERT_EQ(ziqtest::writeWave(in, 96000.0, 2, 16, false, ziqtest::impulse(2, 800)), "");
    int const pairs[][2] = {{SIGINT, SIGINT}, {SIGTERM, SIGTERM}, {SIGHUP, SIGHUP}, {SIGINT, SIGTERM}};
    int const pausesUs[] = {0, 150, 400, 1000, 2500, 6000};
    for (int attempt = 0; attempt < 24; ++attempt) {
        auto const& pair = pairs[attempt % 4];
        SCOPED_TRACE(attempt);
        pid_t const pid = startRender({in, dir.path("out.wav"), "--tail", "3600", "--block", "8192"});
        kill(pid, pair[0]);
        usleep(useconds_t(pausesUs[attempt % 6]));
        kill(pid, pair[1]);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // Two signals pending at once are taken lowest number first.
        EXPECT_TRUE(WIFSIGNALED(status) && (WTERMSIG(status) == pair[0] || WTERMSIG(status) == pair[1]))
            << status << " " << ziqtest::readFile(dir.path("stderr.txt"));
        std::filesystem::remove(dir.path("stderr.txt"));
        ASSERT_EQ(dir.list(), std::vector<std::string>({"in.wav"}));
    }
}

// A WAVE stream into a pipe carries its sizes before the data: sox reads the
// whole render, sample for sample what a render into a file holds, with a
// fixed tail (exact sizes) and with the automatic one (sizes as long as the
// stream). A reader that goes away ends the render with status 1 and a
// message, not by SIGPIPE.
TEST_F(RenderTool, APipedRenderReadsBackAsTheFileRender)
{
    // The denormal noise and the dither seeded alike in both renders.
    ziqtest::ScopedEnv env;
    env.set("ZIQ_NOISE_SEED", "31");
    std::vector<std::vector<double>> signal(2, std::vector<double>(12000, 0.0));
    for (size_t i = 0; i < signal[0].size(); ++i) {
        signal[0][i] = 0.3 * std::sin(0.01 * double(i)) * (i < 2000 ? 1.0 : 0.0);
        signal[1][i] = i % 3000 == 0 ? 0.8 : 0.0;
    }
    // 24-bit: sox copies integer samples exactly (its float conversion does
    // not), and the seeded dither makes the two renders alike.
    ASSERT_EQ(ziqtest::writeWave(dir.path("in.wav"), 48000.0, 2, 24, false, signal), "");
    for (std::string const tail : {"--tail 1", ""}) {
        SCOPED_TRACE(tail);
        ToolOutcome const file = shell("\"$R\" \"$D/in.wav\" \"$D/file.wav\" " + tail);
        ASSERT_EQ(file.status, 0) << file.err;
        ToolOutcome const piped =
            shell("\"$R\" \"$D/in.wav\" /dev/stdout " + tail + " | sox -D -t wav - -t wav \"$D/piped.wav\"");
        ASSERT_EQ(piped.status, 0) << piped.err;
        ziqtest::Wave const expected = ziqtest::readWave(dir.path("file.wav"));
        ziqtest::Wave const got = ziqtest::readWave(dir.path("piped.wav"));
        ASSERT_EQ(got.channels, 2);
        EXPECT_EQ(got.rate, 48000.0);
        ASSERT_EQ(got.data[0].size(), expected.data[0].size());
        if (!tail.empty()) {
            EXPECT_EQ(got.data[0].size(), 12000u + 48000u);
        }
        EXPECT_EQ(got.bits, 24);
        for (int c = 0; c < 2; ++c)
            for (size_t i = 0; i < got.data[0].size(); ++i)
                ASSERT_EQ(got.data[size_t(c)][i], expected.data[size_t(c)][i]) << c << " " << i;
    }
    ToolOutcome const closed = shell("\"$R\" \"$D/in.wav\" /dev/stdout --tail 600 | head -c 100 >/dev/null");
    EXPECT_EQ(closed.status, 1) << closed.err;
    EXPECT_NE(closed.err.find("quendralux-render: cannot write '/dev/stdout': "), std::string::npos) << closed.err;
    EXPECT_NE(closed.err.find("(Broken pipe)"), std::string::npos) << closed.err;
}

// What the user reads: values past a parameter's limits are taken as the
// limit with a warning that names it, every reason in words, file tags as
// their characters, output names that are not WAVE ones refused, and the
// help's label for "time".
TEST_F(RenderTool, ValuesMessagesNamesAndHelpSayWhatHappens)
{
    std::string const in = dir.path("in.wav");
    ASSERT_EQ(ziqtest::writeWave(in, 48000.0, 2, 32, true, ziqtest::impulse(2, 480)), "");
    ziqtest::writeFile(dir.path("text.wav"), "not a WAVE file at all, only text");
    std::filesystem::create_directory(dir.path("folder.wav"));
    std::string const out = dir.path("out.wav");
    ASSERT_EQ(mkfifo(dir.path("fifo").c_str(), 0600), 0);
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string expected;  // a part of the error stream, or of the output for --help
        std::string forbidden; // text that must not be there
    } const cases[] = {
        {{in, out, "--tail", "0", "--param", "time=-5"},
         0,
         "warning: --param time=-5 is outside 200 to 10000 ms; 200 ms was used",
         ""},
        {{in, out, "--tail", "0", "--param", "time=1e9"},
         0,
         "warning: --param time=1e9 is outside 200 to 10000 ms; 10000 ms was used",
         ""},
        {{in, out, "--tail", "0", "--param", "damphi=99000"}, 0, "; 21.0k Hz was used", ""},
        {{in, out, "--tail", "0", "--param", "time=10000", "--param", "damphi=21000"}, 0, "", "warning"},
        {{dir.path("missing.wav"), out}, 1, "(No such file or directory)", "(error"},
        {{in, dir.path("folder.wav")}, 1, "(Is a directory)", "(error"},
        {{dir.path("text.wav"), out}, 1, "Unrecognized file type 'not '", "544501614"},
        {{in, dir.path("out.flac")}, 1, "'" + dir.path("out.flac") + "' does not name a file the render writes", ""},
        {{in, dir.path("out.w64")}, 1, "(Wave64, .w64, is read, not written)", ""},
        // Values as --help writes ranges, and what is no value.
        {{in, out, "--tail", "0", "--param", "time=2,000"},
         1,
         "cannot read \"2,000\" as a value of time: give a number without thousands separators, optionally followed "
         "by its unit (ms or s); time runs 200 to 10000 ms",
         ""},
        {{in, out, "--tail", "0", "--param", "time=1500x"}, 1, "(ms or s); time runs 200 to 10000 ms", ""},
        {{in, out, "--tail", "0", "--param", "drygain=-3 dB", "--param", "width=50%", "--param", "damphi=5 kHz",
          "--param", "time=1.5 s", "--param", "damplo=0.2k", "--param", "predelay= 20ms "},
         0,
         "",
         "warning"},
        {{in, out, "--tail", "0", "--param", "time=3 dB"}, 1, "(ms or s)", ""},
        {{in, out, "--tail", "0", "--param", "bypass-enable=2"},
         0,
         "warning: --param bypass-enable=2 is outside Off to On; On was used",
         ""},
        {{in, out, "--tail", "0", "--param", "drymute=-1"},
         0,
         "warning: --param drymute=-1 is outside Off to On; Off was used",
         ""},
        {{in, out, "--tail", "0", "--param", "drymute=On"}, 0, "", "warning"},
        {{in, dir.path("out.WAV")}, 0, "", "does not name"},
        {{in, dir.path("out.rf64")}, 0, "", "does not name"},
        {{in, out, "--state-in", dir.path("fifo")}, 1, "it is no regular file", ""},
        {{in, out, "--state-in", "/dev/zero"}, 1, "it is no regular file", ""},
        {{in, out, "--module", dir.path("fifo")}, 1, "it is no regular file", ""},
        {{"--help"},
         0,
         "time               Decay setting (measured RT60: 0.9 to 1.35 times it at 200 ms, 0.45 to 1.3 at 10000 ms, by "
         "program), 200 to 10000 ms",
         "RT60 time"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.args.back());
        ToolOutcome const r = run(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        std::string const& text = c.args[0] == "--help" ? r.out : r.err;
        EXPECT_NE(text.find(c.expected), std::string::npos) << text;
        if (!c.forbidden.empty()) {
            EXPECT_EQ(text.find(c.forbidden), std::string::npos) << text;
        }
        if (c.status != 0) {
            EXPECT_FALSE(std::filesystem::exists(out));
        }
        std::filesystem::remove(out);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path("out.flac")));
}

// With ZIQ_NOISE_SEED set, the dither is seeded from it as the denormal
// noise is: two 24-bit renders of one input are the same file.
TEST_F(RenderTool, SeededIntegerRendersAreIdentical)
{
    ziqtest::ScopedEnv env;
    env.set("ZIQ_NOISE_SEED", "977");
    std::vector<std::vector<double>> signal(2, std::vector<double>(9600, 0.0));
    for (size_t i = 0; i < signal[0].size(); ++i)
        signal[0][i] = signal[1][i] = 0.25 * std::sin(0.02 * double(i));
    std::string const in = dir.path("in.wav");
    ASSERT_EQ(ziqtest::writeWave(in, 48000.0, 2, 24, false, signal), "");
    for (std::string const name : {"a.wav", "b.wav"})
        ASSERT_EQ(run({in, dir.path(name), "--tail", "0.5"}).status, 0);
    std::string const a = ziqtest::readFile(dir.path("a.wav"));
    EXPECT_GT(a.size(), 9600u * 6);
    EXPECT_TRUE(a == ziqtest::readFile(dir.path("b.wav")));
}

// The test host reads its numbers as the render tool does (the whole text,
// within range) and loads only a regular file as the module.
TEST_F(RenderTool, TheTestHostRefusesBadNumbersAndNonFiles)
{
    ASSERT_EQ(mkfifo(dir.path("fifo.so").c_str(), 0600), 0);
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string expected;
    } const cases[] = {
        {{QUENDRALUX_BUNDLE, "--program", "99999999999"}, 2, "'--program 99999999999' is not an option"},
        {{QUENDRALUX_BUNDLE, "--program", "5x"}, 2, "'--program 5x'"},
        {{QUENDRALUX_BUNDLE, "--seconds", "nan"}, 2, "'--seconds nan'"},
        {{QUENDRALUX_BUNDLE, "--seconds", "1e400"}, 2, "'--seconds 1e400'"},
        {{QUENDRALUX_BUNDLE, "--program"}, 2, "'--program '"},
        {{dir.path("fifo.so")}, 1, "it is no regular file"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.expected);
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), QUENDRALUX_VST3_HOST_BIN);
        auto const exit = ziqtest::runProgram(args, dir.path("stdout.txt"), dir.path("stderr.txt"), false);
        EXPECT_TRUE(exit.exited);
        EXPECT_EQ(exit.status, c.status);
        std::string const text = ziqtest::readFile(dir.path("stdout.txt")) + ziqtest::readFile(dir.path("stderr.txt"));
        EXPECT_NE(text.find(c.expected), std::string::npos) << text;
    }
}

TEST_F(RenderTool, HelpListsTheParametersWithRangesAndUnits)
{
    ToolOutcome const r = run({"--help"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("--param NAME=VALUE"), std::string::npos);
    for (char const* line :
         {"time               Decay setting (measured RT60: 0.9 to 1.35 times it at 200 ms, 0.45 to 1.3 at 10000 ms, "
          "by program), 200 to 10000 ms",
          "predelay           Pre-delay, 10.0 to 150 ms", "width              Stereo width, 0.0 to 100.0 %",
          "damphi             High damping, 2.00k to 21.0k Hz", "bypass-enable      Bypass, Off to On",
          "  --engine E         module (default): render through the bundle; framework:"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
}

// The files a render writes (the output, the state) are created as other
// programs create theirs, 0666 less the umask the tool inherits.
TEST_F(RenderTool, OutputFilesFollowTheUmask)
{
    std::string const in = dir.path("in.wav");
    ASSERT_EQ(ziqtest::writeWave(in, 48000.0, 2, 16, false, ziqtest::impulse(2, 480)), "");
    for (mode_t const mask : {mode_t(002), mode_t(022)}) {
        SCOPED_TRACE(mask);
        mode_t const old = umask(mask);
        ToolOutcome const r = run({in, dir.path("out.wav"), "--tail", "0", "--state-out", dir.path("state.bin")});
        umask(old);
        ASSERT_EQ(r.status, 0) << r.err;
        for (char const* name : {"out.wav", "state.bin"}) {
            struct stat st;
            ASSERT_EQ(stat(dir.path(name).c_str(), &st), 0) << name;
            EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask) << name;
            std::filesystem::remove(dir.path(name));
        }
    }
}

// A ZIQ_NOISE_SEED that is no seed is told once, in the process that
// renders (the one that hands over to the framework's tool says nothing),
// and the render goes on; a seed (or an empty value, as unset) says nothing,
// and two renders with one seed are the same file.
TEST_F(RenderTool, AMalformedNoiseSeedIsToldOnce)
{
    std::string const in = dir.path("in.wav");
    ASSERT_EQ(ziqtest::writeWave(in, 48000.0, 2, 24, false, ziqtest::impulse(2, 4800)), "");
    std::string const said = "' ignored: it takes a whole number from 0 to 4294967295; the clock seeds the noise and "
                             "the dither\n";
    struct Case {
        char const* seed;
        bool warned;
    } const cases[] = {
        {"abc", true}, {"-1", true}, {"1.5", true},        {"0x10", true},        {"99999999999", true},
        {" 5", true},  {"+5", true}, {"4294967296", true}, {"4294967295", false}, {"", false},
    };
    for (auto const& c : cases) {
        for (char const* engine : {"module", "framework"}) {
            SCOPED_TRACE(std::string(c.seed) + " " + engine);
            ziqtest::ScopedEnv env;
            env.set("ZIQ_NOISE_SEED", c.seed);
            ToolOutcome const r = run({in, dir.path("out.wav"), "--tail", "0.1", "--engine", engine});
            EXPECT_EQ(r.status, 0) << r.err;
            std::string const tool =
                engine == std::string("module") ? "quendralux-render" : "quendralux-render-framework";
            std::string const warning = tool + ": warning: ZIQ_NOISE_SEED '" + c.seed + said;
            if (c.warned) {
                EXPECT_EQ(r.err, warning);
            } else {
                EXPECT_EQ(r.err, "");
            }
        }
    }
    ziqtest::ScopedEnv env;
    env.set("ZIQ_NOISE_SEED", "4294967295");
    ASSERT_EQ(run({in, dir.path("again.wav"), "--tail", "0.1"}).status, 0);
    ASSERT_EQ(run({in, dir.path("out.wav"), "--tail", "0.1"}).status, 0);
    EXPECT_TRUE(ziqtest::readFile(dir.path("again.wav")) == ziqtest::readFile(dir.path("out.wav")));
}

// Every bus a host sees is listed: the audio ones and the MIDI input.
TEST_F(RenderTool, TheTestHostListsTheEventBusesToo)
{
    auto const exit = ziqtest::runProgram({QUENDRALUX_VST3_HOST_BIN, QUENDRALUX_BUNDLE}, dir.path("stdout.txt"),
                                          dir.path("stderr.txt"), false);
    std::string const out = ziqtest::readFile(dir.path("stdout.txt"));
    EXPECT_TRUE(exit.exited && exit.status == 0) << out << ziqtest::readFile(dir.path("stderr.txt"));
    for (char const* line :
         {"bus: audio in 0 \"Audio In\", 2 channels\n", "bus: audio out 0 \"Audio Out\", 2 channels\n",
          "bus: event in 0 \"MIDI In\", 1 channel\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << out;
}

} // namespace
