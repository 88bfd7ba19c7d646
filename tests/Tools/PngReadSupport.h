#pragma once
// Reads back the PNG files the tools write: chunks with their CRCs checked
// by zlib's, and the pixels of 8-bit RGB or RGBA
// files with unfiltered rows.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ziqtest {

inline uint32_t pngRead32(std::vector<uint8_t> const& b, size_t at)
{
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

struct PngChunk {
    std::string type;
    std::vector<uint8_t> data;
};

// The chunks after the signature; a bad CRC or length fails the test.
inline std::vector<PngChunk> pngChunks(std::vector<uint8_t> const& png)
{
    std::vector<PngChunk> chunks;
    size_t at = 8;
    while (at + 12 <= png.size()) {
        uint32_t const length = pngRead32(png, at);
        EXPECT_LE(at + 12 + length, png.size());
        if (at + 12 + length > png.size())
            break;
        EXPECT_EQ(pngRead32(png, at + 8 + length), uint32_t(crc32(0, png.data() + at + 4, length + 4)));
        chunks.push_back({std::string(png.begin() + long(at) + 4, png.begin() + long(at) + 8),
                          std::vector<uint8_t>(png.begin() + long(at) + 8, png.begin() + long(at + 8 + length))});
        at += 12 + length;
    }
    EXPECT_EQ(at, png.size()) << "bytes after the last chunk";
    return chunks;
}

struct PngPicture {
    int width = 0, height = 0, channels = 0;
    std::vector<uint8_t> raw; // the rows with their filter bytes

    uint8_t const* pixel(int x, int y) const
    {
        return raw.data() + size_t(y) * (size_t(width) * size_t(channels) + 1) + 1 + size_t(x) * size_t(channels);
    }
};

// The picture of an IHDR, IDAT, IEND file; false (and a failure) otherwise.
inline bool pngDecode(std::vector<uint8_t> const& png, PngPicture& picture)
{
    std::vector<uint8_t> const signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    EXPECT_GT(png.size(), 8u);
    if (png.size() <= 8 || !std::equal(signature.begin(), signature.end(), png.begin())) {
        ADD_FAILURE() << "no PNG signature";
        return false;
    }
    auto const chunks = pngChunks(png);
    if (chunks.size() != 3 || chunks[0].type != "IHDR" || chunks[1].type != "IDAT" || chunks[2].type != "IEND" ||
        chunks[0].data.size() != 13) {
        ADD_FAILURE() << "not the chunks IHDR, IDAT, IEND";
        return false;
    }
    auto const& header = chunks[0].data;
    picture.width = int(pngRead32(header, 0));
    picture.height = int(pngRead32(header, 4));
    picture.channels = header[9] == 6 ? 4 : header[9] == 2 ? 3 : 0;
    EXPECT_EQ(header[8], 8) << "bits";
    EXPECT_NE(picture.channels, 0) << "colour type " << int(header[9]);
    size_t const size = (size_t(picture.width) * size_t(picture.channels) + 1) * size_t(picture.height);
    picture.raw.assign(size + 1, 0);
    uLongf rawSize = picture.raw.size();
    auto const& packed = chunks[1].data;
    if (uncompress(picture.raw.data(), &rawSize, packed.data(), uLong(packed.size())) != Z_OK || rawSize != size) {
        ADD_FAILURE() << "the IDAT does not unpack to the picture's size";
        return false;
    }
    picture.raw.resize(size);
    return true;
}

} // namespace ziqtest
