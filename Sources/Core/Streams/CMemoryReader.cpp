/*
 * Reads from a fixed span of borrowed bytes with one int cursor that always stays between 0 and
 * size. read() and skip() either move the full count or fail without moving. readStreamed() clamps
 * the count to what is left. setPosition() accepts any offset from 0 up to the end itself.
 */
#include "Core/Streams/CMemoryReader.h"

#include <cstring>

#include "Core/App/CErrorCodeInfo.h"
#include "Core/Text/CString.h"

namespace ziq {

namespace {

CString decimal(long long value)
{
    return CString::itos(value, 0, 10);
}

long badCount(int line, int count)
{
    return createErrorCode(0, ZIQ_SOURCE_PATH, line, getFullName(),
                           CString("@ziqstr_CMemoryReader_read_BadCount Invalid byte count %1 for a memory resource."),
                           decimal(count));
}

} // namespace

CMemoryReader::CMemoryReader(CBuffer<unsigned char, 48, CZiqMemAllocator> const& buffer)
    : CMemoryReader(buffer.getData(), buffer.getSize())
{
}

// A null pointer or a count below 1 gives an empty reader, so any read of one or more bytes fails
// and readStreamed delivers 0.
CMemoryReader::CMemoryReader(void const* bytes, int count)
    : data(static_cast<unsigned char const*>(bytes)), size(bytes && count > 0 ? count : 0)
{
}

unsigned char const* CMemoryReader::getDataPtr() const
{
    // At the end the result is null rather than a pointer one past the last byte.
    return position < size ? data + position : nullptr;
}

long CMemoryReader::skip(int count)
{
    if (count < 0)
        return badCount(__LINE__, count);
    // Written so that no sum can overflow.
    if (count > size - position)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               CString("@ziqstr_CMemoryReader_skip_EOF Premature end of memory resource while "
                                       "skipping (pos %1, count %2, size %3)."),
                               decimal(position), decimal(count), decimal(size));
    position += count;
    return 0;
}

long CMemoryReader::read(void* buffer, int count)
{
    if (count < 0)
        return badCount(__LINE__, count);
    // Example: size 10, position 8, count 3 gives 3 > 2, so the read fails and the position stays
    // at 8.
    if (count > size - position)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               CString("@ziqstr_CMemoryReader_read_EOF Premature end of memory resource while "
                                       "reading (pos %1, count %2, size %3)."),
                               decimal(position), decimal(count), decimal(size));
    if (count > 0)
        std::memcpy(buffer, data + position, count);
    // A count of 0 is accepted anywhere, including at the end, and leaves the position unchanged.
    position += count;
    return 0;
}

long CMemoryReader::readStreamed(void* buffer, int& count)
{
    if (count < 0) {
        long code = badCount(__LINE__, count);
        count = 0;
        return code;
    }
    // Example: size 10, position 8, count 5 delivers 2 bytes and sets count to 2; at the end it
    // sets count to 0 with no error.
    if (count > size - position)
        count = size - position;
    if (count > 0)
        std::memcpy(buffer, data + position, count);
    position += count;
    return 0;
}

long CMemoryReader::getPosition(long long& value)
{
    value = position;
    return 0;
}

long CMemoryReader::setPosition(long long value)
{
    // The end itself is a valid position. The cast below cannot lose bits because the value is at
    // most size, which is an int.
    if (value < 0 || value > size)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               CString("@ziqstr_CMemoryReader_setPosition_seek Positioning beyond memory resource "
                                       "end (newpos %1, size %2)."),
                               decimal(value), decimal(size));
    position = static_cast<int>(value);
    return 0;
}

long CMemoryReader::getSize(long long& value)
{
    value = size;
    return 0;
}

} // namespace ziq
