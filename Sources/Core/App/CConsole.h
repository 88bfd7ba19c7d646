#pragma once
// The framework's one log. Every line goes to the open console (if any) and,
// when a log file name is configured, to the log file. The file is opened on
// the first line after load (truncated) and kept open; later lines append.
#include <atomic>

#include "Core/Memory/CCheckedObject.h"
#include "Core/Text/CString.h"
#include "Core/Threads/CSyncObject.h"

namespace ziq {

class CConsole : public CCheckedObject {
public:
    // Room for a composed log line: at most LineBufferSize - 1 bytes survive.
    static constexpr int LineBufferSize = 1024;

    virtual ~CConsole() = default;
    // Receives every log line (8-bit text without the line end).
    virtual void echo(char const* text) = 0;

    // The open console; writers on any thread read it once per line.
    static std::atomic<CConsole*> Console;
    // Empty: no log file.
    static char const* LogFileName;
    // The next file write starts a new file.
    static bool NeedsClearLog;
    // Serialises file writes.
    static CSyncObject StateSync;

    // Writes one log line: `text` is 8-bit text without the line end.
    static void writeToLog(char const* text);

    // Composes a log line from a printf format and writes it. When `objectName`
    // is not empty the line ends in " // " and the name. Outside text goes in
    // as a "%s" argument, never as the format.
    static void logLine(CString const& objectName, char const* format, ...) __attribute__((format(printf, 2, 3)));
};

// Console hooks of the plug-in core: this product opens no console.
long openConsole();
void closeConsole();

} // namespace ziq
