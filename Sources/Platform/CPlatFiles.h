#pragma once
// File and folder services of the system that the streams and the stores
// build on: the names of the writers' temporary files and their clean-up,
// syncing a folder, setting a file aside, waiting on a descriptor that would
// block. Names are UTF-8 paths; results are error numbers (0: done).
#include <string>
#include <sys/types.h>

namespace ziq {

class CPlatFiles {
public:
    // A replacing writer's temporary file in `folder` (empty or ending in
    // "/"): ".ziq<pid>-<n>.tmp", so that the process that made it can be
    // told from the name.
    static std::string temporaryName(std::string const& folder, unsigned long counter);

    // Removes the temporary files of that form in `folder` whose process no
    // longer runs; those of running processes (this one among them) and
    // every other file stay. Returns how many were removed.
    static int removeStaleTemporaries(std::string const& folder);

    // Puts a rename or a new file in `folder` on the storage device. A
    // file system that cannot sync a folder counts as done.
    static int syncFolder(std::string const& folder);

    // The folder part of a path, with its "/"; empty for a bare name.
    static std::string folderOf(std::string const& path);

    // Renames the regular file `path` (its links followed) to
    // "<file>.<label>-<UTC date and time>" beside it, with "-2", "-3", ...
    // added while such a file exists: an earlier one is never replaced.
    // `asideName` gets the new path. ENOENT when there is no such file,
    // EINVAL when it is no regular file.
    static int setAside(std::string const& path, char const* label, std::string& asideName);

    // Waits until the descriptor can take more bytes, at most `milliseconds`;
    // false when the time ran out (or the wait failed).
    static bool waitWritable(int descriptor, int milliseconds);

    // write() for a pipe whose reader may be gone: EPIPE, never the SIGPIPE
    // that would end the host.
    static ssize_t writeWithoutSignal(int descriptor, void const* data, size_t size);
};

} // namespace ziq
