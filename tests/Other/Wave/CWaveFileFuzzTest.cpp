// Damaged WAVE files with fixed seeds: every load and every read must end in
// success or an error code, never in a crash or a stray access (the
// sanitizer build checks the latter), and never loop.
#include <gtest/gtest.h>

#include <random>

#include "WaveTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

// Valid files of each container with metadata, as the mutations' starting points.
std::vector<std::string> seedFiles()
{
    TempDir dir;
    std::vector<std::string> files;
    CWaveFile wave;
    setFormat(wave, false, 2, 24, 20, 44100, 3);
    wave.cuePoints.add().chunkId = 0x61746164;
    wave.cuePoints[0].label = "label";
    wave.cuePoints[0].length = 5;
    wave.infoName = "name";
    wave.infoItems["IART"] = "artist";
    wave.sampler.reset(new CWaveFile::CSamplerInfo);
    wave.sampler->loops.add();
    wave.sampler->samplerData.reset(5);
    EXPECT_EQ(writeSignal(wave, dir.path("a.wav"), 300), 0);
    files.push_back(readFile(dir.path("a.wav")));

    setFormat(wave, true, 1, 32, 32);
    {
        long long saved = CWaveFile::riffSizeLimit;
        CWaveFile::riffSizeLimit = 64;
        EXPECT_EQ(writeSignal(wave, dir.path("b.wav"), 50), 0);
        CWaveFile::riffSizeLimit = saved;
    }
    files.push_back(readFile(dir.path("b.wav")));

    files.push_back(w64File(w64Chunk(CWaveFile::W64CHUNKID_FMT, fmtContent(1, 2, 8000, 4, 16)) +
                            w64Chunk(CWaveFile::W64CHUNKID_DATA, std::string(64, '\x11'))));
    return files;
}

void putU32(std::string& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4 && at + i < bytes.size(); ++i)
        bytes[at + i] = static_cast<char>(value >> (8 * i));
}

// Loads the bytes and, when that works, reads, skips and positions through them.
void exercise(const std::string& bytes, std::mt19937& random, int& loaded)
{
    CMemoryReader memory(bytes.data(), static_cast<int>(bytes.size()));
    CWaveFile wave;
    long code = wave.loadStream(memory);
    if (code) {
        isError(code);
        return;
    }
    ++loaded;
    std::vector<std::vector<double>> buffers(wave.channelCount, std::vector<double>(600));
    std::vector<double*> pointers;
    for (auto& b : buffers)
        pointers.push_back(b.data());
    for (int step = 0; step < 40; ++step) {
        int got = 0;
        switch (random() % 3) {
        case 0:
            code = wave.readData(pointers.data(), static_cast<int>(random() % 600), got);
            break;
        case 1:
            code = wave.skipData(static_cast<int>(random() % 600), got);
            break;
        default:
            code = wave.setSamplePos(static_cast<long long>(random() % (wave.frameCount + 2)));
            break;
        }
        ASSERT_GE(got, -1);
        isError(code);
    }
}

TEST(WaveFuzz, DamagedFilesFailCleanly)
{
    std::mt19937 random(20261214);
    const std::vector<std::string> seeds = seedFiles();
    int loaded = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string bytes = seeds[round % seeds.size()];
        switch (random() % 5) {
        case 0: // flip a few bytes
            for (int n = 1 + random() % 6; n > 0; --n)
                bytes[random() % bytes.size()] ^= static_cast<char>(1 + random() % 255);
            break;
        case 1: // cut anywhere
            bytes.resize(random() % bytes.size());
            break;
        case 2: // a wild 32-bit value where a size or count may be
            putU32(bytes, random() % bytes.size() & ~size_t(3),
                   random() % 2 ? static_cast<uint32_t>(random()) : 0xFFFFFFFFu - random() % 40);
            break;
        case 3: // a wild 64-bit size at a Wave64 size position or anywhere
        {
            size_t at = random() % 2 ? 16 : random() % bytes.size();
            putU32(bytes, at, static_cast<uint32_t>(random()));
            putU32(bytes, at + 4, static_cast<uint32_t>(random()));
            break;
        }
        default: // garbage appended
            bytes += std::string(random() % 64, static_cast<char>(random()));
            break;
        }
        exercise(bytes, random, loaded);
        if (HasFatalFailure())
            return;
    }
    // The mutations leave enough files intact to exercise the reading too.
    EXPECT_GT(loaded, 300);
}

} // namespace
