#include "Core/App/CConsole.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Core/App/CStaticInit.h"

namespace ziq {

std::atomic<CConsole*> CConsole::Console{nullptr};
char const* CConsole::LogFileName = "";
bool CConsole::NeedsClearLog = true;
// Made before ordinary statics so that logging from their constructors and
// destructors (the benchmark slots at unload) finds it.
ZIQ_STATIC_ROW(2) CSyncObject CConsole::StateSync;

namespace {

// Our own stream for the log file: the host's standard error stays untouched.
struct LogFile {
    std::FILE* file = nullptr;
    // The name `file` was opened under; a changed LogFileName reopens.
    char name[4096] = {};

    bool isOpenAs(char const* path) const { return file && std::strncmp(name, path, sizeof name) == 0; }

    void close()
    {
        if (file)
            std::fclose(file);
        file = nullptr;
        name[0] = 0;
    }

    ~LogFile() { close(); }
};

ZIQ_STATIC_ROW(2) LogFile TheLogFile;

} // namespace

void CConsole::writeToLog(char const* text)
{
    if (CConsole* console = Console.load(std::memory_order_acquire))
        console->echo(text);
    if (!LogFileName || !LogFileName[0])
        return;

    CSyncKeeper keeper(StateSync);
    bool truncate = NeedsClearLog;
    NeedsClearLog = false;
    if (truncate || !TheLogFile.isOpenAs(LogFileName)) {
        TheLogFile.close();
        TheLogFile.file = std::fopen(LogFileName, truncate ? "wb" : "ab");
        if (!TheLogFile.file)
            return; // the line is lost; logging goes on
        std::strncpy(TheLogFile.name, LogFileName, sizeof TheLogFile.name - 1);
    }
    std::fwrite(text, 1, std::strlen(text), TheLogFile.file);
    std::fputc('\n', TheLogFile.file);
    std::fflush(TheLogFile.file);
}

void CConsole::logLine(CString const& objectName, char const* format, ...)
{
    char message[LineBufferSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);

    if (objectName.isEmpty()) {
        writeToLog(message);
        return;
    }
    // "%s // %s" into a second buffer, cut like any composed line.
    CString name = objectName.convertToASCII();
    char line[LineBufferSize];
    std::size_t used = 0;
    for (char const* part : {static_cast<char const*>(message), " // ", name.c_str()}) {
        std::size_t n = std::min(std::strlen(part), sizeof line - 1 - used);
        std::memcpy(line + used, part, n);
        used += n;
    }
    line[used] = 0;
    writeToLog(line);
}

long openConsole()
{
    return 0;
}

void closeConsole() {}

} // namespace ziq
