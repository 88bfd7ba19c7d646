/*
 * Gives a stream that cannot seek a position by counting the bytes that pass through it.
 * readStreamed pulls from the source until the request is filled or the source ends. read insists
 * on the full count, and setPosition only moves forward. Skipping goes through the base skip,
 * which reads through this object's read, so skipped bytes are counted too.
 */
#include "Core/Streams/CForwardReader.h"

#include <algorithm>

#include "Core/App/CErrorCodeInfo.h"
#include "Core/Text/CString.h"

namespace ziq {

namespace {

CString num(long long value)
{
    return CString::itos(value, 0, 10);
}

} // namespace

long CForwardReader::getPosition(long long& value)
{
    value = position;
    return 0;
}

long CForwardReader::setPosition(long long target)
{
    if (target < position)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CForwardReader_setPosition_Backwards A stream cannot go back from byte %1 to "
                               "byte %2.",
                               num(position), num(target));
    while (target > position) {
        // skip takes an int, so a long gap is passed in pieces of at most SkipChunkSize. Each skip
        // advances position through read, which is what ends the loop.
        const int count = static_cast<int>(std::min<long long>(target - position, SkipChunkSize));
        if (long code = skip(count))
            return ZIQ_PASS_ERROR(code);
    }
    return 0;
}

long CForwardReader::getSize(long long& size)
{
    size = 0;
    // The size is reported as 0 and the call always fails; callers learn the length only by
    // reading to the end.
    return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                           "@ziqstr_CForwardReader_getSize_Unknown The size of a stream is unknown until it ends.");
}

long CForwardReader::skip(int count)
{
    if (count < 1)
        return 0;
    // The base skip reads into scratch space through this object's read, so position advances by
    // exactly the bytes skipped.
    if (long code = CInputStream::skip(count))
        return ZIQ_PASS_ERROR(code);
    return 0;
}

long CForwardReader::read(void* buffer, int count)
{
    if (count < 1)
        return 0;
    int got = count;
    if (long code = readStreamed(buffer, got))
        return ZIQ_PASS_ERROR(code);
    // A short count means the source ended. position already includes the bytes that did arrive,
    // so the message names the byte where the stream stopped.
    if (got != count)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CForwardReader_read_EndOfStream The stream ended at byte %1 (required %2 more "
                               "bytes, read %3).",
                               num(position), num(count), num(got));
    return 0;
}

long CForwardReader::readStreamed(void* buffer, int& count)
{
    int done = 0;
    auto* bytes = static_cast<unsigned char*>(buffer);
    while (done < count) {
        int got = count - done;
        if (long code = source.readStreamed(bytes + done, got)) {
            // On a source error, count still reports the bytes already placed in the buffer before
            // the failure.
            count = done;
            return ZIQ_PASS_ERROR(code);
        }
        // A source that delivers nothing has ended. The loop stops without an error, and the
        // caller sees the shortfall in count.
        if (got <= 0)
            break;
        done += got;
        position += got;
    }
    count = done;
    return 0;
}

} // namespace ziq
