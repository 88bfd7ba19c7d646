#pragma once
// Application data: small named items of user data that outlive the host
// process, shared by every instance in it. Each item is a file of its own,
// named after the item, holding one compressed block; reads look in the
// cache, then in the user's folder, the computer-wide folder, beside the
// bundle and last in an embedded default. A write replaces the item's file
// and tells every bridge that follows the item. A change made from what was
// read (read, change, write) holds the item's lock, which other processes
// sharing the folder respect too.
#include <functional>
#include <map>
#include <memory>
#include <thread>

#include "Core/Containers/CMap.h"
#include "Core/Memory/CBuffer.h"
#include "Core/Objects/CBridgeBase.h"
#include "Core/Text/CString.h"
#include "Core/Threads/CSyncObject.h"
#include "Platform/CPlatFileLock.h"

namespace ziq {

class CAppData : public CBridgeBase {
public:
    using CByteBuffer = CBuffer<unsigned char, 48, CZiqMemAllocator>;

    // Largest raw size of an item. Items are settings, lists and banks;
    // a claim above this in a file is taken as damage.
    static constexpr int MaxItemSize = 64 * 1024 * 1024;
    // How long taking an item's lock waits for another holder.
    static constexpr double LockWaitSeconds = 5.0;

    struct CItemData {
        int id = 0; // the block tag the data was read or written with
        CByteBuffer data;
    };

    // Sub-path below each Preferences folder ("/"-separated, ending in "/"),
    // sub-path below the bundle's folder (empty or ending in "/"), the
    // prefix of the embedded defaults and an optional second sub-path below
    // the user's Preferences folder. Touches no file.
    CAppData(CString const& subPath, CString const& moduleSubPath, CString const& resourcePrefix,
             CString const& extraSubPath);
    ~CAppData() override;

    // Fills `out` with the item's raw bytes, or empties it when the item
    // cannot be had. `reload` reads the sources again even when the item is
    // cached; the cached copy then serves only when no source reads.
    // `maxBytes` is the ceiling of the item's kind: a larger item is refused
    // before anything inflates. `damaged`, when given, tells whether a source
    // that holds the item did not read (the item may still come from another).
    void getData(CString const& item, CByteBuffer& out, int id, bool reload, int maxBytes = MaxItemSize,
                 bool* damaged = nullptr);
    // Replaces the item's file with one block of `data` tagged `id`, then
    // tells the item's followers, with `sender` in the event. False, with a
    // log line and no event, when the item was not stored.
    bool setData(CString const& item, CByteBuffer const& data, void* sender, int id);

    // The item's lock: the lock file "<item>.lock" in the user's folder,
    // held from the read to the write of a change so that no other holder
    // (another window, another process) writes in between. The thread that
    // holds it may take it again; other threads and processes wait up to
    // LockWaitSeconds, then get an error. Never on the audio thread. Without
    // a usable user folder there is no file to keep whole, and no lock.
    long lockItem(CString const& item);
    void unlockItem(CString const& item);

    // Holds one level of an item's lock until unlock() or destruction.
    class CItemLock {
    public:
        CItemLock() = default;
        ~CItemLock() { unlock(); }
        CItemLock(CItemLock const&) = delete;
        CItemLock& operator=(CItemLock const&) = delete;
        // Nothing more when this object holds that item's lock already.
        long lock(CAppData& store, CString const& item);
        void unlock();
        bool isLocked() const { return store != nullptr; }

    private:
        CAppData* store = nullptr;
        CString item;
    };

    // When the user's file of the item is a regular file whose block does
    // not read, or whose payload `isValid` refuses, renames it
    // "<item>.damaged-<UTC date and time>" beside itself (never over an
    // earlier one) under the item's lock and forgets the cached copy, so
    // that the item reads as if never stored there. True, with the new path
    // in `asideName`, when it did; `code` gets an error when the lock or the
    // rename failed.
    bool setAsideDamaged(CString const& item, int id, std::function<bool(CByteBuffer const&)> const& isValid,
                         CString& asideName, long& code);

    // The path of the item's file set aside last that no reader has told
    // the user of yet: true, and forgotten, when there is one. A reader that
    // cannot tell at once (an instance starting without its editor) leaves
    // it for one that can.
    bool takeUntoldAside(CString const& item, CString& asideName);

    // How a whole read of an item ended.
    enum class EWholeState {
        // No source holds the item.
        Missing,
        // `import` took the item.
        Read,
        // The user's file of the item was damaged and is kept aside now, as
        // `asideName`; what the item reads as without it stands in.
        SetAside,
        // The item cannot be had: something that is no file to read stands
        // in its place, or the damage is where it cannot be set aside.
        Unreadable,
    };
    struct CWholeRead {
        EWholeState state = EWholeState::Missing;
        CString asideName;
        // SetAside: whether `import` took what stands in, and whether no
        // source holds the item any more.
        bool isStandInRead = false;
        bool isGone = false;
        // Unreadable: why, when a read or the lock said so (the caller's).
        long err = 0;
    };
    // Reads the item whole or not at all. `import` fills the caller's
    // target from a payload, an error when the payload is not whole (the
    // target may then be half filled); `isWhole` tells the same without a
    // target. A damaged file in the user's folder is kept aside
    // (setAsideDamaged), and the item read again without it; `lock` then
    // holds the item's lock until the caller lets it go, so that the caller
    // may store in the file's place before any other writer. `bypassCache`
    // reads the files again rather than the store's copy.
    CWholeRead readWhole(CString const& item, int id, bool bypassCache, int maxBytes,
                         std::function<long(CByteBuffer const&)> const& import,
                         std::function<bool(CByteBuffer const&)> const& isWhole, CItemLock& lock);

    // Items holding one stream string, tagged "dstr". A missing item reads
    // as `defaultValue`, one that holds no readable string as empty text.
    CString getString(CString const& item, CString const& defaultValue);
    bool setString(CString const& item, CString const& value, void* sender);

    // The item's filter id (the key is the address of a CString holding the
    // item name); a name met for the first time gets the next id.
    long getFilter(void const* key) override;
    // The same for a caller that holds the store lock.
    long getFilterNoSync(CString const& item);

    // Looks the Preferences folders up (again), from the environment of the
    // moment, and forgets the cached items and whether the user folder was
    // usable. Runs by itself on the first read or write. False when the
    // user's Preferences folder is unknown.
    bool assignBaseFolder();
    // The computer-wide Preferences folder used by the next assignBaseFolder;
    // empty for none. Until it is set, the system's, looked up with the
    // user's (CPlatPreferences::computerFolder).
    void setLocalDomainFolder(CString const& folder);

    // Whether the name can be a file in the store's folder: not empty, not
    // "." or "..", and without "/", "\" or NUL.
    static bool isValidItemName(CString const& item);

    CString getUserFolder();
    CString getLocalFolder();
    CString getExtraFolder();

private:
    // Looks the folders up on first use; the caller holds the lock.
    void ensureFolders();
    // Whether the user folder exists or was made; decided once per assignment.
    bool ensureUserFolderUsable();
    // Reads one block from a file or from the item's embedded default; a
    // damaged source is logged.
    // Refused: something that cannot be read as a file (a folder, a FIFO,
    // a file we may not read) stands where the item's file would be.
    enum class CSourceResult { Missing, Refused, Damaged, Read };
    CSourceResult readFile(CString const& item, CString const& path, CByteBuffer& out, int id, int maxBytes,
                           bool isLogged = true);
    CSourceResult readEmbedded(CString const& item, CByteBuffer& out, int id, int maxBytes);
    // Logs "Application data item '<item>' <what>", followed by the message
    // of `code` when there is one (the code is released).
    static void logItem(CString const& item, CString const& what, long code);

    CString subPath;
    CString moduleSubPath;
    CString resourcePrefix;
    CString extraSubPath;
    CString userFolder;
    CString localFolder;
    CString extraFolder;
    CString localDomainFolder;
    bool isLocalDomainFromSystem = true;
    bool foldersAssigned = false;
    bool folderTried = false;
    bool folderUsable = false;

    CSyncObject sync;
    long lastFilter = 0;
    CMap<CString, long> names;
    CMap<long, CItemData> cache;
    CMap<long, CString> untoldAside;

    // The item locks this process holds, by filter id: the thread and how
    // often it took the lock; the lock file is held from the first to the
    // last.
    struct CLockState {
        CPlatFileLock file;
        std::thread::id owner;
        int depth = 0;
    };
    std::map<long, std::unique_ptr<CLockState>> itemLocks;
};

// The data of this product.
class CAppDataLocal : public CAppData {
public:
    CAppDataLocal(char const* vendor, char const* group, char const* product);
};

// The data shared by every product of the vendor's group.
class CAppDataGlobal : public CAppData {
public:
    CAppDataGlobal(char const* vendor, char const* group);
};

extern CAppDataGlobal AppDataGlobal;
extern CAppDataLocal AppDataLocal;

} // namespace ziq
