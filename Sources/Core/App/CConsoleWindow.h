#pragma once
// A console of the log that keeps the last lines in memory and runs a thread
// of its own, named "console".
#include "Core/App/CConsole.h"
#include "Core/Containers/CArray.h"
#include "Core/Text/CString.h"
#include "Core/Threads/CSyncObject.h"
#include "Core/Threads/CThread.h"

namespace ziq {

class CConsoleWindow : public CConsole, public CThread {
public:
    static constexpr int MaxLines = 250;

    explicit CConsoleWindow(int param);
    // Unregisters itself when it is the open console, then ends the thread
    // before the lock and the lines go, since the body takes the lock.
    ~CConsoleWindow() override;

    // Keeps one more line, dropping the oldest beyond MaxLines.
    void echo(char const* text) override;
    long execute() override;

    int getLineCount();
    CString getLine(int index);
    // Every kept line followed by a carriage return, then one more.
    CString getDisplayText();

private:
    // Kept for the creator; nothing here reads it.
    [[maybe_unused]] int param;
    CSyncObject lock;
    CStructArray<CString, 32> lines;
    CString displayText;
};

} // namespace ziq
