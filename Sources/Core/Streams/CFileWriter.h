#pragma once
// Unbuffered positioned output to a file; "-" writes standard output and
// "-e" standard error.
#include "Core/Streams/CFileBase.h"
#include "Core/Streams/CPosStream.h"

namespace ziq {

class CFileWriter : public CPosOutputStream, public CFileBase {
public:
    CFileWriter() = default;
    // Drops an uncommitted replacement, then closes.
    ~CFileWriter() override;

    // Permission bits of a file the writer creates, before the user's mask
    // takes its share: stored data (settings, presets, banks) keeps 0644;
    // a file the user asked for (a render, an export) gets 0666, as other
    // programs create theirs, so that a group-writable mask holds for it.
    static constexpr int StoredFileMode = 0644;
    static constexpr int UserFileMode = 0666;

    // Writes into the named file itself: appended to, or emptied first.
    long open(const CString& fileName, bool append, int newFileMode = StoredFileMode);

    // What openReplace does with a target that exists and is no regular
    // file (a FIFO, a device); a folder is always refused.
    enum class ESpecialTarget {
        // Opened as open() opens it and written in place: the tools' pipes.
        Wait,
        // Written in place without waiting on another program: a FIFO that
        // nobody reads fails at once, and a reader that takes no bytes for
        // StallMilliseconds fails the write. For what a user chose.
        NoWait,
        // Refused: stored data is only ever a regular file.
        Refuse,
    };
    static constexpr int StallMilliseconds = 1000;

    // Safe replacement of stored data: writes go to a new temporary file
    // beside the target; commit() (or close()) puts it in the target's
    // place and syncs the folder, discard() (or destruction without commit)
    // removes it and leaves the old file. A target we may not write is
    // refused as open() refuses it (and one without its owner's write
    // permission even for the superuser); a symbolic link stays and the file
    // it leads to is replaced.
    long openReplace(const CString& fileName, ESpecialTarget special = ESpecialTarget::Wait,
                     int newFileMode = StoredFileMode);
    long commit();
    void discard();
    bool isReplacing() const override { return tempName.getLength() > 0; }

    // Finishes the file; while replacing, the same as commit().
    long close();

    long write(const void* buffer, int count) override;

    // Forces the written data to the storage device.
    long flush();

protected:
    bool takeReplacement(CFileBase& giver) override;

private:
    long openInPlace(const CString& fileName, ESpecialTarget special, int newFileMode);

    CString tempName;
    // The file that commit() replaces: the target with its links followed.
    CString replacedName;
    // Opened without waiting: writes wait a bounded time and never raise
    // SIGPIPE.
    bool noWait = false;
};

} // namespace ziq
