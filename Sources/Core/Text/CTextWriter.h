#pragma once
// Line-by-line UTF-8 text output through a 16 KiB buffer into a file that it
// creates, or takes over (with its lock) from another file object.
#include "Core/Streams/COutputBufStream.h"
#include "Core/Streams/CFileWriter.h"
#include "Core/Text/CString.h"

namespace ziq {

class CFileBase;

class CTextWriter {
public:
    static constexpr int BufferSize = 16384;

    CTextWriter();
    CTextWriter(CTextWriter const&) = delete;
    CTextWriter& operator=(CTextWriter const&) = delete;
    // Writes out what waits and closes the file; failures go to the log.
    ~CTextWriter();

    // Opens `name` for writing, created or emptied.
    long createFile(CString const& name);
    // Takes over the open descriptor of `file` and writes from position 0.
    // A replacing writer's replacement comes along: closeFile puts it in
    // place; destroyed without closeFile, the old file stays.
    long inheritFile(CFileBase& file);
    // The text as UTF-8, then the line end.
    long writeLine(CString const& text);
    // Writes out what waits, optionally cuts the file there, closes it.
    long closeFile(bool truncateHere);

    // Written after every line: one line feed unless changed.
    CString lineEnd;

private:
    CFileWriter file;
    COutputBufStream stream;
};

} // namespace ziq
