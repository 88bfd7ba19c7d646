#pragma once
// A console that keeps every log line, registered for the life of a test.
#include <string>
#include <vector>

#include "Core/App/CConsole.h"

namespace ziq::test {

class RecordingConsole : public CConsole {
public:
    std::vector<std::string> lines;

    RecordingConsole() { CConsole::Console = this; }
    ~RecordingConsole() override { CConsole::Console = nullptr; }

    void echo(char const* text) override { lines.emplace_back(text); }
};

} // namespace ziq::test
