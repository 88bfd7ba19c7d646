// The items' locks of an application data store, and damaged items set
// aside under them.
#include <chrono>

#include "Core/App/CAppData.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/Streams/CFileBase.h"
#include "Platform/CPlatClock.h"
#include "Platform/CPlatFiles.h"

namespace ziq {

namespace {

// The path as a narrow string for the platform file calls: its UTF-8 bytes, copied up to the first
// zero byte.
std::string systemPath(CString const& path)
{
    auto bytes = path.convertToUTF8();
    return reinterpret_cast<char const*>(bytes.data);
}

} // namespace

// Takes the item's lock for the calling thread, nesting: each further call by the owner only
// raises depth, and unlockItem must follow once per successful call. One budget of LockWaitSeconds
// covers both waits, first for other threads of this process (polled every millisecond), then for
// the lock file. Returns 0 when held, and also 0 without any lock when the user folder cannot be
// used.
long CAppData::lockItem(CString const& item)
{
    if (!isValidItemName(item))
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, CString::EmptyString,
                               "@ziqstr_CAppData_lockItem_BadName Application data item '%1' cannot be locked: the "
                               "name is no plain file name.",
                               item);
    auto const self = std::this_thread::get_id();
    double const deadline = CPlatClock::seconds() + LockWaitSeconds;
    CLockState* state = nullptr;
    CString path;
    // Another thread of this process holds it: its lock file is held for
    // the whole process, so the wait is here.
    for (;;) {
        {
            CSyncKeeper keep(sync);
            ensureFolders();
            // Without the folder nothing can be written either, and the
            // write reports it: there is nothing to keep apart.
            if (!ensureUserFolderUsable())
                return 0;
            // The state is reached through a pointer, so it stays usable below after sync is
            // released.
            std::unique_ptr<CLockState>& slot = itemLocks[getFilterNoSync(item)];
            if (!slot)
                slot = std::make_unique<CLockState>();
            if (slot->depth > 0 && slot->owner == self) {
                ++slot->depth;
                return 0;
            }
            // Claimed for this thread before the file is tried, so other threads of the process
            // wait in this loop, not on the file.
            if (slot->depth == 0) {
                slot->depth = 1;
                slot->owner = self;
                state = slot.get();
                path = userFolder + item + ".lock";
                break;
            }
        }
        // Running out of time here leaves state null, which is reported below as a time-out.
        if (CPlatClock::seconds() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    // Other items and every read go on while this waits: the store's own
    // lock is not held.
    CPlatFileLock::EResult result = CPlatFileLock::EResult::TimedOut;
    std::string reason;
    if (state) {
        double const left = deadline - CPlatClock::seconds();
        // The file lock gets only what is left: with a budget of 10 seconds and 3 spent on
        // threads, 7 remain; a spent budget passes 0.
        result = state->file.lock(systemPath(path), left > 0 ? left : 0, reason);
        if (result == CPlatFileLock::EResult::Taken)
            return 0;
        // The claim is undone under sync so that waiting threads can take the item.
        CSyncKeeper keep(sync);
        state->depth = 0;
        state->owner = std::thread::id();
    }
    if (result == CPlatFileLock::EResult::TimedOut)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, CString::EmptyString,
                               "@ziqstr_CAppData_lockItem_Busy Application data item '%1' was not changed: another "
                               "program kept it locked for %2 seconds.",
                               item, CString::itos(int(LockWaitSeconds)));
    CString words;
    words.assignUTF8(reinterpret_cast<unsigned char const*>(reason.c_str()));
    return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, CString::EmptyString,
                           "@ziqstr_CAppData_lockItem_Failed Application data item '%1' was not changed: its lock "
                           "file '%2' cannot be locked (%3).",
                           item, path, words);
}

// Only the owning thread counts down; other threads, unknown items and unheld items are ignored.
// The file lock goes when depth reaches 0.
void CAppData::unlockItem(CString const& item)
{
    CSyncKeeper keep(sync);
    auto found = itemLocks.find(getFilterNoSync(item));
    if (found == itemLocks.end())
        return;
    CLockState& state = *found->second;
    if (state.depth == 0 || state.owner != std::this_thread::get_id())
        return;
    if (--state.depth == 0) {
        state.file.unlock();
        state.owner = std::thread::id();
    }
}

// Holds at most one item lock: asking again for the one held changes nothing, so the depth is not
// raised twice. Another item is released first; on failure this stays unlocked.
long CAppData::CItemLock::lock(CAppData& newStore, CString const& newItem)
{
    if (store == &newStore && item == newItem)
        return 0;
    unlock();
    if (long code = newStore.lockItem(newItem))
        return ZIQ_PASS_ERROR(code);
    store = &newStore;
    item = newItem;
    return 0;
}

void CAppData::CItemLock::unlock()
{
    if (!store)
        return;
    store->unlockItem(item);
    store = nullptr;
    item = CString::EmptyString;
}

// Moves the item's file aside if, read again under its lock, it is still damaged. Returns true
// only when moved, with asideName set; false with code 0 when the file is missing, refused or now
// passes isValid.
bool CAppData::setAsideDamaged(CString const& item, int id, std::function<bool(CByteBuffer const&)> const& isValid,
                               CString& asideName, long& code)
{
    asideName = CString::EmptyString;
    code = 0;
    // Under the lock the file is read again: another window or process may
    // have set it aside or stored a good one since.
    CItemLock lock;
    if (long err = lock.lock(*this, item)) {
        code = ZIQ_PASS_ERROR(err);
        return false;
    }
    CString path;
    {
        CSyncKeeper keep(sync);
        path = userFolder + item;
    }
    CByteBuffer data;
    CSourceResult const result = readFile(item, path, data, id, MaxItemSize, false);
    if (result == CSourceResult::Missing || result == CSourceResult::Refused ||
        (result == CSourceResult::Read && isValid(data)))
        return false;
    std::string aside;
    if (int error = CPlatFiles::setAside(systemPath(path), "damaged", aside)) {
        code = createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, CString::EmptyString,
                               "@ziqstr_CAppData_setAsideDamaged_Error Application data item '%1' is damaged, and "
                               "'%2' could not be kept aside (%3).",
                               item, path, CFileBase::reasonOf(error));
        return false;
    }
    asideName.assignUTF8(reinterpret_cast<unsigned char const*>(aside.c_str()));
    {
        CSyncKeeper keep(sync);
        long const filter = getFilterNoSync(item);
        // The cached copy goes so the next read reaches the files; the aside name waits for
        // takeUntoldAside.
        cache.erase(filter);
        untoldAside[filter] = asideName;
    }
    logItem(item, "in '" + path + "' was damaged and is kept aside as '" + asideName + "'", 0);
    return true;
}

// Hands out the aside name once: it is erased as it is returned, so a second call answers false.
bool CAppData::takeUntoldAside(CString const& item, CString& asideName)
{
    CSyncKeeper keep(sync);
    auto* found = untoldAside.findNode(getFilterNoSync(item));
    if (!found)
        return false;
    asideName = found->value;
    untoldAside.erase(getFilterNoSync(item));
    return true;
}

} // namespace ziq
