/*
 * Encodes a bitmap as an 8-bit RGB PNG and writes it to a file, using the first three bytes of
 * each pixel. writePng builds the scanlines and wraps them in a zlib stream of stored blocks with
 * an Adler-32 trailer. pngChunk then frames the header, data and end chunks, appending to each its
 * length, its type, its data and a CRC from pngCrc.
 */
#pragma once
// Writes a bitmap as an 8-bit RGB PNG so a test's picture can be looked at.
// The data goes in stored deflate blocks: no compression library needed.
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "UI/Graphics/CLinearBitmap.h"

namespace ziqtest {

// Computes the bitwise CRC-32 that PNG chunks use, with the reflected polynomial and the pre- and
// post-inversion, one bit at a time.
inline uint32_t pngCrc(uint8_t const* data, size_t size)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Appends v big-endian, so 0x0102 becomes 00 00 01 02, as PNG requires for lengths, sizes and
// CRCs.
inline void pngPut32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(v >> shift));
}

inline void pngChunk(std::vector<uint8_t>& out, char const* type, std::vector<uint8_t> const& data)
{
    pngPut32(out, static_cast<uint32_t>(data.size()));
    // The CRC covers the type and the data but not the length, so it starts after the length is
    // written.
    size_t const start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    pngPut32(out, pngCrc(out.data() + start, out.size() - start));
}

// True when the whole file was written.
inline bool writePng(std::string const& path, ziq::CLinearBitmap const& bitmap)
{
    int const w = bitmap.getWidth(), h = bitmap.getHeight();
    std::vector<uint8_t> raw;
    // Each row takes one filter byte plus three bytes per pixel, so a 2-pixel-wide bitmap needs 7
    // bytes a row.
    raw.reserve(static_cast<size_t>(h) * (static_cast<size_t>(w) * 3 + 1));
    for (int y = 0; y < h; ++y) {
        raw.push_back(0); // no filter
        for (int x = 0; x < w; ++x) {
            uint8_t const* p = bitmap.getPixel(x, y);
            raw.insert(raw.end(), p, p + 3);
        }
    }
    // The two-byte zlib header that comes before the deflate blocks.
    std::vector<uint8_t> z = {0x78, 0x01};
    size_t pos = 0;
    // A do-while still emits one final empty stored block when raw is empty (w or h of 0), since
    // zlib needs at least one block; 70000 bytes would split into blocks of 65535 and 4465.
    do {
        size_t const n = std::min<size_t>(65535, raw.size() - pos);
        bool const last = pos + n == raw.size();
        // A stored block's header byte is 1 on the last block and 0 otherwise.
        z.push_back(last ? 1 : 0);
        z.push_back(static_cast<uint8_t>(n));
        z.push_back(static_cast<uint8_t>(n >> 8));
        // After the little-endian length comes its one's complement, also low byte first.
        z.push_back(static_cast<uint8_t>(~n));
        z.push_back(static_cast<uint8_t>(~n >> 8));
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(pos),
                 raw.begin() + static_cast<std::ptrdiff_t>(pos + n));
        pos += n;
    } while (pos < raw.size());
    // The Adler-32 of the uncompressed bytes; a single 0 byte gives a=1, b=1, so the trailer is
    // 0x00010001.
    uint32_t a = 1, b = 0;
    for (uint8_t c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    pngPut32(z, (b << 16) | a);

    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    pngPut32(header, static_cast<uint32_t>(w));
    pngPut32(header, static_cast<uint32_t>(h));
    // Bit depth 8 and colour type 2, followed by compression, filter and interlace methods all 0.
    header.insert(header.end(), {8, 2, 0, 0, 0}); // 8 bits, RGB
    pngChunk(png, "IHDR", header);
    pngChunk(png, "IDAT", z);
    pngChunk(png, "IEND", {});
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<char const*>(png.data()), static_cast<std::streamsize>(png.size()));
    // False if the file could not be opened or the write failed.
    return static_cast<bool>(out);
}

} // namespace ziqtest
