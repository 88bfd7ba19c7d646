/*
 * Decompresses a zlib stream that it pulls from another input stream. open() zeroes and sets up
 * the z_stream, stages the first compressed portion through fillInput() and calls inflateInit.
 * read() then runs inflate over the staging buffer, refilling it each time zlib has taken all of
 * it, until exactly the requested count is produced. checkEnd() confirms that the zlib stream ends
 * right where the reader stopped, and close() releases the zlib state. A non-null source marks the
 * open state that every method checks, so open() must come first, and close() does nothing once
 * the stream is closed.
 */
#include "Core/Streams/CInputZipStream.h"

#include <climits>
#include <cstring>

#include "Core/App/CErrorCodeInfo.h"
#include "Core/Text/CString.h"

namespace ziq {

namespace {

// Builds an error that carries the zlib result code as %1 and zlib's own message as %2, or an
// empty string when zlib set none.
long zlibFailure(int line, char const* message, int result, z_stream const& zs)
{
    return createErrorCode(0, ZIQ_SOURCE_PATH, line, getFullName(), CString(message), CString::itos(result, 0, 10),
                           zs.msg ? CString(zs.msg) : CString::EmptyString);
}

long fail(int line, char const* message)
{
    return createErrorCode(0, ZIQ_SOURCE_PATH, line, getFullName(), CString(message));
}

char const* const NoStreamMessage = "@ziqstr_CInputZipStream_read_NoStream Input stream not specified.";
char const* const EOFMessage = "@ziqstr_CInputZipStream_read_EOF Premature end of file.";

} // namespace

// Routes zlib's allocations to the engine's allocator; the opaque pointer is not used. Example:
// items 65536 and size 65537 overflow 32 bits, so null is returned instead of a block that is too
// short.
void* CInputZipStream::zliballoc(void*, unsigned int items, unsigned int size)
{
    // The product must fit the 32-bit count zlib asked for.
    if (size != 0 && items > UINT_MAX / size)
        return nullptr;
    return CZiqMemAllocator::allocmem(items * size);
}

void CInputZipStream::zlibfree(void*, void* p)
{
    CZiqMemAllocator::freemem(p);
}

CInputZipStream::CInputZipStream()
{
    staging.reset(StagingSize);
    // Zeroed so that no stale pointers sit in the z_stream before open() sets it up.
    std::memset(&zs, 0, sizeof zs);
}

CInputZipStream::~CInputZipStream()
{
    logAndDrop(close());
}

// Hands zlib the next portion of compressed bytes. A source at its end leaves avail_in at 0, which
// callers take as the end of input.
long CInputZipStream::fillInput()
{
    if (!source)
        return fail(__LINE__, "@ziqstr_CInputZipStream_fillInput_NoStream Input stream not specified.");
    int count = StagingSize;
    if (long code = source->readStreamed(staging.getData(), count))
        return ZIQ_PASS_ERROR(code);
    if (count < 0 || count > StagingSize)
        count = 0; // a source that claims the impossible has nothing to give
    zs.next_in = staging.getData();
    zs.avail_in = static_cast<unsigned>(count);
    return 0;
}

long CInputZipStream::open(CInputStream* from)
{
    if (long code = close())
        return ZIQ_PASS_ERROR(code);
    if (!from)
        return fail(__LINE__, "@ziqstr_CInputZipStream_open_NoStream Input stream not specified.");
    // Cleared so that no field from a previous session reaches inflateInit.
    std::memset(&zs, 0, sizeof zs);
    zs.zalloc = zliballoc;
    zs.zfree = zlibfree;
    zs.opaque = nullptr;
    source = from;
    // zlib requires next_in and avail_in to be set before inflateInit, so the first portion is
    // staged now. On failure source is cleared, so the stream stays closed and close() will not
    // call inflateEnd on a state that was never initialised.
    if (long code = fillInput()) {
        source = nullptr;
        return ZIQ_PASS_ERROR(code);
    }
    int result = inflateInit_(&zs, ZLIB_VERSION, static_cast<int>(sizeof(z_stream)));
    if (result != Z_OK) {
        source = nullptr;
        return zlibFailure(__LINE__, "@ziqstr_CInputZipStream_open_inflateInit zlib inflateInit error %1 (%2).", result,
                           zs);
    }
    return 0;
}

long CInputZipStream::read(void* buffer, int count)
{
    if (!source)
        return fail(__LINE__, NoStreamMessage);
    if (count < 0)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               CString("@ziqstr_CInputZipStream_read_BadCount Invalid byte count %1."),
                               CString::itos(count, 0, 10));
    if (count == 0)
        return 0;
    zs.next_out = static_cast<Bytef*>(buffer);
    zs.avail_out = static_cast<unsigned>(count);
    // Each pass inflates into what remains of the caller's buffer. zlib advances next_out and
    // lowers avail_out, so the loop ends once exactly count bytes are out.
    while (zs.avail_out > 0) {
        if (zs.avail_in == 0) {
            if (long code = fillInput())
                return ZIQ_PASS_ERROR(code);
            if (zs.avail_in == 0)
                return fail(__LINE__, EOFMessage);
        }
        unsigned inBefore = zs.avail_in;
        unsigned outBefore = zs.avail_out;
        int result = inflate(&zs, Z_SYNC_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END)
            return zlibFailure(__LINE__, "@ziqstr_CInputZipStream_read_inflate zlib inflate error %1 (%2).", result,
                               zs);
        // The zlib stream ended before count bytes came out, so the data is shorter than the
        // reader expects.
        if (result == Z_STREAM_END && zs.avail_out > 0)
            return fail(__LINE__, EOFMessage);
        // Neither input was taken nor output produced, so inflate cannot progress and retrying
        // would loop forever; this is reported as a buffer error.
        if (zs.avail_in == inBefore && zs.avail_out == outBefore)
            return zlibFailure(__LINE__, "@ziqstr_CInputZipStream_read_inflate zlib inflate error %1 (%2).",
                               Z_BUF_ERROR, zs);
    }
    return 0;
}

long CInputZipStream::checkEnd()
{
    if (!source)
        return fail(__LINE__, "@ziqstr_CInputZipStream_checkEnd_NoStream Input stream not specified.");
    // Room for one byte: any byte produced means the stream is longer than stated.
    unsigned char extra;
    for (;;) {
        zs.next_out = &extra;
        zs.avail_out = 1;
        unsigned inBefore = zs.avail_in;
        int result = inflate(&zs, Z_SYNC_FLUSH);
        if (zs.avail_out == 0)
            return fail(__LINE__, "@ziqstr_CInputZipStream_checkEnd_TooLong Compressed data is longer than stated.");
        // Reaching the end with no byte produced means the trailer has been read and checked.
        if (result == Z_STREAM_END)
            return 0;
        // Z_BUF_ERROR is tolerated because inflate returns it when it needs more input and
        // produced nothing, which is the refill case below.
        if (result != Z_OK && result != Z_BUF_ERROR)
            return zlibFailure(__LINE__, "@ziqstr_CInputZipStream_checkEnd_inflate zlib inflate error %1 (%2).", result,
                               zs);
        // Input remains: if zlib took some of it, loop again; if it took none, it is stuck and the
        // check fails.
        if (zs.avail_in > 0) {
            if (zs.avail_in == inBefore)
                return zlibFailure(__LINE__, "@ziqstr_CInputZipStream_checkEnd_inflate zlib inflate error %1 (%2).",
                                   result, zs);
            continue;
        }
        // All staged input is used but the stream has not ended, so more is pulled; a source at
        // its end means the stream was cut short.
        if (long code = fillInput())
            return ZIQ_PASS_ERROR(code);
        if (zs.avail_in == 0)
            return fail(__LINE__, "@ziqstr_CInputZipStream_checkEnd_EOF Premature end of file.");
    }
}

long CInputZipStream::close()
{
    if (!source)
        return 0;
    // Cleared before inflateEnd, so even a failed end leaves the stream closed and the destructor
    // does not end it a second time.
    source = nullptr;
    int result = inflateEnd(&zs);
    if (result != Z_OK)
        return zlibFailure(__LINE__, "@ziqstr_CInputZipStream_close_inflateEnd zlib inflateEnd error %1 (%2).", result,
                           zs);
    return 0;
}

} // namespace ziq
