#pragma once
// The decoded string pool of one compiled definition document, and the
// bounded read position in its node data. Documents are untrusted: every
// count, offset and index is checked against the bytes that are there.
#include <cstdint>

#include "Core/Containers/CArray.h"
#include "Core/Memory/CBuffer.h"
#include "Core/Objects/CObject.h"

namespace ziq {

class CInputStream;

// A new error record for a malformed document; `what` says what is wrong.
long createDocumentError(CString const& sourcePath, int line, CString const& context, CString const& what);

// A read position that never passes `end`. The readers fail, and leave the
// position alone, when the bytes asked for are not all there.
struct CObject::CXMLCursor {
    unsigned char const* pos = nullptr;
    unsigned char const* end = nullptr;
    int depth = 0; // of the record being read, below the first one
    // Characters of text the walk may still hand out (CStringMap::textLimit).
    int64_t textLeft = 0;

    CXMLCursor() = default;
    CXMLCursor(unsigned char const* data, int size) : pos(data), end(data + (size > 0 ? size : 0)) {}

    long remaining() const { return end - pos; }
    bool skip(long count)
    {
        if (count < 0 || count > remaining())
            return false;
        pos += count;
        return true;
    }
    bool readU8(uint32_t& value) { return readLE(value, 1); }
    bool readU16(uint32_t& value) { return readLE(value, 2); }
    bool readU32(uint32_t& value) { return readLE(value, 4); }

private:
    bool readLE(uint32_t& value, int bytes)
    {
        if (remaining() < bytes)
            return false;
        value = 0;
        for (int i = bytes - 1; i >= 0; --i)
            value = value << 8 | pos[i];
        pos += bytes;
        return true;
    }
};

// Shared by the load and by every template record made from the document,
// through CPtrKeeperRef; the count must stay the first member.
class CObject::CStringMap : public CCheckedObject {
public:
    uint32_t refCount = 1;
    uint32_t count = 0;                  // strings decoded
    unsigned char const* pool = nullptr; // the document's pool, or ownedPool's bytes
    bool inPlace = true;                 // pool is not owned
    CStructArray<CString, 32> strings;
    // Characters that decoding, and each walk of the node records, may make
    // of the pool: offsets that all point at one long text, or records that
    // name it again and again, must not turn a small document into
    // gigabytes. Generous for real documents, whose strings are distinct.
    static constexpr int64_t TextPerPoolByte = 4;
    static constexpr int64_t TextAllowance = 64 * 1024;
    static constexpr int64_t MaxText = 16 * 1024 * 1024;
    int64_t textLimit = 0;

    static int64_t textLimitFor(uint32_t poolSize)
    {
        int64_t const limit = TextPerPoolByte * poolSize + TextAllowance;
        return limit < MaxText ? limit : MaxText;
    }

    // Reads the string count, the pool size and the pool from the stream
    // (the pool is copied) and decodes the strings.
    long readData(CInputStream& stream);
    // Decodes the pool at the head of `document` in place: on success the
    // cursor stands past the pool.
    long readInPlace(CXMLCursor& document);
    // Reads a u16 string index at the cursor: `text` points at that string
    // of this map, whose length is taken from the cursor's textLeft. A cut
    // index, one not below the count, or text beyond what is left fails.
    long assignString(CString const*& text, CXMLCursor& cursor) const;

private:
    // Checks the pool of `size` bytes and decodes `stringCount` strings.
    long decode(uint32_t stringCount, uint32_t size);
    [[gnu::noinline, gnu::cold]] static long indexCutError();
    [[gnu::noinline, gnu::cold]] long indexRangeError(uint32_t index) const;
    [[gnu::noinline, gnu::cold]] long textLimitError() const;

    CBuffer<unsigned char, 48, CZiqMemAllocator> ownedPool;
};

} // namespace ziq
