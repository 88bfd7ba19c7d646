/*
 * Shared helpers for the ziqdata commands: whole-file reading and writing through the framework's
 * file streams, error reporting on standard error, and conversion between four-character codes and
 * text. Stream errors are wrapped by pass with this folder's path and the line where they were
 * seen. reportError and reportProblem both return 1, so a command can return their result as its
 * exit status.
 */
#include "ziqdata/ZiqDataTool.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Core/App/CErrorCodeInfo.h"
#include "Core/Streams/CFileReader.h"
#include "Core/Streams/CFileWriter.h"

namespace ziqdata {

using ziq::CString;

namespace {

const char* const SourcePath = "tools/ziqdata";

// Wraps an error code with the tool's path and the caller's line. The message arguments are all
// empty, so no text is added.
long pass(long code, int line)
{
    return ziq::createErrorCode(code, SourcePath, line, ziq::CString::EmptyString, ziq::CString::EmptyString,
                                ziq::CString::EmptyString, ziq::CString::EmptyString, ziq::CString::EmptyString,
                                ziq::CString::EmptyString, ziq::CString::EmptyString);
}

} // namespace

long readWholeFile(const char* path, ByteBuffer& bytes)
{
    ziq::CFileReader reader;
    long code = reader.open(argText(path), false);
    long long size = 0;
    if (!code)
        code = reader.getSize(size);
    if (code)
        return pass(code, __LINE__);
    // Files over INT_MAX bytes are refused because the buffer and read both take an int count. The
    // new error starts from code 0 and fills %1 with the file name and %2 with the size.
    if (size > INT_MAX)
        return ziq::createErrorCode(0, SourcePath, __LINE__, ziq::CString::EmptyString,
                                    "@ziqstr_ziqdata_readWholeFile_TooLarge File '%1' is too large (%2 bytes).",
                                    reader.getName(), CString::itos(size, 0, 10), ziq::CString::EmptyString,
                                    ziq::CString::EmptyString, ziq::CString::EmptyString);
    // A zero-byte file gives an empty buffer and a read of zero bytes.
    bytes.reset(static_cast<int>(size));
    code = reader.read(bytes.data, static_cast<int>(size));
    return code ? pass(code, __LINE__) : 0;
}

long writeWholeFile(const char* path, const unsigned char* data, int count)
{
    ziq::CFileWriter writer;
    // Each step runs only if the one before succeeded; commit comes last.
    long code = writer.openReplace(argText(path));
    if (!code)
        code = writer.write(data, count);
    if (!code)
        code = writer.commit();
    return code ? pass(code, __LINE__) : 0;
}

int reportError(long code)
{
    // A zero code prints nothing but still returns exit status 1.
    if (!code)
        return 1;
    // The user reads the message; the source lines of the call chain go to
    // the log only.
    ziq::CErrorCodeInfo::fromCode(code)->echoLines();
    CString text;
    ziq::isError(code, text, false);
    auto utf8 = text.convertToUTF8();
    const char* message = reinterpret_cast<const char*>(utf8.data);
    // If the message is empty or starts with a newline, a generic line is used instead. It ends in
    // its own newline because fprintf adds none.
    if (!message[0] || message[0] == '\n')
        message = "the operation failed (the log has the details)\n";
    std::fprintf(stderr, "ziqdata: %s", message);
    return 1;
}

int reportProblem(const char* format, ...)
{
    std::fputs("ziqdata: ", stderr);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    return 1;
}

bool parseTag(const char* text, int& tag)
{
    // Only exactly four bytes are accepted. text[0] ends up in the lowest byte, so 'R' of "RIFF"
    // becomes 0x52 in bits 0–7.
    if (std::strlen(text) != 4)
        return false;
    unsigned value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(text[i]);
    tag = static_cast<int>(value);
    return true;
}

void formatTag(int tag, char (&text)[17])
{
    char* out = text;
    for (int i = 0; i < 4; ++i) {
        // Byte i is taken from the lowest byte upward. Printable ASCII is kept except the
        // backslash, which is escaped so escapes stay unambiguous. snprintf writes four characters
        // plus a terminator that the next write overwrites.
        unsigned char c = static_cast<unsigned>(tag) >> (8 * i) & 0xFF;
        if (c >= 32 && c < 127 && c != '\\')
            *out++ = static_cast<char>(c);
        else
            out += std::snprintf(out, 5, "\\x%02X", c);
    }
    *out = 0;
}

} // namespace ziqdata
