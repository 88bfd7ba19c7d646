/*
 * Defines the two process-wide stores and the parts of CAppData that set up its folders, name its
 * items and store text items. The constructors only build sub-paths. assignBaseFolder turns them
 * into user, computer-wide and extra folders, once on first use or whenever it is called again.
 * Filter ids, which key the cache, locks and bridges, come from getFilterNoSync. getString and
 * setString wrap one stream string in a "dstr" block and go through getData and setData.
 */
#include "Core/App/CAppData.h"
#include "Core/App/CStaticInit.h"

#include <string>

#include "Core/App/CConsole.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/App/CSystem.h"
#include "Core/Streams/CCompressedBlock.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/Streams/CWriteSeqBuffer.h"
#include "Platform/CPlatPreferences.h"

namespace ziq {

// Process-wide stores; they move into the module's start-up order later.
ZIQ_STATIC_ROW(18) CAppDataGlobal AppDataGlobal("Quarmel", "Audio Plug-Ins");
ZIQ_STATIC_ROW(19) CAppDataLocal AppDataLocal("Quarmel", "Audio Plug-Ins", "Quendralux");

namespace {

CString withoutTrailingSlash(CString const& folder)
{
    int n = folder.getLength();
    // Drops trailing slashes but keeps the first character, so "/" stays "/" and "a/b//" becomes
    // "a/b".
    while (n > 1 && folder[n - 1] == '/')
        --n;
    return folder.substr(0, n);
}

} // namespace

CAppData::CAppData(CString const& subPath, CString const& moduleSubPath, CString const& resourcePrefix,
                   CString const& extraSubPath)
    : subPath(subPath), moduleSubPath(moduleSubPath), resourcePrefix(resourcePrefix), extraSubPath(extraSubPath)
{
}

CAppData::~CAppData() = default;

CAppDataLocal::CAppDataLocal(char const* vendor, char const* group, char const* product)
    : CAppData(CString(vendor) + "/" + group + "/" + product + "/", CString(product) + "/", "AppDataLocal_",
               CString::EmptyString)
{
}

// The extra sub-path equals the sub-path, so extraFolder equals userFolder, and getData skips it
// as a third source.
CAppDataGlobal::CAppDataGlobal(char const* vendor, char const* group)
    : CAppData(CString(vendor) + "/" + group + "/", CString::EmptyString, "AppDataGlobal_",
               CString(vendor) + "/" + group + "/")
{
}

bool CAppData::isValidItemName(CString const& item)
{
    // Refuses names that would leave the store's folder or break the path.
    if (item.isEmpty() || item == "." || item == "..")
        return false;
    for (int i = 0; i < item.getLength(); ++i) {
        auto c = item[i];
        if (c == '/' || c == '\\' || c == 0)
            return false;
    }
    return true;
}

// ---------------------------------------------------------------- filters

long CAppData::getFilter(void const* key)
{
    // A null key gets 0, an id that no item is given.
    if (!key)
        return 0;
    CSyncKeeper keep(sync);
    return getFilterNoSync(*static_cast<CString const*>(key));
}

long CAppData::getFilterNoSync(CString const& item)
{
    // The map's lookup adds a missing name with 0, and lastFilter starts at 0, so ids begin at 1:
    // "A" gets 1, "B" gets 2, and "A" again gets 1.
    long& filter = names[item];
    if (filter == 0)
        filter = ++lastFilter;
    return filter;
}

// ---------------------------------------------------------------- folders

bool CAppData::assignBaseFolder()
{
    CSyncKeeper keep(sync);
    // Set before any lookup can fail, so ensureFolders does not repeat a failed lookup on every
    // call.
    foldersAssigned = true;
    // The next write tries to create the new user folder again.
    folderTried = false;
    folderUsable = false;
    userFolder = CString::EmptyString;
    localFolder = CString::EmptyString;
    extraFolder = CString::EmptyString;
    // Cached items came from the folders being replaced.
    cache.clear();

    if (isLocalDomainFromSystem) {
        auto sub = withoutTrailingSlash(subPath).convertToUTF8();
        std::string const root = CPlatPreferences::computerFolder(reinterpret_cast<char const*>(sub.getData()));
        localFolder.assignUTF8(reinterpret_cast<unsigned char const*>(root.c_str()));
        // The system's root is looked up with the trimmed sub-path, and the full sub-path is then
        // added below it.
        localFolder = localFolder + "/" + subPath;
    } else if (!localDomainFolder.isEmpty()) {
        localFolder = localDomainFolder + "/" + subPath;
    }

    std::string user;
    if (!CPlatPreferences::userFolder(user)) {
        // With userFolder empty and folderTried set, ensureUserFolderUsable stays false and writes
        // refuse.
        folderTried = true;
        CConsole::logLine(CString::EmptyString,
                          "No Preferences folder (neither XDG_CONFIG_HOME nor HOME is set): application data "
                          "is read-only");
        return false;
    }
    CString userRoot = CString::EmptyString;
    userRoot.assignUTF8(reinterpret_cast<unsigned char const*>(user.c_str()));
    if (!extraSubPath.isEmpty())
        extraFolder = userRoot + "/" + extraSubPath;
    userFolder = userRoot + "/" + subPath;
    return true;
}

void CAppData::setLocalDomainFolder(CString const& folder)
{
    CSyncKeeper keep(sync);
    isLocalDomainFromSystem = false;
    // Takes effect at the next assignBaseFolder. An empty folder also stops the system lookup, so
    // there is no computer-wide folder.
    localDomainFolder = folder.isEmpty() ? folder : withoutTrailingSlash(folder);
}

void CAppData::ensureFolders()
{
    // The caller holds sync. This runs once unless assignBaseFolder is called directly.
    if (!foldersAssigned)
        assignBaseFolder();
}

bool CAppData::ensureUserFolderUsable()
{
    if (!folderTried) {
        folderTried = true;
        // Decided once per assignment, so a failure is logged only once.
        folderUsable = !userFolder.isEmpty() && CSystem::createFolder(userFolder);
        if (!folderUsable) {
            auto path = userFolder.convertToUTF8();
            CConsole::logLine(CString::EmptyString,
                              "Unable to create the application data folder '%s': application data is read-only",
                              reinterpret_cast<char const*>(path.getData()));
        }
    }
    return folderUsable;
}

CString CAppData::getUserFolder()
{
    CSyncKeeper keep(sync);
    return userFolder;
}

CString CAppData::getLocalFolder()
{
    CSyncKeeper keep(sync);
    return localFolder;
}

CString CAppData::getExtraFolder()
{
    CSyncKeeper keep(sync);
    return extraFolder;
}

// ---------------------------------------------------------------- strings

CString CAppData::getString(CString const& item, CString const& defaultValue)
{
    CByteBuffer data;
    getData(item, data, BlockIdString, false);
    // No source holding the item gives the default. A stored block that holds no readable string
    // gives empty text.
    if (data.getSize() == 0)
        return defaultValue;
    CMemoryReader reader(data);
    CString text;
    if (isError(reader.readString(text)))
        return CString::EmptyString;
    return text;
}

bool CAppData::setString(CString const& item, CString const& value, void* sender)
{
    CWriteSeqBuffer out(2048);
    // logItem releases a nonzero code after logging it.
    if (long code = out.writeString(value)) {
        logItem(item, "not stored", code);
        return false;
    }
    CByteBuffer data;
    out.moveToBuffer(data);
    return setData(item, data, sender, BlockIdString);
}

} // namespace ziq
