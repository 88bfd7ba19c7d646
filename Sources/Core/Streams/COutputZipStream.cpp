/*
 * Compresses written bytes with zlib and passes them to a target stream in portions of up to 32768
 * bytes from the staging buffer. open() initialises deflate with the staging buffer as its output
 * window. write() feeds input through deflate and forwards the window each time it fills. close()
 * finishes the zlib stream, forwards the last partial window and releases the zlib state. A
 * non-null target marks the open state, and output can stay in the window between writes until
 * close().
 */
#include "Core/Streams/COutputZipStream.h"

#include <cstring>

#include "Core/App/CErrorCodeInfo.h"
#include "Core/Streams/CInputZipStream.h"
#include "Core/Text/CString.h"

namespace ziq {

namespace {

long zlibFailure(int line, char const* message, int result, z_stream const& zs)
{
    return createErrorCode(0, ZIQ_SOURCE_PATH, line, getFullName(), CString(message), CString::itos(result, 0, 10),
                           zs.msg ? CString(zs.msg) : CString::EmptyString);
}

char const* const WriteDeflateMessage = "@ziqstr_COutputZipStream_write_deflate zlib deflate error %1 (%2).";

} // namespace

// Shares the input filter's allocator hooks, so both directions use the same overflow check and
// allocator.
void* COutputZipStream::zliballoc(void* opaque, unsigned int items, unsigned int size)
{
    return CInputZipStream::zliballoc(opaque, items, size);
}

void COutputZipStream::zlibfree(void* opaque, void* p)
{
    CInputZipStream::zlibfree(opaque, p);
}

COutputZipStream::COutputZipStream()
{
    staging.reset(StagingSize);
    std::memset(&zs, 0, sizeof zs);
}

COutputZipStream::~COutputZipStream()
{
    logAndDrop(close());
}

long COutputZipStream::open(COutputStream* to, int level)
{
    // An open stream is finished first, so its remaining output reaches the old target before the
    // new one is bound.
    if (long code = close())
        return ZIQ_PASS_ERROR(code);
    if (!to)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               CString("@ziqstr_COutputZipStream_open_NoStream Output stream not specified."));
    std::memset(&zs, 0, sizeof zs);
    zs.zalloc = zliballoc;
    zs.zfree = zlibfree;
    zs.opaque = nullptr;
    int result = deflateInit_(&zs, level, ZLIB_VERSION, static_cast<int>(sizeof(z_stream)));
    if (result != Z_OK)
        return zlibFailure(__LINE__, "@ziqstr_COutputZipStream_open_deflateInit zlib deflateInit error %1 (%2).",
                           result, zs);
    // Bound only after deflateInit succeeds, so a failed open leaves the stream closed and close()
    // will not call deflateEnd.
    target = to;
    zs.next_in = nullptr;
    zs.avail_in = 0;
    zs.next_out = staging.getData();
    zs.avail_out = StagingSize;
    return 0;
}

long COutputZipStream::write(void const* buffer, int count)
{
    if (!target)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               CString("@ziqstr_COutputZipStream_write_NoStream Output stream not specified."));
    if (count < 0)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               CString("@ziqstr_COutputZipStream_write_BadCount Invalid byte count %1."),
                               CString::itos(count, 0, 10));
    // zlib takes a non-const pointer here, but deflate only reads through next_in.
    zs.next_in = static_cast<Bytef*>(const_cast<void*>(buffer));
    zs.avail_in = static_cast<unsigned>(count);
    // A full window is handed on and reset at once: deflate is never called
    // without input, where it would report that it cannot progress.
    while (zs.avail_in > 0) {
        unsigned inBefore = zs.avail_in;
        unsigned outBefore = zs.avail_out;
        // With Z_NO_FLUSH deflate may hold data back, so output can stay in the window after the
        // loop.
        int result = deflate(&zs, Z_NO_FLUSH);
        if (result != Z_OK)
            return zlibFailure(__LINE__, WriteDeflateMessage, result, zs);
        if (zs.avail_out == 0) {
            zs.next_out = staging.getData();
            zs.avail_out = StagingSize;
            if (long code = target->write(staging.getData(), StagingSize))
                return ZIQ_PASS_ERROR(code);
        } else if (zs.avail_in == inBefore && zs.avail_out == outBefore) {
            return zlibFailure(__LINE__, WriteDeflateMessage, Z_BUF_ERROR, zs);
        }
    }
    return 0;
}

long COutputZipStream::close()
{
    if (!target)
        return 0;
    // Cleared first, so a failure below still leaves the stream closed and the destructor's
    // close() does nothing.
    COutputStream* to = target;
    target = nullptr;
    zs.next_in = nullptr;
    zs.avail_in = 0;
    long failure = 0;
    for (;;) {
        unsigned outBefore = zs.avail_out;
        // With Z_FINISH deflate returns Z_OK while it needs more output room and Z_STREAM_END once
        // the trailer is out.
        int result = deflate(&zs, Z_FINISH);
        if (result == Z_STREAM_END) {
            // Example: avail_out of 32000 means the first 768 bytes of the window hold output to
            // forward.
            int filled = StagingSize - static_cast<int>(zs.avail_out);
            if (filled > 0) {
                if (long code = to->write(staging.getData(), filled))
                    failure = ZIQ_PASS_ERROR(code);
            }
            break;
        }
        // A window that has room but gained nothing means deflate is stuck; stopping avoids an
        // endless loop.
        if (result != Z_OK || (zs.avail_out != 0 && zs.avail_out == outBefore)) {
            failure = zlibFailure(__LINE__, "@ziqstr_COutputZipStream_close_deflate zlib deflate error %1 (%2).",
                                  result == Z_OK ? Z_BUF_ERROR : result, zs);
            break;
        }
        // A full window is forwarded and reset, so deflate can finish into it on the next pass.
        if (zs.avail_out == 0) {
            zs.next_out = staging.getData();
            zs.avail_out = StagingSize;
            if (long code = to->write(staging.getData(), StagingSize)) {
                failure = ZIQ_PASS_ERROR(code);
                break;
            }
        }
    }
    // The zlib state is ended in every case; the first failure is the one returned.
    int result = deflateEnd(&zs);
    if (result != Z_OK && failure == 0)
        failure = zlibFailure(__LINE__, "@ziqstr_COutputZipStream_close_deflateEnd zlib deflateEnd error %1 (%2).",
                              result, zs);
    return failure;
}

} // namespace ziq
