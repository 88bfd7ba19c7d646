#pragma once
// Shared by the ziqdata commands: the command record and file helpers.
// A command family lives in its own source in this folder and lists its
// commands in ziqdata.cpp.
#include "Core/Memory/CBuffer.h"
#include "Core/Memory/CMemoryBlockPoolAllocator.h"
#include "Core/Text/CString.h"

namespace ziqdata {

using ByteBuffer = ziq::CBuffer<unsigned char, 48, ziq::CZiqMemAllocator>;

struct Command {
    const char* name;
    const char* arguments; // shown in the usage text
    const char* summary;
    int argumentCount; // words after the command name
    // Returns the process exit status; reports its own errors.
    int (*run)(char** arguments);
};

// Whole-file helpers; they return framework error codes. A path is the
// UTF-8 bytes the command line or the system gave.
long readWholeFile(const char* path, ByteBuffer& bytes);
// Replaces the file only once every byte was written.
long writeWholeFile(const char* path, const unsigned char* data, int count);
// A command-line argument (UTF-8 bytes) as the framework's text.
inline ziq::CString argText(const char* argument)
{
    return ziq::CString::fromUTF8(argument);
}

// Prints the error's lines to standard error, releases it and returns the
// exit status 1.
int reportError(long code);
// Prints a message of the tool's own to standard error; returns 1.
int reportProblem(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A four-character code: the first character is the lowest byte.
bool parseTag(const char* text, int& tag);
// The code's four characters, unprintable ones escaped as \xNN.
void formatTag(int tag, char (&text)[17]);

} // namespace ziqdata
