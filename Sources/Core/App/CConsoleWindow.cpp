/*
 * Serves as the registered log console: echo, called by log writers on any thread, appends a line
 * under the lock and rebuilds the display text, while the getters copy out under the same lock.
 */
#include "Core/App/CConsoleWindow.h"

namespace ziq {

CConsoleWindow::CConsoleWindow(int param) : CThread(CString("console")), param(param) {}

CConsoleWindow::~CConsoleWindow()
{
    // Unregistered first, so that no new line reaches a window whose thread
    // is ending.
    CConsole* self = this;
    // Clears the registration only while it still points at this window, so another registered
    // console stays in place.
    CConsole::Console.compare_exchange_strong(self, nullptr);
    finishThread();
}

void CConsoleWindow::echo(char const* text)
{
    CSyncKeeper keeper(lock);
    lines.add(CString(text));
    if (lines.getItemCount() > MaxLines)
        lines.erase(0);

    CString shown;
    // The display text is rebuilt in full on every echo, so each line costs time in proportion to
    // the up to 250 lines kept.
    for (int i = 0; i < lines.getItemCount(); ++i) {
        shown += lines[i];
        shown += '\r';
    }
    shown += '\r';
    displayText = shown;
}

long CConsoleWindow::execute()
{
    {
        // The lock is taken and released once, so the loop cannot start while another thread holds
        // it.
        CSyncKeeper keeper(lock);
    }
    while (waitForUpdate()) {
    }
    return 0;
}

int CConsoleWindow::getLineCount()
{
    CSyncKeeper keeper(lock);
    return lines.getItemCount();
}

CString CConsoleWindow::getLine(int index)
{
    CSyncKeeper keeper(lock);
    if (index < 0 || index >= lines.getItemCount())
        return CString();
    return lines[index];
}

CString CConsoleWindow::getDisplayText()
{
    CSyncKeeper keeper(lock);
    return displayText;
}

} // namespace ziq
