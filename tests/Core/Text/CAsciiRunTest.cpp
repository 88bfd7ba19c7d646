#include "Core/Text/CAsciiRun.h"

#include <gtest/gtest.h>

#include <vector>

using ziq::CAsciiRun;

// The run ends at the first 0 or high byte wherever it stands against the
// eight-byte steps, and never reads past the count it is given.
TEST(CAsciiRun, EndsAtTheFirstZeroOrHighByte)
{
    unsigned char const stops[] = {0x00, 0x80, 0xC3, 0xFF};
    for (int size = 0; size <= 19; ++size) {
        for (int at = 0; at <= size; ++at) {
            for (unsigned char stop : stops) {
                // A heap block of exactly `size` bytes, so that ASan sees a read past it.
                std::vector<unsigned char> bytes(size_t(size), 0);
                for (int i = 0; i < size; ++i)
                    bytes[size_t(i)] = static_cast<unsigned char>(i % 2 ? 0x7F : 0x01 + i);
                if (at < size)
                    bytes[size_t(at)] = stop;
                for (int i = at + 1; i < size; ++i)
                    bytes[size_t(i)] = stop ^ 0x80; // 0 after a high stop, high after a 0
                SCOPED_TRACE(testing::Message() << "size " << size << " stop " << int(stop) << " at " << at);
                EXPECT_EQ(CAsciiRun::length(bytes.data(), size), at);
            }
        }
    }
    EXPECT_EQ(CAsciiRun::length(nullptr, 0), 0);
    unsigned char const text[] = "plain text, longer than a word";
    EXPECT_EQ(CAsciiRun::length(text, 5), 5);
    EXPECT_EQ(CAsciiRun::length(text, int(sizeof text)), int(sizeof text) - 1);
}
