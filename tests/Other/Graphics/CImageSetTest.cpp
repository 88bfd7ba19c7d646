/*
 * Exercises the image set container and, through CFont, the font variant of the same data set
 * format. A stored set holds a version word, named ranges (first and last image number) and
 * numbered image records, each with a count of layers. Sets built in memory are stored with
 * storedSet and then loaded from bytes or from a file. The tests check slot numbering, that a
 * later duplicate replaces an earlier one, scale choice on reload, limits on counts and numbers,
 * memory held per layer, and that cut or damaged files either fail or leave only walkable pixel
 * blocks.
 */
#include "Other/Graphics/CImageSet.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Core/App/CLocalSettings.h"
#include "Core/FileTestSupport.h"
#include "Core/LogCapture.h"
#include "Core/Memory/CMemoryBlockPoolAllocator.h"
#include "Core/Streams/CMemoryReader.h"
#include "Other/Graphics/CFont.h"
#include "Other/Graphics/GraphicsTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

// The load picks scale variants by the global LocalSettings.uiScale, so it is swapped for the call
// and restored afterwards to keep tests independent.
long loadFrom(CDataSet& set, std::string const& bytes, double uiScale = 1.0)
{
    double const keep = LocalSettings.uiScale;
    LocalSettings.uiScale = uiScale;
    CMemoryReader in(bytes.data(), static_cast<int>(bytes.size()));
    long code = set.loadSetFromStream(&in);
    LocalSettings.uiScale = keep;
    return code;
}

// Default range 1-8, "Pushed" 11-18, images 1-8 and 11-18 (one layer of
// width 2 + number, colour slot number % 4) at the three scales.
void fillButtonLike(CImageSet& set)
{
    set.setRange("", 1, 8);
    set.setRange("Pushed", 11, 18);
    // Numbers 9 and 10 are left out on purpose, so the loaded set has gaps.
    for (int n : {1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 14, 15, 16, 17, 18})
        set.putImage(n, makeImage(n % 4, 2 + n, 2, static_cast<unsigned char>(n), {0.8, 1.0, 1.25}));
}

TEST(ImageSet, SlotsAndRanges)
{
    ziq::test::RecordingConsole console;
    CImageSet built;
    fillButtonLike(built);
    std::string const bytes = storedSet(built);
    CImageSet set;
    ASSERT_EQ(loadFrom(set, bytes), 0);
    // The image count is the highest number plus one (18 + 1), not the number of images stored.
    ASSERT_EQ(set.getImageCount(), 19);
    for (int n = 0; n < 19; ++n)
        EXPECT_EQ(set.getImage(n) == nullptr, n == 0 || n == 9 || n == 10) << n;
    EXPECT_EQ(set.getImage(19), nullptr);
    EXPECT_EQ(set.getImage(-1), nullptr);
    // The id packs the four letters little-endian, first letter in the low byte.
    EXPECT_EQ(set.getDataSetId(), 'i' | 'm' << 8 | 'g' << 16 | 's' << 24);

    CImageSet noDefault;
    noDefault.setRange("Pushed", 11, 18);
    struct Case {
        CImageSet const* set;
        char const* name;
        int first;
        char const* logLine;
    };
    // A missing range gives 0. A missing default range "" is silent, while any other missing name
    // is logged; lookup is case-sensitive, so "pushed" misses.
    Case const cases[] = {
        {&set, "Pushed", 11, nullptr},
        {&set, "", 1, nullptr},
        {&noDefault, "", 0, nullptr},
        {&set, "pushed", 0, "Range not found <pushed>"},
    };
    for (auto const& c : cases) {
        console.lines.clear();
        EXPECT_EQ(c.set->getRangeStartIndex(c.name), c.first) << c.name;
        EXPECT_EQ(console.lines, c.logLine ? std::vector<std::string>{c.logLine} : std::vector<std::string>{});
    }
}

TEST(ImageSet, RepeatedRangesAndImagesKeepTheLater)
{
    CImageSet first, second;
    first.putImage(3, makeImage(1, 4, 1, 9, {1.0}));
    second.putImage(3, makeImage(2, 5, 1, 9, {1.0}));
    // Image records of the two sets, after their count.
    std::string const a = storedSet(first).substr(12), b = storedSet(second).substr(12);
    // Version 1, two ranges both named "R" (1-2, then 5-6), then two records for image 3 whose
    // colour slots are 1 and 2.
    std::string const file =
        LEBytes().u32(1).u32(2).str("R").u32(1).u32(2).str("R").u32(5).u32(6).u32(2).raw(a).raw(b).s;
    CImageSet set;
    ASSERT_EQ(loadFrom(set, file), 0);
    EXPECT_EQ(set.getRanges().getItemCount(), 1);
    // The later range wins on both ends, and the name appears only once.
    EXPECT_EQ(set.getRangeStartIndex("R"), 5);
    EXPECT_EQ(set.getRanges().findNode(CString("R"))->value.last, 6);
    ASSERT_NE(set.getImage(3), nullptr);
    EXPECT_EQ(set.getImage(3)->getFirstLayer()->colorSlot, 2);
    // The later image 3 replaced the earlier one, and the count is 3 + 1.
    EXPECT_EQ(set.getImageCount(), 4);
}

// Built at three scales, stored, loaded at one interface scale, stored
// again and loaded at another: ranges, numbers, slots and the variant chosen
// first all survive.
TEST(ImageSet, CompiledSetRoundTrips)
{
    CImageSet built;
    fillButtonLike(built);
    std::string const compiled = storedSet(built);
    // Loading at scale s keeps only variant s, so storing again writes a one-variant set;
    // rereading it at a different scale must keep that same variant.
    for (double scale : {0.8, 1.0, 1.25}) {
        CImageSet loaded;
        ASSERT_EQ(loadFrom(loaded, compiled, scale), 0);
        std::string const again = storedSet(loaded);
        CImageSet reread;
        ASSERT_EQ(loadFrom(reread, again, scale == 0.8 ? 1.25 : 0.8), 0) << scale;
        // A set loaded from a one-variant file stores back to the same bytes.
        EXPECT_EQ(storedSet(reread), again) << scale;
        ASSERT_EQ(reread.getImageCount(), 19);
        EXPECT_EQ(reread.getRangeStartIndex("Pushed"), 11);
        // Variant index 0, 1 or 2 is the extra width, since makeImage widens each later scale by
        // one.
        int const variant = scale == 0.8 ? 0 : scale == 1.0 ? 1 : 2;
        for (int n = 0; n < 19; ++n) {
            CImage const* image = reread.getImage(n);
            if (!image)
                continue;
            CImageLayer const* layer = image->getFirstLayer();
            EXPECT_EQ(layer->colorSlot, n % 4);
            EXPECT_EQ(layer->current.width, 2 + n + variant) << "scale " << scale << " image " << n;
            EXPECT_EQ(layer->current.fillIndex, n);
        }
    }
}

TEST(ImageSet, CutInsideTheThirdImageKeepsTheFirstTwo)
{
    CImageSet built;
    built.setRange("", 1, 3);
    for (int n = 1; n <= 3; ++n)
        built.putImage(n, makeImage(0, 6, 2, 1, {1.0}));
    std::string const bytes = storedSet(built);
    CImageSet set;
    // Loading first empties the set, so an image absent from the file does not survive.
    set.putImage(7, makeImage(0, 1, 1, 1, {1.0})); // replaced by the load
    // Dropping the last 5 bytes cuts only into the third image record.
    long code = loadFrom(set, bytes.substr(0, bytes.size() - 5));
    EXPECT_EQ(errorMessage(code).rfind("Premature end", 0), 0u);
    EXPECT_NE(set.getImage(1), nullptr);
    EXPECT_NE(set.getImage(2), nullptr);
    EXPECT_EQ(set.getImage(3), nullptr);
    // Ranges are read before the images, so they survive the cut.
    EXPECT_EQ(set.getImage(7), nullptr);
    EXPECT_EQ(set.getRangeStartIndex(""), 1);
}

TEST(ImageSet, OtherVersionsAreRefusedAndChangeNothing)
{
    CImageSet set;
    fillButtonLike(set);
    // A refused version leaves the filled set exactly as it was.
    for (unsigned version : {0u, 2u}) {
        EXPECT_EQ(errorMessage(loadFrom(set, LEBytes().u32(version).u32(0).u32(0).s)),
                  "Unsupported data set version " + std::to_string(version) + ".");
        EXPECT_EQ(set.getImageCount(), 19);
    }
    CFont font;
    font.ascent = 7;
    // The font format carries a second version word after the first; either one set to 2 is
    // refused with the same message, and the metrics are left alone.
    EXPECT_EQ(errorMessage(loadFrom(font, LEBytes().u32(2).u32(1).u32(0).u32(0).u32(1).u32(2).u32(3).s)),
              "Unsupported data set version 2.");
    EXPECT_EQ(errorMessage(loadFrom(font, LEBytes().u32(1).u32(2).u32(0).u32(0).u32(1).u32(2).u32(3).s)),
              "Unsupported data set version 2.");
    EXPECT_EQ(font.ascent, 7);
}

TEST(ImageSet, LayerCountsAndNumbersAreBounded)
{
    struct Case {
        char const* what;
        std::string file;
        char const* message;
    };
    // Record layout: u32 image number, u16 layer count, then the layers, each starting with u16
    // slot and u16 scale count. Limits the cases show: 17 layers, number 65536 and 65 scales are
    // refused. An image count of 65536 passes the count check and then runs out of data.
    Case const cases[] = {
        {"no layers", LEBytes().u32(1).u32(0).u32(2).u32(4).u16(0).u32(5).u16(0xFFFF).s, ""},
        {"17 layers", LEBytes().u32(1).u32(0).u32(1).u32(4).u16(17).s, "Invalid image layer count 17."},
        {"number 65536", LEBytes().u32(1).u32(0).u32(1).u32(65536).u16(0).s, "Invalid image number 65536."},
        {"number 2^31", LEBytes().u32(1).u32(0).u32(1).u32(0x80000000u).u16(0).s, "Invalid image number 2147483648."},
        {"image count", LEBytes().u32(1).u32(0).u32(0xFFFFFFFF).s, "Invalid image count 4294967295."},
        {"image count beyond the data", LEBytes().u32(1).u32(0).u32(65536).u32(1).u16(0).s, "Premature end"},
        {"range count", LEBytes().u32(1).u32(0x7FFFFFFF).s, "Invalid range count 2147483647."},
        {"scale count", LEBytes().u32(1).u32(0).u32(1).u32(1).u16(1).u16(0).u16(65).s, "Invalid image scale count 65."},
    };
    for (auto const& c : cases) {
        CImageSet set;
        std::string message = errorMessage(loadFrom(set, c.file));
        EXPECT_EQ(message.rfind(c.message, 0), 0u) << c.what << ": " << message;
    }
    CImageSet set;
    // The first case loads: image 4 has no first layer and image 5 has no layers.
    ASSERT_EQ(loadFrom(set, cases[0].file), 0);
    ASSERT_NE(set.getImage(4), nullptr);
    EXPECT_EQ(set.getImage(4)->getFirstLayer(), nullptr);
    EXPECT_EQ(set.getImage(5)->getLayerCount(), 0);
}

// A set read from a file copies each layer's pixels into memory of their
// own size: many tiny layers once took a 64 KB block each. One layer past
// the reading chunk shows the large path stays exact too.
TEST(ImageSet, LayersReadFromAFileTakeMemoryByTheirBytes)
{
    CImageSet built;
    // 300 tiny layers of 1 to 5 pixels plus one 300x300 layer whose block is larger than 65536
    // bytes.
    for (int n = 0; n < 300; ++n)
        built.putImage(n, makeImage(0, 1 + n % 5, 1, 9, {1.0}));
    built.putImage(300, makeImage(0, 300, 300, 9, {1.0}));
    std::string const bytes = storedSet(built);
    TempDir dir;
    writeFile(dir.path("tiny.is"), bytes);

    CImageSet set;
    ASSERT_EQ(set.loadSet(CString(dir.path("tiny.is").c_str())), 0);
    ASSERT_EQ(set.getImageCount(), 301);
    uint64_t held = 0;
    for (int n = 0; n <= 300; ++n) {
        CImageLayerData const& layer = set.getImage(n)->getFirstLayer()->current;
        ASSERT_FALSE(layer.referencesPixels());
        // The block's capacity may exceed its size by at most 16 bytes, so tiny layers do not each
        // hold a large block.
        unsigned long const capacity = CMemoryBlockPoolAllocator::blockCapacity(layer.getPixelData());
        EXPECT_LE(capacity, static_cast<unsigned long>(layer.getPixelSize()) + 16) << "image " << n;
        held += capacity;
    }
    EXPECT_GT(set.getImage(300)->getFirstLayer()->current.getPixelSize(), 65536);
    // Across all layers, the memory held stays under twice the file size.
    EXPECT_LT(held, 2 * bytes.size());
}

TEST(Font, StoresAndLoadsGlyphsAndMetrics)
{
    CFont font;
    font.ascent = 14;
    font.descent = 3;
    font.internalLeading = 3;
    font.putImage(65, makeImage(0, 11, 12, 255, {0.8, 1.0, 1.25}));
    std::string const bytes = storedSet(font);
    CFont loaded;
    ASSERT_EQ(loadFrom(loaded, bytes), 0);
    EXPECT_EQ(loaded.ascent, 14);
    EXPECT_EQ(loaded.descent, 3);
    EXPECT_EQ(loaded.internalLeading, 3);
    ASSERT_NE(loaded.getImage(65), nullptr);
    EXPECT_EQ(loaded.getImage(65)->getFirstLayer()->current.width, 12);
    EXPECT_EQ(loaded.getDataSetId(), 'f' | 'o' << 8 | 'n' << 16 | 't' << 24);

    std::string damaged = bytes;
    // The 32-bit word 12 bytes before the end holds one of the metrics; it is overwritten with
    // 0x7FFFFFFF, which must be refused by value.
    damaged.replace(damaged.size() - 12, 4, LEBytes().u32(0x7FFFFFFF).s);
    EXPECT_EQ(errorMessage(loadFrom(loaded, damaged)), "Invalid font metric 2147483647.");
}

// Every cut and random damage of a set and a font: a clean error or a set
// whose every pixel block walks inside its bytes (the sanitizer build
// reports any read outside them).
template <class Set>
void fuzzSet(std::string const& good)
{
    ziq::test::RecordingConsole quiet;
    std::mt19937 random(104);
    for (int round = 0; round < 2500; ++round) {
        std::string damaged = good;
        // Every third round up to the data length cuts the file to round bytes; the others
        // overwrite 1 to 4 random bytes.
        if (round < static_cast<int>(good.size()) && round % 3 == 0) {
            damaged.resize(round);
        } else {
            int const flips = 1 + static_cast<int>(random() % 4);
            for (int f = 0; f < flips; ++f)
                damaged[random() % damaged.size()] = static_cast<char>(random());
        }
        auto owned = std::make_unique<std::vector<char>>(damaged.begin(), damaged.end());
        Set set;
        CMemoryReader in(owned->data(), static_cast<int>(owned->size()));
        // The result is only passed through isError; either outcome is allowed, and what matters
        // is what the set holds afterwards.
        ziq::isError(set.loadSetFromStream(&in));
        for (int n = 0; n < set.getImageCount(); ++n) {
            CImage const* image = set.getImage(n);
            for (int l = 0; image && l < image->getLayerCount(); ++l) {
                CImageLayerData const& d = image->getLayer(l)->current;
                // A layer with a texture index must have no pixel block.
                if (d.textureIndex >= 0) { // a texture reference has no pixels
                    ASSERT_EQ(d.getPixelData(), nullptr);
                    continue;
                }
                int badRow = 0;
                ASSERT_TRUE(CImageLayerData::checkEncodedRows(d.getPixelData(), d.getPixelSize(), d.width, d.height,
                                                              d.channels, badRow));
                // The volatile sum forces every byte of the block to be read, so a block reaching
                // past its buffer shows up in the sanitizer build.
                volatile unsigned sum = 0;
                for (int i = 0; i < d.getPixelSize(); ++i)
                    sum = sum + d.getPixelData()[i];
            }
        }
    }
}

TEST(ImageSetHostile, DamagedSetsAndFontsFailCleanly)
{
    CImageSet set;
    set.setRange("", 1, 2);
    set.putImage(1, makeImage(0, 5, 3, 1, {0.8, 1.0}));
    Raster32 r(4, 2);
    r.set(1, 0, 9, 100);
    r.set(2, 1, 9, 255);
    // Image 2 gets a second layer holding a translucent and an opaque pixel, so the damage also
    // hits class 1 and class 2 runs and a two-layer record.
    set.putImage(2, makeImage(1, 3, 2, 2, {1.0}))
        ->addLayer()
        .compile(2, r.bytes.data(), 4, 2, 32, 0, 0, 0, 0, 0.0, 2, 1.0);
    fuzzSet<CImageSet>(storedSet(set));

    CFont font;
    font.ascent = 10;
    font.putImage(33, makeImage(0, 3, 4, 255, {1.0, 1.25}));
    fuzzSet<CFont>(storedSet(font));
}

} // namespace
