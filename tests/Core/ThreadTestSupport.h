#pragma once
// Helpers for tests that run threads: bounded waits, a watchdog that ends a
// hung test run, and a console that captures log lines.
#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Core/App/CConsole.h"

namespace ziq::test {

// Upper bound of every handshake wait; reached only when something is broken.
constexpr long BoundMs = 10000;

// Aborts the test run when a test takes far longer than any handshake may,
// so a thread that never ends cannot hang CI in a join.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds limit = std::chrono::seconds(60))
        : guard([this, limit] {
              std::unique_lock<std::mutex> lock(mutex);
              if (!cond.wait_for(lock, limit, [this] { return done; })) {
                  std::fprintf(stderr, "watchdog: test still running after %lld s\n",
                               static_cast<long long>(limit.count()));
                  std::abort();
              }
          })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
        }
        cond.notify_one();
        guard.join();
    }

private:
    std::mutex mutex;
    std::condition_variable cond;
    bool done = false;
    std::thread guard;
};

// Registered as the open console for its lifetime; records every log line and
// the thread that wrote it.
class CaptureConsole : public CConsole {
public:
    struct Line {
        std::string text;
        pthread_t thread;
    };

    CaptureConsole() : previous(CConsole::Console) { CConsole::Console = this; }
    ~CaptureConsole() override { CConsole::Console = previous; }

    void echo(char const* text) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        lines.push_back({text, pthread_self()});
    }

    std::vector<Line> takeLines()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return std::move(lines);
    }

private:
    CConsole* previous;
    std::mutex mutex;
    std::vector<Line> lines;
};

} // namespace ziq::test
