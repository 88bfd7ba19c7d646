// ziqdata gfx-info and gfx-sheet on the generated graphic data and on
// damaged copies of it.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>

#include "ToolRunSupport.h"

namespace {

using ziq::test::slurp;
using ziq::test::spit;

// Adds to the ToolTest helpers (run, path) a way to name files in the generated graphic data;
// these tests only read that data, and damaged copies go under path() instead.
class GfxCommands : public ziq::test::ToolTest {
protected:
    // Joins with a plain slash, so a name such as "Palettes/Red.pal" gives ZIQ_GFX_DIR +
    // "/Palettes/Red.pal".
    static std::string generated(const std::string& name) { return std::string(ZIQ_GFX_DIR) + "/" + name; }
};

TEST_F(GfxCommands, InfoSummarisesEachKind)
{
    // Each case lists fragments that must appear somewhere in the gfx-info output; they are looked
    // up with find, so neither whole lines nor their order is checked.
    struct Case {
        const char* file;
        std::vector<const char*> lines;
    };
    const Case cases[] = {
        {"Palettes/Red.pal", {"8 groups", "group Alarm: 16 members", "Default at shade 255: 69 69 69, opacity 1"}},
        {"Imagesets/button.is",
         {"images: 43, numbers 1 to 80", "range \"DynListArrow\" 70-70", "range \"\" 1-8", "at 1.25 (variant 1.25)"}},
        {"Imagesets/screenshots.is", {"images: 10, numbers 0 to 9", "of 4 channels", "at 0.8 (variant 1)"}},
        {"Fonts/base.fnt",
         {"ascent 14, descent 3, internal leading 3; 189 glyphs from 32 to 8710", "image 65", "advance 10"}},
        {"Brushes/brushes.bs",
         {"5 brushes", "at 1: brush 2 width 2.5, 4 sub-pixel bits: stamp 5x5, centre 1.75, 6400 stamp bytes",
          "at 1.25: brush 4 width 4.5, 4 sub-pixel bits: stamp 8x8, centre 3.3125"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto result = run({"gfx-info", generated(c.file)});
        EXPECT_EQ(result.status, 0) << result.err;
        for (const char* line : c.lines)
            EXPECT_NE(result.out.find(line), std::string::npos) << line << "\n" << result.out;
    }
}

TEST_F(GfxCommands, InfoRefusesDamagedAndUnknownFiles)
{
    const std::string palette = slurp(generated("Palettes/Blue.pal"));
    const std::string font = slurp(generated("Fonts/small.fnt"));
    const std::string brushes = slurp(generated("Brushes/brushes.bs"));
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Sets bytes 4 to 7 to 0xFF, so the 32-bit value the palette keeps there reads as 0xFFFFFFFF
    // whichever byte order it uses.
    std::string hugeCount = palette;
    hugeCount[4] = hugeCount[5] = hugeCount[6] = hugeCount[7] = '\xff';
    // The first brush 1e-6 pixels wide: stamps by the million per pixel.
    std::string thin = brushes;
    const double width = 1e-6;
    // Copies the double's eight bytes, in the host's byte order, over bytes 8 to 15.
    std::memcpy(&thin[8], &width, 8);
    // The same 0xFF overwrite of bytes 4 to 7 as hugeCount, here applied to the brush data.
    std::string endless = brushes;
    endless[4] = endless[5] = endless[6] = endless[7] = '\xff';
    // Every case must fail. The last one holds intact brush bytes under a .txt name, so there the
    // name alone has to make gfx-info refuse.
    const Case cases[] = {
        {"thin.bs", thin},
        {"endless.bs", endless},
        {"cut.pal", palette.substr(0, palette.size() / 2)},
        {"count.pal", hugeCount},
        {"cut.fnt", font.substr(0, 100)},
        {"cut.bs", brushes.substr(0, brushes.size() - 10)},
        {"cut.is", std::string("\x01\0\0\0\x05\0\0\0", 8)},
        {"brushes.txt", brushes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        spit(path(c.name), c.bytes);
        auto result = run({"gfx-info", path(c.name)});
        // exited is checked apart from status, so a crash counts as a failure of its own; every
        // message starts with the "ziqdata: " prefix.
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find("ziqdata: "), std::string::npos);
    }
}

// Reads four bytes as a big-endian unsigned value, the way PNG stores lengths and sizes. Each char
// goes through uint8_t first so that a byte such as 0x89 is not sign-extended; bytes 00 00 05 78
// give 0x578 = 1400.
uint32_t be32(const std::string& s, size_t at)
{
    return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 | uint32_t(uint8_t(s[at + 2])) << 8 |
           uint8_t(s[at + 3]);
}

TEST_F(GfxCommands, SheetIsAValidPng)
{
    auto result = run({"gfx-sheet", ZIQ_GFX_DIR, path("sheet.png")});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string png = slurp(path("sheet.png"));
    // 33 bytes cover the 8-byte signature and a full IHDR chunk (4 length, 4 type, 13 data, 4
    // CRC), so the reads at 12, 16 and 20 stay inside the file.
    ASSERT_GT(png.size(), 33u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n"));
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    const uint32_t width = be32(png, 16), height = be32(png, 20);
    EXPECT_EQ(width, 1400u);
    EXPECT_GT(height, 1000u);

    // Every chunk's CRC holds, and the pixel rows inflate to their size.
    std::string pixels;
    // Each chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, so it takes 12
    // bytes beyond its length. The CRC covers type and data, so it is computed from at + 4 over
    // length + 4 bytes.
    for (size_t at = 8; at + 12 <= png.size();) {
        const uint32_t length = be32(png, at);
        ASSERT_LE(at + 12 + length, png.size());
        const auto* bytes = reinterpret_cast<const Bytef*>(png.data() + at + 4);
        EXPECT_EQ(crc32(0, bytes, length + 4), be32(png, at + 8 + length));
        // The zlib stream may be split over several IDAT chunks, so their data is joined in order
        // before inflating.
        if (png.substr(at + 4, 4) == "IDAT")
            pixels += png.substr(at + 8, length);
        at += 12 + length;
    }
    // Sized for 8-bit RGB rows with one filter byte each: at width 1400 a row is 1400 * 3 + 1 =
    // 4201 bytes.
    std::string raw(size_t(height) * (width * 3 + 1), '\0');
    uLongf rawSize = raw.size();
    // uncompress fails if the stream would overflow the buffer, and rawSize matching the buffer's
    // size shows the stream was not shorter either.
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(raw.data()), &rawSize, reinterpret_cast<const Bytef*>(pixels.data()),
                         pixels.size()),
              Z_OK);
    EXPECT_EQ(rawSize, raw.size());

    // A source folder that does not exist makes gfx-sheet exit with 1.
    EXPECT_EQ(run({"gfx-sheet", path("missing"), path("other.png")}).status, 1);
}

// Image sets that state images far out would make a sheet of hundreds of
// gigabytes (the allocation aborted the process): the sheet's size is
// bounded and refused with a message.
TEST_F(GfxCommands, SheetOfImagesFarOutIsRefused)
{
    namespace fs = std::filesystem;
    fs::create_directories(path("gfx"));
    // Palettes and Fonts are copied unchanged; only the image sets are replaced below.
    fs::copy(generated("Palettes"), path("gfx/Palettes"), fs::copy_options::recursive);
    fs::copy(generated("Fonts"), path("gfx/Fonts"), fs::copy_options::recursive);
    fs::create_directories(path("gfx/Imagesets"));
    // 100 images of one transparent pixel, each 30000 pixels right of and
    // 32767 below its origin: every one takes a sheet row of its own.
    std::string set;
    // Little-endian writers: u32 emits the low 16 bits and then the high ones, so u32(100) appends
    // 64 00 00 00.
    auto u16 = [&](unsigned v) { set += char(v & 0xFF), set += char(v >> 8 & 0xFF); };
    auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
    // The last header value, 100, matches the number of image records the loop writes.
    u32(1), u32(0), u32(100);
    for (unsigned n = 0; n < 100; ++n) {
        u32(n), u16(1), u16(0), u16(1);                // number, one layer, slot 0, one scale
        set += std::string("\0\0\0\0\0\0\xf0\x3f", 8); // scale 1.0
        for (unsigned field : {1u, 1u, 30000u, 32767u, 1u, 1u, 128u})
            u16(field);
        set += std::string(8, '\0'); // advance
        u16(1), u16(0xFFFF);         // one channel, own pixels
        u32(6), u16(1), u32(0);      // one transparent row
    }
    int count = 0;
    // The same far-out set is written under each generated image set's file name, so the sheet has
    // to place 26 × 100 images; the count also pins the generated data to 26 sets.
    for (const auto& entry : fs::directory_iterator(generated("Imagesets"))) {
        spit(path("gfx/Imagesets/") + entry.path().filename().string(), set);
        ++count;
    }
    ASSERT_EQ(count, 26);
    auto result = run({"gfx-sheet", path("gfx"), path("sheet.png")});
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("ziqdata: the sheet would be more than 4096 pixels high"), std::string::npos)
        << result.err;
    // The refusal has to come before any output is written, so no sheet.png is left behind.
    EXPECT_FALSE(fs::exists(path("sheet.png")));
}

} // namespace
