#pragma once
// PNG files of 8-bit RGB or RGBA pixels, for the tools' pictures: one IDAT
// of unfiltered rows, packed by zlib (level 0 keeps deflate's stored blocks).
#include <cstdint>
#include <string>
#include <vector>

namespace ziq {

class CPngWriter {
public:
    // The file's bytes for rows of width * channels bytes, top row first;
    // channels is 3 (RGB) or 4 (RGBA), level 0 to 9. Empty for a size below
    // 1 x 1 or other channels or levels.
    static std::vector<uint8_t> encode(uint8_t const* pixels, int width, int height, int channels, int level = 6);
    // Empty on success, else the message.
    static std::string write(std::string const& path, uint8_t const* pixels, int width, int height, int channels,
                             int level = 6);
};

} // namespace ziq
