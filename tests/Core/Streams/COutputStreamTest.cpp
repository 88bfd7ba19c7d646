/*
 * Checks the encoding helpers of COutputStream on a VectorOutput, which records each write call's
 * size and all bytes written. WritesTheDocumentedBytes is table driven: each row writes one value
 * into a fresh target and compares the exact bytes. The rows cover length-prefixed strings,
 * integer and double forms, zero-ended text and compressed blocks. The other tests check how text
 * is staged into writes of at most 128 bytes, and that a refused write stops a writer, which then
 * adds its own line to the error.
 */
#include "Core/Streams/COutputStream.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Core/StreamTestSupport.h"
#include "Core/Text/CString.h"

using namespace ziq;
using namespace ziq::test;

namespace {

// One table row: a name shown with failures, the write to run on the stream, and the exact bytes
// it must produce.
struct WriteCase {
    char const* name;
    std::function<long(COutputStream&)> write;
    Bytes expected;
};

// Writes size bytes of 'x' as an "adat" compressed block to a scratch target and returns only the
// first CompressedBlockHeaderSize bytes. A size of 0 skips the fill.
Bytes blockHeaderOf(int size)
{
    VectorOutput out;
    ByteBuffer data;
    data.reset(size);
    if (size > 0)
        std::memset(data.getData(), 'x', size);
    EXPECT_EQ(out.writeCompressedData(data, compressedBlockId("adat")), 0);
    return Bytes(out.bytes.begin(), out.bytes.begin() + CompressedBlockHeaderSize);
}

} // namespace

TEST(COutputStream, WritesTheDocumentedBytes)
{
    // In the string rows, a 4-byte little-endian byte count comes before the UTF-8 bytes; e-acute,
    // for example, gives count 2 and then two bytes. Code points UTF-8 cannot carry, a lone
    // surrogate or anything above U+10FFFF, are left out and not counted.
    std::vector<WriteCase> cases = {
        {"empty string", [](COutputStream& s) { return s.writeString(CString()); }, {0, 0, 0, 0}},
        {"8-bit e-acute", [](COutputStream& s) { return s.writeString(codes(U"\u00e9")); }, {2, 0, 0, 0, 0xC3, 0xA9}},
        {"U+1F600",
         [](COutputStream& s) { return s.writeString(codes(U"\U0001F600")); },
         {4, 0, 0, 0, 0xF0, 0x9F, 0x98, 0x80}},
        {"lone surrogate dropped",
         [](COutputStream& s) { return s.writeString(codes(std::u32string(1, 0xD800))); },
         {0, 0, 0, 0}},
        {"beyond U+10FFFF dropped",
         [](COutputStream& s) { return s.writeString(codes(U"a") + codes(std::u32string(1, 0x110000))); },
         {1, 0, 0, 0, 'a'}},
        {"three-byte form",
         [](COutputStream& s) { return s.writeString(codes(U"\u263a")); },
         {3, 0, 0, 0, 0xE2, 0x98, 0xBA}},
        {"writeDWord32LE keeps the low 32 bits",
         [](COutputStream& s) { return s.writeDWord32LE(0x100000001LL); },
         {1, 0, 0, 0}},
        {"writeByte keeps the low 8 bits", [](COutputStream& s) { return s.writeByte(0x1FF); }, {0xFF}},
        {"writeInt32", [](COutputStream& s) { return s.writeInt32(-2); }, {0xFE, 0xFF, 0xFF, 0xFF}},
        {"writeDouble", [](COutputStream& s) { return s.writeDouble(1.0); }, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
        {"writeASCIIString",
         [](COutputStream& s) { return s.writeASCIIString(CString("abc")); },
         {3, 0, 0, 0, 'a', 'b', 'c'}},
        {"writeASCIIString keeps 8-bit bytes",
         [](COutputStream& s) { return s.writeASCIIString(codes(U"\u00e9")); },
         {1, 0, 0, 0, 0xE9}},
        {"empty text with NUL",
         [](COutputStream& s) {
             // With the flag set, empty text still writes its terminating 0 byte; the next row
             // shows that without the flag nothing is written.
             return s.writeTextInner<unsigned char>(reinterpret_cast<unsigned char const*>(""), true);
         },
         {0}},
        {"empty text without NUL",
         [](COutputStream& s) {
             return s.writeTextInner<unsigned char>(reinterpret_cast<unsigned char const*>(""), false);
         },
         {}},
        {"32-bit text",
         [](COutputStream& s) { return s.writeTextInner<wchar_t>(L"a\u00e9\U0001F600", true); },
         {'a', 0xC3, 0xA9, 0xF0, 0x9F, 0x98, 0x80, 0}},
        {"8-bit text",
         [](COutputStream& s) {
             // 8-bit text takes each byte as a code point: 0x41 stays one byte, and 0xFF becomes
             // the two-byte UTF-8 form of U+00FF.
             return s.writeTextInner<unsigned char>(reinterpret_cast<unsigned char const*>("\x41\xff"), false);
         },
         {0x41, 0xC3, 0xBF}},
        {"empty adat block",
         [](COutputStream& s) { return s.writeCompressedData(ByteBuffer(), compressedBlockId("adat")); },
         {0x61, 0x64, 0x61, 0x74, 0, 0, 0, 0, 0x01, 0x00, 0x04, 0x00, 0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}},
        {"header of a 5040-byte block",
         [](COutputStream& s) {
             // Only the 12 header bytes of a real 5040-byte block are written and compared: the
             // id, then a size field and its check field.
             Bytes h = blockHeaderOf(5040);
             return s.write(h.data(), 12);
         },
         {0x61, 0x64, 0x61, 0x74, 0xB0, 0x13, 0x00, 0x00, 0xC4, 0x00, 0xFD, 0x02}},
    };
    // Each row gets a fresh VectorOutput, so the bytes compared belong to that row alone.
    for (auto const& c : cases) {
        VectorOutput out;
        EXPECT_EQ(takeMessage(c.write(out)), "") << c.name;
        EXPECT_EQ(out.bytes, c.expected) << c.name;
    }
}

TEST(COutputStream, WriteASCIIStringRefusesWideText)
{
    VectorOutput out;
    // writeASCIIString keeps e-acute as the single byte 0xE9 (as the table shows) but refuses
    // U+263A. The message quotes the string in UTF-8, and nothing is written.
    EXPECT_EQ(takeMessage(out.writeASCIIString(codes(U"a\u263a"))), "Not an ASCII string supplied: a\xE2\x98\xBA.");
    EXPECT_TRUE(out.bytes.empty());
}

TEST(COutputStream, TextIsStagedIn128BytePortions)
{
    // 200 one-byte characters: a full stage of 128, then the rest with the NUL.
    std::string ascii(200, 'q');
    VectorOutput out;
    // 200 'q' plus the terminating 0 make 201 bytes: one full 128-byte stage, then 73.
    EXPECT_EQ(out.writeTextInner(reinterpret_cast<unsigned char const*>(ascii.c_str()), true), 0);
    EXPECT_EQ(out.writes, (std::vector<int>{128, 73}));

    // Two-byte characters: the stage is handed on once fewer than 4 bytes are free.
    std::u32string accents(100, U'\u00e9');
    VectorOutput wide;
    // Each e-acute is 2 bytes, so after 63 characters the stage holds 126 bytes and goes out. The
    // other 37 characters make 74 bytes, for 200 in all.
    EXPECT_EQ(wide.writeText(codes(accents), false), 0);
    EXPECT_EQ(wide.writes, (std::vector<int>{126, 74}));
    EXPECT_EQ(wide.bytes.size(), 200u);
}

TEST(COutputStream, FailuresStopTheWriters)
{
    std::string ascii(300, 'q');
    VectorOutput out;
    // The second write of the 300-byte text is refused, and writes shows just two calls, so the
    // writer stops there instead of sending the rest. The error has three lines: the target's
    // first and the text writer's last.
    out.failAt = 1;
    auto lines = takeLines(out.writeTextInner(reinterpret_cast<unsigned char const*>(ascii.c_str()), false));
    ASSERT_EQ(lines.size(), 3u); // the target's line, then the text writer's
    EXPECT_EQ(lines[0], "Target refused the bytes.");
    EXPECT_NE(lines[2].find("COutputStream"), std::string::npos);
    EXPECT_EQ(out.writes.size(), 2u);

    // When the count of a stream string fails, nothing of the string follows.
    VectorOutput counted;
    // The string's first write is its 4-byte count; when that is refused, the string's bytes are
    // never sent, leaving one recorded call.
    counted.failAt = 0;
    EXPECT_NE(takeMessage(counted.writeString(CString("abc"))), "");
    EXPECT_EQ(counted.writes.size(), 1u);
}
