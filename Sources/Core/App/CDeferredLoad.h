#pragma once
// A data set load that a resource object puts off until it is first read.
// While a CDeferredLoad::CScope lives on a thread (the framework's start-up
// loading the shared document), resource objects made on that thread note
// their file instead of loading it: a process that renders audio and never
// shows an editor never reads its graphics. The first reader, on any
// thread, loads the noted file once under one process-wide lock; readers
// after it pay one atomic load.
#include <atomic>

#include "Core/Text/CString.h"

namespace ziq {

class CDeferredLoad {
public:
    // Loads on this thread are put off while the scope lives.
    class CScope {
    public:
        CScope();
        ~CScope();
        CScope(CScope const&) = delete;
        CScope& operator=(CScope const&) = delete;

    private:
        bool outer;
    };

    static bool isDeferring();

    // Notes the file to load at first use, in place of one noted before.
    void defer(CString const& name);

    bool isPending() const { return pending.load(std::memory_order_acquire); }

    // Runs load(file) with the noted file, once, if one is noted; a failure
    // is written to the log, as a failure of the start-up would have been.
    template <class Load>
    void finish(Load&& load)
    {
        if (!isPending())
            return;
        lock();
        if (pending.load(std::memory_order_relaxed)) {
            if (long code = load(file))
                report(code);
            pending.store(false, std::memory_order_release);
        }
        unlock();
    }

private:
    static void lock();
    static void unlock();
    static void report(long code);

    std::atomic<bool> pending{false};
    CString file;
};

} // namespace ziq
