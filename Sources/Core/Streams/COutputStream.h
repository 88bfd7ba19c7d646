#pragma once
// Sink of bytes, with the little-endian primitives every stored record is
// written with.
#include <cstdint>

#include "Core/Memory/CBuffer.h"
#include "Core/Memory/CCheckedObject.h"
#include "Core/Memory/CMemoryBlockPoolAllocator.h"
#include "Core/Streams/CCompressedBlock.h"

namespace ziq {

class CString;

class COutputStream : public CCheckedObject {
public:
    virtual ~COutputStream() = default;

    // Accepts all `count` bytes or fails.
    virtual long write(void const* buffer, int count) = 0;

    // The low 8 bits.
    long writeByte(int value);
    long writeInt32(int value);
    // The low 32 bits, least significant first.
    long writeDWord32LE(long long value);
    long writeDouble(double value);
    // A 32-bit byte count followed by the text as UTF-8.
    long writeString(CString const& text);
    // A 32-bit character count and the raw 8-bit characters; 8-bit strings only.
    long writeASCIIString(CString const& text);
    // NUL-terminated text (8-bit code points or 32-bit characters) as UTF-8,
    // without a count; `withNul` adds a 0 byte.
    template <typename T>
    long writeTextInner(T const* text, bool withNul);
    // The instance of writeTextInner that matches the string's width.
    long writeText(CString const& text, bool withNul);

    // Writes one compressed block of `data` with identifier `id`.
    long writeCompressedData(CBuffer<unsigned char, 48, CZiqMemAllocator> const& data, int id);
};

extern template long COutputStream::writeTextInner<unsigned char>(unsigned char const*, bool);
extern template long COutputStream::writeTextInner<wchar_t>(wchar_t const*, bool);
// The wide unit of CString.
extern template long COutputStream::writeTextInner<uint32_t>(uint32_t const*, bool);

} // namespace ziq
