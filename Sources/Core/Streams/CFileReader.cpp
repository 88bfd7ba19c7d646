#include "Core/Streams/CFileReader.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Core/App/CErrorCodeInfo.h"

namespace ziq {

namespace {

CString num(long long value)
{
    return CString::itos(value, 0, 10);
}

long fail(int line, const char* message, const CString& a1, const CString& a2, const CString& a3 = CString::EmptyString,
          const CString& a4 = CString::EmptyString)
{
    return createErrorCode(0, ZIQ_SOURCE_PATH, line, CString::EmptyString, message, a1, a2, a3, a4);
}

bool isFifoPath(const CString& fileName)
{
    auto bytes = fileName.convertToUTF8();
    struct stat st;
    return stat(reinterpret_cast<const char*>(bytes.data), &st) == 0 && S_ISFIFO(st.st_mode);
}

} // namespace

CFileReader::~CFileReader() = default;

long CFileReader::open(const CString& fileName, bool readWrite, bool acceptStream)
{
    long code = prepareOpen(fileName, readWrite, ZIQ_SOURCE_PATH, __LINE__);
    if (code)
        return code;
    if (name == "-") {
        borrowStandardStream(0, "stdin");
        return 0;
    }
    // A FIFO is looked at before it is opened: its one open waits for its
    // writer, as reading a named stream means. Closed and opened again, it
    // would let a waiting writer through to no reader (SIGPIPE) and then
    // wait for a writer that is gone.
    bool const namedStream = !readWrite && acceptStream && isFifoPath(name);
    // Anything else in a file's place (a FIFO where a file is expected, a
    // device) must not block the open: it does not wait, and only a regular
    // file, or a device where a stream is accepted, is kept.
    int const wait = namedStream ? 0 : O_NONBLOCK;
    descriptor = openSystemFile(name, (readWrite ? O_RDWR | O_CREAT : O_RDONLY) | wait | O_NOCTTY);
    int error = descriptor == -1 ? errno : 0;
    struct stat st;
    if (!error && fstat(descriptor, &st) != 0)
        error = errno;
    // A folder opens read-only here, then reports a size no file has and
    // fails every read: refuse it by name.
    bool const folder = error == EISDIR || (!error && S_ISDIR(st.st_mode));
    // A FIFO put in the path's place after it was looked at was opened
    // without waiting, and would read as ended: it is refused.
    bool const stream =
        !error && !readWrite && acceptStream && ((namedStream && S_ISFIFO(st.st_mode)) || S_ISCHR(st.st_mode));
    bool const special = !error && !folder && !stream && !S_ISREG(st.st_mode);
    if (!error && !folder && !special) {
        // Reads wait for their bytes as before.
        int const flags = fcntl(descriptor, F_GETFL);
        if (flags == -1 || fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0)
            error = errno;
    }
    if (descriptor != -1 && (error || folder || special)) {
        ::close(descriptor);
        descriptor = -1;
    }
    if (folder)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, CString::EmptyString,
                               "@ziqstr_CFileReader_open_FolderError Unable to open file '%1' for reading - it is a "
                               "folder.",
                               name);
    if (special)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, CString::EmptyString,
                               "@ziqstr_CFileReader_open_NotRegularError Unable to open file '%1' for reading - it is "
                               "no regular file.",
                               name);
    if (error)
        return fail(__LINE__, "@ziqstr_CFileReader_open_OpenError Unable to open file '%1' for reading (%2).", name,
                    CFileBase::reasonOf(error));
    return 0;
}

long CFileReader::skip(int count)
{
    const char* const PosError =
        "@ziqstr_CFileReader_skip_PosError Unable to increment file's '%1' position by %2 (%3).";
    long long position = lseek(descriptor, 0, SEEK_CUR);
    if (position == -1)
        return fail(__LINE__, PosError, name, num(count), CFileBase::reasonOf(errno));
    // The system lets a position pass the end; skipped bytes must exist, as
    // they must in memory.
    struct stat st;
    if (count > 0 && fstat(descriptor, &st) == 0 && S_ISREG(st.st_mode) && position + count > st.st_size)
        return fail(__LINE__,
                    "@ziqstr_CFileReader_skip_EOF Premature end of file '%1' while skipping (pos %2, count %3, "
                    "size %4).",
                    name, num(position), num(count), num(st.st_size));
    if (lseek(descriptor, position + count, SEEK_SET) == -1)
        return fail(__LINE__, PosError, name, num(count), CFileBase::reasonOf(errno));
    return 0;
}

long CFileReader::read(void* buffer, int count)
{
    if (count < 1)
        return 0;
    ssize_t got = ::read(descriptor, buffer, static_cast<size_t>(count));
    if (got == -1)
        return fail(__LINE__,
                    "@ziqstr_CFileReader_read_ReadError Error reading from file '%1', required %2 bytes (%3).", name,
                    num(count), CFileBase::reasonOf(errno));
    if (got != count)
        return fail(__LINE__,
                    "@ziqstr_CFileReader_read_ReadBeyondEnd Unable to read from file '%1' (required %2 bytes, read "
                    "%3 bytes).",
                    name, num(count), num(got));
    return 0;
}

long CFileReader::readStreamed(void* buffer, int& count)
{
    if (count < 1)
        return 0;
    ssize_t got = ::read(descriptor, buffer, static_cast<size_t>(count));
    if (got == -1)
        return fail(__LINE__,
                    "@ziqstr_CFileReader_read_ReadError Error reading from file '%1', required %2 bytes (%3).", name,
                    num(count), CFileBase::reasonOf(errno));
    count = static_cast<int>(got);
    return 0;
}

} // namespace ziq
