#pragma once
// The plain-ASCII run that opens a text: bytes 1 to 127, which stand for
// themselves in UTF-8. Readers of UTF-8 take such a run at once and decode
// only what follows it; most of the text they see is made of nothing else.
#include <cstdint>
#include <cstring>

namespace ziq {

struct CAsciiRun {
    // The count of bytes from `bytes` that lie in 1..127, up to `count`.
    static int length(unsigned char const* bytes, int count)
    {
        constexpr uint64_t Ones = 0x0101010101010101ull;
        constexpr uint64_t Highs = 0x8080808080808080ull;
        int i = 0;
        // Eight at a time while no byte has its high bit set or is 0.
        for (; i + 8 <= count; i += 8) {
            uint64_t word;
            std::memcpy(&word, bytes + i, 8);
            if ((word | ((word - Ones) & ~word)) & Highs)
                break;
        }
        while (i < count && bytes[i] - 1u < 0x7Fu)
            ++i;
        return i;
    }
};

} // namespace ziq
