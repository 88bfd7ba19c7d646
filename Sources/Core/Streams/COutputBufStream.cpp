/*
 * Gathers writes in an owned buffer and forwards them to a target stream in blocks of the size
 * given to open(). A write that fits is only copied. One that overflows tops up the buffer and
 * sends it whole, then either stages the remainder again or, when the remainder is at least a full
 * buffer, sends it straight through. flush() sends a partly filled buffer, and it must come before
 * open() can bind another target.
 */
#include "Core/Streams/COutputBufStream.h"

#include <cstring>

#include "Core/App/CErrorCodeInfo.h"
#include "Core/Text/CString.h"

namespace ziq {

COutputBufStream::~COutputBufStream()
{
    logAndDrop(flush());
}

long COutputBufStream::open(COutputStream& newTarget, int newSize)
{
    // Bytes still waiting belong to the old target, so rebinding now would send them to the new
    // one.
    if (fill > 0)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               CString("@ziqstr_COutputBufStream_open_NoPriorFlushCall A previously opened stream "
                                       "was not flushed."));
    if (newSize < 1)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               CString("@ziqstr_COutputBufStream_open_BadSize Invalid buffer size %1."),
                               CString::itos(newSize, 0, 10));
    target = &newTarget;
    if (newSize > buffer.getSize())
        buffer.increaseCapacity(newSize);
    size = newSize;
    return 0;
}

long COutputBufStream::write(void const* data, int count)
{
    if (!target || count < 0)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               CString("@ziqstr_COutputBufStream_write_BadCall Invalid write of %1 bytes (stream "
                                       "not opened or negative count)."),
                               CString::itos(count, 0, 10));
    auto src = static_cast<unsigned char const*>(data);
    unsigned char* store = buffer.getData();
    // An exact fit is kept: fill reaches size and the next write or flush sends it.
    if (count <= size - fill) {
        if (count > 0)
            std::memcpy(store + fill, src, count);
        fill += count;
        return 0;
    }
    // Example: size 8, fill 5, count 10. Three bytes top up the buffer, which goes out whole, and
    // the other 7 are staged with fill 7. With count 20 the remaining 17 bytes go to the target
    // directly.
    int taken = size - fill;
    std::memcpy(store + fill, src, taken);
    // Reset before the target write, so a failing target leaves no old bytes to send again.
    fill = 0;
    if (long code = target->write(store, size))
        return ZIQ_PASS_ERROR(code);
    int rest = count - taken;
    src += taken;
    if (rest < size) {
        std::memcpy(store, src, rest);
        fill = rest;
        return 0;
    }
    if (long code = target->write(src, rest))
        return ZIQ_PASS_ERROR(code);
    return 0;
}

long COutputBufStream::flush()
{
    if (fill < 1)
        return 0;
    int waiting = fill;
    fill = 0;
    if (long code = target->write(buffer.getData(), waiting))
        return ZIQ_PASS_ERROR(code);
    return 0;
}

} // namespace ziq
