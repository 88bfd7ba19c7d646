/*
 * Exercises CImageLayer: compile turns a raw raster into a run-encoded pixel block, readFromStream
 * keeps one scale variant of a stored record, and CImageLayerData::checkEncodedRows walks blocks
 * from either side. A block starts with a 16-bit row count and one 32-bit offset per row, where
 * zero marks a fully transparent row, followed by runs. Each run header packs a class into its low
 * two bits and a count from bit 3 up. Expected blocks are spelled out with LEBytes, and decode
 * reads a two-channel block back so random rasters can be compared pixel by pixel.
 */
#include "Other/Graphics/CImageLayer.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Core/FileTestSupport.h"
#include "Core/LogCapture.h"
#include "Core/StreamTestSupport.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/Streams/CResourceReader.h"
#include "Other/Graphics/GraphicsTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

using LayerBytes = std::vector<unsigned char>;

// Copies the current pixel block into a vector; a layer with no block (null data, as after
// compiling at a nonzero scale) yields an empty vector, so it compares equal to an empty
// expectation.
LayerBytes blockOf(CImageLayerData const& d)
{
    auto const* p = d.getPixelData();
    return p ? LayerBytes(p, p + d.getPixelSize()) : LayerBytes();
}

// Turns a block built with LEBytes into the same vector type blockOf returns, so EXPECT_EQ
// compares them byte for byte.
LayerBytes imageLayerBytesOf(std::string const& s)
{
    return LayerBytes(s.begin(), s.end());
}

// One compile vector: the input raster with its size, depth and channel count, the expected block
// as little-endian bytes, and the fillIndex the layer must report.
struct CompileCase {
    char const* what;
    LayerBytes raster;
    int width, height, bitsPerPixel, channels;
    std::string block;
    int fillIndex;
};

// Worked case "4x1 mixed": header 0x08 is class 0, count 1 (the alpha-0 pixel); 0x12 is class 2,
// count 2, shades 10 and 11; 0x09 is class 1, count 1, shade 12 with alpha 128. The row offset is
// 6 because the table ends after the 2-byte count and one 4-byte offset.
TEST(ImageLayer, CompileVectors)
{
    Raster32 mixed(4, 1);
    mixed.set(0, 0, 9, 0);
    mixed.set(1, 0, 10, 255);
    mixed.set(2, 0, 11, 255);
    mixed.set(3, 0, 12, 128);
    // Header 0x46 has bit 2 set, so the 0x01 that follows is the high byte: 0x0146 = 326 gives
    // class 326 & 3 = 2 and count 326 >> 3 = 40, followed by forty opaque shades of 7.
    std::string const forty = LEBytes().u16(1).u32(6).u8(0x46).u8(0x01).raw(std::string(40, '\7')).s;
    // With one channel, opaque runs carry no bytes and translucent pixels carry only their alpha.
    // A run counts at most 8191 pixels (16-bit header >> 3), so 10000 splits as 8191 + 1809. Four
    // channels store three colour bytes per opaque pixel. "translucent" has two rows, with offsets
    // 10 and 12 after the 2 + 2*4 byte table.
    CompileCase const cases[] = {
        {"4x1 mixed", mixed.bytes, 4, 1, 32, 2,
         LEBytes().u16(1).u32(6).u8(0x08).u8(0x12).u8(10).u8(11).u8(0x09).u8(12).u8(128).s, 10},
        {"5x2 transparent", Raster32(5, 2, 50, 5).bytes, 5, 2, 32, 2, LEBytes().u16(2).u32(0).u32(0).s, 128},
        {"40 opaque", Raster32(40, 1, 7, 255).bytes, 40, 1, 32, 2, forty, 7},
        {"10000 opaque, 1 channel", LayerBytes(10000, 3), 10000, 1, 8, 1,
         LEBytes().u16(1).u32(6).u16(8191 * 8 + 6).u16(1809 * 8 + 6).s, 3},
        {"24-bit, 4 channels",
         {1, 2, 3, 4, 5, 6},
         2,
         1,
         24,
         4,
         LEBytes().u16(1).u32(6).u8(0x12).u8(1).u8(2).u8(3).u8(4).u8(5).u8(6).s,
         1},
        {"24-bit, 1 channel", {1, 2, 3, 4, 5, 6}, 2, 1, 24, 1, LEBytes().u16(1).u32(6).u8(0x12).s, 1},
        {"empty 8-bit raster", {}, 0, 0, 8, 2, LEBytes().u16(0).s, 255},
        {"translucent, 1 channel", Raster32(1, 2, 40, 100).bytes, 1, 2, 32, 1,
         LEBytes().u16(2).u32(10).u32(12).u8(0x09).u8(100).u8(0x09).u8(100).s, 40},
    };
    for (auto const& c : cases) {
        CImageLayer layer;
        // Colour slot 3, offsetX -2, and 4 and 5 added to the stored image width and height;
        // advance 0 and scale 0.0 put the result in current rather than in a scale variant.
        layer.compile(3, c.raster.data(), c.width, c.height, c.bitsPerPixel, -2, 1, 4, 5, 0.0, c.channels, 0.0);
        CImageLayerData const& d = layer.current;
        EXPECT_EQ(blockOf(d), imageLayerBytesOf(c.block)) << c.what;
        EXPECT_EQ(d.fillIndex, c.fillIndex) << c.what;
        EXPECT_EQ(layer.colorSlot, 3);
        EXPECT_EQ(d.imageWidth, c.width + 4) << c.what;
        EXPECT_EQ(d.imageHeight, c.height + 5) << c.what;
        EXPECT_EQ(d.offsetX, -2);
        EXPECT_EQ(d.textureIndex, -1);
        // Checks that every compiled block also passes the same row walker the reader applies to
        // stored data.
        int badRow = 0;
        EXPECT_TRUE(CImageLayerData::checkEncodedRows(d.getPixelData(), d.getPixelSize(), d.width, d.height, d.channels,
                                                      badRow))
            << c.what;
    }
}

TEST(ImageLayer, AdvanceRoundsAwayFromZeroAndColorKey)
{
    struct Case {
        double advance, stored;
    };
    // Halves round away from zero (4.5 to 5, -4.5 to -5) and other values round to the nearest
    // integer (4.4 to 4).
    for (Case c : {Case{4.5, 5.0}, Case{-4.5, -5.0}, Case{4.4, 4.0}, Case{0.0, 0.0}}) {
        CImageLayer layer;
        Raster32 r(1, 1, 1, 255);
        layer.compile(0, r.bytes.data(), 1, 1, 32, 0, 0, 0, 0, c.advance, 2, 0.0);
        EXPECT_EQ(layer.current.advance, c.stored) << c.advance;
    }
    struct Key {
        int slot;
        char const* text;
    };
    // Slot 0 gives an empty colour key; any other slot, negative included, gives its number in
    // brackets.
    for (Key k : {Key{0, ""}, Key{1, "[1]"}, Key{12, "[12]"}, Key{-3, "[-3]"}}) {
        CImageLayer layer;
        layer.colorSlot = k.slot;
        EXPECT_EQ(layer.getColor(), k.text);
    }
}

// Decodes the runs of a checked block into (class, shade, alpha) per pixel.
std::vector<std::tuple<int, int, int>> decode(CImageLayerData const& d)
{
    std::vector<std::tuple<int, int, int>> out;
    unsigned char const* b = d.getPixelData();
    for (int row = 0; row < d.height; ++row) {
        // Row offsets are little-endian, counted from the start of the block; zero stands for a
        // whole row of transparent pixels.
        uint32_t offset = b[2 + 4 * row] | b[3 + 4 * row] << 8 | b[4 + 4 * row] << 16 | b[5 + 4 * row] << 24;
        if (!offset) {
            out.insert(out.end(), d.width, {0, 0, 0});
            continue;
        }
        unsigned char const* p = b + offset;
        for (int x = 0; x < d.width;) {
            // Bit 2 of the first header byte means a second, high byte follows.
            int v = *p++;
            if (v & 4)
                v |= *p++ << 8;
            // Class 0 pixels carry no bytes, class 1 pixels carry shade and alpha, and class 2
            // pixels carry one shade with alpha taken as 255. This is the two-channel layout only.
            int const kind = v & 3, count = v >> 3;
            for (int i = 0; i < count; ++i, ++x) {
                if (kind == 0) {
                    out.emplace_back(0, 0, 0);
                } else if (kind == 1) {
                    out.emplace_back(1, p[0], p[1]);
                    p += 2;
                } else {
                    out.emplace_back(2, p[0], 255);
                    p += 1;
                }
            }
        }
    }
    return out;
}

// Random rasters: the block decodes back to the raster's classes and bytes,
// and passes the reader's check.
TEST(ImageLayer, CompiledRowsDecodeToTheRaster)
{
    // Fixed seed, so a failing round and pixel number can be reproduced.
    std::mt19937 random(105);
    for (int round = 0; round < 200; ++round) {
        int const w = 1 + static_cast<int>(random() % 70), h = 1 + static_cast<int>(random() % 5);
        Raster32 r(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Alphas sit on both sides of each class boundary: 5/6 for transparent versus
                // translucent, 249/250 for translucent versus opaque.
                static unsigned char const alphas[] = {0, 5, 6, 100, 249, 250, 255};
                r.set(x, y, static_cast<unsigned char>(random()), alphas[random() % 7]);
            }
        CImageLayer layer;
        layer.compile(0, r.bytes.data(), w, h, 32, 0, 0, 0, 0, 0.0, 2, 0.0);
        int badRow = 0;
        ASSERT_TRUE(CImageLayerData::checkEncodedRows(layer.current.getPixelData(), layer.current.getPixelSize(), w, h,
                                                      2, badRow));
        auto pixels = decode(layer.current);
        ASSERT_EQ(pixels.size(), static_cast<size_t>(w * h));
        for (int i = 0; i < w * h; ++i) {
            int const a = r.bytes[i * 4 + 3], s = r.bytes[i * 4];
            // Below 6 the pixel is dropped entirely, from 6 to 249 it keeps shade and alpha, and
            // from 250 up it becomes opaque with alpha 255.
            auto expected = a < 6      ? std::make_tuple(0, 0, 0)
                            : a <= 249 ? std::make_tuple(1, s, a)
                                       : std::make_tuple(2, s, 255);
            ASSERT_EQ(pixels[i], expected) << "round " << round << " pixel " << i;
        }
    }
}

// A layer record with variants of widths 8, 9, 10 at scales 0.8, 1.0, 1.25.
std::string threeScaleRecord()
{
    // Image with colour slot 2; the width grows by one per listed scale (8, 9, 10), so the width
    // shows which variant was kept.
    std::unique_ptr<CImage> image(makeImage(2, 8, 3, 40, {0.8, 1.0, 1.25}));
    ziq::test::VectorOutput out;
    EXPECT_EQ(image->getFirstLayer()->writeToStream(&out), 0);
    return std::string(out.bytes.begin(), out.bytes.end());
}

TEST(ImageLayer, ScaleChoice)
{
    std::string const record = threeScaleRecord();
    struct Case {
        double uiScale;
        int width;
        double scale;
    };
    // 1.0 and the outer values 0.1 and 2.0 pick the exact or nearest end variant; the cases expect
    // 0.9 and 1.125, each between two variants, to take the smaller one.
    for (Case c : {Case{0.9, 8, 0.8}, Case{1.0, 9, 1.0}, Case{1.125, 9, 1.0}, Case{2.0, 10, 1.25}, Case{0.1, 8, 0.8}}) {
        CMemoryReader in(record.data(), static_cast<int>(record.size()));
        CImageLayer layer;
        ASSERT_EQ(layer.readFromStream(&in, c.uiScale), 0) << c.uiScale;
        EXPECT_EQ(layer.current.width, c.width) << c.uiScale;
        EXPECT_EQ(layer.getCurrentScale(), c.scale);
        EXPECT_EQ(layer.colorSlot, 2);
        // Only the chosen variant is kept, so no other scale data remains in the layer.
        EXPECT_TRUE(layer.scaleData.isEmpty());
        long long position = 0;
        in.getPosition(position);
        // The reader moves past the whole record even though it keeps only one variant, so a
        // following record in the stream starts at the right place.
        EXPECT_EQ(position, static_cast<long long>(record.size())); // the others were skipped
    }

    // Slot 0 with zero variants: nothing to choose from.
    std::string const empty = LEBytes().u16(0).u16(0).s;
    // One variant at scale 100001, followed by 30 bytes of the first variant's body from the real
    // record, which starts after the 4-byte header and three 8-byte scales. The scale lies too far
    // from 1.0 to be accepted.
    std::string const farAway = LEBytes().u16(0).u16(1).f64(100001.0).s + record.substr(4 + 3 * 8, 30);
    for (std::string const* bytes : {&empty, &farAway}) {
        CMemoryReader in(bytes->data(), static_cast<int>(bytes->size()));
        CImageLayer layer;
        EXPECT_EQ(errorMessage(layer.readFromStream(&in, 1.0)), "No suitable image scale available.");
    }
}

TEST(ImageLayer, MemoryReadsReferenceFileReadsCopy)
{
    std::string const record = threeScaleRecord();
    CMemoryReader in(record.data(), static_cast<int>(record.size()));
    CImageLayer fromMemory;
    ASSERT_EQ(fromMemory.readFromStream(&in, 1.0), 0);
    EXPECT_TRUE(fromMemory.current.referencesPixels());
    auto const* base = reinterpret_cast<unsigned char const*>(record.data());
    // A memory read points the layer into the record buffer itself, so the buffer must outlive the
    // layer.
    EXPECT_TRUE(fromMemory.current.getPixelData() > base && fromMemory.current.getPixelData() < base + record.size());
    // Four bytes past the block's count.
    uint32_t count;
    // The block is stored right after its 32-bit byte count, so the four bytes before the pixel
    // pointer must hold the block size.
    std::memcpy(&count, fromMemory.current.getPixelData() - 4, 4);
    EXPECT_EQ(static_cast<int>(count), fromMemory.current.getPixelSize());

    TempDir dir;
    writeFile(dir.path("layer.bin"), record);
    CImageLayer fromFile;
    {
        CResourceReader file;
        ASSERT_EQ(file.open(CString(dir.path("layer.bin").c_str())), 0);
        ASSERT_EQ(fromFile.readFromStream(&file, 1.0), 0);
    }
    // Read through a file stream, the layer copies its pixels, but the bytes are the same as from
    // memory.
    EXPECT_FALSE(fromFile.current.referencesPixels());
    EXPECT_EQ(blockOf(fromFile.current), blockOf(fromMemory.current));
}

TEST(ImageLayer, CompileAtAScaleAddsAVariant)
{
    CImageLayer layer;
    Raster32 r(3, 1, 9, 255);
    // A nonzero scale (1.25) stores the compiled block as a scale variant and leaves current
    // empty.
    layer.compile(1, r.bytes.data(), 3, 1, 32, 0, 0, 0, 0, 0.0, 2, 1.25);
    EXPECT_EQ(layer.current.width, 0);
    EXPECT_EQ(layer.current.getPixelData(), nullptr);
    ASSERT_EQ(layer.scaleData.getItemCount(), 1);
    ziq::test::VectorOutput out;
    ASSERT_EQ(layer.writeToStream(&out), 0);
    std::string written(out.bytes.begin(), out.bytes.end());
    // Written header: slot 1, one variant, then that variant's scale 1.25 as a double.
    EXPECT_EQ(written.substr(0, 12), LEBytes().u16(1).u16(1).f64(1.25).s);
}

TEST(ImageLayer, TextureModeStoresRawPixels)
{
    CImageLayer layer;
    layer.textureMode = true;
    LayerBytes const raster = {1, 2, 3, 200, 4, 5, 6, 100};
    // In texture mode the pixels are stored raw, without runs: for 32-bit input with 2 channels,
    // bytes 0 and 3 of each pixel (1, 200 and 4, 100).
    layer.compile(0, raster.data(), 2, 1, 32, 0, 0, 0, 0, 0.0, 2, 0.0);
    EXPECT_EQ(blockOf(layer.current), (LayerBytes{1, 200, 4, 100}));
    LayerBytes const rgb = {1, 2, 3, 4, 5, 6};
    // 24-bit input with 4 channels keeps the three colour bytes and adds alpha 255 to each pixel.
    layer.compile(0, rgb.data(), 2, 1, 24, 0, 0, 0, 0, 0.0, 4, 0.0);
    EXPECT_EQ(blockOf(layer.current), (LayerBytes{1, 2, 3, 255, 4, 5, 6, 255}));
}

// A record of one variant whose pixel block is `block`.
std::string recordWith(int width, int height, int channels, std::string const& block)
{
    // Slot 0, one variant at scale 1.0, then that variant's fields with the caller's width, height
    // and channel count, and finally the block with its 32-bit length.
    return LEBytes()
        .u16(0)
        .u16(1)
        .f64(1.0)
        .u16(width)
        .u16(height)
        .u16(0)
        .u16(0)
        .u16(width)
        .u16(height)
        .u16(128)
        .f64(0.0)
        .u16(channels)
        .u16(0xFFFF)
        .u32(block.size())
        .raw(block)
        .s;
}

TEST(ImageLayer, DamagedBlocksAndChannelCountsAreRefused)
{
    ziq::test::RecordingConsole quiet;
    struct Case {
        char const* what;
        std::string record;
        char const* message;
    };
    // Valid for a 2x1 two-channel layer: one row at offset 6 holding one class 2 run of two
    // shades.
    std::string const good = LEBytes().u16(1).u32(6).u8(0x12).u8(1).u8(2).s;
    // Damage worked through the header rules: 0x1A is class 2 with count 3, past width 2. 0x13 is
    // class 3. 0x46 needs a second byte that is missing. Offset 2 points inside the offset table.
    // One offset is given where three rows are declared.
    Case const cases[] = {
        {"good", recordWith(2, 1, 2, good), ""},
        {"3 channels", recordWith(2, 1, 3, good), "Unsupported channel count 3."},
        {"0 channels", recordWith(2, 1, 0, good), "Unsupported channel count 0."},
        {"negative width", recordWith(-2, 1, 2, good), "Invalid image layer size -2 x 1."},
        {"row count", recordWith(2, 2, 2, good), "Damaged pixel rows"},
        {"offset past the block", recordWith(2, 1, 2, LEBytes().u16(1).u32(99).u8(0x12).u8(1).u8(2).s),
         "Damaged pixel rows (row 0)."},
        {"offset in the table", recordWith(2, 1, 2, LEBytes().u16(1).u32(2).u8(0x12).u8(1).u8(2).s),
         "Damaged pixel rows"},
        {"run past the width", recordWith(2, 1, 2, LEBytes().u16(1).u32(6).u8(0x1A).u8(1).u8(2).u8(3).s),
         "Damaged pixel rows"},
        {"runs short of the width", recordWith(3, 1, 2, good), "Damaged pixel rows"},
        {"pixel bytes cut", recordWith(2, 1, 2, LEBytes().u16(1).u32(6).u8(0x12).u8(1).s), "Damaged pixel rows"},
        {"class 3", recordWith(2, 1, 2, LEBytes().u16(1).u32(6).u8(0x13).u8(1).u8(2).s), "Damaged pixel rows"},
        {"two-byte header cut", recordWith(40, 1, 2, LEBytes().u16(1).u32(6).u8(0x46).s), "Damaged pixel rows"},
        {"table cut", recordWith(2, 3, 2, LEBytes().u16(3).u32(0).s), "Damaged pixel rows"},
    };
    for (auto const& c : cases) {
        // Each record goes through both the in-place memory reader and a stream that copies, since
        // those two read paths differ.
        for (bool inMemory : {true, false}) {
            // The record is copied into a heap buffer of exactly its size, so a sanitizer build
            // flags any read past its end.
            auto owned = std::make_unique<std::vector<char>>(c.record.begin(), c.record.end());
            CMemoryReader memory(owned->data(), static_cast<int>(owned->size()));
            ziq::test::VectorInput file(LayerBytes(c.record.begin(), c.record.end()));
            CImageLayer layer;
            std::string message =
                errorMessage(layer.readFromStream(inMemory ? static_cast<CInputStream*>(&memory) : &file, 1.0));
            // Only the start of the message is compared; an empty expected prefix accepts whatever
            // comes back.
            EXPECT_EQ(message.rfind(c.message, 0), 0u) << c.what << ": " << message;
            // A refused record must leave the layer without pixel data.
            if (*c.message) {
                EXPECT_EQ(layer.current.getPixelData(), nullptr) << c.what;
            }
        }
    }
}

} // namespace
