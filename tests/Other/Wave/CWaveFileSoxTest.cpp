// Interoperation with sox: files sox writes read back here, and files
// written here are read by sox; both compared with sox's own decoding into
// raw doubles. Skipped when sox is not installed.
#include <gtest/gtest.h>

#include "Support/ProcessSupport.h"
#include "WaveTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

// Runs sox with the arguments (no shell); true when it exits with 0.
bool runSox(std::vector<std::string> args, const std::string& errorFile)
{
    // The program name goes first, as argv[0].
    args.insert(args.begin(), "sox");
    // Standard output is discarded; whatever sox prints on error lands in errorFile for the
    // failure message.
    auto const exit = runProgram(std::move(args), "/dev/null", errorFile, true);
    // A run killed by a signal counts as a failure, because the process must have exited, and with
    // status 0.
    return exit.exited && exit.status == 0;
}

// Probes for sox with a harmless --version run.
bool haveSox()
{
    TempDir dir;
    return runSox({"--version"}, dir.path("err"));
}

// sox's decoding of a file: interleaved doubles.
std::vector<double> soxSamples(const TempDir& dir, const std::string& file)
{
    // "-t f64" makes sox write headerless 64-bit floats, interleaved by channel.
    const std::string raw = dir.path("decoded.f64");
    EXPECT_TRUE(runSox({file, "-t", "f64", raw}, dir.path("err"))) << readFile(dir.path("err"));
    std::string bytes = readFile(raw);
    // A byte count that is not a multiple of 8 drops the partial value at the end.
    std::vector<double> values(bytes.size() / 8);
    std::memcpy(values.data(), bytes.data(), values.size() * 8);
    return values;
}

class WaveSox : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Checked before every test of the fixture, so each one is skipped on its own when sox is
        // missing.
        if (!haveSox())
            GTEST_SKIP() << "sox is not installed: the WAVE interoperation test is skipped";
    }
    TempDir dir;
};

TEST_F(WaveSox, FilesWrittenBySoxReadBack)
{
    struct Case {
        std::vector<std::string> options; // output options before the file
        const char* type;                 // "wav" or "w64"
        int channels, physical;
        bool isFloat;
    } cases[] = {
        {{"-b", "8", "-e", "unsigned-integer"}, "wav", 1, 8, false},
        {{"-b", "16", "-e", "signed-integer"}, "wav", 2, 16, false},
        {{"-b", "24", "-e", "signed-integer"}, "wav", 2, 24, false},
        {{"-b", "32", "-e", "signed-integer"}, "wav", 1, 32, false},
        {{"-b", "32", "-e", "floating-point"}, "wav", 2, 32, true},
        {{"-b", "64", "-e", "floating-point"}, "wav", 1, 64, true},
        {{"-b", "16", "-e", "signed-integer"}, "wav", 4, 16, false}, // extensible
        {{"-b", "16", "-e", "signed-integer"}, "w64", 2, 16, false},
        {{"-b", "24", "-e", "signed-integer"}, "w64", 1, 24, false},
    };
    for (const Case& c : cases) {
        const std::string name = dir.path(std::string("sox.") + c.type);
        // "-n" gives sox no input file; the synth effect makes the signal.
        std::vector<std::string> args = {"-n", "-r", "32000", "-c", std::to_string(c.channels)};
        args.insert(args.end(), c.options.begin(), c.options.end());
        // A 0.4 s sweep from 300 to 900 Hz, lowered 3 dB so that no format clips it.
        args.insert(args.end(), {"-t", c.type, name, "synth", "0.4", "sine", "300-900", "gain", "-3"});
        ASSERT_TRUE(runSox(args, dir.path("err"))) << readFile(dir.path("err"));

        CWaveFile wave;
        ASSERT_EQ(errorMessage(wave.loadFile(name.c_str())), "") << c.type << " " << c.physical;
        EXPECT_EQ(wave.channelCount, c.channels);
        EXPECT_EQ(wave.physicalBits, c.physical);
        EXPECT_EQ(wave.isFloat, c.isFloat);
        EXPECT_EQ(wave.sampleRate, 32000.0);
        EXPECT_EQ(wave.isWave64, std::string(c.type) == "w64");
        auto ours = readAll(wave);
        auto theirs = soxSamples(dir, name);
        // Our reader gives one vector per channel, so sox's interleaved count must equal frames
        // times channels.
        ASSERT_EQ(theirs.size(), ours[0].size() * c.channels);
        double worst = 0;
        for (size_t i = 0; i < theirs.size(); ++i)
            worst = std::max(worst, std::fabs(theirs[i] - ours[i % c.channels][i / c.channels]));
        EXPECT_LE(worst, 1e-6) << c.type << " " << c.physical;
    }
}

TEST_F(WaveSox, FilesWrittenHereAreReadBySox)
{
    struct Case {
        bool isFloat;
        int channels, physical, real;
        uint64_t mask;
        long long riffLimit;
    } cases[] = {
        {false, 1, 8, 8, 0, 0xFFFFFFFF},   {false, 2, 16, 16, 0, 0xFFFFFFFF}, {false, 2, 24, 24, 3, 0xFFFFFFFF},
        {false, 1, 32, 32, 0, 0xFFFFFFFF}, {true, 2, 32, 32, 0, 0xFFFFFFFF},  {true, 1, 64, 64, 4, 0xFFFFFFFF},
        {false, 2, 16, 16, 0, 1000}, // as RF64
        {true, 2, 32, 32, 0, 1000},        {true, 2, 32, 32, 3, 0xFFFFFFFF},
    };
    // riffSizeLimit is static and shared by all writers, so it is saved once and restored after
    // each write.
    const long long savedLimit = CWaveFile::riffSizeLimit;
    for (const Case& c : cases) {
        // A limit of 1000 bytes pushes the 3001-frame file into RF64.
        CWaveFile::riffSizeLimit = c.riffLimit;
        const std::string name = dir.path("ours.wav");
        CWaveFile wave;
        setFormat(wave, c.isFloat, c.channels, c.physical, c.real, 22050, c.mask);
        wave.infoName = "interop";
        long code = writeSignal(wave, name, 3001);
        // Restored before any assertion can leave the test early.
        CWaveFile::riffSizeLimit = savedLimit;
        ASSERT_EQ(errorMessage(code), "");

        auto theirs = soxSamples(dir, name);
        ASSERT_EQ(theirs.size(), 3001u * c.channels) << c.physical;
        // One and a half steps of the real depth for integers, e.g. 1.5 / 32768 at 16 bits.
        const double tolerance = c.isFloat ? 1e-7 : 1.5 / std::ldexp(1.0, c.real - 1);
        double worst = 0;
        for (size_t i = 0; i < theirs.size(); ++i)
            worst = std::max(worst, std::fabs(theirs[i] - testSignal(i % c.channels, i / c.channels)));
        EXPECT_LE(worst, tolerance) << c.physical << (c.riffLimit < 0xFFFFFFFF ? " RF64" : "");
        // sox reads the header without a word ("missing extended part of
        // fmt chunk" for float data written without it).
        EXPECT_EQ(readFile(dir.path("err")), "") << c.physical << (c.isFloat ? " float" : "");
    }
}

} // namespace
