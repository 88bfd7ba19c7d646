#include "Core/Streams/CInputStream.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "Core/StreamTestSupport.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/Text/CString.h"

using namespace ziq;
using namespace ziq::test;

namespace {

Bytes le32(unsigned value)
{
    return {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
            static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
}

Bytes operator+(Bytes a, Bytes const& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct ReadCase {
    char const* name;
    Bytes input;
    std::function<long(CInputStream&, std::string&)> read;
    std::string value;
    std::string message; // "" for success
    size_t consumed;
};

long readStringAs(CInputStream& s, std::string& value)
{
    CString text;
    long code = s.readString(text);
    value = utf8Of(text);
    return code;
}

template <class T>
std::function<long(CInputStream&, std::string&)> readNumber(long (CInputStream::*reader)(T&))
{
    return [reader](CInputStream& s, std::string& value) {
        T number = 0;
        long code = (s.*reader)(number);
        value = std::to_string(number);
        return code;
    };
}

} // namespace

TEST(CInputStream, ReadsTheDocumentedBytes)
{
    Bytes longText(61440, 'a');
    std::vector<ReadCase> cases = {
        {"empty string", {0, 0, 0, 0, 'x'}, readStringAs, "", "", 4},
        {"two-byte form", {2, 0, 0, 0, 0xC3, 0xA9}, readStringAs, "\xC3\xA9", "", 6},
        {"four-byte form", {4, 0, 0, 0, 0xF0, 0x9F, 0x98, 0x80}, readStringAs, "\xF0\x9F\x98\x80", "", 8},
        // Text that is not UTF-8 is damage: never skipped over or cut short.
        {"stray continuation",
         {3, 0, 0, 0, 0x41, 0x80, 0x42},
         readStringAs,
         "",
         "Invalid UTF-8 text at byte 1 of 3 in readString().",
         7},
        {"a 0 inside",
         {3, 0, 0, 0, 0x41, 0x00, 0x42, 'x'},
         readStringAs,
         "",
         "Invalid UTF-8 text at byte 1 of 3 in readString().",
         7},
        {"cut form at the end",
         {2, 0, 0, 0, 0x41, 0xC3},
         readStringAs,
         "",
         "Invalid UTF-8 text at byte 1 of 2 in readString().",
         6},
        {"lead without its continuation",
         {3, 0, 0, 0, 0xE2, 0x41, 0x42},
         readStringAs,
         "",
         "Invalid UTF-8 text at byte 0 of 3 in readString().",
         7},
        {"overlong form",
         {2, 0, 0, 0, 0xC0, 0xAF},
         readStringAs,
         "",
         "Invalid UTF-8 text at byte 0 of 2 in readString().",
         6},
        {"overlong three-byte form",
         {3, 0, 0, 0, 0xE0, 0x80, 0xAF},
         readStringAs,
         "",
         "Invalid UTF-8 text at byte 0 of 3 in readString().",
         7},
        {"surrogate",
         {3, 0, 0, 0, 0xED, 0xA0, 0x80},
         readStringAs,
         "",
         "Invalid UTF-8 text at byte 0 of 3 in readString().",
         7},
        {"beyond U+10FFFF",
         {4, 0, 0, 0, 0xF4, 0x90, 0x80, 0x80},
         readStringAs,
         "",
         "Invalid UTF-8 text at byte 0 of 4 in readString().",
         8},
        {"8-bit byte of another encoding",
         {5, 0, 0, 0, 'c', 'a', 'f', 0xE9, '!'},
         readStringAs,
         "",
         "Invalid UTF-8 text at byte 3 of 5 in readString().",
         9},
        {"three-byte form", {3, 0, 0, 0, 0xE2, 0x82, 0xAC}, readStringAs, "\xE2\x82\xAC", "", 7},
        {"highest code point", {4, 0, 0, 0, 0xF4, 0x8F, 0xBF, 0xBF}, readStringAs, "\xF4\x8F\xBF\xBF", "", 8},
        {"count at the limit", le32(61440) + longText, readStringAs, std::string(61440, 'a'), "", 61444},
        {"count above the limit", le32(61441) + Bytes{'a'}, readStringAs, "",
         "String length 61441 too long in readString().", 4},
        {"count of 2 GB or more", le32(0x80000000u) + Bytes{'a'}, readStringAs, "",
         "String length 2147483648 too long in readString().", 4},
        {"short string data", {3, 0, 0, 0, 'a'}, readStringAs, "", "Short source.", 4},
        {"readInt16", {0xFF, 0xFF}, readNumber<int>(&CInputStream::readInt16), "-1", "", 2},
        {"readInt16 positive", {0x34, 0x12}, readNumber<int>(&CInputStream::readInt16), "4660", "", 2},
        {"readWord16LE", {0xFF, 0xFF}, readNumber<int>(&CInputStream::readWord16LE), "65535", "", 2},
        {"readDWord32LE",
         {0xFF, 0xFF, 0xFF, 0xFF},
         readNumber<long long>(&CInputStream::readDWord32LE),
         "4294967295",
         "",
         4},
        {"readInt32", {0xFE, 0xFF, 0xFF, 0xFF}, readNumber<int>(&CInputStream::readInt32), "-2", "", 4},
        {"readDouble",
         {0, 0, 0, 0, 0, 0, 0xF8, 0x3F},
         [](CInputStream& s, std::string& v) {
             double d = 0;
             long c = s.readDouble(d);
             v = std::to_string(d);
             return c;
         },
         "1.500000",
         "",
         8},
        {"readInt16 short source leaves the value",
         {0x01},
         [](CInputStream& s, std::string& v) {
             int n = 7;
             long c = s.readInt16(n);
             v = std::to_string(n);
             return c;
         },
         "7",
         "Short source.",
         0},
        {"readStringField",
         {0x61, 0x62, 0x00, 0x63, 0, 0, 0, 0, 'x'},
         [](CInputStream& s, std::string& v) {
             CString t;
             long c = s.readStringField(8, t);
             v = utf8Of(t);
             return c;
         },
         "ab",
         "",
         8},
        {"readStringField keeps 8-bit bytes",
         {0xE9, 0x41},
         [](CInputStream& s, std::string& v) {
             CString t;
             long c = s.readStringField(2, t);
             v = utf8Of(t);
             return c;
         },
         "\xC3\xA9"
         "A",
         "",
         2},
        {"readStringField negative width",
         {0x61},
         [](CInputStream& s, std::string& v) {
             CString t;
             long c = s.readStringField(-1, t);
             v = utf8Of(t);
             return c;
         },
         "",
         "Invalid field width -1 in readStringField().",
         0},
        {"skipData",
         {2, 0, 0, 0, 'a', 'b', 'c'},
         [](CInputStream& s, std::string&) { return s.skipData(); },
         "",
         "",
         6},
        {"skipData of a 2 GB count",
         {0xFF, 0xFF, 0xFF, 0xFF, 'a'},
         [](CInputStream& s, std::string&) { return s.skipData(); },
         "",
         "Invalid data length 4294967295 in skipData().",
         4},
    };
    for (auto const& c : cases) {
        VectorInput in(c.input);
        std::string value;
        std::string message = takeMessage(c.read(in, value));
        EXPECT_EQ(message, c.message) << c.name;
        EXPECT_EQ(value, c.value) << c.name;
        EXPECT_EQ(in.pos, c.consumed) << c.name;
    }
}

TEST(CInputStream, ReadStringKeepsTheWidthOfTheDestinationAndWidensForLargeCodes)
{
    Bytes accent{2, 0, 0, 0, 0xC3, 0xA9};
    CMemoryReader narrowText(accent.data(), 6);
    CString text = codes(U"\u263a");
    ASSERT_TRUE(text.isWide());
    EXPECT_EQ(narrowText.readString(text), 0);
    EXPECT_EQ(text.getLength(), 1);
    EXPECT_EQ(text[0], 0xE9u);

    Bytes smiley{3, 0, 0, 0, 0xE2, 0x98, 0xBA};
    CMemoryReader wideText(smiley.data(), static_cast<int>(smiley.size()));
    CString plain("old");
    EXPECT_EQ(wideText.readString(plain), 0);
    EXPECT_TRUE(plain.isWide());
    EXPECT_EQ(plain.getLength(), 1);
    EXPECT_EQ(plain[0], 0x263Au);
}

TEST(CInputStream, StringsRoundTrip)
{
    std::vector<CString> texts = {CString(), CString("plain"), codes(U"caf\u00e9"), codes(U"\u263a and \U0001F600"),
                                  CString(std::string(3000, 'z').c_str())};
    VectorOutput out;
    for (auto const& t : texts)
        ASSERT_EQ(out.writeString(t), 0);
    VectorInput in(out.bytes);
    for (auto const& t : texts) {
        CString back("junk");
        ASSERT_EQ(in.readString(back), 0);
        EXPECT_EQ(utf8Of(back), utf8Of(t));
    }
    EXPECT_EQ(in.pos, in.bytes.size());
}

TEST(CInputStream, DefaultSkipReadsInPortionsAndIgnoresCountsBelowOne)
{
    // A source without its own skip: the default reads and discards.
    Bytes data(70000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i);
    VectorInput in(data);
    EXPECT_EQ(in.skip(0), 0);
    EXPECT_EQ(in.skip(-5), 0);
    EXPECT_EQ(in.pos, 0u);
    EXPECT_EQ(in.skip(3), 0);
    EXPECT_EQ(in.skip(69990), 0);
    EXPECT_EQ(in.pos, 69993u);
    EXPECT_NE(takeMessage(in.skip(8)), "");
}

TEST(CInputStream, DefaultReadStreamedIsAFullRead)
{
    class ReadOnly : public CInputStream {
    public:
        int calls = 0;
        long read(void*, int count) override
        {
            ++calls;
            return count <= 3 ? 0 : testFailure("Short source.");
        }
    } source;
    unsigned char buffer[8];
    int count = 3;
    EXPECT_EQ(source.readStreamed(buffer, count), 0);
    EXPECT_EQ(count, 3);
    count = 8;
    EXPECT_EQ(takeMessage(source.readStreamed(buffer, count)), "Short source.");
    EXPECT_EQ(source.getDataPtr(), nullptr);
}

// Random bytes, mostly plain ASCII, checked against a transcription of the
// character-by-character validation: the same first bad byte, or none.
TEST(CInputStream, FindInvalidUTF8AgreesWithTheCharacterByCharacterCheck)
{
    auto reference = [](Bytes const& bytes) {
        size_t p = 0;
        size_t const end = bytes.size();
        while (p < end) {
            unsigned b0 = bytes[p];
            size_t need = 0;
            unsigned code = 0;
            unsigned least = 0;
            if (b0 < 0x80) {
                need = 1;
                code = b0;
            } else if (b0 >= 0xC2 && b0 <= 0xDF) {
                need = 2;
                code = b0 & 0x1F;
                least = 0x80;
            } else if ((b0 & 0xF0) == 0xE0) {
                need = 3;
                code = b0 & 0x0F;
                least = 0x800;
            } else if (b0 >= 0xF0 && b0 <= 0xF4) {
                need = 4;
                code = b0 & 0x07;
                least = 0x10000;
            }
            bool valid = need > 0 && end - p >= need;
            for (size_t i = 1; valid && i < need; ++i) {
                valid = (bytes[p + i] & 0xC0) == 0x80;
                code = code << 6 | (bytes[p + i] & 0x3F);
            }
            if (valid)
                valid = code != 0 && code >= least && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
            if (!valid)
                return int(p);
            p += need;
        }
        return -1;
    };
    // Valid forms and the bytes of broken ones.
    Bytes const pieces[] = {{0xC3, 0xA9},
                            {0xE2, 0x98, 0xBA},
                            {0xF0, 0x9F, 0x98, 0x80},
                            {0xF4, 0x8F, 0xBF, 0xBF},
                            {0x00},
                            {0x80},
                            {0xC0, 0x80},
                            {0xC3},
                            {0xED, 0xA0, 0x80},
                            {0xE0, 0x80, 0x80},
                            {0xF4, 0x90, 0x80, 0x80},
                            {0xF5},
                            {0xFF}};
    std::mt19937 random(3301);
    for (int round = 0; round < 20000; ++round) {
        int const size = int(random() % 40);
        int const piecePercent = int(random() % 3) * 4;
        Bytes bytes;
        while (int(bytes.size()) < size) {
            if (int(random() % 100) < piecePercent) {
                Bytes const& piece = pieces[random() % (sizeof pieces / sizeof pieces[0])];
                bytes.insert(bytes.end(), piece.begin(), piece.end());
            } else {
                bytes.push_back(static_cast<unsigned char>(1 + random() % 127));
            }
        }
        // Exactly the bytes, so that ASan sees a read past them.
        std::vector<unsigned char> const exact(bytes.begin(), bytes.end());
        ASSERT_EQ(CInputStream::findInvalidUTF8(exact.data(), int(exact.size())), reference(bytes))
            << "round " << round;
    }
    EXPECT_EQ(CInputStream::findInvalidUTF8(nullptr, 0), -1);
}
