#pragma once
// An advisory lock between processes (and between the holders within one
// process) on a lock file beside shared data: flock() on the lock file,
// which is made when missing and never removed, so that every holder locks
// the same file. The lock goes with the descriptor: a process that ends
// leaves it free.
#include <string>

namespace ziq {

class CPlatFileLock {
public:
    CPlatFileLock() = default;
    // Releases the lock when held.
    ~CPlatFileLock();
    CPlatFileLock(CPlatFileLock const&) = delete;
    CPlatFileLock& operator=(CPlatFileLock const&) = delete;

    enum class EResult { Taken, TimedOut, Failed };

    // Takes the lock on `path`, trying again until `timeoutSeconds` have
    // passed. TimedOut while another holder kept it that long; Failed, with
    // the system's words in `error`, when the lock file cannot be opened or
    // locked (a folder, a FIFO or a device in its place is refused without
    // waiting on it). A held lock is released first.
    EResult lock(std::string const& path, double timeoutSeconds, std::string& error);
    void unlock();
    bool isLocked() const { return descriptor != -1; }

private:
    int descriptor = -1;
};

} // namespace ziq
