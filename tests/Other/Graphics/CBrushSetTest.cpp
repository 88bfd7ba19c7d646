/*
 * Loads brush sets built in memory and checks how a variant is picked for the UI scale, when
 * stamps point into the source bytes and when they are copied, and that a loaded set stores and
 * reloads unchanged. Most records come from shippedLikeBrushes or are laid out by hand with
 * LEBytes, so each damaged field can be aimed at one check. Every refusal must return an error
 * message and keep the brushes read before it. The writer must refuse what the reader refuses.
 */
#include "Other/Graphics/CBrushSet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Core/App/CLocalSettings.h"
#include "Core/FileTestSupport.h"
#include "Core/Streams/CMemoryReader.h"
#include "Other/Graphics/BrushTestSupport.h"
#include "Other/Graphics/GraphicsTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

// The loader picks variants by the global LocalSettings.uiScale, so the wanted scale is set only
// for this load and the old value is put back afterwards.
long loadFrom(CBrushSet& set, std::string const& bytes, double uiScale = 1.0)
{
    double const keep = LocalSettings.uiScale;
    LocalSettings.uiScale = uiScale;
    CMemoryReader in(bytes.data(), static_cast<int>(bytes.size()));
    long code = set.loadSetFromStream(&in);
    LocalSettings.uiScale = keep;
    return code;
}

// A stream that cannot lend its bytes, as a file is read.
class CopyingReader : public CMemoryReader {
public:
    using CMemoryReader::CMemoryReader;
    // With no data pointer the loader has to take its copying path, even though the bytes still
    // come from the same memory buffer.
    unsigned char const* getDataPtr() const override { return nullptr; }
};

// The length comes from expectedStampBytes, for example 4 bits and size 5 give 16 × 16 offsets ×
// 25 pixels = 6400.
std::string maskBytes(CBrush const& brush)
{
    return std::string(reinterpret_cast<char const*>(brush.getStamps()),
                       static_cast<size_t>(CBrush::expectedStampBytes(brush.getSubPixelBits(), brush.getStampSize())));
}

// For each UI scale, the width-2.5 brush must take the variant whose scale is nearest: 1.1 and
// 1.125 take 1.0, 2.0 takes the largest (1.25), and 0.5 takes the smallest (0.8).
TEST(BrushSet, VariantChoiceFollowsTheScale)
{
    std::string const bytes = shippedLikeBrushes();
    struct Case {
        double uiScale;
        int size; // of the width-2.5 brush
        double centre;
        double scale;
    };
    // 1.125 lies as near 1.0 as 1.25: the earlier variant wins.
    for (Case c : {Case{1.0, 5, 1.75, 1.0}, Case{1.1, 5, 1.75, 1.0}, Case{1.125, 5, 1.75, 1.0}, Case{2.0, 6, 2.0, 1.25},
                   Case{0.5, 4, 1.5, 0.8}}) {
        CBrushSet set;
        ASSERT_EQ(loadFrom(set, bytes, c.uiScale), 0) << c.uiScale;
        ASSERT_EQ(set.getBrushCount(), 5);
        CBrush const* b = set.getBrush(2);
        EXPECT_EQ(b->getWidth(), 2.5);
        EXPECT_EQ(b->getSubPixelBits(), 4);
        EXPECT_EQ(b->getStampSize(), c.size) << c.uiScale;
        EXPECT_EQ(b->getCentre(), c.centre) << c.uiScale;
        EXPECT_EQ(b->getCurrentScale(), c.scale) << c.uiScale;
        EXPECT_EQ(set.getBrush(0)->getStampSize(), 2);
        EXPECT_EQ(set.getBrush(0)->getCentre(), 0.5);
        // An index past the last brush gives nullptr, not an error.
        EXPECT_EQ(set.getBrush(5), nullptr);
    }
    CBrushSet set;
    ASSERT_EQ(loadFrom(set, bytes, 1.0), 0);
    // 4 sub-pixel bits give 16 offsets per axis, so 256 masks of 5 × 5 bytes make 6400.
    EXPECT_EQ(CBrush::expectedStampBytes(4, set.getBrush(2)->getStampSize()), 6400);
    EXPECT_EQ(set.getBrush(4)->getStampSize(), 7);
    EXPECT_EQ(set.getBrush(4)->getCentre(), 2.75);
}

// Memory that stays (an embedded resource) is referenced; a file's stamps are
// copied, and both give the same masks.
TEST(BrushSet, MemoryIsReferencedFilesAreCopied)
{
    std::string const bytes = shippedLikeBrushes();
    CBrushSet inPlace;
    ASSERT_EQ(loadFrom(inPlace, bytes), 0);
    CBrush const* referenced = inPlace.getBrush(2);
    EXPECT_TRUE(referenced->referencesStamps());
    // These two bounds show the stamps lie inside the string's own buffer, so bytes must outlive
    // inPlace.
    EXPECT_GE(referenced->getStamps(), reinterpret_cast<unsigned char const*>(bytes.data()));
    EXPECT_LT(referenced->getStamps(), reinterpret_cast<unsigned char const*>(bytes.data()) + bytes.size());

    TempDir dir;
    writeFile(dir.path("brushes.bs"), bytes);
    CBrushSet copied;
    // A file is loaded through loadSet, and its stamps must come out as owned copies.
    ASSERT_EQ(copied.loadSet(CString(dir.path("brushes.bs").c_str())), 0);
    ASSERT_EQ(copied.getBrushCount(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_FALSE(copied.getBrush(i)->referencesStamps()) << i;
        // Copied masks must equal the referenced ones byte for byte, brush by brush.
        EXPECT_EQ(maskBytes(*copied.getBrush(i)), maskBytes(*inPlace.getBrush(i))) << i;
    }
    EXPECT_EQ(maskBytes(*copied.getBrush(2)).size(), 6400u);

    CopyingReader in(bytes.data(), static_cast<int>(bytes.size()));
    CBrushSet streamed;
    ASSERT_EQ(streamed.loadSetFromStream(&in), 0);
    EXPECT_EQ(maskBytes(*streamed.getBrush(4)), maskBytes(*inPlace.getBrush(4)));
}

// A loaded set keeps only its chosen variants; storing writes those, so the
// stored set reads back with the same stamps, from memory and from a copy.
TEST(BrushSet, LoadedSetStoresWithItsStamps)
{
    std::string const shipped = shippedLikeBrushes(); // referenced by the loaded set
    CBrushSet loaded;
    // At UI scale 2.0 each brush keeps its 1.25 variant.
    ASSERT_EQ(loadFrom(loaded, shipped, 2.0), 0);
    // storedSet writes only the variants the loaded set kept.
    std::string const stored = storedSet(loaded);
    for (double uiScale : {1.0, 2.0}) {
        CBrushSet again;
        ASSERT_EQ(loadFrom(again, stored, uiScale), 0);
        ASSERT_EQ(again.getBrushCount(), 5);
        for (int i = 0; i < 5; ++i) {
            CBrush const& a = *again.getBrush(i);
            CBrush const& b = *loaded.getBrush(i);
            EXPECT_EQ(a.getWidth(), b.getWidth());
            EXPECT_EQ(a.getStampSize(), b.getStampSize()) << i;
            EXPECT_EQ(a.getCentre(), b.getCentre());
            // The stored set has only 1.25 variants, so both UI scales must pick 1.25.
            EXPECT_EQ(a.getCurrentScale(), 1.25);
            EXPECT_EQ(maskBytes(a), maskBytes(b));
        }
        // Storing the reloaded set again must give the same bytes.
        EXPECT_EQ(storedSet(again), stored);
    }
}

TEST(BrushSet, VersionsAndCounts)
{
    std::string const shipped = shippedLikeBrushes();
    CBrushSet set;
    ASSERT_EQ(loadFrom(set, shipped), 0);
    // Versions 0 and 2 are refused, and the failed load leaves the five brushes already held.
    for (unsigned version : {0u, 2u}) {
        EXPECT_EQ(errorMessage(loadFrom(set, LEBytes().u32(version).u32(0).s)),
                  "Unsupported data set version " + std::to_string(version) + ".");
        EXPECT_EQ(set.getBrushCount(), 5);
    }
    // Version 1 with a count of zero loads and empties the set.
    EXPECT_EQ(loadFrom(set, LEBytes().u32(1).u32(0).s), 0);
    EXPECT_EQ(set.getBrushCount(), 0);
    EXPECT_EQ(errorMessage(loadFrom(set, LEBytes().u32(1).u32(0x7FFFFFFF).s)), "Invalid brush count 2147483647.");
    // A count with the top bit set is no empty set.
    ASSERT_EQ(loadFrom(set, shipped), 0);
    EXPECT_EQ(errorMessage(loadFrom(set, LEBytes().u32(1).u32(0xFFFFFFFF).s)), "Invalid brush count 4294967295.");
    EXPECT_EQ(errorMessage(loadFrom(set, LEBytes().u32(1).u32(0x80000000).s)), "Invalid brush count 2147483648.");
    // A brush with no variants has no stamps.
    ASSERT_EQ(loadFrom(set, LEBytes().u32(1).u32(1).f64(3.0).u32(4).u32(0).s), 0);
    EXPECT_EQ(set.getBrush(0)->getStamps(), nullptr);
    EXPECT_EQ(set.getBrush(0)->getStampSize(), 0);
    // The id packs the characters with 'b' in the low byte.
    EXPECT_EQ(set.getDataSetId(), 'b' | 'r' << 8 | 's' << 16 | 'h' << 24);
}

// Every count, size and bit number is checked before the line drawer could
// read past the masks; the brushes before a bad one stay.
TEST(BrushSet, DamagedRecordsAreRefused)
{
    // Record layout: width f64, bits u32, scale count u32 (1), scale f64 (1.0), stamp size u32,
    // centre f64, byte count u32, then present bytes of 0x7f; with 1 bit and size 2 the expected
    // count is 4 offsets × 4 = 16.
    auto brush = [](double width, unsigned bits, unsigned size, double centre, uint64_t byteCount, size_t present) {
        return LEBytes().f64(width).u32(bits).u32(1).f64(1.0).u32(size).f64(centre).u32(byteCount).raw(
            std::string(present, '\x7f'));
    };
    std::string const good = brush(2.0, 1, 2, 1.0, 16, 16).s;
    struct Case {
        char const* what;
        std::string record;
        char const* message;
    };
    // An empty message means only that some error must be returned.
    Case const cases[] = {
        {"count one short", brush(2.0, 1, 2, 1.0, 15, 15).s, "Invalid brush stamp byte count 15."},
        {"count one over", brush(2.0, 1, 2, 1.0, 17, 17).s, "Invalid brush stamp byte count 17."},
        {"count made for fewer bits", brush(2.0, 4, 2, 1.0, 16, 16).s, "Invalid brush stamp byte count 16."},
        {"huge count", brush(2.0, 1, 2, 1.0, 0xFFFFFFF0u, 0).s, "Invalid brush stamp byte count 4294967280."},
        {"too many bits", brush(2.0, 7, 2, 1.0, 16384 * 4, 0).s, "Invalid brush sub-pixel bits 7."},
        {"negative bits", brush(2.0, 0xFFFFFFFFu, 2, 1.0, 0, 0).s, "Invalid brush sub-pixel bits 4294967295."},
        {"stamp too large", brush(2.0, 0, 17, 8.0, 289, 289).s, "Invalid brush stamp size 17."},
        {"centre off the mask", brush(2.0, 1, 2, 2.5, 16, 16).s, "Invalid brush centre."},
        {"centre not a number", brush(2.0, 1, 2, std::nan(""), 16, 16).s, "Invalid brush centre."},
        {"negative width", brush(-1.0, 1, 2, 1.0, 16, 16).s, "Invalid brush width."},
        {"infinite width", brush(INFINITY, 1, 2, 1.0, 16, 16).s, "Invalid brush width."},
        // Stamps a quarter width apart: millions per pixel, then an int
        // overflow in the drawer.
        {"width too thin to draw", brush(1e-6, 1, 2, 1.0, 16, 16).s, "Invalid brush width."},
        {"width far too thin", brush(1e-12, 1, 2, 1.0, 16, 16).s, "Invalid brush width."},
        {"width just under the minimum", brush(CBrush::MinWidth * 0.99, 1, 2, 1.0, 16, 16).s, "Invalid brush width."},
        {"scale count", LEBytes().f64(2.0).u32(1).u32(65).s, "Invalid brush scale count 65."},
        {"truncated masks", brush(2.0, 1, 2, 1.0, 16, 10).s, ""},
        {"ends inside the byte count", LEBytes().f64(2.0).u32(1).u32(1).f64(1.0).u32(2).f64(1.0).u16(16).s, ""},
        {"huge count over few bytes", brush(2.0, 1, 2, 1.0, 0x7FFFFFFF, 3).s, ""},
    };
    for (auto const& c : cases) {
        for (bool copying : {false, true}) {
            // Each case follows one good brush, so a refusal must leave exactly that brush.
            std::string const bytes = LEBytes().u32(1).u32(2).s + good + c.record;
            CBrushSet set;
            long code;
            if (copying) {
                CopyingReader in(bytes.data(), static_cast<int>(bytes.size()));
                code = set.loadSetFromStream(&in);
            } else {
                code = loadFrom(set, bytes);
            }
            std::string const message = errorMessage(code);
            EXPECT_FALSE(message.empty()) << c.what;
            // Truncation cases give no fixed text, so only their non-empty message is checked.
            if (*c.message) {
                EXPECT_EQ(message, c.message) << c.what << (copying ? " (copying)" : "");
            }
            ASSERT_EQ(set.getBrushCount(), 1) << c.what;
            EXPECT_EQ(set.getBrush(0)->getStampSize(), 2);
        }
    }
}

// The writer refuses variants a reader would refuse.
TEST(BrushSet, WriterRefusesBadVariants)
{
    CBrushSet set;
    // 2 bits and size 3 need 16 × 9 = 144 stamp bytes, so the 10 set below must be refused.
    CBrush* brush = set.addBrush(discBrush(2.0, 2, {{1.0, 3, 1.5}}));
    brush->scaledData[1.0].stamps.reset(10);
    CDataSet::ByteBuffer out;
    EXPECT_EQ(errorMessage(set.storeSet(out)), "Invalid brush stamp byte count 10.");
    // A refused store leaves the output buffer empty.
    EXPECT_EQ(out.getSize(), 0);
}

} // namespace
