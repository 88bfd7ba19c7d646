#include "Core/Streams/CFileWriter.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "Core/App/CErrorCodeInfo.h"
#include "Platform/CPlatFiles.h"

namespace ziq {

namespace {

CString num(long long value)
{
    return CString::itos(value, 0, 10);
}

long fail(int line, const char* message, const CString& a1, const CString& a2 = CString::EmptyString,
          const CString& a3 = CString::EmptyString)
{
    return createErrorCode(0, ZIQ_SOURCE_PATH, line, CString::EmptyString, message, a1, a2, a3);
}

long pass(long code, int line)
{
    return createErrorCode(code, ZIQ_SOURCE_PATH, line, CString::EmptyString);
}

// Links followed before a name counts as a loop, as the system counts them.
constexpr int MaxLinkDepth = 40;

const char* const OpenError = "@ziqstr_CFileWriter_open_OpenError Unable to open file '%1' for %2 (%3).";

} // namespace

CFileWriter::~CFileWriter()
{
    discard();
}

long CFileWriter::open(const CString& fileName, bool append, int newFileMode)
{
    discard();
    noWait = false;
    long code = prepareOpen(fileName, true, ZIQ_SOURCE_PATH, __LINE__);
    if (code)
        return code;
    if (name == "-") {
        borrowStandardStream(1, "stdout");
        return 0;
    }
    if (name == "-e") {
        borrowStandardStream(2, "stderr");
        return 0;
    }
    descriptor =
        openSystemFile(name, append ? O_WRONLY | O_APPEND | O_CREAT : O_WRONLY | O_CREAT | O_TRUNC, newFileMode);
    if (descriptor == -1)
        return fail(__LINE__, OpenError, name, append ? "appending" : "rewriting", CFileBase::reasonOf(errno));
    return 0;
}

namespace {

CString systemName(const std::string& path)
{
    CString text;
    text.assignUTF8(reinterpret_cast<const unsigned char*>(path.c_str()));
    return text;
}

// The file a name leads to: symbolic links followed one by one, so that a
// link whose file does not exist yet leads to where that file will be.
// Fails with the system's error for a loop or an unreadable link.
int followLinks(const CString& fileName, std::string& path)
{
    auto bytes = fileName.convertToUTF8();
    path = reinterpret_cast<const char*>(bytes.data);
    for (int depth = 0;; ++depth) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return 0;
        if (depth == MaxLinkDepth)
            return ELOOP;
        std::string link(PATH_MAX, '\0');
        ssize_t length = readlink(path.c_str(), link.data(), link.size());
        if (length < 0)
            return errno;
        if (length == static_cast<ssize_t>(link.size()))
            return ENAMETOOLONG;
        link.resize(static_cast<size_t>(length));
        size_t slash = path.rfind('/');
        if (link[0] == '/' || slash == std::string::npos)
            path = link;
        else
            path = path.substr(0, slash + 1) + link;
    }
}

// Whether an existing file may be rewritten by us: the check open() makes,
// without touching the file. The superuser passes that check regardless of
// the permissions, so for it a file without the owner's write permission
// counts as write-protected too.
int checkWritable(const std::string& path, const struct stat& st)
{
    if (geteuid() == 0 && (st.st_mode & S_IWUSR) == 0)
        return EACCES;
    int probe = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (probe == -1)
        return errno;
    ::close(probe);
    return 0;
}

} // namespace

long CFileWriter::openInPlace(const CString& fileName, ESpecialTarget special, int newFileMode)
{
    if (special == ESpecialTarget::Wait)
        return open(fileName, false, newFileMode);
    if (special == ESpecialTarget::Refuse)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, CString::EmptyString,
                               "@ziqstr_CFileWriter_openReplace_NotRegular Unable to write file '%1' - it is no "
                               "regular file.",
                               name);
    // Without O_NONBLOCK a FIFO's open waits for a reader for good.
    descriptor = openSystemFile(name, O_WRONLY | O_NONBLOCK | O_NOCTTY);
    if (descriptor == -1) {
        int const error = errno;
        if (error == ENXIO)
            return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, CString::EmptyString,
                                   "@ziqstr_CFileWriter_openReplace_NoReader Unable to write file '%1' - it is a "
                                   "FIFO that no program reads.",
                                   name);
        return fail(__LINE__, OpenError, name, "rewriting", CFileBase::reasonOf(error));
    }
    noWait = true;
    return 0;
}

long CFileWriter::openReplace(const CString& fileName, ESpecialTarget special, int newFileMode)
{
    discard();
    noWait = false;
    long code = prepareOpen(fileName, true, ZIQ_SOURCE_PATH, __LINE__);
    if (code)
        return code;
    if (name == "-" || name == "-e")
        return open(fileName, false);

    // Only a regular file is replaced: a FIFO, a device or a socket is the
    // place the data must go, and a folder is refused by the open. The kind
    // is that of what the name opens, as the kernel resolves it: the links
    // in /proc/self/fd and /dev/fd read "pipe:[N]" for a pipe, no file name.
    auto bytes = name.convertToUTF8();
    struct stat opened;
    if (stat(reinterpret_cast<const char*>(bytes.data), &opened) == 0 && !S_ISREG(opened.st_mode) &&
        !S_ISDIR(opened.st_mode))
        return openInPlace(fileName, special, newFileMode);

    std::string target;
    int error = followLinks(name, target);
    struct stat old;
    bool exists = !error && stat(target.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode) && !S_ISDIR(old.st_mode))
        return openInPlace(fileName, special, newFileMode);
    if (exists && S_ISDIR(old.st_mode))
        error = EISDIR;
    if (exists && !error)
        error = checkWritable(target, old);
    if (error)
        return fail(__LINE__, OpenError, name, "rewriting", CFileBase::reasonOf(error));

    // A short name of our own in the target's folder, so that the final
    // rename stays within one file system and even the longest target name
    // leaves room for it; O_EXCL keeps us off anybody else's file.
    std::string folder = CPlatFiles::folderOf(target);
    static std::atomic<unsigned long> counter{0};
    error = EEXIST;
    for (int attempt = 0; attempt < 100 && descriptor == -1 && error == EEXIST; ++attempt) {
        std::string candidate = CPlatFiles::temporaryName(folder, counter.fetch_add(1, std::memory_order_relaxed));
        CString candidateName = systemName(candidate);
        descriptor = openSystemFile(candidateName, O_WRONLY | O_CREAT | O_EXCL, newFileMode);
        if (descriptor == -1)
            error = errno;
        else
            tempName = candidateName;
    }
    if (descriptor == -1)
        return fail(__LINE__, OpenError, name, "rewriting", CFileBase::reasonOf(error));
    replacedName = systemName(target);

    // The replacement keeps the permissions of the file it replaces.
    if (exists)
        fchmod(descriptor, old.st_mode & 07777);
    return 0;
}

long CFileWriter::close()
{
    return isReplacing() ? commit() : CFileBase::close();
}

long CFileWriter::commit()
{
    if (!isReplacing()) {
        long code = CFileBase::close();
        return code ? pass(code, __LINE__) : 0;
    }
    CString target = name;
    long code = flush();
    if (!code)
        code = CFileBase::close();
    if (code) {
        discard();
        return pass(code, __LINE__);
    }
    auto from = tempName.convertToUTF8();
    auto to = replacedName.convertToUTF8();
    if (rename(reinterpret_cast<const char*>(from.data), reinterpret_cast<const char*>(to.data)) != 0) {
        int error = errno;
        discard();
        return fail(__LINE__, "@ziqstr_CFileWriter_commit_RenameError Unable to replace file '%1' (%2).", target,
                    CFileBase::reasonOf(error));
    }
    tempName = CString::EmptyString;
    replacedName = CString::EmptyString;
    // The rename lives in the folder: only its sync keeps the new file
    // through a power loss.
    if (int error = CPlatFiles::syncFolder(CPlatFiles::folderOf(reinterpret_cast<const char*>(to.data))))
        return fail(__LINE__,
                    "@ziqstr_CFileWriter_commit_FolderSyncError File '%1' was replaced, but its folder "
                    "could not be synced (%2).",
                    target, CFileBase::reasonOf(error));
    return 0;
}

void CFileWriter::discard()
{
    if (!isReplacing())
        return;
    isError(CFileBase::close());
    auto temp = tempName.convertToUTF8();
    unlink(reinterpret_cast<const char*>(temp.data));
    tempName = CString::EmptyString;
    replacedName = CString::EmptyString;
}

bool CFileWriter::takeReplacement(CFileBase& giver)
{
    auto* writer = dynamic_cast<CFileWriter*>(&giver);
    if (!writer || writer == this)
        return false;
    discard();
    tempName = writer->tempName;
    replacedName = writer->replacedName;
    writer->tempName = CString::EmptyString;
    writer->replacedName = CString::EmptyString;
    return true;
}

long CFileWriter::write(const void* buffer, int count)
{
    if (count < 1)
        return 0;
    // A pipe or a nearly full disk takes part of a block: the rest is written
    // again, so the failure that stops it (a closed reader, no space) is the
    // one reported.
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    size_t left = static_cast<size_t>(count);
    while (left > 0) {
        ssize_t written =
            noWait ? CPlatFiles::writeWithoutSignal(descriptor, bytes, left) : ::write(descriptor, bytes, left);
        if (written == -1 && errno == EINTR)
            continue;
        if (written == -1 && noWait && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (CPlatFiles::waitWritable(descriptor, StallMilliseconds))
                continue;
            return fail(__LINE__,
                        "@ziqstr_CFileWriter_write_Stalled Unable to write to file '%1' (it took no data for %2 "
                        "seconds).",
                        name, num(StallMilliseconds / 1000));
        }
        if (written == -1)
            return fail(__LINE__, "@ziqstr_CFileWriter_write_WriteError Unable to write to file '%1' (%2).", name,
                        CFileBase::reasonOf(errno));
        if (written == 0)
            return fail(__LINE__,
                        "@ziqstr_CFileWriter_write_WriteErrorCount Unable to write to file '%1' (required %2 bytes, "
                        "written %3 bytes).",
                        name, num(count), num(long(count) - long(left)));
        bytes += written;
        left -= static_cast<size_t>(written);
    }
    return 0;
}

long CFileWriter::flush()
{
    if (fsync(descriptor) != 0)
        return fail(__LINE__, "@ziqstr_CFileWriter_flush_FlushError Unable to flush data to file '%1' (%2).", name,
                    CFileBase::reasonOf(errno));
    return 0;
}

} // namespace ziq
