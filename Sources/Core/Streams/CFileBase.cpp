/*
 * Wraps a POSIX file descriptor and reports failures as error codes. Opening is prepared by
 * closing first and normalising the name, and close undoes any lock before it releases the
 * descriptor. Position, size, truncation and locking use lseek, ftruncate and lockf. Locking
 * covers the whole file from offset 0, so lockInner moves to the start, tries a non-blocking lock
 * and puts the position back; lock repeats that until the lock is taken or time runs out. A
 * borrowed standard stream is never closed here, and inherit moves a descriptor together with its
 * lock and borrowed flags from another open, writable file.
 */
#include "Core/Streams/CFileBase.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include "Core/App/CErrorCodeInfo.h"
#include "Platform/CPlatClock.h"

namespace ziq {

namespace {

CString num(long long value)
{
    return CString::itos(value, 0, 10);
}

long fail(int line, const char* message, const CString& a1 = CString::EmptyString,
          const CString& a2 = CString::EmptyString, const CString& a3 = CString::EmptyString)
{
    // Creates a new error (code 0) from the message and up to three arguments.
    return createErrorCode(0, ZIQ_SOURCE_PATH, line, CString::EmptyString, message, a1, a2, a3);
}

long pass(long code, int line)
{
    return createErrorCode(code, ZIQ_SOURCE_PATH, line, CString::EmptyString);
}

// Milliseconds as seconds with exactly three decimals ("0.250").
CString formatMilliseconds(long long ms)
{
    CString text;
    // Example: 1500 becomes "1.500".
    text.convertIntToStringDec(ms, 3);
    return text;
}

void pause(int pauseMs)
{
    // A pause below one millisecond only yields the processor, so lock keeps polling without
    // sleeping.
    if (pauseMs >= 1)
        usleep(static_cast<useconds_t>(pauseMs) * 1000u);
    else
        sched_yield();
}

} // namespace

CFileBase::~CFileBase()
{
    // Errors cannot leave a destructor, so a failed close is logged and dropped.
    long code = close();
    if (code) {
        logAndDrop(code);
    }
}

long CFileBase::prepareOpen(const CString& fileName, bool isWritable, const CString& sourcePath, int line)
{
    // Any file still open is closed first; if that fails, the open stops there.
    long code = close();
    if (code)
        return createErrorCode(code, sourcePath, line, CString::EmptyString);
    CString slashed;
    // Backslashes become slashes: "a\b.txt" becomes "a/b.txt".
    for (int i = 0; i < fileName.getLength(); ++i) {
        int c = fileName[i];
        slashed += c == '\\' ? int('/') : c;
    }
    name = slashed;
    writable = isWritable;
    // After a successful close the descriptor is -1; the caller opens and stores the new one.
    locked = false;
    borrowed = false;
    return 0;
}

void CFileBase::borrowStandardStream(int fd, const char* streamName)
{
    // Nothing is closed first; any descriptor held before is simply overwritten.
    descriptor = fd;
    name = streamName;
    borrowed = true;
}

int CFileBase::openSystemFile(const CString& fileName, int flags, int mode)
{
    auto bytes = fileName.convertToUTF8();
    // O_CLOEXEC is always added so that child processes do not inherit the descriptor; failure
    // returns -1.
    return ::open(reinterpret_cast<const char*>(bytes.data), flags | O_CLOEXEC, static_cast<mode_t>(mode));
}

CString CFileBase::reasonOf(int error)
{
    char buffer[256];
    // The GNU form returns the text, in the buffer or a static one.
    const char* text = strerror_r(error, buffer, sizeof buffer);
    CString reason;
    reason.assignUTF8(reinterpret_cast<const unsigned char*>(text));
    return reason;
}

bool CFileBase::canSeek() const
{
    // Pipes and terminals fail lseek, so they report false.
    return descriptor != -1 && lseek(descriptor, 0, SEEK_CUR) != -1;
}

long CFileBase::close()
{
    if (descriptor == -1) {
        // Closing a file that is not open succeeds and still clears the name.
        name = CString::EmptyString;
        return 0;
    }
    // locked is cleared before the unlock, so a failed unlock is not tried again on the next
    // close; unlocking from offset 0 matches where the lock started.
    if (locked) {
        locked = false;
        long code = setPosition(0);
        if (code)
            return pass(code, __LINE__);
        if (lockf(descriptor, F_ULOCK, 0) != 0)
            return fail(__LINE__, "@ziqstr_CFileBase_close_UnlockError Unable to unlock file '%1' (%2).", name,
                        CFileBase::reasonOf(errno));
    }
    // The descriptor is marked closed before ::close, so a close error still leaves the object
    // closed; the name stays set for the message.
    int old = descriptor;
    descriptor = -1;
    bool wasBorrowed = borrowed;
    borrowed = false;
    // A standard stream lent by "-" or "-e" belongs to the host process.
    if (!wasBorrowed && ::close(old) != 0)
        return fail(__LINE__, "@ziqstr_CFileBase_open_CloseError Unable to close file '%1' (%2).", name,
                    CFileBase::reasonOf(errno));
    name = CString::EmptyString;
    return 0;
}

long CFileBase::getPosition(long long& position)
{
    position = lseek(descriptor, 0, SEEK_CUR);
    if (position == -1)
        return fail(__LINE__, "@ziqstr_CFileBase_getPosition_PosError Unable to get file's '%1' position (%2).", name,
                    CFileBase::reasonOf(errno));
    return 0;
}

long CFileBase::setPosition(long long position)
{
    if (lseek(descriptor, position, SEEK_SET) == -1)
        return fail(__LINE__, "@ziqstr_CFileBase_setPosition_PosError Unable to set file's '%1' position to %2 (%3).",
                    name, num(position), CFileBase::reasonOf(errno));
    return 0;
}

long CFileBase::getSize(long long& size)
{
    long long current = lseek(descriptor, 0, SEEK_CUR);
    // Example: at offset 100 of a 4000-byte file, end is 4000 and the position goes back to 100.
    long long end = current == -1 ? -1 : lseek(descriptor, 0, SEEK_END);
    if (end == -1 || lseek(descriptor, current, SEEK_SET) == -1)
        return fail(__LINE__, "@ziqstr_CFileBase_getSize_FileSizeError Unable to get file's '%1' size (%2).", name,
                    CFileBase::reasonOf(errno));
    size = end;
    return 0;
}

long CFileBase::lockInner(bool& taken)
{
    taken = false;
    long long position = 0;
    long code = getPosition(position);
    if (code)
        return pass(code, __LINE__);
    // lockf covers the current offset to the end of the file, so moving to 0 locks the whole file.
    if (position > 0) {
        code = setPosition(0);
        if (code)
            return pass(code, __LINE__);
    }
    // F_TLOCK fails at once instead of waiting.
    if (lockf(descriptor, F_TLOCK, 0) == 0) {
        locked = true;
        taken = true;
    } else {
        int error = errno;
        // Linux reports a lock held elsewhere as EAGAIN or EACCES.
        if (error != EAGAIN && error != EACCES) {
            // The caller's position is restored before the error is returned.
            if (position > 0) {
                code = setPosition(position);
                if (code)
                    return pass(code, __LINE__);
            }
            return fail(__LINE__, "@ziqstr_CFileBase_lock_LockError Unable to lock file '%1' (%2).", name,
                        CFileBase::reasonOf(error));
        }
    }
    // A lock held elsewhere is not an error: taken stays false, and the position is restored.
    if (position > 0) {
        code = setPosition(position);
        if (code)
            return pass(code, __LINE__);
    }
    return 0;
}

long CFileBase::lock(bool& taken, int timeoutMs, int pauseMs)
{
    taken = false;
    // A zero timeout makes exactly one attempt.
    if (timeoutMs == 0) {
        long code = lockInner(taken);
        return code ? pass(code, __LINE__) : 0;
    }
    const double start = CPlatClock::seconds();
    // Example: timeoutMs 2500 gives a limit of 2.5 seconds; a negative timeout never expires.
    const double limit = timeoutMs * 0.001;
    for (;;) {
        long code = lockInner(taken);
        if (code)
            return pass(code, __LINE__);
        if (taken)
            return 0;
        // The message shows the timeout itself, so 2500 reads "2.500" seconds.
        if (timeoutMs > 0 && CPlatClock::seconds() - start >= limit)
            return fail(__LINE__, "@ziqstr_CFileBase_lock Lock wait timeout after %1 seconds.",
                        formatMilliseconds(timeoutMs));
        pause(pauseMs);
    }
}

long CFileBase::truncate()
{
    if (!writable)
        return fail(__LINE__,
                    "@ziqstr_CFileBase_truncate_NotWritableError Unable to truncate file '%1' - file is not writable.",
                    name);
    long long position = 0;
    long code = getPosition(position);
    if (code)
        return pass(code, __LINE__);
    // The file is cut at the current position, and everything after it is dropped.
    if (ftruncate(descriptor, position) != 0)
        return fail(__LINE__, "@ziqstr_CFileBase_truncate_TruncateError Unable to truncate file '%1' (%2).", name,
                    CFileBase::reasonOf(errno));
    return 0;
}

long CFileBase::inherit(CFileBase& other)
{
    if (other.descriptor == -1)
        return fail(__LINE__, "@ziqstr_CFileBase_inherit_InheritNotOpenError Unable to inherit file - file not open.");
    if (!other.writable)
        return fail(__LINE__,
                    "@ziqstr_CFileBase_inherit_InheritNotWritableError Unable to inherit file '%1' - file is not "
                    "writable.",
                    other.name);
    // A file in the middle of a replacement is taken only when takeReplacement accepts it.
    if (other.isReplacing() && !takeReplacement(other))
        return fail(__LINE__,
                    "@ziqstr_CFileBase_inherit_InheritReplacingError Unable to inherit file '%1' - only a file writer "
                    "can finish its replacement.",
                    other.name);
    descriptor = other.descriptor;
    // The source gives up its descriptor, borrowed flag and name, so its own close finds no
    // descriptor and leaves the file alone.
    other.descriptor = -1;
    borrowed = other.borrowed;
    other.borrowed = false;
    writable = true;
    locked = other.locked;
    name = other.name;
    other.name = CString::EmptyString;
    // The new holder starts at offset 0.
    long code = setPosition(0);
    return code ? pass(code, __LINE__) : 0;
}

} // namespace ziq
