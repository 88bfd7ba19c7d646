/*
 * Writes text as lines through a buffered stream into a file that createFile opens or inheritFile
 * takes over; one of the two must come before writeLine. Each flushes what the stream still holds
 * before switching, so those bytes reach the earlier file.
 */
#include "Core/Text/CTextWriter.h"

#include "Core/App/CErrorCodeInfo.h"
#include "Core/Streams/CFileBase.h"

#define ZIQ_PASS(code) createErrorCode((code), ZIQ_SOURCE_PATH, __LINE__, getFullName())

namespace ziq {

CTextWriter::CTextWriter() : lineEnd("\n") {}

CTextWriter::~CTextWriter()
{
    // A destructor cannot return an error, so a failed flush is logged and dropped.
    logAndDrop(stream.flush());
}

long CTextWriter::createFile(CString const& name)
{
    // Bytes left from a file that was never closed go to that file first.
    if (long err = stream.flush())
        return ZIQ_PASS(err);
    if (long err = file.open(name, false))
        return ZIQ_PASS(err);
    if (long err = stream.open(file, BufferSize))
        return ZIQ_PASS(err);
    return 0;
}

long CTextWriter::inheritFile(CFileBase& other)
{
    if (long err = stream.flush())
        return ZIQ_PASS(err);
    if (long err = file.inherit(other))
        return ZIQ_PASS(err);
    if (long err = stream.open(file, BufferSize))
        return ZIQ_PASS(err);
    return 0;
}

long CTextWriter::writeLine(CString const& text)
{
    if (long err = stream.writeText(text, false))
        return ZIQ_PASS(err);
    // lineEnd is a public field, so a change to it applies to every later line.
    if (long err = stream.writeText(lineEnd, false))
        return ZIQ_PASS(err);
    return 0;
}

long CTextWriter::closeFile(bool truncateHere)
{
    if (long err = stream.flush())
        return ZIQ_PASS(err);
    // Truncating after the flush cuts the file right behind the last written line.
    if (truncateHere) {
        if (long err = file.truncate())
            return ZIQ_PASS(err);
    }
    if (long err = file.close())
        return ZIQ_PASS(err);
    return 0;
}

} // namespace ziq
