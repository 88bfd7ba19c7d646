// Reading and writing WAVE files: every format and container, the header
// layout, the reader's refusals and the frame delivery.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <random>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "Audio/AllocationCounter.h"
#include "Core/Streams/CFileWriter.h"
#include "WaveTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

struct FormatCase {
    const char* name;
    bool isFloat;
    int physicalBits;
    int realBits;
    // 0 writes no channel mask.
    uint64_t mask;
};

class WaveFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(WaveFormats, WrittenFilesReadBack)
{
    const FormatCase& f = GetParam();
    TempDir dir;
    const std::string path = dir.path("out.wav");
    const int64_t frames = 20000; // more than two frame buffers
    CWaveFile writer;
    setFormat(writer, f.isFloat, 2, f.physicalBits, f.realBits, 48000.0, f.mask);
    ASSERT_EQ(errorMessage(writeSignal(writer, path, frames, 3001)), "");

    const std::string bytes = readFile(path);
    // Stereo float in its usual places goes out with the plain float tag;
    // float data has the format's extension size and a "fact" chunk.
    const bool extensible = f.mask != 0 && !(f.isFloat && f.mask == 3);
    // Worked sizes: plain PCM data starts at 44; plain float at 44 + 14 (a 2-byte extension size
    // and a 12-byte "fact" chunk), that is 58; extensible at 68 with a 40-byte fmt; extensible
    // float at 68 + 12 = 80.
    const size_t dataStart = (extensible ? 68 : 44) + (f.isFloat ? (extensible ? 12 : 14) : 0);
    ASSERT_GE(bytes.size(), dataStart);
    EXPECT_EQ(bytes.substr(dataStart - 8, 4), "data");
    // The data size field holds frames times block align, e.g. 20000 * 4 for stereo 16-bit.
    EXPECT_EQ(u32At(bytes, dataStart - 4), frames * writer.blockAlign);
    // The RIFF size covers everything after its own 8 bytes, metadata included.
    EXPECT_EQ(u32At(bytes, 4), bytes.size() - 8);

    CWaveFile reader;
    ASSERT_EQ(errorMessage(reader.loadFile(path.c_str())), "");
    EXPECT_EQ(reader.isFloat, f.isFloat);
    EXPECT_EQ(reader.physicalBits, f.physicalBits);
    EXPECT_EQ(reader.realBits, f.realBits);
    // A mask comes back only where the extensible form was written; otherwise the reader reports
    // 0.
    EXPECT_EQ(reader.channelMask, extensible ? f.mask : 0);
    EXPECT_EQ(reader.sampleRate, 48000.0);
    EXPECT_EQ(reader.frameCount, frames);
    EXPECT_EQ(reader.dataOffset, static_cast<int64_t>(dataStart));

    // Dither spans one step of the real depth and rounding half a step more.
    const double tolerance = f.isFloat ? (f.physicalBits == 32 ? 1e-7 : 0.0) : 1.5 / std::ldexp(1.0, f.realBits - 1);
    auto data = readAll(reader);
    ASSERT_EQ(data.size(), 2u);
    for (int c = 0; c < 2; ++c) {
        ASSERT_EQ(static_cast<int64_t>(data[c].size()), frames);
        double worst = 0;
        for (int64_t i = 0; i < frames; ++i)
            worst = std::max(worst, std::fabs(data[c][i] - testSignal(c, i)));
        EXPECT_LE(worst, tolerance) << "channel " << c;
    }
    // The test signal stays inside full scale, so nothing may clip.
    EXPECT_EQ(writer.clipCount, 0);
    EXPECT_EQ(errorMessage(reader.closeInFile()), "");
}

INSTANTIATE_TEST_SUITE_P(
    AllEncodings, WaveFormats,
    ::testing::Values(FormatCase{"int8", false, 8, 8, 0}, FormatCase{"int16", false, 16, 16, 0},
                      FormatCase{"int24", false, 24, 24, 0}, FormatCase{"int32", false, 32, 32, 0},
                      FormatCase{"int20in24", false, 24, 20, 0}, FormatCase{"int24in32", false, 32, 24, 0},
                      FormatCase{"float32", true, 32, 32, 0}, FormatCase{"float64", true, 64, 64, 0},
                      FormatCase{"int16ext", false, 16, 16, 3}, FormatCase{"int24ext", false, 24, 24, 3},
                      FormatCase{"float32ext", true, 32, 32, 3}, FormatCase{"float64ext", true, 64, 64, 0x33}),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

TEST(WaveWriter, HeaderFieldsOfAPlainAndAnExtensibleFile)
{
    TempDir dir;
    CWaveFile wave;
    setFormat(wave, false, 2, 16, 16, 44100.0);
    ASSERT_EQ(errorMessage(writeSignal(wave, dir.path("plain.wav"), 10)), "");
    std::string plain = readFile(dir.path("plain.wav"));
    EXPECT_EQ(plain.substr(0, 4), "RIFF");
    EXPECT_EQ(plain.substr(12, 4), "fmt ");
    // A 16-byte fmt and tag 1, the plain PCM form.
    EXPECT_EQ(u32At(plain, 16), 16u);
    EXPECT_EQ(u16At(plain, 20), 1u);
    EXPECT_EQ(u32At(plain, 24), 44100u);
    EXPECT_EQ(u32At(plain, 28), 176400u); // byte rate: four times the rate
    // Block align 4: two channels of two bytes.
    EXPECT_EQ(u16At(plain, 32), 4u);
    EXPECT_EQ(plain.substr(36, 4), "data");
    // 44 header bytes plus 10 frames of 4 bytes.
    EXPECT_EQ(plain.size(), 44u + 40u);

    // Half a hertz rounds away from zero; the bits field holds the real depth.
    setFormat(wave, false, 1, 32, 24, 44100.5, 4);
    ASSERT_EQ(errorMessage(writeSignal(wave, dir.path("ext.wav"), 0)), "");
    std::string ext = readFile(dir.path("ext.wav"));
    // A mask on a 32-bit container makes the file extensible: a 40-byte fmt and tag 0xFFFE.
    EXPECT_EQ(u32At(ext, 16), 40u);
    EXPECT_EQ(u16At(ext, 20), 0xFFFEu);
    // 44100.5 is written as 44101.
    EXPECT_EQ(u32At(ext, 24), 44101u);
    EXPECT_EQ(u32At(ext, 28), 44101u * 4);
    // The bits field holds 24, not 32; 576 would find the extension size of 22.
    EXPECT_EQ(u16At(ext, 34), 24u);
    EXPECT_EQ(u16At(ext, 36), 22u);
    EXPECT_EQ(u16At(ext, 38), 24u);
    // The channel mask given, 4.
    EXPECT_EQ(u32At(ext, 40), 4u);
    // 12 + 8 + 40 = 60, so no "fact" chunk sits between fmt and data for integer data.
    EXPECT_EQ(ext.substr(60, 4), "data");
    EXPECT_EQ(u32At(ext, 64), 0u); // no frames
    EXPECT_EQ(ext.size(), 68u);
}

// Non-PCM data: the format's extension size (0 for plain float) and a
// "fact" chunk with the frame count, as readers expect of it (soxi warns
// without them); RF64 keeps a 32-bit count there too.
TEST(WaveWriter, FloatFilesCarryTheExtensionSizeAndAFactChunk)
{
    struct LimitGuard {
        // The guard restores the shared limit on every way out of the test, failed assertions
        // included.
        long long saved = CWaveFile::riffSizeLimit;
        ~LimitGuard() { CWaveFile::riffSizeLimit = saved; }
    } guard;
    struct Case {
        const char* name;
        int channels, bits;
        uint64_t mask;
        long long riffLimit;
        size_t factAt; // offset of the "fact" chunk
        uint32_t fmtSize;
    } const cases[] = {
        {"float 32", 2, 32, 0, 0xFFFFFFFFLL, 38, 18},
        {"float 64", 1, 64, 0, 0xFFFFFFFFLL, 38, 18},
        {"stereo float in its usual places", 2, 32, 3, 0xFFFFFFFFLL, 38, 18},
        {"extensible float", 2, 32, 0x600, 0xFFFFFFFFLL, 60, 40},
        {"RF64 float", 2, 32, 0, 100, 38 + 36, 18},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CWaveFile::riffSizeLimit = c.riffLimit;
        CWaveFile wave;
        setFormat(wave, true, c.channels, c.bits, c.bits, 48000.0, c.mask);
        ASSERT_EQ(errorMessage(writeSignal(wave, dir.path("f.wav"), 77)), "");
        const std::string bytes = readFile(dir.path("f.wav"));
        // The fmt chunk follows the ds64 chunk in RF64 (12 + 36 = 48); otherwise it follows the
        // 12-byte form header.
        const size_t fmtAt = c.riffLimit < 0xFFFFFFFFLL ? 48 : 12;
        EXPECT_EQ(u32At(bytes, fmtAt + 4), c.fmtSize);
        if (c.fmtSize == 18) {
            // 24 bytes into the fmt chunk, past its 8-byte head and 16 fixed bytes: the extension
            // size, 0 here.
            EXPECT_EQ(u16At(bytes, fmtAt + 24), 0u);
        }
        EXPECT_EQ(bytes.substr(c.factAt, 4), "fact");
        // A 4-byte body holding the frame count, 77, right before the data chunk.
        EXPECT_EQ(u32At(bytes, c.factAt + 4), 4u);
        EXPECT_EQ(u32At(bytes, c.factAt + 8), 77u);
        EXPECT_EQ(bytes.substr(c.factAt + 12, 4), "data");
        CWaveFile back;
        ASSERT_EQ(errorMessage(back.loadFile(dir.path("f.wav").c_str())), "");
        EXPECT_EQ(back.frameCount, 77);
        EXPECT_NEAR(readAll(back)[0][5], testSignal(0, 5), 1e-7);
    }
}

TEST(WaveWriter, OddDataGetsItsPadByteAndLaterChunksStillRead)
{
    TempDir dir;
    CWaveFile wave;
    setFormat(wave, false, 1, 8, 8);
    wave.infoName = "odd";
    ASSERT_EQ(errorMessage(writeSignal(wave, dir.path("odd.wav"), 3)), "");
    std::string bytes = readFile(dir.path("odd.wav"));
    // Three frames of 8-bit mono: 3 data bytes from offset 44 to 46, so the pad byte sits at 47
    // and the LIST starts at 48.
    EXPECT_EQ(u32At(bytes, 40), 3u);
    EXPECT_EQ(bytes[47], '\0');
    EXPECT_EQ(bytes.substr(48, 4), "LIST");

    CWaveFile reader;
    ASSERT_EQ(errorMessage(reader.loadFile(dir.path("odd.wav").c_str())), "");
    EXPECT_EQ(reader.frameCount, 3);
    EXPECT_EQ(ziqtest::toStd(reader.infoName), "odd");
}

TEST(WaveWriter, RefusesFormatsItCannotWriteBeforeTouchingTheTarget)
{
    struct Case {
        bool isFloat;
        int channels, physical, real, align;
        double rate;
        const char* message;
    } cases[] = {
        {false, 2, 16, 16, 2, 44100, "Block align 2 does not fit 2 channels of 16 bits."},
        {false, 0, 16, 16, 0, 44100, "Unsupported channel count '0'."},
        {false, 257, 16, 16, 514, 44100, "Unsupported channel count '257'."},
        {false, 1, 12, 12, 1, 44100, "Unsupported physical bit depth '12'."},
        {false, 1, 16, 24, 2, 44100, "Real bit depth '24' cannot be higher than physical bit depth '16'."},
        {true, 1, 24, 24, 3, 44100, "Unsupported IEEE floating point bit depth '24'."},
        {false, 1, 16, 16, 2, 0.4, "Unsupported sample rate '0.400'."},
        {false, 1, 16, 16, 2, NAN, "Unsupported sample rate 'nan'."},
    };
    TempDir dir;
    const std::string path = dir.path("keep.wav");
    writeFile(path, "old contents");
    for (const Case& c : cases) {
        CWaveFile wave;
        setFormat(wave, c.isFloat, c.channels, c.physical, c.real, c.rate);
        wave.blockAlign = c.align;
        std::string message = errorMessage(wave.saveFile(path.c_str()));
        if (std::isnan(c.rate))
            EXPECT_NE(message, "");
        else
            EXPECT_EQ(message, c.message);
        // Every refusal comes before the target is opened: the old contents stay untouched.
        EXPECT_EQ(readFile(path), "old contents");
    }
    // No temporary file is left behind beside the target.
    EXPECT_EQ(dir.list().size(), 1u);
}

TEST(WaveWriter, UnfinishedOrDiscardedWritesLeaveTheOldFile)
{
    TempDir dir;
    const std::string path = dir.path("keep.wav");
    writeFile(path, "old contents");
    {
        CWaveFile wave;
        setFormat(wave, false, 1, 16, 16);
        ASSERT_EQ(wave.saveFile(path.c_str()), 0);
        double samples[100] = {};
        const double* channels[] = {samples};
        ASSERT_EQ(wave.writeData(channels, 100), 0);
        // After a discard, finalize has nothing to finish and reports an error.
        wave.discardOutFile();
        EXPECT_NE(errorMessage(wave.finalize()), "");
        // A second write is opened and then abandoned as the object goes out of scope.
        ASSERT_EQ(wave.saveFile(path.c_str()), 0);
    } // destroyed without finalize
    // Neither the discarded write nor the abandoned one replaced the old file.
    EXPECT_EQ(readFile(path), "old contents");
    EXPECT_EQ(dir.list().size(), 1u);
}

TEST(WaveWriter, SizesBeyondTheRiffLimitSwitchToRF64)
{
    TempDir dir;
    const std::string path = dir.path("big.wav");
    struct LimitGuard {
        long long saved = CWaveFile::riffSizeLimit;
        ~LimitGuard() { CWaveFile::riffSizeLimit = saved; }
    } guard;
    // 5001 frames of 6 bytes are 30006 bytes, well past 4000.
    CWaveFile::riffSizeLimit = 4000;
    CWaveFile writer;
    setFormat(writer, false, 2, 24, 24);
    writer.infoComment = "after the data";
    ASSERT_EQ(errorMessage(writeSignal(writer, path, 5001)), ""); // odd data size, pad byte moves too
    std::string bytes = readFile(path);
    EXPECT_EQ(bytes.substr(0, 4), "RF64");
    // In RF64 the 32-bit RIFF size is 0xFFFFFFFF; the real sizes live in ds64.
    EXPECT_EQ(u32At(bytes, 4), 0xFFFFFFFFu);
    EXPECT_EQ(bytes.substr(12, 4), "ds64");
    // The 64-bit RIFF size, built from its two 32-bit halves, equals the file size minus 8.
    EXPECT_EQ(u32At(bytes, 20) | static_cast<uint64_t>(u32At(bytes, 24)) << 32, bytes.size() - 8);
    // Data size 5001 * 6 = 30006 at 28 and sample count 5001 at 36.
    EXPECT_EQ(u32At(bytes, 28), 5001u * 6);
    EXPECT_EQ(u32At(bytes, 36), 5001u);
    // 12 + 36 for ds64 + 24 for fmt puts "data" at 72, with its 32-bit size left at 0xFFFFFFFF.
    EXPECT_EQ(bytes.substr(72, 4), "data");
    EXPECT_EQ(u32At(bytes, 76), 0xFFFFFFFFu);

    CWaveFile reader;
    ASSERT_EQ(errorMessage(reader.loadFile(path.c_str())), "");
    EXPECT_TRUE(reader.isRF64);
    EXPECT_EQ(reader.frameCount, 5001);
    EXPECT_EQ(reader.dataOffset, 80);
    EXPECT_EQ(ziqtest::toStd(reader.infoComment), "after the data");
    auto data = readAll(reader);
    ASSERT_EQ(data[1].size(), 5001u);
    EXPECT_NEAR(data[1][5000], testSignal(1, 5000), 1e-6);

    // More than one block of the move: every frame still in its place.
    CWaveFile large;
    setFormat(large, true, 1, 64, 64);
    // 300000 frames of 8 bytes, about 2.4 MB, moved in more than one block.
    ASSERT_EQ(errorMessage(writeSignal(large, path, 300000, 8192)), "");
    ASSERT_EQ(errorMessage(reader.loadFile(path.c_str())), "");
    EXPECT_TRUE(reader.isRF64);
    auto frames = readAll(reader);
    ASSERT_EQ(frames[0].size(), 300000u);
    for (int i = 0; i < 300000; ++i)
        ASSERT_EQ(frames[0][i], testSignal(0, i)) << i;
}

// A pipe cannot be gone back to: the header carries the sizes before the
// data, exact when the frames are announced (RF64 when they pass the limit),
// else the largest a stream reader takes; a stream that does not match its
// announcement fails.
TEST(WaveWriter, StreamsIntoAPipeWithTheSizesUpFront)
{
    struct LimitGuard {
        long long saved = CWaveFile::riffSizeLimit;
        ~LimitGuard() { CWaveFile::riffSizeLimit = saved; }
    } guard;
    struct Case {
        long long announced;
        int written;
        long long riffLimit;
        // Cases: an exact announcement; an unknown length (-1); 11 frames with a limit of 40
        // bytes, which makes RF64; and 10 announced with 9 written, which must fail.
        const char* error; // part of finalize's message, or empty
    } const cases[] = {
        {10, 10, 0xFFFFFFFFLL, ""},
        {-1, 10, 0xFFFFFFFFLL, ""},
        {11, 11, 40, ""},
        {10, 9, 0xFFFFFFFFLL, "The stream's header announced 10 frames, but 9 were written."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.announced);
        CWaveFile::riffSizeLimit = c.riffLimit;
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        CWaveFile writer;
        setFormat(writer, false, 2, 24, 24);
        writer.streamFrameCount = c.announced;
        writer.infoComment = "left out of a stream";
        // The write end is opened by its /proc path, so the writer sees a pipe and must stream.
        long code = writer.saveFile(CString("/proc/self/fd/") + CString::itos(ends[1]));
        ASSERT_EQ(errorMessage(code), "");
        EXPECT_TRUE(writer.isStreaming);
        std::vector<double> left(size_t(c.written)), right(size_t(c.written));
        for (int i = 0; i < c.written; ++i) {
            left[size_t(i)] = testSignal(0, i);
            right[size_t(i)] = testSignal(1, i);
        }
        const double* channels[2] = {left.data(), right.data()};
        ASSERT_EQ(errorMessage(writer.writeData(channels, c.written)), "");
        EXPECT_NE(errorMessage(writer.finalize()).find(c.error), std::string::npos);
        // Closing the write end lets the read loop below end at end of file.
        close(ends[1]);
        std::string bytes;
        char buffer[4096];
        for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;)
            bytes.append(buffer, size_t(n));
        close(ends[0]);
        if (*c.error)
            continue;
        // Unknown: sox's own mark exactly, though 24-bit frames do not divide
        // it; any other size is a length the stream would fall short of.
        const uint32_t dataBytes = c.announced < 0 ? 0x7FFFF000u : uint32_t(c.announced * 6);
        if (c.riffLimit < 0xFFFFFFFFLL) {
            EXPECT_EQ(bytes.substr(0, 4), "RF64");
            EXPECT_EQ(u32At(bytes, 20), bytes.size() - 8);
            // Data size at 28, sample count at 36, 32-bit data size at 76 left at 0xFFFFFFFF.
            EXPECT_EQ(u32At(bytes, 28), dataBytes);
            EXPECT_EQ(u32At(bytes, 36), uint32_t(c.announced));
            EXPECT_EQ(u32At(bytes, 76), 0xFFFFFFFFu);
        } else {
            EXPECT_EQ(bytes.substr(0, 4), "RIFF");
            // The RIFF size is the data plus 36: 4 for the form type, 24 for fmt and 8 for the
            // data head.
            EXPECT_EQ(u32At(bytes, 4), dataBytes + 36);
            EXPECT_EQ(u32At(bytes, 40), dataBytes);
        }
        // No metadata after the data.
        EXPECT_EQ(bytes.size() % 2, 0u);
        EXPECT_EQ(bytes.find("left out"), std::string::npos);
        // An unknown length leaves a size the bytes fall short of, so only announced streams are
        // reloaded.
        if (c.announced < 0)
            continue;
        // An announced stream is a whole file.
        TempDir dir;
        writeFile(dir.path("stream.wav"), bytes);
        CWaveFile reader;
        ASSERT_EQ(errorMessage(reader.loadFile(dir.path("stream.wav").c_str())), "");
        auto data = readAll(reader);
        ASSERT_EQ(data[1].size(), size_t(c.written));
        EXPECT_NEAR(data[1][3], testSignal(1, 3), 1e-6);
    }
}

// ---------------------------------------------------------------- reader

std::string loadMessage(const std::string& bytes)
{
    TempDir dir;
    writeFile(dir.path("in.wav"), bytes);
    CWaveFile wave;
    return errorMessage(wave.loadFile(dir.path("in.wav").c_str()));
}

TEST(WaveReader, RefusesDamagedFilesWithTheirMessages)
{
    const std::string fmt16 = chunk("fmt ", fmtContent(1, 1, 8000, 2, 16));
    const std::string data4 = chunk("data", std::string(4, '\0'));
    WaveBytes w64Size;
    // A Wave64 fmt chunk head claiming 8 bytes, less than the 24 its own GUID and size take.
    w64Size.guid(CWaveFile::W64CHUNKID_FMT).u64(8);
    struct Case {
        const char* name;
        std::string bytes;
        std::string message; // a prefix for file reader messages
    } cases[] = {
        {"ogg", "OggS" + std::string(40, '\0'), "Unrecognized file type 'OggS'."},
        {"empty", "", "Unable to read from file"},
        {"riff size 0", riffFile(fmt16 + data4, 0), "Data composition error (left 0, required 4)."},
        {"fmt of 14 bytes", riffFile(chunk("fmt ", fmtContent(1, 1, 8000, 2, 16).substr(0, 14)) + data4),
         "Data composition error (left 0, required 2)."},
        {"no channels", riffFile(chunk("fmt ", fmtContent(1, 0, 8000, 2, 16)) + data4),
         "Unsupported channel count '0'."},
        {"257 channels", riffFile(chunk("fmt ", fmtContent(1, 257, 8000, 514, 16)) + data4),
         "Unsupported channel count '257'."},
        {"float 24", riffFile(chunk("fmt ", fmtContent(3, 1, 8000, 3, 24)) + data4),
         "Unsupported IEEE floating point bit depth '24'."},
        {"float mismatch", riffFile(chunk("fmt ", fmtContent(3, 1, 8000, 8, 32)) + data4),
         "Real bit depth '32' is not equal to physical bit depth '64'."},
        {"24 in 16", riffFile(chunk("fmt ", fmtContent(1, 1, 8000, 2, 24)) + data4),
         "Real bit depth '24' cannot be higher than physical bit depth '16'."},
        {"real 0", riffFile(chunk("fmt ", fmtContent(1, 1, 8000, 2, 0)) + data4), "Unsupported real bit depth '0'."},
        {"physical 40", riffFile(chunk("fmt ", fmtContent(1, 1, 8000, 5, 16)) + data4),
         "Unsupported physical bit depth '40'."},
        {"tag 2", riffFile(chunk("fmt ", fmtContent(2, 1, 8000, 2, 16)) + data4), "Unsupported format tag '2'."},
        {"extensible bits 0", riffFile(chunk("fmt ", fmtContent(0xFFFE, 1, 8000, 2, 0) + WaveBytes().u16(22).s)),
         "Unsupported extensible WAVE format."},
        {"extensible size 20", riffFile(chunk("fmt ", fmtContent(0xFFFE, 1, 8000, 2, 16) + WaveBytes().u16(20).s)),
         "Unsupported extensible WAVE format (block size '20')."},
        {"extensible sub-format",
         riffFile(chunk("fmt ", fmtContent(0xFFFE, 1, 8000, 2, 16) +
                                    WaveBytes().u16(22).u16(16).u32(0).guid(CWaveFile::W64CHUNKID_FMT).s) +
                  data4),
         "Unsupported extensible WAVE format."},
        {"not WAVE", WaveBytes().tag("RIFF").u32(4).tag("AVI ").s, "Invalid WAVE header ('AVI ')."},
        {"no data", riffFile(fmt16), "File lacks recognized PCM sound data."},
        {"no fmt", riffFile(data4), "File lacks recognized PCM sound data."},
        {"rf64 without ds64", riffFile(fmt16 + data4, 0xFFFFFFFF, "RF64"), "File lacks recognized PCM sound data."},
        {"riff that is no Wave64", "riff" + std::string(60, 'x'), "File lacks recognized PCM sound data."},
        {"Wave64 form", WaveBytes().guid(CWaveFile::W64CHUNKID_RIFF).u64(40).guid(CWaveFile::W64CHUNKID_FMT).s,
         "Invalid WAVE64 header."},
        {"Wave64 chunk below its header", w64File(w64Size.s + std::string(8, '\0')), "Invalid chunk size '8'."},
        {"Wave64 size beyond 2^63", WaveBytes().guid(CWaveFile::W64CHUNKID_RIFF).u64(~0ull).s,
         "Invalid chunk size '18446744073709551615'."},
        {"ds64 size beyond 2^63",
         riffFile(chunk("ds64", WaveBytes().u32(0).u32(0x80000000u).u64(0).s) + fmt16 + data4, 0xFFFFFFFF, "RF64"),
         "Invalid RF64 size '9223372036854775808'."},
        {"list past the end", riffFile(fmt16 + data4 + WaveBytes().tag("LIST").u32(1000).s),
         "Data composition error (left 0, required 1000)."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(loadMessage(c.bytes).substr(0, c.message.size()), c.message) << c.name;
}

// Streams written before their length was known (a pipe, sox's unknown
// length, sizes left at 0xFFFFFFFF) claim more than the file holds: the
// data runs to the file's end, in whole frames, and the read says so.
TEST(WaveReader, SizesPastTheEndAreReadToTheEndInWholeFrames)
{
    const std::string fmt16 = chunk("fmt ", fmtContent(1, 2, 8000, 4, 16));
    const std::string frames = WaveBytes().u16(1).u16(2).u16(3).u16(4).u16(5).u16(6).s; // three stereo frames
    // Writes a data head with any claimed size, whatever the bytes that follow.
    const auto dataClaiming = [&](uint64_t size, const std::string& bytes) {
        return WaveBytes().tag("data").u32(size).raw(bytes).s;
    };
    // Worked sizes: "data past the end" claims a RIFF of 4 + 24 + 8 + 1000; the 3 extra bytes of
    // the cut case are less than one 4-byte frame and are dropped; "riff size 3 past the chunks"
    // claims 3 bytes more than the 12 data bytes give.
    struct Case {
        const char* name;
        std::string bytes;
        long long frames;
        bool dataRepaired, riffRepaired;
    } const cases[] = {
        {"exact sizes", riffFile(fmt16 + chunk("data", frames)), 3, false, false},
        {"data past the end", riffFile(fmt16 + dataClaiming(1000, frames), 4 + 24 + 8 + 1000), 3, true, true},
        {"both sizes 0xFFFFFFFF", riffFile(fmt16 + dataClaiming(0xFFFFFFFF, frames), 0xFFFFFFFF), 3, true, true},
        {"sox's unknown length", riffFile(fmt16 + dataClaiming(0x7FFFF000 - 36, frames), 0x7FFFF000), 3, true, true},
        {"a cut last frame", riffFile(fmt16 + dataClaiming(0xFFFFFFFF, frames + "\x07\x00\x08"), 0xFFFFFFFF), 3, true,
         true},
        {"riff size past the end only", riffFile(fmt16 + chunk("data", frames), 4000), 3, false, true},
        {"riff size 3 past the chunks", riffFile(fmt16 + chunk("data", frames), 4 + 24 + 8 + 12 + 3), 3, false, true},
        {"ds64 sizes near 2^63",
         riffFile(chunk("ds64", WaveBytes().u64(0x7FFFFFFFFFFFFFFF).u64(0x7FFFFFFFFFFFFFC3).s) + fmt16 +
                      dataClaiming(0xFFFFFFFF, frames),
                  0xFFFFFFFF, "RF64"),
         3, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFile(dir.path("in.wav"), c.bytes);
        CWaveFile wave;
        ASSERT_EQ(errorMessage(wave.loadFile(dir.path("in.wav").c_str())), "");
        EXPECT_EQ(wave.frameCount, c.frames);
        EXPECT_EQ(wave.isDataSizeRepaired, c.dataRepaired);
        EXPECT_EQ(wave.isRiffSizeRepaired, c.riffRepaired);
        double left[3] = {}, right[3] = {};
        double* channels[2] = {left, right};
        int got = 0;
        ASSERT_EQ(errorMessage(wave.readData(channels, 3, got)), "");
        EXPECT_EQ(got, 3);
        // The last right sample is 6, so 6 / 32768.
        EXPECT_EQ(right[2], 6 / 32768.0);
    }
}

TEST(WaveReader, EmptyFileReportsTheShortRead)
{
    TempDir dir;
    writeFile(dir.path("empty.wav"), "");
    CWaveFile wave;
    std::string message = errorMessage(wave.loadFile(dir.path("empty.wav").c_str()));
    // The message gives the shortfall: 4 bytes asked for, none read.
    EXPECT_NE(message.find("(required 4 bytes, read 0 bytes)"), std::string::npos) << message;
    // A failed load does not keep the file open.
    EXPECT_FALSE(wave.inFile.isOpen());
}

TEST(WaveReader, AcceptsTheLessCommonLayouts)
{
    // Two 32-bit samples, the second the most negative one.
    const std::string data = chunk("data", WaveBytes().u32(0x7FFFFF00).u32(0x80000000u).s);
    // Worked first values: 0x7FFFFF00 / 2^31 in a 32-bit container; the bytes 10 00 80 are
    // 0x800010, that is -8388608 + 16, so -1 + 16 / 2^23; 8-bit 'a' is 97, less the 128 offset;
    // 0x3F000000 is the IEEE float 0.5.
    struct Case {
        const char* name;
        std::string bytes;
        bool isFloat;
        int physical, real;
        double first;
    } cases[] = {
        {"24 in 32", riffFile(chunk("fmt ", fmtContent(1, 1, 8000, 4, 24)) + data), false, 32, 24,
         0x7FFFFF00 / 2147483648.0},
        {"20 in 24",
         riffFile(chunk("fmt ", fmtContent(1, 1, 8000, 3, 20)) + chunk("data", std::string("\x10\x00\x80", 3))), false,
         24, 20, -1.0 + 16 / 8388608.0},
        {"long fmt", riffFile(chunk("fmt ", fmtContent(1, 1, 8000, 4, 32) + "xyz") + data), false, 32, 32,
         0x7FFFFF00 / 2147483648.0},
        {"rf64 with a 32-bit size", riffFile(chunk("fmt ", fmtContent(1, 1, 8000, 4, 32)) + data, -1, "RF64"), false,
         32, 32, 0x7FFFFF00 / 2147483648.0},
        {"ds64 outside rf64 is skipped",
         riffFile(chunk("ds64", std::string(28, '\xFF')) + chunk("fmt ", fmtContent(1, 1, 8000, 4, 32)) + data), false,
         32, 32, 0x7FFFFF00 / 2147483648.0},
        {"last pad byte missing",
         riffFile(chunk("fmt ", fmtContent(1, 1, 8000, 1, 8)) + chunk("data", "abc")).substr(0, 47), false, 8, 8,
         (97 - 128) / 128.0},
        {"later fmt wins",
         riffFile(chunk("fmt ", fmtContent(1, 1, 8000, 2, 16)) + chunk("fmt ", fmtContent(3, 1, 8000, 4, 32)) +
                  chunk("data", WaveBytes().u32(0x3F000000).s)),
         true, 32, 32, 0.5},
    };
    TempDir dir;
    for (const Case& c : cases) {
        writeFile(dir.path("in.wav"), c.bytes);
        CWaveFile wave;
        ASSERT_EQ(errorMessage(wave.loadFile(dir.path("in.wav").c_str())), "") << c.name;
        EXPECT_EQ(wave.isFloat, c.isFloat) << c.name;
        EXPECT_EQ(wave.physicalBits, c.physical) << c.name;
        EXPECT_EQ(wave.realBits, c.real) << c.name;
        auto frames = readAll(wave);
        ASSERT_FALSE(frames[0].empty()) << c.name;
        EXPECT_EQ(frames[0][0], c.first) << c.name;
    }
}

TEST(WaveReader, RF64AndWave64Containers)
{
    // RF64: the data size comes from "ds64", the walk from its RIFF size.
    const std::string fmt = chunk("fmt ", fmtContent(1, 2, 22050, 4, 16));
    // Left 0x4000 and 1, right 0xC000 and 0xFFFF: 0.5, 1/32768 and -0.5, -1/32768.
    const std::string frames = WaveBytes().u16(0x4000).u16(0xC000).u16(1).u16(0xFFFF).s;
    // ds64 RIFF size: 4 + 36 + fmt + 8 + the frames + 12 for the JUNK chunk; then a data size of 8
    // bytes and 2 samples.
    const std::string body =
        chunk("ds64", WaveBytes().u64(4 + 36 + fmt.size() + 8 + frames.size() + 12).u64(8).u64(2).u32(0).s) + fmt +
        WaveBytes().tag("data").u32(0xFFFFFFFF).s + frames + chunk("JUNK", "1234");
    TempDir dir;
    writeFile(dir.path("rf64.wav"), riffFile(body, 0xFFFFFFFF, "RF64"));
    CWaveFile rf64;
    ASSERT_EQ(errorMessage(rf64.loadFile(dir.path("rf64.wav").c_str())), "");
    EXPECT_TRUE(rf64.isRF64);
    EXPECT_EQ(rf64.frameCount, 2);
    auto a = readAll(rf64);
    EXPECT_EQ(a[0], (std::vector<double>{0.5, 1 / 32768.0}));
    EXPECT_EQ(a[1], (std::vector<double>{-0.5, -1 / 32768.0}));

    // Wave64: an odd "fmt " padded to 8, a LIST chunk that is skipped.
    const std::string w64 = w64File(w64Chunk(CWaveFile::W64CHUNKID_FMT, fmtContent(1, 2, 22050, 4, 16) + "x") +
                                    w64Chunk({0x7473696C, 0x912F, 0x11CF, {0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0, 0}},
                                             chunk("LIST", WaveBytes().tag("INFO").raw(chunk("INAM", "n")).s)) +
                                    w64Chunk(CWaveFile::W64CHUNKID_DATA, frames));
    writeFile(dir.path("w64.wav"), w64);
    CWaveFile wave64;
    ASSERT_EQ(errorMessage(wave64.loadFile(dir.path("w64.wav").c_str())), "");
    EXPECT_TRUE(wave64.isWave64);
    EXPECT_EQ(wave64.sampleRate, 22050.0);
    // The INFO list inside Wave64 is passed over: no name is read.
    EXPECT_TRUE(wave64.infoName.isEmpty());
    EXPECT_EQ(readAll(wave64)[1], a[1]);
}

TEST(WaveReader, DeliveryAcrossBuffersSkipsAndPositions)
{
    TempDir dir;
    // With the 8192 frames per buffer implied by the message below, this is 24581 frames.
    const int64_t frames = 3 * CWaveFile::BufferFrames + 5;
    CWaveFile writer;
    setFormat(writer, true, 1, 64, 64);
    ASSERT_EQ(writeSignal(writer, dir.path("long.wav"), frames), 0);

    CWaveFile wave;
    ASSERT_EQ(wave.loadFile(dir.path("long.wav").c_str()), 0);
    std::vector<double> out(20000);
    double* channels[] = {out.data()};
    // Set to 7 to show that a request for 0 frames overwrites it.
    int got = 7;
    ASSERT_EQ(wave.readData(channels, 0, got), 0);
    EXPECT_EQ(got, 0); // nothing asked, data remains

    // Random reads and skips walk the file in step with a plain index.
    std::mt19937 random(17);
    int64_t at = 0;
    while (at < frames) {
        // Up to 11999 frames a call, more than one buffer, so requests often cross a buffer
        // boundary.
        int count = static_cast<int>(random() % 12000);
        if (random() % 3 == 0) {
            int skipped = 0;
            ASSERT_EQ(wave.skipData(count, skipped), 0);
            int64_t expected = std::min<int64_t>(count, frames - at);
            ASSERT_EQ(skipped, expected);
            at += skipped;
        } else {
            ASSERT_EQ(wave.readData(channels, count, got), 0);
            ASSERT_EQ(got, std::min<int64_t>(count, frames - at));
            for (int i = 0; i < got; ++i)
                ASSERT_EQ(out[i], testSignal(0, at + i)) << at + i;
            at += got;
        }
    }
    ASSERT_EQ(wave.readData(channels, 10, got), 0);
    // Once the data is used up, both reads and skips give -1, not 0.
    EXPECT_EQ(got, -1);
    int skipped = 0;
    ASSERT_EQ(wave.skipData(10, skipped), 0);
    EXPECT_EQ(skipped, -1);

    // Two frames that straddle the first buffer boundary.
    ASSERT_EQ(wave.setSamplePos(CWaveFile::BufferFrames - 1), 0);
    ASSERT_EQ(wave.readData(channels, 2, got), 0);
    EXPECT_EQ(got, 2);
    EXPECT_EQ(out[1], testSignal(0, CWaveFile::BufferFrames));
    // The end itself is a valid position; one past it is not.
    ASSERT_EQ(wave.setSamplePos(frames), 0);
    ASSERT_EQ(wave.readData(channels, 1, got), 0);
    EXPECT_EQ(got, -1);
    EXPECT_EQ(errorMessage(wave.setSamplePos(frames + 1)),
              "Changing read position (24582) beyond available sample data (24581) is not allowed.");
    EXPECT_EQ(errorMessage(wave.setSamplePos(-1)),
              "Changing read position (-1) beyond available sample data (24581) is not allowed.");
}

TEST(WaveReader, EmptyDataAndCallsWithoutAFile)
{
    std::string bytes = pcm16File({});
    CMemoryReader memory(bytes.data(), static_cast<int>(bytes.size()));
    CWaveFile wave;
    ASSERT_EQ(wave.loadStream(memory), 0);
    EXPECT_EQ(wave.frameCount, 0);
    double sample = 0;
    double* channels[] = {&sample};
    int got = 0;
    ASSERT_EQ(wave.readData(channels, 1, got), 0);
    // Even data of zero frames reports -1, the end.
    EXPECT_EQ(got, -1);

    CWaveFile closed;
    EXPECT_EQ(errorMessage(closed.readData(channels, 1, got)), "No WAVE file is open for reading.");
    EXPECT_EQ(errorMessage(closed.writeData(nullptr, 1)), "No WAVE file is open for writing.");
    EXPECT_EQ(errorMessage(closed.finalize()), "No WAVE file is open for writing.");
    // Closing an input that was never opened is not an error.
    EXPECT_EQ(closed.closeInFile(), 0);
}

// A file cut inside its sample data keeps the whole frames before the cut,
// and the read says it was repaired.
TEST(WaveReader, SampleDataCutShortKeepsItsWholeFrames)
{
    std::string bytes = pcm16File({1, 2, 3});
    // Three mono 16-bit frames are 6 bytes; cutting one byte leaves 2 whole frames.
    bytes.resize(bytes.size() - 1);
    CMemoryReader memory(bytes.data(), static_cast<int>(bytes.size()));
    CWaveFile wave;
    ASSERT_EQ(errorMessage(wave.loadStream(memory)), "");
    EXPECT_EQ(wave.frameCount, 2);
    EXPECT_TRUE(wave.isDataSizeRepaired);
}

// Bytes fed into a pipe by a thread of their own; path() reads them as a
// named stream, the way a shell hands a pipe to a program. Long runs of
// zeros between the bytes and their tail are written piece by piece.
class WaveFileTestPipeFeed {
public:
    explicit WaveFileTestPipeFeed(std::string bytes, size_t zeros = 0, std::string tail = std::string())
    {
        EXPECT_EQ(pipe(ends), 0);
        // The thread owns its bytes, so the feed outlives the caller's strings.
        writer = std::thread([this, bytes = std::move(bytes), zeros, tail = std::move(tail)] {
            blockPipeSignal();
            // Zeros go out in pieces of at most 1 MiB, so a long run never needs one buffer of its
            // size.
            const std::string piece(std::min<size_t>(zeros, 1 << 20), '\0');
            bool open = send(bytes);
            // Sending stops at the first failed write, once the reader is gone.
            for (size_t done = 0; open && done < zeros; done += piece.size())
                open = send(piece.substr(0, std::min(piece.size(), zeros - done)));
            if (open)
                send(tail);
            // Closing the write end gives the reader its end of file.
            close(ends[1]);
        });
    }
    // The readers are gone: a writer still waiting for room ends.
    ~WaveFileTestPipeFeed()
    {
        close(ends[0]);
        writer.join();
    }
    // A reader that stopped early fails this thread's write, not the process.
    static void blockPipeSignal()
    {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGPIPE);
        // Blocked for this thread only, so a write to a closed pipe fails with an error instead of
        // a signal.
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
    }
    // The read end by its /proc name, as a program is handed a pipe.
    std::string path() const { return "/proc/self/fd/" + std::to_string(ends[0]); }

private:
    bool send(const std::string& bytes)
    {
        for (size_t done = 0; done < bytes.size();) {
            // A write to a pipe may take only part of the bytes; the loop sends the rest.
            const ssize_t n = write(ends[1], bytes.data() + done, bytes.size() - done);
            if (n <= 0)
                return false;
            done += size_t(n);
        }
        return true;
    }

    int ends[2] = {-1, -1};
    std::thread writer;
};

// A pipe or a FIFO read once, forward: the frames a file of the same bytes
// gives, with the length taken from where the stream ends when its header
// does not give it (sox's streams of unknown length).
TEST(WaveReader, PipesAndFifosAreReadAsStreams)
{
    TempDir dir;
    // Our own file, with metadata after the data, in three containers.
    CWaveFile plain;
    setFormat(plain, false, 2, 24, 24);
    plain.infoComment = "after the data";
    ASSERT_EQ(errorMessage(writeSignal(plain, dir.path("plain.wav"), 20000)), "");
    CWaveFile rf64;
    setFormat(rf64, true, 1, 32, 32);
    // Forces RF64 without a size limit.
    rf64.writeRF64 = true;
    ASSERT_EQ(errorMessage(writeSignal(rf64, dir.path("f.rf64"), 3001)), "");
    const std::string frames = WaveBytes().u16(0x4000).u16(0xC000).u16(1).u16(0xFFFF).s;
    const std::string fmt = chunk("fmt ", fmtContent(1, 2, 22050, 4, 16));
    writeFile(dir.path("w64.wav"), w64File(w64Chunk(CWaveFile::W64CHUNKID_FMT, fmtContent(1, 2, 22050, 4, 16)) +
                                           w64Chunk(CWaveFile::W64CHUNKID_DATA, frames)));
    struct Case {
        const char* name;
        std::string bytes;
        long long frames; // expected from the stream
        bool repaired;    // the header claimed more than the stream held
        bool sameAsFile;  // the frames equal a file of the same bytes
    } const cases[] = {
        {"RIFF with metadata after the data", readFile(dir.path("plain.wav")), 20000, false, true},
        {"RF64 float", readFile(dir.path("f.rf64")), 3001, false, true},
        {"Wave64", readFile(dir.path("w64.wav")), 2, false, true},
        {"sox's unknown length", riffFile(fmt + WaveBytes().tag("data").u32(0x7FFFF000).s + frames, 0x7FFFF048), 2,
         false, false},
        {"sizes of 0xFFFFFFFF", riffFile(fmt + WaveBytes().tag("data").u32(0xFFFFFFFF).s + frames, 0xFFFFFFFF), 2,
         false, false},
        {"claims more than it holds", riffFile(fmt + WaveBytes().tag("data").u32(4000).s + frames + "\x01", 5000), 2,
         true, false},
        {"holds more than it claims", riffFile(fmt + chunk("data", frames.substr(0, 4)) + chunk("JUNK", frames)), 1,
         false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WaveFileTestPipeFeed feed(c.bytes);
        CWaveFile stream;
        // The second argument asks for a stream: read once and forward.
        ASSERT_EQ(errorMessage(stream.loadFile(feed.path().c_str(), true)), "");
        EXPECT_TRUE(stream.isInputStream);
        auto got = readAll(stream);
        ASSERT_EQ(got[0].size(), size_t(c.frames));
        EXPECT_EQ(stream.frameCount, c.frames);
        EXPECT_EQ(stream.isDataSizeRepaired, c.repaired);
        EXPECT_EQ(stream.readWarnings.getItemCount(), 0);
        if (c.sameAsFile) {
            writeFile(dir.path("same.wav"), c.bytes);
            CWaveFile file;
            ASSERT_EQ(errorMessage(file.loadFile(dir.path("same.wav").c_str())), "");
            EXPECT_FALSE(file.isInputStream);
            EXPECT_EQ(readAll(file), got);
        } else {
            // The stream's first frame is 0x4000 and 0xC000: 0.5 and -0.5.
            EXPECT_EQ(got[0][0], 0.5);
            EXPECT_EQ(got[1][0], -0.5);
        }
    }

    // A FIFO by name: refused where a file is expected (the open would wait),
    // read as a stream where the caller asks for one.
    const std::string fifo = dir.path("in.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    CWaveFile refused;
    // A FIFO named where a regular file is expected is refused.
    EXPECT_NE(errorMessage(refused.loadFile(fifo.c_str())).find("no regular file"), std::string::npos);
    const std::string bytes = readFile(dir.path("plain.wav"));
    std::thread writer([&] {
        WaveFileTestPipeFeed::blockPipeSignal();
        // This open waits until a reader opens the FIFO.
        const int fd = open(fifo.c_str(), O_WRONLY);
        for (size_t done = 0; fd >= 0 && done < bytes.size();) {
            const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0)
                break;
            done += size_t(n);
        }
        if (fd >= 0)
            close(fd);
    });
    CWaveFile named;
    const long code = named.loadFile(fifo.c_str(), true);
    std::vector<std::vector<double>> got;
    if (!code)
        got = readAll(named);
    named.closeInFile();
    // If the load failed before opening the FIFO, the writer would wait for ever; a non-blocking
    // open releases it.
    if (code) // the writer waits for a reader to open the FIFO
        close(open(fifo.c_str(), O_RDONLY | O_NONBLOCK));
    writer.join();
    ASSERT_EQ(errorMessage(code), "");
    CWaveFile file;
    ASSERT_EQ(errorMessage(file.loadFile(dir.path("plain.wav").c_str())), "");
    EXPECT_EQ(readAll(file), got);
}

// A stream's chunk sizes are checked against nothing: the sampler data a
// short stream claims is taken as its bytes come, not all at once; data
// that is there is read whole, in pieces.
TEST(WaveReader, StreamsTakeNoMemoryForBytesTheyDoNotHold)
{
    const std::string fmt = chunk("fmt ", fmtContent(1, 1, 8000, 2, 16));
    // Within what a metadata chunk may hold: one past it is not read at all.
    const unsigned claimed = 1u << 23;
    const std::string cut =
        WaveBytes().tag("smpl").u32(36 + claimed).raw(std::string(28, '\0')).u32(0).u32(claimed).raw("abc").s;
    WaveFileTestPipeFeed shortFeed(riffFile(fmt + cut, 0xFFFFFFFF));
    CWaveFile shortStream;
    EXPECT_NE(errorMessage(shortStream.loadFile(shortFeed.path().c_str(), true)), "");
    ASSERT_TRUE(shortStream.sampler);
    // Only what arrived was kept: at most the three bytes.
    EXPECT_LE(shortStream.sampler->samplerData.size, 3);

    std::string blob(150001, '\0');
    for (size_t i = 0; i < blob.size(); ++i)
        blob[i] = static_cast<char>(i * 7 + i / 251);
    const std::string whole = chunk("smpl", WaveBytes().raw(std::string(28, '\0')).u32(0).u32(blob.size()).raw(blob).s);
    WaveFileTestPipeFeed wholeFeed(riffFile(fmt + whole + chunk("data", WaveBytes().u16(0x4000).s), 0xFFFFFFFF));
    CWaveFile wholeStream;
    ASSERT_EQ(errorMessage(wholeStream.loadFile(wholeFeed.path().c_str(), true)), "");
    ASSERT_TRUE(wholeStream.sampler);
    ASSERT_EQ(wholeStream.sampler->samplerData.size, static_cast<int>(blob.size()));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(wholeStream.sampler->samplerData.data), blob.size()), blob);
    EXPECT_EQ(readAll(wholeStream)[0], std::vector<double>{0.5});
}

// A metadata chunk past what real ones hold (a sampler chunk claiming 2 GB
// of a stream, or really holding 20 MB) is skipped with a warning, never
// held: what the read allocates stays small, and the audio after it is read.
TEST(WaveReader, OversizedMetadataIsSkippedNotHeld)
{
    constexpr size_t MB = 1 << 20;
    const std::string fmt = chunk("fmt ", fmtContent(1, 1, 8000, 2, 16));
    const std::string audio = chunk("data", WaveBytes().u16(0x4000).u16(0xC000).s);
    // A sampler chunk's head: its size, no loops, the rest sampler data.
    const auto smpl = [](uint64_t size) {
        // 28 zero bytes, no loops, then the sampler data size: everything past the 36-byte head.
        return WaveBytes().tag("smpl").u32(size).raw(std::string(28, '\0')).u32(0).u32(size - 36).s;
    };
    // 20 MB of sampler data, past the 16777216-byte limit.
    const std::string real = fmt + smpl(36 + 20 * MB);
    struct Case {
        const char* name;
        bool stream;
        std::string head;
        size_t zeros;
        std::string tail;
        uint64_t claimed;
        const char* error;
    } const cases[] = {
        {"a stream claiming 2 GB, then 300 MB", true, riffFile(fmt + smpl(0x7FFFFFF0), 0xFFFFFFFF), 300 * MB, "",
         0x7FFFFFF0, "File lacks recognized PCM sound data."},
        {"20 MB of sampler data in a stream", true, riffFile(real, 0xFFFFFFFF), 20 * MB, audio, 36 + 20 * MB, ""},
        {"20 MB of sampler data in a file", false, riffFile(real, 4 + real.size() + 20 * MB + audio.size()), 20 * MB,
         audio, 36 + 20 * MB, ""},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<WaveFileTestPipeFeed> feed;
        std::string path = dir.path("big.wav");
        if (c.stream) {
            feed = std::make_unique<WaveFileTestPipeFeed>(c.head, c.zeros, c.tail);
            path = feed->path();
        } else {
            writeFile(path, c.head + std::string(c.zeros, '\0') + c.tail);
        }
        CWaveFile wave;
        std::string error;
        std::vector<std::vector<double>> frames;
        unsigned long requested = 0;
        {
            // Counts what is allocated during both the load and the read.
            AllocationCounter counter;
            error = errorMessage(wave.loadFile(path.c_str(), c.stream));
            if (error.empty())
                frames = readAll(wave);
            requested = counter.totalRequested();
        }
        // Far below the 20 MB and 2 GB claimed, so the chunk was never held.
        EXPECT_LT(requested, 4 * MB);
        EXPECT_EQ(*c.error ? error.substr(0, std::strlen(c.error)) : error, c.error);
        EXPECT_FALSE(wave.sampler);
        std::string warnings;
        for (int i = 0; i < wave.readWarnings.getItemCount(); ++i)
            warnings += reinterpret_cast<const char*>(wave.readWarnings[i].convertToUTF8().data);
        EXPECT_EQ(warnings, "the metadata chunk 'smpl' is damaged (Size of " + std::to_string(c.claimed) +
                                " bytes passes the 16777216 bytes a metadata chunk may hold.); it was skipped");
        if (!*c.error) {
            EXPECT_EQ(frames, (std::vector<std::vector<double>>{{0.5, -0.5}}));
        }
    }
}

// RF64 sizes past the end read alike as a file and as a stream: a RIFF size
// past the end (a writer cut off) lets the chunks run to the end, a data
// size past it reads what is there, and what neither can take is refused
// the same way by both.
TEST(WaveReader, RF64SizesReadAlikeAsFileAndStream)
{
    const std::string fmt = chunk("fmt ", fmtContent(1, 2, 8000, 4, 16));
    const std::string frames = WaveBytes().u16(1).u16(2).u16(3).u16(4).u16(5).u16(6).s;
    const std::string after = chunk("JUNK", "abcd");
    // The RIFF size counts from offset 8; the ds64 chunk is 36 bytes.
    const uint64_t exact = 4 + 36 + fmt.size() + 8 + frames.size();
    const auto rf64 = [&](uint64_t riff, uint64_t data, const std::string& tail = std::string(),
                          std::string ds64 = std::string()) {
        if (ds64.empty())
            ds64 = chunk("ds64", WaveBytes().u64(riff).u64(data).u64(0).u32(0).s);
        return riffFile(ds64 + fmt + WaveBytes().tag("data").u32(0xFFFFFFFF).s + frames + tail, 0xFFFFFFFF, "RF64");
    };
    // 2^63 - 1 is accepted; top + 1, that is 2^63, is refused.
    const uint64_t top = 0x7FFFFFFFFFFFFFFF;
    struct Case {
        const char* name;
        std::string bytes;
        size_t frames; // 0: refused
    } const cases[] = {
        {"exact sizes", rf64(exact, frames.size()), 3},
        {"riff size 8 past the end", rf64(exact + 8, frames.size()), 3},
        {"riff size 8 past the chunk after the data", rf64(exact + after.size() + 8, frames.size(), after), 3},
        {"sizes of 2^63 - 1", rf64(top, top), 3},
        {"riff size of 2^63 - 1", rf64(top, frames.size()), 3},
        {"data size 8 past the end", rf64(exact, frames.size() + 8), 3},
        {"data size 2^63", rf64(exact, top + 1), 0},
        {"riff size 2^63", rf64(top + 1, frames.size()), 0},
        {"ds64 cut short", rf64(0, 0, "", chunk("ds64", WaveBytes().u64(exact).s)), 0},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir.path("in.wav"), c.bytes);
        CWaveFile file;
        const std::string fileError = errorMessage(file.loadFile(dir.path("in.wav").c_str()));
        WaveFileTestPipeFeed feed(c.bytes);
        CWaveFile stream;
        const std::string streamError = errorMessage(stream.loadFile(feed.path().c_str(), true));
        // The same message, or none, whether the bytes come from a file or a pipe.
        EXPECT_EQ(fileError, streamError);
        if (!c.frames) {
            EXPECT_NE(fileError, "");
            continue;
        }
        if (!fileError.empty()) {
            ADD_FAILURE() << fileError;
            continue;
        }
        auto const got = readAll(file);
        ASSERT_EQ(got[1].size(), c.frames);
        // The last right sample is 6, so 6 / 32768.
        EXPECT_EQ(got[1][2], 6 / 32768.0);
        EXPECT_EQ(readAll(stream), got);
    }
}

} // namespace
