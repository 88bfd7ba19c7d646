// Bounded random inputs with fixed seeds: damaged blocks and wild reader
// calls must end in an error code, never in a crash or a stray access (the
// sanitizer build checks the latter).
#include <gtest/gtest.h>
#include <zlib.h>

#include <climits>
#include <iterator>
#include <memory>
#include <random>

#include "Core/StreamTestSupport.h"
#include "Core/Streams/CInputStream.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/Streams/COutputStream.h"
#include "Core/Text/CString.h"

using namespace ziq;
using namespace ziq::test;

namespace {

int const Id = compressedBlockId("alst");

Bytes randomBytes(std::mt19937& random, int count, bool compressible)
{
    Bytes bytes(count);
    for (auto& b : bytes)
        b = static_cast<unsigned char>(compressible ? random() % 4 : random());
    return bytes;
}

void setSizeField(Bytes& block, unsigned size)
{
    for (int i = 0; i < 4; ++i)
        block[4 + i] = static_cast<unsigned char>(size >> (8 * i));
    unsigned check = static_cast<unsigned>(adler32(adler32(0, nullptr, 0), block.data() + 4, 4));
    for (int i = 0; i < 4; ++i)
        block[8 + i] = static_cast<unsigned char>(check >> (8 * i));
}

// What a block states, read by zlib alone: its size field, and the bytes its
// zlib stream decodes to (none for a header with nothing behind it).
Bytes statedBytes(Bytes const& block, int& statedSize)
{
    unsigned size = 0;
    for (int i = 0; i < 4; ++i)
        size |= static_cast<unsigned>(block[4 + i]) << (8 * i);
    statedSize = static_cast<int>(size);
    Bytes out;
    if (block.size() == 12)
        return out;
    z_stream zs{};
    EXPECT_EQ(inflateInit(&zs), Z_OK);
    zs.next_in = const_cast<unsigned char*>(block.data()) + 12;
    zs.avail_in = static_cast<unsigned>(block.size() - 12);
    unsigned char portion[4096];
    for (int result = Z_OK; result == Z_OK;) {
        zs.next_out = portion;
        zs.avail_out = sizeof portion;
        result = inflate(&zs, Z_NO_FLUSH);
        out.insert(out.end(), portion, portion + (sizeof portion - zs.avail_out));
    }
    inflateEnd(&zs);
    return out;
}

} // namespace

TEST(StreamFuzz, DamagedBlocksFailCleanly)
{
    std::mt19937 random(20240611);
    int succeeded = 0, failed = 0;
    for (int round = 0; round < 1500; ++round) {
        int size = static_cast<int>(random() % 3000);
        Bytes raw = randomBytes(random, size, round % 2 == 0);
        VectorOutput out;
        ASSERT_EQ(out.writeCompressedData(toBuffer(raw), Id), 0);
        Bytes block = out.bytes;

        switch (random() % 5) {
        case 0: // flip a few bytes of the zlib stream
            for (int n = 1 + random() % 4; n > 0; --n)
                block[12 + random() % (block.size() - 12)] ^= static_cast<unsigned char>(1 + random() % 255);
            break;
        case 1: // cut it anywhere
            block.resize(random() % block.size());
            break;
        case 2: // a size field with a valid check but a wrong, possibly wild, value
            // (wild values stay above the limit, so no test allocates 256 MiB)
            setSizeField(block, random() % 4 == 0 ? (static_cast<unsigned>(random()) | 0x10000001u)
                                                  : static_cast<unsigned>(size + static_cast<int>(random() % 64) - 32));
            break;
        case 3: // random bytes after a valid header
            block.resize(12);
            setSizeField(block, random() % 5000);
            {
                Bytes tail = randomBytes(random, static_cast<int>(random() % 400), false);
                block.insert(block.end(), tail.begin(), tail.end());
            }
            break;
        default: // garbage appended after the block
        {
            Bytes tail = randomBytes(random, static_cast<int>(random() % 100), false);
            block.insert(block.end(), tail.begin(), tail.end());
        } break;
        }

        int portion = random() % 3 == 0 ? 1 + static_cast<int>(random() % 64) : 1 << 30;
        VectorInput in(block, portion);
        ByteBuffer data;
        long code = in.readCompressedData(data, Id);
        if (code == 0) {
            ++succeeded;
            // Only a block whose zlib stream still decodes to the stated size passes.
            int statedSize = -1;
            Bytes const stated = statedBytes(block, statedSize);
            EXPECT_EQ(data.getSize(), statedSize) << "round " << round;
            EXPECT_EQ(fromBuffer(data), stated) << "round " << round;
        } else {
            ++failed;
            EXPECT_NE(takeMessage(code), "");
        }
    }
    EXPECT_GT(failed, 1000);
    EXPECT_GT(succeeded, 0);
}

TEST(StreamFuzz, MemoryReaderSurvivesWildCalls)
{
    std::mt19937 random(77);
    int const counts[] = {-1, INT_MIN, INT_MAX, INT_MAX - 3, 0, 1, 2, 4, 8, 100, 61441};
    for (int round = 0; round < 300; ++round) {
        Bytes data = randomBytes(random, static_cast<int>(random() % 200), false);
        // Copy into an exact-size heap block so that any overread is seen.
        std::unique_ptr<unsigned char[]> exact(new unsigned char[data.size() + 1]);
        std::copy(data.begin(), data.end(), exact.get());
        CMemoryReader reader(exact.get(), static_cast<int>(data.size()));
        unsigned char scratch[256];
        for (int step = 0; step < 60; ++step) {
            int count = random() % 2 ? counts[random() % std::size(counts)] : static_cast<int>(random() % 40);
            int small = count >= 0 && count <= 256 ? count : -1;
            long code = 0;
            switch (random() % 9) {
            case 0:
                code = small >= 0 ? reader.read(scratch, small) : reader.read(scratch, count < 0 ? count : INT_MAX);
                break;
            case 1:
                code = reader.skip(count);
                break;
            case 2: {
                int n = small >= 0 ? small : count;
                if (n > 256)
                    n = 256;
                code = reader.readStreamed(scratch, n);
                break;
            }
            case 3:
                code = reader.setPosition(static_cast<long long>(count) * (random() % 3));
                break;
            case 4: {
                CString text;
                code = reader.readString(text);
                break;
            }
            case 5: {
                int v;
                code = reader.readInt16(v);
                break;
            }
            case 6:
                code = reader.skipData();
                break;
            case 7: {
                long long v;
                code = reader.readDWord32LE(v);
                break;
            }
            default: {
                ByteBuffer block;
                code = reader.readCompressedData(block, static_cast<int>(random()));
                break;
            }
            }
            isError(code);
            long long position = -1, size = -1;
            ASSERT_EQ(reader.getPosition(position), 0);
            ASSERT_EQ(reader.getSize(size), 0);
            ASSERT_GE(position, 0);
            ASSERT_LE(position, size);
            unsigned char const* next = reader.getDataPtr();
            if (position < size)
                ASSERT_EQ(next, exact.get() + position);
            else
                ASSERT_EQ(next, nullptr);
        }
    }
}
