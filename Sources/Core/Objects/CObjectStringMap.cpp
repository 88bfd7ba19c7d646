/*
 * Reads the string pool of a compiled definition document, either copied from a stream (readData)
 * or read where it lies in memory (readInPlace), and decodes it into CStrings. Both paths read a
 * little-endian u32 string count and a u32 pool size, then hand the pool to decode. decode checks
 * that the offset table fits, that each offset lies inside the pool, that each string ends in a 0
 * byte within the pool, and that the total text stays under textLimit. The record walk then calls
 * assignString to turn u16 indices into pointers to decoded strings, charging their lengths
 * against the cursor's textLeft.
 */
#include "Core/Objects/CObjectStringMap.h"

#include <cstring>

#include "Core/App/CErrorCodeInfo.h"
#include "Core/Streams/CInputStream.h"

namespace ziq {

namespace {

// A stated pool size is only believed as far as the stream delivers, so the
// pool grows by at most this much per read.
constexpr int PoolReadChunk = 65536;

uint32_t u32At(unsigned char const* p)
{
    // Little-endian: the bytes 01 02 00 00 give 0x0201.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

CString number(uint64_t value)
{
    return CString::itos(static_cast<long long>(value), 0, 10);
}

} // namespace

long createDocumentError(CString const& sourcePath, int line, CString const& context, CString const& what)
{
    return createErrorCode(0, sourcePath, line, context,
                           "@ziqstr_CObject_loadXMLData_Malformed Malformed definition document: %1.", what);
}

long CObject::CStringMap::readData(CInputStream& stream)
{
    unsigned char header[8];
    if (long err = stream.read(header, 4))
        return ZIQ_PASS_ERROR(err);
    count = u32At(header);
    if (long err = stream.read(header + 4, 4))
        return ZIQ_PASS_ERROR(err);
    uint32_t const size = u32At(header + 4);
    // With the size capped at INT32_MAX, every int(size) below is exact.
    if (size > INT32_MAX)
        return createDocumentError(ZIQ_SOURCE_PATH, __LINE__, CString::EmptyString,
                                   "the string pool's size " + number(size) + " is above 2 GB");

    ownedPool.clear();
    pool = nullptr;
    inPlace = false;
    // For example, a size of 150000 reads 65536, 65536 and then 18928 bytes. A false, huge size
    // fails on a short stream read before the buffer grows far, and pool is fetched again after
    // each growth.
    for (int got = 0; got < int(size);) {
        int const step = int(size) - got < PoolReadChunk ? int(size) - got : PoolReadChunk;
        ownedPool.increaseCapacity(got + step);
        pool = ownedPool.getData();
        if (long err = stream.read(ownedPool.getData() + got, step))
            return ZIQ_PASS_ERROR(err);
        got += step;
    }
    if (long err = decode(count, size))
        return ZIQ_PASS_ERROR(err);
    return 0;
}

// Works on a copy of the cursor, so `document` moves only on success. The pool is not copied and
// must outlive the map.
long CObject::CStringMap::readInPlace(CXMLCursor& document)
{
    uint32_t stringCount = 0, size = 0;
    CXMLCursor at = document;
    if (!at.readU32(stringCount) || !at.readU32(size))
        return createDocumentError(ZIQ_SOURCE_PATH, __LINE__, CString::EmptyString, "the header is cut short");
    // Compared in 64 bits against the bytes left in the document.
    if (size > uint64_t(at.remaining()))
        return createDocumentError(ZIQ_SOURCE_PATH, __LINE__, CString::EmptyString,
                                   "the string pool's size " + number(size) + " runs past the end (" +
                                       number(uint64_t(at.remaining())) + " bytes left)");
    ownedPool.clear();
    pool = at.pos;
    inPlace = true;
    if (long err = decode(stringCount, size))
        return ZIQ_PASS_ERROR(err);
    at.pos += size;
    document = at;
    return 0;
}

long CObject::CStringMap::decode(uint32_t stringCount, uint32_t size)
{
    count = 0;
    strings.setItemCount(0);
    // The 64-bit product cannot wrap: a count of 0x40000000 would make 0 in 32 bits. The pool
    // begins with one u32 offset per string, each measured from the pool's start.
    if (uint64_t(stringCount) * 4 > size)
        return createDocumentError(ZIQ_SOURCE_PATH, __LINE__, CString::EmptyString,
                                   "the offsets of " + number(stringCount) + " strings do not fit in a pool of " +
                                       number(size) + " bytes");
    // For example, a 1000-byte pool allows 4000 + 65536 = 69536 characters, while pools above
    // about 4 MB hit the 16 MiB cap.
    textLimit = textLimitFor(size);
    int64_t text = 0;
    strings.setItemCount(int(stringCount));
    for (uint32_t i = 0; i < stringCount; ++i) {
        uint32_t const offset = u32At(pool + 4 * uint64_t(i));
        if (offset >= size)
            return createDocumentError(ZIQ_SOURCE_PATH, __LINE__, CString::EmptyString,
                                       "string " + number(i) + " begins at " + number(offset) +
                                           ", outside the pool of " + number(size) + " bytes");
        auto const* zero = static_cast<unsigned char const*>(std::memchr(pool + offset, 0, size - offset));
        if (!zero)
            return createDocumentError(ZIQ_SOURCE_PATH, __LINE__, CString::EmptyString,
                                       "string " + number(i) + " has no ending 0 byte inside the pool");
        // Each offset is counted, so offsets that repeat one text add its length every time.
        text += zero - (pool + offset);
        if (text > textLimit)
            return createDocumentError(ZIQ_SOURCE_PATH, __LINE__, CString::EmptyString,
                                       "the strings of a pool of " + number(size) + " bytes come to more than " +
                                           number(uint64_t(textLimit)) + " bytes of text");
        // Bounded by the 0 byte: a multi-byte sequence cut by it ends the text.
        strings[int(i)].assignUTF8(pool + offset, int(zero - (pool + offset)));
    }
    // Set only once every string is decoded: after a failure the count stays 0, and assignString
    // rejects every index.
    count = stringCount;
    return 0;
}

// For example, with textLeft at 10, naming a 6-character string twice leaves 4 and then -2, so the
// second call fails.
long CObject::CStringMap::assignString(CString const*& text, CXMLCursor& cursor) const
{
    uint32_t index = 0;
    if (!cursor.readU16(index))
        return indexCutError();
    if (index >= count)
        return indexRangeError(index);
    text = &strings[int(index)];
    cursor.textLeft -= text->getLength();
    if (cursor.textLeft < 0)
        return textLimitError();
    return 0;
}

// The errors are made out of line: every record names strings, and the
// common path stays a few instructions without a frame for them.
long CObject::CStringMap::indexCutError()
{
    return createDocumentError(ZIQ_SOURCE_PATH, __LINE__, CString::EmptyString, "a string index is cut short");
}

long CObject::CStringMap::indexRangeError(uint32_t index) const
{
    return createDocumentError(ZIQ_SOURCE_PATH, __LINE__, CString::EmptyString,
                               "string index " + number(index) + " is not below the string count " + number(count));
}

long CObject::CStringMap::textLimitError() const
{
    return createDocumentError(ZIQ_SOURCE_PATH, __LINE__, CString::EmptyString,
                               "its records name more than " + number(uint64_t(textLimit)) + " characters of text");
}

} // namespace ziq
