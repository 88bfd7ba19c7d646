// quendralux-render run as built: the reverb time heard in the decay, the
// bypass, the failures and the help text.
#include <gtest/gtest.h>

#include <csignal>
#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "Core/FileTestSupport.h"
#include "Support/ProcessSupport.h"
#include "WaveTestSupport.h"

namespace {

struct Outcome {
    int status = -1;
    std::string out, err;
};

class RenderTool : public ::testing::Test {
protected:
    Outcome run(std::vector<std::string> args)
    {
        args.insert(args.begin(), QUENDRALUX_RENDER_BIN);
        auto const exit = ziqtest::runProgram(std::move(args), dir.path("stdout.txt"), dir.path("stderr.txt"), false);
        Outcome result;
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
        Outcome const r = run({in, out, "--param", "time=" + std::to_string(int(ms)), "--param", "drymute=1", "--tail",
                           std::to_string(2 * ms / 1000 + 1)});
        ASSERT_EQ(r.status, 0) << r.err;
        ziqtest::Wave const wave = ziqtest::readWave(out);
        ASSERT_EQ(wave.channels, 2);
        double const t = decayTime(wave);
        EXPECT_NEAR(t, ms / 1000, 0.4 * ms / 1000);
        EXPECT_GT(t, previous * 1.5);
        previous = t;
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
        Outcome const r = run({in, out, "--param", "bypass-enable=1", "--tail", "0", "--block", "300"});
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
    std::string const out = dir.path("out.wav");
    struct Case {
        std::vector<std::string> args;
        std::string expected;  // a part of the message
    } const cases[] = {
        {{in}, "usage: quendralux-render"},
        {{in, out, "--block", "0"}, "--block"},
        {{in, out, "--frobnicate"}, "--frobnicate"},
        {{in, out, "--program", "19"}, "the factory programs are 0 to 18"},
        {{in, out, "--param", "tme=3"}, "unknown parameter \"tme\"; the parameters are bypass-enable, "},
        {{in, out, "--param", "time=slow"}, "cannot read \"slow\" as a value of time; the parameters are "},
        {{dir.path("damaged.wav"), out}, "cannot read '" + dir.path("damaged.wav") + "': "},
        {{dir.path("missing.wav"), out}, "cannot read '" + dir.path("missing.wav") + "': "},
        {{in, dir.path("no/such/folder/out.wav")}, "cannot write '" + dir.path("no/such/folder/out.wav") + "': "},
        {{huge, out}, "its sample rate of 4294967295 Hz is above the 768000 Hz a host runs at"},
        {{in, in}, "'" + in + "' is the input file; the render would replace it"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.expected);
        Outcome const r = run(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.rfind("quendralux-render: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.expected), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(out));
    }
    // Only the inputs and the captured output streams are left.
    EXPECT_EQ(dir.list().size(), 5u);
    EXPECT_EQ(ziqtest::readWave(in).data[0].size(), 480u);
}

TEST_F(RenderTool, ClippedIntegerOutputWarnsAndSucceeds)
{
    std::string const in = dir.path("in.wav"), out = dir.path("out.wav");
    std::vector<std::vector<double>> loud(2, std::vector<double>(4800));
    for (size_t i = 0; i < loud[0].size(); ++i)
        loud[0][i] = loud[1][i] = 0.9 * std::sin(0.05 * double(i));
    ASSERT_EQ(ziqtest::writeWave(in, 48000.0, 2, 16, false, loud), "");
    Outcome const r = run({in, out, "--param", "drygain=12", "--tail", "0"});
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
        std::vector<std::string> args = {QUENDRALUX_RENDER_BIN, in, dir.path("out.wav"), "--tail", "3600"};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, dir.path("stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        // Wait for the temporary output (at most 20 s).
        bool writing = false;
        for (int i = 0; i < 2000 && !writing; ++i) {
            for (auto const& name : dir.list())
                writing = writing || name.rfind(".ziq", 0) == 0;
            if (!writing)
                usleep(10000);
        }
        EXPECT_TRUE(writing);
        kill(pid, signal);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        std::filesystem::remove(dir.path("stderr.txt"));
        EXPECT_EQ(dir.list(), std::vector<std::string>({"in.wav"}));
    }
}

TEST_F(RenderTool, HelpListsTheParametersWithRangesAndUnits)
{
    Outcome const r = run({"--help"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("--param NAME=VALUE"), std::string::npos);
    for (char const* line : {"time               Reverb RT60 time, 200 to 10000 ms",
                             "predelay           Pre-delay, 10.0 to 150 ms", "width              Stereo width, 0.0 to 100.0 %",
                             "damphi             High damping, 2.00k to 21.0k Hz", "bypass-enable      Bypass, Off to On"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
}

} // namespace
