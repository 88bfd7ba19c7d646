#pragma once
// Shared by the CWaveFile sources: chunk codes, byte packing and error helpers.
#include <cstdint>

#include "Core/App/CErrorCodeInfo.h"
#include "Core/Text/CString.h"

namespace ziq::wavefile {

// A four-character code as the little-endian value of its bytes.
constexpr int64_t fourCC(const char (&text)[5])
{
    return static_cast<int64_t>(static_cast<uint8_t>(text[0]) | static_cast<uint8_t>(text[1]) << 8 |
                                static_cast<uint8_t>(text[2]) << 16 |
                                static_cast<uint32_t>(static_cast<uint8_t>(text[3])) << 24);
}

inline CString num(long long value)
{
    return CString::itos(value, 0, 10);
}

inline CString unsignedNum(uint64_t value)
{
    return CString::itos(value, 0, 10);
}

inline void putU16(unsigned char* p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

inline void putU32(unsigned char* p, uint64_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

inline uint32_t getU32(const unsigned char* p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// A new error record with this message.
inline long fail(const char* sourcePath, int line, const char* message, const CString& a1 = CString::EmptyString,
                 const CString& a2 = CString::EmptyString, const CString& a3 = CString::EmptyString)
{
    return createErrorCode(0, sourcePath, line, getFullName(), message, a1, a2, a3);
}

} // namespace ziq::wavefile

#define ZIQ_WAVE_FAIL(...) (::ziq::wavefile::fail(ZIQ_SOURCE_PATH, __LINE__, __VA_ARGS__))
