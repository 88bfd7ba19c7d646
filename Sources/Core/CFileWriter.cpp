/*
 * Writes files by descriptor, either in place (open, truncating or appending) or as a replacement.
 * openReplace writes to a fresh temporary file beside the target, and commit syncs it, closes it
 * and renames it over the target, so the target is left as it was unless the rename succeeds.
 * discard drops an unfinished replacement; open, openReplace and the destructor all call it first,
 * and close sends a replacement through commit. The names "-" and "-e" borrow standard output and
 * standard error.
 */
#include "Core/CFileWriter.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Core/CErrorCodeInfo.h"

namespace ziq {

namespace {

CString num(long long value)
{
    return CString::itos(value, 0, 10);
}

// Code 0 starts a new error record whose message takes a1..a3 as %1..%3; pass instead wraps an
// existing code with this line.
long fail(int line, const char* message, const CString& a1, const CString& a2 = CString::EmptyString,
          const CString& a3 = CString::EmptyString)
{
    return createErrorCode(0, ZIQ_SOURCE_PATH, line, CString::EmptyString, message, a1, a2, a3);
}

long pass(long code, int line)
{
    return createErrorCode(code, ZIQ_SOURCE_PATH, line, CString::EmptyString);
}

const char* const OpenError = "@ziqstr_CFileWriter_open_OpenError Unable to open file '%1' for %2 (error %3).";

} // namespace

CFileWriter::~CFileWriter()
{
    discard();
}

long CFileWriter::open(const CString& fileName, bool append)
{
    discard();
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
    // Appending keeps the existing bytes and rewriting truncates them; O_CREAT makes a missing
    // file in both cases.
    descriptor = openSystemFile(name, append ? O_WRONLY | O_APPEND | O_CREAT : O_WRONLY | O_CREAT | O_TRUNC);
    if (descriptor == -1)
        return fail(__LINE__, OpenError, name, append ? "appending" : "rewriting", num(errno));
    return 0;
}

long CFileWriter::openReplace(const CString& fileName)
{
    discard();
    long code = prepareOpen(fileName, true, ZIQ_SOURCE_PATH, __LINE__);
    if (code)
        return code;
    if (name == "-" || name == "-e")
        return open(fileName, false);

    // A name of our own beside the target, so that the final rename stays
    // within one file system; O_EXCL keeps us off anybody else's file.
    static std::atomic<int> counter{0};
    int error = EEXIST;
    // Retries only while the candidate already exists, at most 100 times; for example, target
    // "a.txt", process 4242 and counter 7 give "a.txt.tmp4242-7". Any other error ends the loop at
    // once and is reported.
    for (int attempt = 0; attempt < 100 && descriptor == -1 && error == EEXIST; ++attempt) {
        CString candidate = name;
        candidate.append(".tmp");
        candidate.append(num(getpid()));
        candidate += '-';
        candidate.append(num(counter.fetch_add(1, std::memory_order_relaxed)));
        descriptor = openSystemFile(candidate, O_WRONLY | O_CREAT | O_EXCL);
        if (descriptor == -1)
            error = errno;
        else
            tempName = candidate;
    }
    if (descriptor == -1)
        return fail(__LINE__, OpenError, name, "rewriting", num(error));

    // The replacement keeps the permissions of the file it replaces.
    struct stat old;
    auto target = name.convertToUTF8();
    // Only an existing regular file lends its mode; for a new target, the temporary keeps the mode
    // it was created with.
    if (stat(reinterpret_cast<const char*>(target.data), &old) == 0 && S_ISREG(old.st_mode))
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
    // fsync runs before the close and the rename, so the renamed file holds every written byte;
    // any failure drops the temporary and leaves the target untouched.
    long code = flush();
    if (!code)
        code = CFileBase::close();
    if (code) {
        discard();
        return pass(code, __LINE__);
    }
    auto from = tempName.convertToUTF8();
    auto to = target.convertToUTF8();
    if (rename(reinterpret_cast<const char*>(from.data), reinterpret_cast<const char*>(to.data)) != 0) {
        int error = errno;
        discard();
        return fail(__LINE__, "@ziqstr_CFileWriter_commit_RenameError Unable to replace file '%1' (error %2).",
                    target, num(error));
    }
    // The temporary is now the target, so clearing the name keeps a later discard from unlinking
    // that path.
    tempName = CString::EmptyString;
    return 0;
}

void CFileWriter::discard()
{
    if (!isReplacing())
        return;
    // The close's result only goes to isError; discard itself reports nothing.
    isError(CFileBase::close());
    auto temp = tempName.convertToUTF8();
    unlink(reinterpret_cast<const char*>(temp.data));
    tempName = CString::EmptyString;
}

long CFileWriter::write(const void* buffer, int count)
{
    if (count < 1)
        return 0;
    // A short write is reported as an error with both counts and is not retried.
    ssize_t written = ::write(descriptor, buffer, static_cast<size_t>(count));
    if (written == -1)
        return fail(__LINE__, "@ziqstr_CFileWriter_write_WriteError Unable to write to file '%1' (error %2).", name,
                    num(errno));
    if (written != count)
        return fail(__LINE__,
                    "@ziqstr_CFileWriter_write_WriteErrorCount Unable to write to file '%1' (required %2 bytes, "
                    "written %3 bytes).",
                    name, num(count), num(written));
    return 0;
}

long CFileWriter::flush()
{
    if (fsync(descriptor) != 0)
        return fail(__LINE__, "@ziqstr_CFileWriter_flush_FlushError Unable to flush data to file '%1' (error %2).",
                    name, num(errno));
    return 0;
}

} // namespace ziq
