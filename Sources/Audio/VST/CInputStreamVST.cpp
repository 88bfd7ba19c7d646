/*
 * Adapts the host's byte stream into the framework's input stream for one state restore. readOnce
 * makes a single host read and turns the result into a trusted byte count or -1. read repeats it
 * until the full request has arrived, and turns any failure or stall into an error code.
 * readStreamed makes one attempt and reports whatever arrived.
 */
#include "Audio/VST/CInputStreamVST.h"

#include "Core/App/CErrorCodeInfo.h"

namespace ziq {

int CInputStreamVST::readOnce(void* buffer, int count)
{
    if (!hostStream)
        return -1;
    // A host that reports no count has delivered nothing we can trust.
    vst::int32 got = -1;
    // On a failed call, bytes the host still reports within the request are kept; a count above
    // the request is never accepted.
    if (hostStream->read(buffer, count, &got) != vst::kResultOk)
        return got > 0 && got <= count ? got : -1;
    return got >= 0 && got <= count ? got : -1;
}

long CInputStreamVST::read(void* buffer, int count)
{
    if (count < 0 || (count > 0 && !buffer))
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               CString("@ziqstr_CInputStreamVST_count Bad read request (count %1)."),
                               CString::itos(count));
    auto* bytes = static_cast<unsigned char*>(buffer);
    int done = 0;
    // A host may hand the bytes over in pieces; no progress ends the read.
    while (done < count) {
        int const got = readOnce(bytes + done, count - done);
        // Zero counts as no progress too, so a host at its end cannot keep the loop spinning.
        if (got <= 0)
            return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                                   CString("@ziqstr_CInputStreamVST_short The host's state ended early (%1 of %2 "
                                           "bytes)."),
                                   CString::itos(done), CString::itos(count));
        done += got;
    }
    return 0;
}

long CInputStreamVST::readStreamed(void* buffer, int& count)
{
    if (count <= 0 || !buffer) {
        count = 0;
        return 0;
    }
    int const got = readOnce(buffer, count);
    count = got > 0 ? got : 0;
    return 0;
}

} // namespace ziq
