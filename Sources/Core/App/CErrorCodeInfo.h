#pragma once
// Error codes: a non-zero `long` is the address of a CErrorCodeInfo record.
// The record holds the message (line 0) and one call-chain line per level
// that passed the code up. Each code is consumed by exactly one report.
#include <cstddef>

#include "Core/Containers/CArray.h"
#include "Core/Text/CString.h"

namespace ziq {

class CErrorCodeInfo {
public:
    CStructArray<CString, 32> lines;

    CErrorCodeInfo() = default;
    CErrorCodeInfo(CErrorCodeInfo const&) = delete;
    CErrorCodeInfo& operator=(CErrorCodeInfo const&) = delete;

    // Records live in the block pools like every other framework object.
    static void* operator new(std::size_t size);
    static void operator delete(void* p);

    // All lines, each followed by a line feed.
    CString getLines() const;
    // An empty line, then each line as UTF-8 on standard output.
    void printLines() const;
    // Each line as one log line (8-bit form, cut at 1023 bytes).
    void echoLines() const;

    static CErrorCodeInfo* fromCode(long code) { return reinterpret_cast<CErrorCodeInfo*>(code); }
    static void release(long code) { delete fromCode(code); }
};

// Makes a new record (previous == 0) or appends to the record of `previous`.
// A message "@ident text" shows only "text"; "%1".."%5" take arg1..arg5.
// Returns the code, never 0.
long createErrorCode(long previous, CString const& sourcePath, int line, CString const& context,
                     CString const& message = CString::EmptyString, CString const& arg1 = CString::EmptyString,
                     CString const& arg2 = CString::EmptyString, CString const& arg3 = CString::EmptyString,
                     CString const& arg4 = CString::EmptyString, CString const& arg5 = CString::EmptyString);

// Drops a failure: false for 0, else releases the record and returns true.
bool isError(long code);
// For a failure nobody can pass up: logs every line of it and drops it, as
// isError does; 0 logs nothing.
bool logAndDrop(long code);
// Text form: line 0 (or every line) each ended by a line feed; releases the record.
bool isError(long code, CString& text, bool allLines);

// Context of code that acts for no object: the shared empty string.
CString const& getFullName();

// Path of a source file below the source root, as call-chain lines show it.
constexpr char const* sourcePathOf(char const* file)
{
    char const* found = file;
    for (char const* p = file; *p; ++p) {
        if (p[0] == 'S' && p[1] == 'o' && p[2] == 'u' && p[3] == 'r' && p[4] == 'c' && p[5] == 'e' && p[6] == 's' &&
            p[7] == '/' && (p == file || p[-1] == '/'))
            found = p;
    }
    return found;
}

} // namespace ziq

// The source path of the file (or header) that expands it.
#define ZIQ_SOURCE_PATH (::ziq::sourcePathOf(__FILE__))

// Passes a failure up one level: adds this file's and line's call-chain line,
// for code that acts for no object.
#define ZIQ_PASS_ERROR(code) (::ziq::createErrorCode((code), ZIQ_SOURCE_PATH, __LINE__, ::ziq::getFullName()))
