/*
 * Exercises CPalette: named colours, each with a shade ramp and an opacity, plus groups that map a
 * name to a member count. findColor first tries an exact colour name. For a group it rounds pos *
 * (members - 1) half away from zero to a member index k and looks up "name|k" the same way, ending
 * at the default colour (with a log line) when nothing matches. Palettes load from little-endian
 * bytes and by default reference ramps inside that buffer, unless copying is switched on. Further
 * tests cover duplicates, version refusal, hostile counts and cut files, and check findColor
 * against a recursive reference.
 */
#include "Other/Graphics/CPalette.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Core/FileTestSupport.h"
#include "Core/LogCapture.h"
#include "Core/Streams/CMemoryReader.h"
#include "Other/Graphics/GraphicsTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

long loadFrom(CPalette& palette, std::string const& bytes)
{
    CMemoryReader in(bytes.data(), static_cast<int>(bytes.size()));
    // The reader works on the caller's bytes, so a palette that references its ramps needs those
    // bytes kept alive.
    return palette.loadSetFromStream(&in);
}

std::string stored(CPalette& palette)
{
    CDataSet::ByteBuffer out;
    // Storing must succeed; the stored bytes come back as a string to compare with other files.
    EXPECT_EQ(palette.storeSet(out), 0);
    return toString(out);
}

// True if any captured console line equals line exactly.
bool logged(ziq::test::RecordingConsole const& console, std::string const& line)
{
    for (auto const& l : console.lines)
        if (l == line)
            return true;
    return false;
}

class Palette : public ::testing::Test {
protected:
    // Loading may log, so the lines are cleared after setup and each test sees only its own
    // output.
    void SetUp() override
    {
        bytes = samplePaletteBytes();
        ASSERT_EQ(loadFrom(palette, bytes), 0);
        console.lines.clear();
    }

    std::string bytes; // kept alive: the colours reference it
    CPalette palette;
    ziq::test::RecordingConsole console;
};

TEST_F(Palette, GroupsPickTheNearestMember)
{
    struct Case {
        char const* name;
        double pos;
        char const* expected; // null: the fallback colour
        char const* logLine;  // null: nothing logged
    };
    // Alarm has 16 members, so x = pos * 15. 0.5 gives 7.5, which rounds to 8. -0.1 gives -1.5,
    // which rounds to -2, a member that does not exist. Solo has one member, so every pos gives
    // index 0.
    Case const cases[] = {
        {"Knob", 0.0, "Knob", nullptr},
        {"Alarm", 0.0, "Alarm|0", nullptr},
        {"Alarm", 1.0, "Alarm|15", nullptr},
        {"Alarm", 0.5, "Alarm|8", nullptr},                      // x = 7.5, halves away from zero
        {"Alarm", 0.03, "Alarm|0", nullptr},                     // x = 0.45
        {"Alarm", -0.1, nullptr, "Color not found: 'Alarm|-2'"}, // x = -1.5
        {"Alarm", 1.1, nullptr, "Color not found: 'Alarm|17'"},  // x = 16.5
        {"Solo", 0.0, "Solo|0", nullptr},
        {"Solo", 0.7, "Solo|0", nullptr},
        {"Solo", 1.0, "Solo|0", nullptr},
        {"Missing", 0.3, nullptr, "Color not found: 'Missing'"},
        {"", 0.0, nullptr, "Color not found: ''"},
        {"alarm", 0.0, nullptr, "Color not found: 'alarm'"},
    };
    for (auto const& c : cases) {
        console.lines.clear();
        CColor const* found = palette.findColor(c.name, c.pos);
        // Results are compared by address: findColor returns the stored colour itself, or the
        // palette's one default object.
        CColor const* expected =
            c.expected ? &palette.getColors().findNode(CString(c.expected))->value : &palette.getDefaultColor();
        EXPECT_EQ(found, expected) << c.name << " at " << c.pos;
        if (c.logLine)
            EXPECT_EQ(console.lines, std::vector<std::string>{c.logLine}) << c.name << " at " << c.pos;
        else
            EXPECT_TRUE(console.lines.empty()) << c.name << " at " << c.pos;
    }
}

TEST_F(Palette, FallbackSharesTheDefaultRampInMemory)
{
    CColor const& fallback = palette.getDefaultColor();
    CColor const& grey = palette.getColors().findNode(CString("Default"))->value;
    // The loaded "Default" colour does not own its ramp; the fallback uses the same ramp pointer,
    // and that pointer lies inside the file bytes.
    EXPECT_FALSE(grey.ownsRamp());
    EXPECT_EQ(fallback.getRamp(), grey.getRamp());
    auto const* base = reinterpret_cast<unsigned char const*>(bytes.data());
    EXPECT_TRUE(grey.getRamp() > base && grey.getRamp() < base + bytes.size());
    EXPECT_EQ(shadeOf(*palette.findColor("Nowhere", 0.0), 255), Shade(69, 69, 69));
    EXPECT_EQ(palette.getDataSetId(), 'p' | 'l' << 8 | 't' << 16 | 'e' << 24);
}

TEST_F(Palette, StoreLoadStoreIsByteIdentical)
{
    std::string const first = stored(palette);
    // Storing the sample palette reproduces its file byte for byte.
    EXPECT_EQ(first, bytes);
    CPalette again;
    ASSERT_EQ(loadFrom(again, first), 0);
    EXPECT_EQ(stored(again), first);
    EXPECT_EQ(again.getColors().getItemCount(), 19);
    EXPECT_EQ(again.getGroups().getItemCount(), 2);
}

TEST_F(Palette, RepeatedNamesKeepTheLaterRecord)
{
    // Version 1, three colours with "A" twice, then two groups with "G" twice; flatColor gives
    // opacity followed by one RGB used for the whole ramp.
    std::string const file = LEBytes()
                                 .u32(1)
                                 .u32(3)
                                 .str("A")
                                 .flatColor(1.0, 10, 10, 10)
                                 .str("Default")
                                 .flatColor(1.0, 1, 2, 3)
                                 .str("A")
                                 .flatColor(0.5, 20, 30, 40)
                                 .u32(2)
                                 .str("G")
                                 .u32(4)
                                 .str("G")
                                 .u32(2)
                                 .s;
    CPalette p;
    ASSERT_EQ(loadFrom(p, file), 0);
    // The later "A" replaced the earlier one, so two names remain.
    EXPECT_EQ(p.getColors().getItemCount(), 2);
    CColor const* a = p.findColor("A", 0.0);
    EXPECT_EQ(shadeOf(*a, 5), Shade(20, 30, 40));
    EXPECT_EQ(a->getOpacity(), 0.5);
    EXPECT_EQ(p.getGroups().findNode(CString("G"))->value, 2);
}

TEST_F(Palette, OtherVersionsAreRefusedAndChangeNothing)
{
    for (unsigned version : {0u, 2u, 0xFFFFFFFFu}) {
        std::string file = bytes;
        // Byte 0 takes the low byte and bytes 1 to 3 take the top byte, which writes 0, 2 and
        // 0xFFFFFFFF correctly as little-endian words.
        file[0] = static_cast<char>(version & 0xFF);
        file[1] = file[2] = file[3] = static_cast<char>(version >> 24);
        long code = loadFrom(palette, file);
        EXPECT_EQ(errorMessage(code), "Unsupported data set version " + std::to_string(version) + ".");
        // A refused load keeps the palette as it was, both its colours and its group lookups.
        EXPECT_EQ(palette.getColors().getItemCount(), 19);
        EXPECT_EQ(palette.findColor("Alarm", 1.0), &palette.getColors().findNode(CString("Alarm|15"))->value);
    }
}

TEST(PaletteFallback, WithoutDefaultUnknownNamesAreGrey)
{
    ziq::test::RecordingConsole console;
    std::string const file = LEBytes().u32(1).u32(1).str("Panel").flatColor(1.0, 9, 9, 9).u32(0).s;
    CPalette p;
    ASSERT_EQ(loadFrom(p, file), 0);
    // Loading a file without "Default" logs the missing name and falls back to the built-in grey.
    EXPECT_TRUE(logged(console, "Color not found: 'Default'"));

    CPalette fresh; // never loaded
    // A loaded palette without "Default" and a palette never loaded both resolve unknown names to
    // the same grey ramp: 69 at index 255, 37 at index 128, opacity 1.
    for (CPalette const* palette : {&p, &fresh}) {
        CColor const* c = palette->findColor("Knob", 0.0);
        ASSERT_TRUE(c->hasRamp());
        EXPECT_EQ(shadeOf(*c, 255), Shade(69, 69, 69));
        EXPECT_EQ(shadeOf(*c, 128), Shade(37, 37, 37));
        EXPECT_EQ(c->getOpacity(), 1.0);
    }
    EXPECT_EQ(shadeOf(*p.findColor("Panel", 0.0), 0), Shade(9, 9, 9));
}

TEST(PaletteCopy, CopyingModeOwnsEveryRamp)
{
    CPalette p;
    p.setCopyRamps(true);
    {
        // The buffer is destroyed at the end of this block, before any lookup, so every ramp must
        // already be a copy.
        auto buffer = std::make_unique<std::string>(samplePaletteBytes());
        ASSERT_EQ(loadFrom(p, *buffer), 0);
    }
    // The buffer is gone; the sanitizer build reports any reference to it.
    for (auto it = p.getColors().begin(); it != p.getColors().end(); ++it)
        EXPECT_TRUE(it->value.ownsRamp()) << toStd(it->key);
    EXPECT_EQ(shadeOf(*p.findColor("Alarm", 1.0), 255), Shade(0, 0, 0xF0));
    EXPECT_EQ(shadeOf(p.getDefaultColor(), 255), Shade(69, 69, 69));
}

TEST(PaletteHostile, CountsAndLengthsAreCheckedFirst)
{
    struct Case {
        char const* what;
        std::string file;
        char const* message; // start of the message line
    };
    // A colour count of 65536 passes the count limit and fails only at the end of data, while
    // 65537 is refused up front; a group needs at least one member.
    Case const cases[] = {
        {"colour count 2^32-1", LEBytes().u32(1).u32(0xFFFFFFFF).s, "Invalid colour count 4294967295"},
        {"colour count above the ceiling", LEBytes().u32(1).u32(65537).s, "Invalid colour count 65537"},
        {"colour count beyond the data", LEBytes().u32(1).u32(65536).str("A").flatColor(1, 0, 0, 0).s, "Premature end"},
        {"name length 2^31", LEBytes().u32(1).u32(1).u32(0x80000000u).s, "String length 2147483648 too long"},
        {"name beyond the data", LEBytes().u32(1).u32(1).u32(60000).raw("abc").s, "Premature end"},
        {"group count", LEBytes().u32(1).u32(0).u32(0x7FFFFFFF).s, "Invalid colour group count 2147483647"},
        {"no members", LEBytes().u32(1).u32(0).u32(1).str("G").u32(0).s, "Invalid member count 0 of colour group 'G'"},
        {"negative members", LEBytes().u32(1).u32(0).u32(1).str("G").u32(0xFFFFFFFF).s,
         "Invalid member count 4294967295"},
        {"opacity NaN", LEBytes().u32(1).u32(1).str("A").flatColor(std::nan(""), 0, 0, 0).u32(0).s,
         "Invalid colour opacity"},
        {"empty file", std::string(), "Premature end"},
    };
    for (auto const& c : cases) {
        CPalette p;
        std::string message = errorMessage(loadFrom(p, c.file));
        EXPECT_EQ(message.rfind(c.message, 0), 0u) << c.what << ": " << message;
        // After any refusal the palette holds no colours and unknown names still get the grey
        // ramp.
        EXPECT_EQ(p.getColors().getItemCount(), 0) << c.what;
        EXPECT_EQ(shadeOf(*p.findColor("A", 0.0), 255), Shade(69, 69, 69)) << c.what;
    }
}

// Every cut of a valid file and random damage to it: each load either
// succeeds or fails with an error and leaves the palette as it was; nothing
// reads outside the bytes (checked by the sanitizer build).
TEST(PaletteHostile, CutAndDamagedFilesFailCleanly)
{
    ziq::test::RecordingConsole quiet;
    std::string const good = LEBytes()
                                 .u32(1)
                                 .u32(2)
                                 .str("Default")
                                 .flatColor(1.0, 1, 2, 3)
                                 .str("G|0")
                                 .flatColor(0.5, 4, 5, 6)
                                 .u32(1)
                                 .str("G")
                                 .u32(1)
                                 .s;
    CPalette p;
    ASSERT_EQ(loadFrom(p, good), 0);
    // Every shorter prefix of the file must fail, leaving the two colours and the G group (one
    // member, index 0, shade 4,5,6) unchanged.
    for (size_t keep = 0; keep < good.size(); ++keep) {
        auto cut = std::make_unique<std::vector<char>>(good.begin(), good.begin() + keep);
        CMemoryReader in(cut->data(), static_cast<int>(cut->size()));
        EXPECT_TRUE(ziq::isError(p.loadSetFromStream(&in))) << keep;
        ASSERT_EQ(p.getColors().getItemCount(), 2) << keep;
        EXPECT_EQ(shadeOf(*p.findColor("G", 0.0), 7), Shade(4, 5, 6)) << keep;
    }

    std::mt19937 random(4511);
    for (int round = 0; round < 3000; ++round) {
        std::string damaged = good;
        int const flips = 1 + static_cast<int>(random() % 6);
        for (int f = 0; f < flips; ++f)
            damaged[random() % damaged.size()] = static_cast<char>(random());
        // One round in four also truncates, after the byte overwrites.
        if (random() % 4 == 0)
            damaged.resize(random() % damaged.size());
        auto owned = std::make_unique<std::vector<char>>(damaged.begin(), damaged.end());
        CPalette q;
        CMemoryReader in(owned->data(), static_cast<int>(owned->size()));
        long code = q.loadSetFromStream(&in);
        // A failed load leaves q empty; a successful one may hold anything the damaged bytes
        // describe.
        if (code) {
            ziq::isError(code);
            EXPECT_EQ(q.getColors().getItemCount(), 0);
        }
        // Whatever loaded resolves to shades that can be read.
        for (char const* name : {"Default", "G", "G|0", "X"}) {
            CColor const* c = q.findColor(name, 0.5);
            ASSERT_TRUE(c->hasRamp());
            volatile int sum = 0;
            for (int i = 0; i < 256; ++i)
                sum = sum + std::get<0>(shadeOf(*c, i));
        }
    }
}

// The lookup as the steps read: recursion over group members.
CColor const* lookUpAsWritten(CPalette const& p, CString const& name, double pos)
{
    // An exact colour name wins over a group of the same name.
    if (auto* found = p.getColors().findNode(name))
        return &found->value;
    auto* group = p.getGroups().findNode(name);
    if (!group)
        return &p.getDefaultColor();
    // Worked: 3 members at pos 0.75 gives x = 1.5, so k = 2; at pos -0.3 it gives x = -0.6, so k =
    // -1.
    double const x = pos * (group->value - 1);
    int const k = x >= 0 ? static_cast<int>(x + 0.5) : static_cast<int>(x - 0.5);
    // The member is looked up as a name in its own right, so it can be a group too; each step
    // lengthens the name, so the recursion ends.
    return lookUpAsWritten(p, name + "|" + CString::itos(k), 0.0);
}

TEST(PaletteLookup, AgreesWithTheRecursiveSteps)
{
    ziq::test::RecordingConsole quiet;
    std::mt19937 random(102);
    // Nested names ("A|0|0") and a negative index ("A|-1") let nested groups and negative rounding
    // resolve to real colours.
    char const* const names[] = {"A", "B", "A|0", "A|1", "A|2", "B|0", "B|1", "A|0|0", "A|0|1", "A|1|0", "A|-1"};
    for (int round = 0; round < 300; ++round) {
        CPalette built;
        for (char const* name : names) {
            // Each name randomly becomes a colour, a group of 1 to 4 members, both, or neither.
            if (random() % 2)
                built.insertColor(name).assignARGBIntLinear(static_cast<int>(random()));
            if (random() % 3 == 0)
                built.setGroup(name, 1 + static_cast<int>(random() % 4));
        }
        // The lookup is tested on a stored and reloaded palette, so the file path is covered as
        // well as the building calls.
        std::string const bytes = stored(built);
        CPalette p;
        ASSERT_EQ(loadFrom(p, bytes), 0);
        for (int probe = 0; probe < 40; ++probe) {
            CString const name = names[random() % (sizeof names / sizeof *names)];
            // pos ranges from -0.3 to 1.3, reaching indices below 0 and above the last member.
            double const pos = -0.3 + 1.6 * (random() % 1000) / 999.0;
            ASSERT_EQ(p.findColor(name, pos), lookUpAsWritten(p, name, pos)) << toStd(name) << " at " << pos;
        }
    }
}

} // namespace
