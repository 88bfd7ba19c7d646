// PNG files read back chunk by chunk: signature, header, checksums, and the
// pixels unpacked from the IDAT with zlib.
#include "CPngWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PngReadSupport.h"

using ziq::CPngWriter;

TEST(CPngWriter, ChunksChecksumsAndPixelsReadBack)
{
    struct Case {
        int width, height, channels, level;
    };
    // The cases mix RGBA and RGB, and compression levels 0, 1, 6 and 9. They also include a 300 by
    // 250 image whose rows run to 1200 bytes with four channels.
    for (Case c : {Case{1, 1, 4, 6}, Case{3, 2, 3, 9}, Case{5, 4, 4, 0}, Case{300, 250, 4, 0}, Case{300, 250, 3, 1}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " channels " << c.channels << " level "
                                        << c.level);
        std::vector<uint8_t> pixels(size_t(c.width) * size_t(c.height) * size_t(c.channels));
        // This pattern varies within and across rows, so a shifted or swapped row shows up. For
        // example, i = 13 gives 91 + 1 = 92.
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint8_t(i * 7 + i / 13);
        std::vector<uint8_t> const png = CPngWriter::encode(pixels.data(), c.width, c.height, c.channels, c.level);
        ziqtest::PngPicture picture;
        ASSERT_TRUE(ziqtest::pngDecode(png, picture));
        EXPECT_EQ(picture.width, c.width);
        EXPECT_EQ(picture.height, c.height);
        EXPECT_EQ(picture.channels, c.channels);
        auto const chunks = ziqtest::pngChunks(png);
        // chunks[0] is the header. After its 8 bytes of width and height come bit depth 8, then
        // colour type 6 (RGBA) or 2 (RGB), then compression, filter and interlace, all 0.
        EXPECT_EQ(std::vector<uint8_t>(chunks[0].data.begin() + 8, chunks[0].data.end()),
                  (std::vector<uint8_t>{8, uint8_t(c.channels == 4 ? 6 : 2), 0, 0, 0}));
        // The third chunk must carry no data, as the end chunk does, so all the pixel data sits in
        // the one chunk at index 1.
        EXPECT_TRUE(chunks[2].data.empty());
        if (c.level == 0) {
            // data[2] is the first deflate block header after the two zlib bytes; its bits 1 and 2
            // give the block type, and 0 means stored.
            EXPECT_EQ((chunks[1].data[2] >> 1) & 3, 0) << "level 0 keeps stored blocks";
        }
        size_t const rowBytes = size_t(c.width) * size_t(c.channels);
        for (int y = 0; y < c.height; ++y) {
            // Each unpacked row starts with one filter-type byte, hence the stride rowBytes + 1. A
            // 0 means no filter, so the bytes after it must equal the input row.
            EXPECT_EQ(picture.raw[size_t(y) * (rowBytes + 1)], 0) << "row " << y << " unfiltered";
            EXPECT_TRUE(
                std::equal(picture.pixel(0, y), picture.pixel(0, y) + rowBytes, pixels.data() + size_t(y) * rowBytes))
                << "row " << y;
        }
    }
}

TEST(CPngWriter, RefusesWhatItCannotWrite)
{
    uint8_t const pixel[4] = {1, 2, 3, 4};
    struct Case {
        uint8_t const* pixels;
        int width, height, channels, level;
    };
    // Each case breaks one rule: zero width, negative height, two channels, level 10 or -1, no
    // pixel pointer, or a size of 2^30 by 2^30 pixels.
    for (Case c : {Case{pixel, 0, 1, 4, 6}, Case{pixel, 1, -1, 4, 6}, Case{pixel, 1, 1, 2, 6}, Case{pixel, 1, 1, 4, 10},
                   Case{pixel, 1, 1, 4, -1}, Case{nullptr, 1, 1, 4, 6}, Case{pixel, 1 << 30, 1 << 30, 4, 6}}) {
        EXPECT_TRUE(CPngWriter::encode(c.pixels, c.width, c.height, c.channels, c.level).empty());
    }
    // write reports failure as text. When the file cannot be opened, the message adds the system's
    // error text after the path.
    EXPECT_EQ(CPngWriter::write("/tmp/x.png", pixel, 0, 1, 4), "cannot make a PNG of 0 x 1 pixels");
    EXPECT_EQ(CPngWriter::write("/nonexistent-folder/x.png", pixel, 1, 1, 4),
              "cannot write '/nonexistent-folder/x.png': No such file or directory");
}
