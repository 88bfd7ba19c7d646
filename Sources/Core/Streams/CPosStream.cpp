/*
 * Narrows the 64-bit position and size of positioned streams to int for callers that keep 32-bit
 * counts, and gives input streams their remaining bytes. Each int variant reads through the
 * virtual getter and passes its error on.
 */
#include "Core/Streams/CPosStream.h"

#include <climits>

#include "Core/App/CErrorCodeInfo.h"
#include "Core/Text/CString.h"

namespace ziq {

long CPosStream::getPositionInt32(int& position)
{
    long long value = 0;
    if (long code = getPosition(value))
        return ZIQ_PASS_ERROR(code);
    // A negative value, or one past INT_MAX such as 3221225472 for a 3 GB stream, fails and leaves
    // the output untouched.
    if (value < 0 || value > INT_MAX)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               CString("@ziqstr_CPosStream_getPositionInt32_Greater2GB The size of the stream is "
                                       "above allowed 2 GB."));
    position = static_cast<int>(value);
    return 0;
}

long CPosStream::getSizeInt32(int& size)
{
    long long value = 0;
    if (long code = getSize(value))
        return ZIQ_PASS_ERROR(code);
    if (value < 0 || value > INT_MAX)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               CString("@ziqstr_CPosStream_getSizeInt_Greater2GB The size of the stream is above "
                                       "allowed 2 GB."));
    size = static_cast<int>(value);
    return 0;
}

long long CPosInputStream::getBytesLeft()
{
    long long size = 0;
    long long position = 0;
    long code = getSize(size);
    if (!code)
        code = getPosition(position);
    // The result can carry no error code, so the error is released and -1 reported.
    if (code) {
        CErrorCodeInfo::release(code);
        return -1;
    }
    // A position past the end, such as 120 in a size of 100, gives 0 rather than a negative count.
    return size >= position ? size - position : 0;
}

} // namespace ziq
