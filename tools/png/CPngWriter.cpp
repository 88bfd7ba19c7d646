/*
 * Encodes tightly packed 8-bit RGB or RGBA pixels as PNG bytes. Each row gets a leading filter
 * byte of 0, and the whole image is deflated by zlib's compress2 into a single IDAT chunk. That
 * chunk goes between the signature, IHDR and IEND. Every chunk is written as length, type, data
 * and CRC by the local helpers. write runs encode and saves the bytes, returning an empty string
 * or the message.
 */
#include "CPngWriter.h"

#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace ziq {

namespace {

// PNG stores every multi-byte integer big-endian, so the highest byte goes out first.
void pngPut32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(v >> shift));
}

// The CRC covers the type and data but not the length, which is why start is taken after the
// length is written.
void pngChunk(std::vector<uint8_t>& out, char const* type, std::vector<uint8_t> const& data)
{
    pngPut32(out, uint32_t(data.size()));
    size_t const start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    pngPut32(out, uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
}

} // namespace

std::vector<uint8_t> CPngWriter::encode(uint8_t const* pixels, int width, int height, int channels, int level)
{
    // A chunk's length is 31 bits: bigger pictures are not for these tools.
    size_t const rowBytes = size_t(width) * size_t(channels) + 1;
    // The size limit counts row bytes including filter bytes; for example, 1000 RGBA pixels make
    // rows of 4001 bytes. A negative width or height is rejected here before rowBytes is used.
    if (!pixels || width < 1 || height < 1 || (channels != 3 && channels != 4) || level < 0 || level > 9 ||
        rowBytes * size_t(height) > 0x7fff0000u / 2)
        return {};
    std::vector<uint8_t> raw;
    raw.reserve(rowBytes * size_t(height));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0); // no filter
        // Source rows have no padding, so the stride is width * channels, which is rowBytes minus
        // the filter byte.
        uint8_t const* row = pixels + size_t(y) * (rowBytes - 1);
        raw.insert(raw.end(), row, row + rowBytes - 1);
    }
    // compressBound gives the worst-case size, and compress2 lowers packedSize to what it really
    // wrote, so the resize below trims the rest.
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), level) != Z_OK)
        return {};
    packed.resize(packedSize);

    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    pngPut32(header, uint32_t(width));
    pngPut32(header, uint32_t(height));
    // 8 bits; colour type 2 (RGB) or 6 (RGBA); deflate, no filter, no interlace.
    header.insert(header.end(), {8, uint8_t(channels == 4 ? 6 : 2), 0, 0, 0});
    pngChunk(png, "IHDR", header);
    pngChunk(png, "IDAT", packed);
    pngChunk(png, "IEND", {});
    return png;
}

std::string CPngWriter::write(std::string const& path, uint8_t const* pixels, int width, int height, int channels,
                              int level)
{
    std::vector<uint8_t> const png = encode(pixels, width, height, channels, level);
    if (png.empty())
        return "cannot make a PNG of " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return "cannot write '" + path + "': " + std::strerror(errno);
    // errno is saved right after a short write, because fclose may change it; EIO stands in when
    // neither call set errno.
    bool const whole = std::fwrite(png.data(), 1, png.size(), file) == png.size();
    int const error = whole ? 0 : errno;
    if (std::fclose(file) != 0 || !whole)
        return "cannot write '" + path + "': " + std::strerror(error ? error : errno ? errno : EIO);
    return {};
}

} // namespace ziq
