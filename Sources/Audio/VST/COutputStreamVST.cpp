/*
 * Writes each buffer to the host's stream in a single call and reports failure as a framework
 * error code.
 */
#include "Audio/VST/COutputStreamVST.h"

#include "Core/App/CErrorCodeInfo.h"

namespace ziq {

long COutputStreamVST::write(void const* buffer, int count)
{
    // An empty write succeeds even without a stream or buffer.
    if (count == 0)
        return 0;
    if (!hostStream || count < 0 || !buffer)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               CString("@ziqstr_COutputStreamVST_count Bad write request (count %1)."),
                               CString::itos(count));
    // A host that gives no count but success is taken at its word.
    vst::int32 written = -1;
    vst::tresult const result = hostStream->write(const_cast<void*>(buffer), count, &written);
    // A failed call fails the write, and so does any reported count other than the request. A
    // count left at -1 means the host gave none.
    if (result != vst::kResultOk || (written != -1 && written != count))
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               CString("@ziqstr_COutputStreamVST_short The host's stream took %1 of %2 bytes."),
                               CString::itos(written < 0 ? 0 : written), CString::itos(count));
    return 0;
}

} // namespace ziq
