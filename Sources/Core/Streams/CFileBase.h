#pragma once
// Unbuffered files over POSIX descriptors: the shared part of the reader and
// the writer (name, position, size, whole-file lock, truncation, hand-over).
#include "Core/Streams/CPosStream.h"
#include "Core/Text/CString.h"

namespace ziq {

class CFileBase : public virtual CPosStream {
public:
    CFileBase() = default;
    CFileBase(const CFileBase&) = delete;
    CFileBase& operator=(const CFileBase&) = delete;
    ~CFileBase() override;

    // Releases the lock if held and closes the descriptor. The standard
    // streams are only let go, never closed: they belong to the host.
    long close();

    long getPosition(long long& position) override;
    long setPosition(long long position) override;
    long getSize(long long& size) override;

    // Whole-file advisory lock (per process). timeoutMs 0: one attempt, no
    // error when not taken; negative: wait without end; positive: fail with a
    // timeout error once that much time has passed. pauseMs < 1 only yields.
    long lock(bool& taken, int timeoutMs, int pauseMs);
    long lockInner(bool& taken);

    // The system's words for an error number ("No such file or directory"),
    // for the messages a user reads.
    static CString reasonOf(int error);

    // Cuts the file at the current position.
    long truncate();

    // Takes over the other object's open descriptor, name and lock; this
    // object must be closed. A replacing writer's replacement goes along,
    // and only a writer can take it (it finishes it on commit or close).
    long inherit(CFileBase& other);

    // Whether closing puts a temporary file in the target's place.
    virtual bool isReplacing() const { return false; }

    int getDescriptor() const { return descriptor; }
    const CString& getName() const { return name; }
    bool isOpen() const { return descriptor != -1; }
    // False for a pipe, a FIFO, a socket or a terminal: what was written
    // cannot be gone back to.
    bool canSeek() const;
    bool isWritable() const { return writable; }
    bool isLocked() const { return locked; }

protected:
    // Steps shared by both open operations: close, store the name with
    // slashes, set the flags.
    long prepareOpen(const CString& fileName, bool isWritable, const CString& sourcePath, int line);
    // Lends a standard stream to this object under the given name.
    void borrowStandardStream(int fd, const char* streamName);
    // The name as UTF-8 bytes for the system; a file it creates gets `mode`
    // less the user's mask.
    static int openSystemFile(const CString& fileName, int flags, int mode = 0644);
    // Moves the giver's replacement to this object; false when this kind of
    // file cannot finish one.
    virtual bool takeReplacement(CFileBase& giver)
    {
        (void)giver;
        return false;
    }

    int descriptor = -1;
    CString name;
    bool writable = false;
    bool locked = false;
    bool borrowed = false;
};

} // namespace ziq
