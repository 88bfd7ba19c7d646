#pragma once
// Builders of WAVE bytes for the reader tests, and writing and reading whole
// files through CWaveFile.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "Core/FileTestSupport.h"
#include "Core/Streams/CMemoryReader.h"
#include "Other/Wave/CWaveFile.h"

namespace ziqtest {

// Little-endian byte builder.
struct WaveBytes {
    std::string s;

    WaveBytes& u8(unsigned v)
    {
        s += static_cast<char>(v);
        return *this;
    }
    WaveBytes& u16(unsigned v) { return u8(v & 0xFF).u8(v >> 8 & 0xFF); }
    WaveBytes& u32(uint64_t v) { return u16(v & 0xFFFF).u16(v >> 16 & 0xFFFF); }
    WaveBytes& u64(uint64_t v) { return u32(v & 0xFFFFFFFF).u32(v >> 32); }
    WaveBytes& tag(const char* t) { return raw(std::string(t, 4)); }
    WaveBytes& raw(const std::string& bytes)
    {
        s += bytes;
        return *this;
    }
    WaveBytes& guid(const ziq::CWaveFile::CGUID& g)
    {
        u32(g.data1).u16(g.data2).u16(g.data3);
        for (uint8_t b : g.data4)
            u8(b);
        return *this;
    }
    size_t size() const { return s.size(); }
};

// A RIFF chunk: code, size, content and the pad byte of odd content.
inline std::string chunk(const char* code, const std::string& content, bool pad = true)
{
    WaveBytes b;
    b.tag(code).u32(content.size()).raw(content);
    if (pad && content.size() % 2)
        b.u8(0);
    return b.s;
}

// Plain "fmt " content (16 bytes).
inline std::string fmtContent(unsigned tag, unsigned channels, unsigned rate, unsigned align, unsigned bits)
{
    return WaveBytes().u16(tag).u16(channels).u32(rate).u32(rate * align).u16(align).u16(bits).s;
}

// A RIFF (or RF64) file around the chunks, its size field exact unless given.
inline std::string riffFile(const std::string& chunks, int64_t sizeField = -1, const char* form = "RIFF")
{
    WaveBytes b;
    b.tag(form).u32(sizeField >= 0 ? static_cast<uint64_t>(sizeField) : chunks.size() + 4).tag("WAVE").raw(chunks);
    return b.s;
}

// A Wave64 chunk: GUID, size with the header, content, padding to 8.
inline std::string w64Chunk(const ziq::CWaveFile::CGUID& id, const std::string& content)
{
    WaveBytes b;
    b.guid(id).u64(content.size() + 24).raw(content);
    while (b.size() % 8)
        b.u8(0);
    return b.s;
}

inline std::string w64File(const std::string& chunks)
{
    WaveBytes b;
    b.guid(ziq::CWaveFile::W64CHUNKID_RIFF).u64(chunks.size() + 40).guid(ziq::CWaveFile::W64CHUNKID_WAVE).raw(chunks);
    return b.s;
}

// Plain 16-bit mono PCM holding the given samples.
inline std::string pcm16File(const std::vector<int16_t>& samples, const std::string& extraChunks = std::string())
{
    WaveBytes data;
    for (int16_t v : samples)
        data.u16(static_cast<uint16_t>(v));
    return riffFile(chunk("fmt ", fmtContent(1, 1, 8000, 2, 16)) + chunk("data", data.s) + extraChunks);
}

// Loads bytes from memory; the error code is handed back.
inline long loadBytes(ziq::CWaveFile& wave, ziq::CMemoryReader& reader)
{
    return wave.loadStream(reader);
}

// Sets a format on the object for writing.
inline void setFormat(ziq::CWaveFile& wave, bool isFloat, int channels, int physicalBits, int realBits,
                      double rate = 44100.0, uint64_t mask = 0)
{
    wave.isFloat = isFloat;
    wave.channelCount = channels;
    wave.physicalBits = physicalBits;
    wave.realBits = realBits;
    wave.blockAlign = channels * physicalBits / 8;
    wave.sampleRate = rate;
    wave.channelMask = mask;
}

// Channel c, frame i of a test signal within ±0.9.
inline double testSignal(int c, int64_t i)
{
    return 0.9 * std::sin(0.01 * static_cast<double>(i) * (c + 1) + c);
}

// Writes `frames` frames of testSignal in pieces of `piece` frames; the
// error code is handed back.
inline long writeSignal(ziq::CWaveFile& wave, const std::string& path, int64_t frames, int piece = 1000)
{
    long code = wave.saveFile(path.c_str());
    std::vector<std::vector<double>> data(wave.channelCount, std::vector<double>(piece));
    std::vector<const double*> pointers(wave.channelCount);
    for (int64_t done = 0; !code && done < frames; done += piece) {
        int n = static_cast<int>(std::min<int64_t>(piece, frames - done));
        for (int c = 0; c < wave.channelCount; ++c) {
            for (int i = 0; i < n; ++i)
                data[c][i] = testSignal(c, done + i);
            pointers[c] = data[c].data();
        }
        code = wave.writeData(pointers.data(), n);
    }
    if (!code)
        code = wave.finalize();
    return code;
}

// Every frame that is left, one vector per channel.
inline std::vector<std::vector<double>> readAll(ziq::CWaveFile& wave, int piece = 777)
{
    std::vector<std::vector<double>> out(wave.channelCount);
    std::vector<std::vector<double>> buffer(wave.channelCount, std::vector<double>(piece));
    std::vector<double*> pointers(wave.channelCount);
    for (int c = 0; c < wave.channelCount; ++c)
        pointers[c] = buffer[c].data();
    for (;;) {
        int got = 0;
        long code = wave.readData(pointers.data(), piece, got);
        if (code) {
            ziq::isError(code);
            break;
        }
        if (got <= 0)
            break;
        for (int c = 0; c < wave.channelCount; ++c)
            out[c].insert(out[c].end(), buffer[c].begin(), buffer[c].begin() + got);
    }
    return out;
}

inline uint32_t u32At(const std::string& bytes, size_t offset)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<unsigned char>(bytes[offset + i]);
    return v;
}

inline unsigned u16At(const std::string& bytes, size_t offset)
{
    return static_cast<unsigned char>(bytes[offset]) | static_cast<unsigned char>(bytes[offset + 1]) << 8;
}

} // namespace ziqtest
