#include "Core/App/CSystemFiles.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Core/App/CErrorCodeInfo.h"
#include "Core/App/CSystem.h"

namespace ziq {

namespace {

using CPathBytes = CBuffer<unsigned char, 48, CZiqMemAllocator>;

char const* bytesOf(CPathBytes const& b)
{
    return reinterpret_cast<char const*>(b.data);
}

bool isSeparator(uint32_t c)
{
    return c == '/' || c == '\\';
}

bool opensAsFolder(char const* path)
{
    DIR* dir = opendir(path);
    if (dir == nullptr)
        return false;
    closedir(dir);
    return true;
}

constexpr mode_t FolderMode = S_IRWXU | S_IRGRP | S_IXGRP | S_IROTH | S_IXOTH; // 0755

// One step of createFolder: the prefix is a folder afterwards.
bool makeFolder(CString const& prefix)
{
    CPathBytes path = prefix.convertToUTF8();
    if (opensAsFolder(bytesOf(path)))
        return true;
    if (mkdir(bytesOf(path), FolderMode) == 0)
        return true;
    // Made by someone else meanwhile, or there but not readable: a folder
    // all the same.
    struct stat st;
    return errno == EEXIST && stat(bytesOf(path), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

CFolderEntryKind classifyFolderEntry(unsigned char direntType, char const* path)
{
    switch (direntType) {
    case DT_REG:
    case DT_LNK: // listed as a file, never followed
        return CFolderEntryKind::File;
    case DT_DIR:
        return CFolderEntryKind::Folder;
    case DT_UNKNOWN: {
        struct stat st;
        if (path == nullptr || lstat(path, &st) != 0)
            return CFolderEntryKind::Skip;
        if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))
            return CFolderEntryKind::File;
        if (S_ISDIR(st.st_mode))
            return CFolderEntryKind::Folder;
        return CFolderEntryKind::Skip;
    }
    default: // sockets, pipes, devices
        return CFolderEntryKind::Skip;
    }
}

CString CSystem::getFullFileName(CString const& name)
{
    if (name.isEmpty())
        return CString();
    CString work = isSeparator(name[0]) ? name : getCurrentFolder() + name;
    work.replace("\\", "/");
    for (int p; (p = work.find("/./")) >= 0;)
        work.replace(p + 1, 2, "");
    for (int p; (p = work.find("/../")) >= 0;) {
        int q = p > 0 ? work.rfindChar('/', p - 1) : -1;
        if (q < 0)
            q = p; // "/../" opens the text: only "../" goes
        work.replace(q + 1, p + 3 - q, "");
    }
    return work;
}

CString CSystem::getCurrentFolder()
{
    CString folder;
    char buffer[1025];
    if (getcwd(buffer, sizeof buffer) != nullptr) {
        folder.assignUTF8(reinterpret_cast<unsigned char const*>(buffer));
    } else if (errno == ERANGE) {
        if (char* longer = getcwd(nullptr, 0)) {
            folder.assignUTF8(reinterpret_cast<unsigned char const*>(longer));
            std::free(longer);
        }
    }
    if (folder.isEmpty())
        return CString("./"); // unreadable: the working folder by its relative name
    if (folder[folder.getLength() - 1] != '/')
        folder += '/';
    return folder;
}

bool CSystem::isFile1OlderThanFile2(CString const& file1, CString const& file2)
{
    struct stat st1, st2;
    if (stat(bytesOf(file1.convertToUTF8Path()), &st1) != 0)
        return true;
    if (stat(bytesOf(file2.convertToUTF8Path()), &st2) != 0)
        return true;
    return static_cast<long long>(st1.st_mtim.tv_sec) < static_cast<long long>(st2.st_mtim.tv_sec);
}

bool CSystem::isFileNameExists(CString const& path)
{
    return !path.isEmpty() && access(bytesOf(path.convertToUTF8Path()), F_OK) == 0;
}

bool CSystem::isFolderExists(CString const& path)
{
    return !path.isEmpty() && opensAsFolder(bytesOf(path.convertToUTF8Path()));
}

bool CSystem::createFolder(CString const& path)
{
    if (path.isEmpty())
        return false;
    CString prefix;
    int separators = 0;
    int n = path.getLength();
    for (int i = 0; i < n;) {
        if (isSeparator(path[i])) {
            if (separators == 0)
                prefix += '/';
            ++i;
            ++separators;
            continue;
        }
        int end = i;
        while (end < n && !isSeparator(path[end]))
            ++end;
        prefix += path.substr(i, end - i);
        if (!makeFolder(prefix))
            return false; // the folders made so far stay
        prefix += '/';
        i = end + 1;
        separators = 0;
    }
    return true;
}

bool CSystem::deleteFolder(CString const& path)
{
    return rmdir(bytesOf(path.convertToUTF8Path())) == 0;
}

bool CSystem::deleteFile(CString const& path)
{
    return unlink(bytesOf(path.convertToUTF8Path())) == 0;
}

bool CSystem::renameFile(CString const& oldPath, CString const& newPath)
{
    return rename(bytesOf(oldPath.convertToUTF8Path()), bytesOf(newPath.convertToUTF8Path())) == 0;
}

namespace {

// One entry a folder listing keeps: a file that matched the masks, or a
// sub-folder to list.
struct CListedEntry {
    CString name;    // decoded, for the records
    CString rawName; // the bytes the system gave, for the path to descend
    bool isFolder = false;
};

// A folder read but not yet worked through.
struct CListedFolder {
    CString folderText; // as the records and messages show it, ending with a separator
    CString systemPath; // the bytes handed to the system, ending with "/"
    CStructArray<CListedEntry, 32> entries;
    int next = 0;
};

// Closes the folder however its reading ends.
class CDirKeeper {
public:
    explicit CDirKeeper(DIR* d) : dir(d) {}
    CDirKeeper(CDirKeeper const&) = delete;
    CDirKeeper& operator=(CDirKeeper const&) = delete;
    ~CDirKeeper()
    {
        if (dir != nullptr)
            closedir(dir);
    }
    DIR* const dir;
};

// Reads the entries of one folder, which is closed again before the listing
// goes on, so that only one folder is open at any time. Sub-folders past
// the depth limit, or whose path the system would refuse as too long, are
// skipped like any other entry the listing leaves out.
long readListedFolder(CListedFolder& folder, CString const& shownName, int depth, bool recursive, int maxDepth,
                      CStructArray<CString, 32> const& includeMasks, CStructArray<CString, 32> const& excludeMasks)
{
    CDirKeeper keeper(opendir(folder.systemPath.c_str()));
    if (keeper.dir == nullptr)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, CString::EmptyString,
                               "@ziqstr_CSystem_collectFiles_FolderError Folder '%1' cannot be opened", shownName);
    bool const descend = recursive && depth < maxDepth;
    for (;;) {
        // One DIR per call, so readdir is safe on any thread; errno tells a
        // failed read from the end of the folder.
        errno = 0;
        dirent* entry = readdir(keeper.dir);
        if (entry == nullptr) {
            if (errno != 0)
                return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, CString::EmptyString,
                                       "@ziqstr_CSystem_collectFiles_ReadError Folder '%1' cannot be read", shownName);
            return 0;
        }
        CString name;
        name.assignUTF8(reinterpret_cast<unsigned char const*>(entry->d_name));
        if (name.isEmpty() || name[0] == '.')
            continue;

        CFolderEntryKind kind;
        if (entry->d_type == DT_UNKNOWN) {
            CString const entryPath = folder.systemPath + entry->d_name;
            kind = classifyFolderEntry(DT_UNKNOWN, entryPath.c_str());
        } else {
            kind = classifyFolderEntry(entry->d_type, nullptr);
        }

        if (kind == CFolderEntryKind::File) {
            if (CSystem::isFileNameMatching(name, includeMasks, excludeMasks)) {
                CListedEntry& listed = folder.entries.add();
                listed.name = name;
                listed.isFolder = false;
            }
        } else if (kind == CFolderEntryKind::Folder && descend) {
            // Room for the name, the "/" and the terminator.
            size_t const nameBytes = std::strlen(entry->d_name);
            if (static_cast<size_t>(folder.systemPath.getLength()) + nameBytes + 2 > PATH_MAX)
                continue;
            CListedEntry& listed = folder.entries.add();
            listed.name = name;
            listed.rawName = entry->d_name;
            listed.isFolder = true;
        }
    }
}

} // namespace

long collectFolderTree(CString const& folder, bool recursive, bool listFolders,
                       CStructArray<CSystem::CFolderElement, 32>& items, CStructArray<CString, 32> const& includeMasks,
                       CStructArray<CString, 32> const& excludeMasks, int maxDepth)
{
    // Folders still being worked through, the listed folder first: the
    // listing runs depth first without one call level per folder.
    CStructArray<CListedFolder, 32> pending;
    CListedFolder& top = pending.add();
    if (folder.isEmpty()) {
        top.folderText = "./";
    } else {
        top.folderText = folder;
        if (!isSeparator(folder[folder.getLength() - 1]))
            top.folderText += '/';
    }
    CPathBytes const encoded = top.folderText.convertToUTF8Path();
    top.systemPath.assign(bytesOf(encoded), encoded.size - 1);
    if (long error = readListedFolder(top, folder, 0, recursive, maxDepth, includeMasks, excludeMasks))
        return error;

    while (!pending.isEmpty()) {
        int const level = pending.getItemCount() - 1;
        CListedFolder& current = pending[level];
        if (current.next == current.entries.getItemCount()) {
            pending.setItemCount(level);
            continue;
        }
        CListedEntry const& entry = current.entries[current.next++];
        if (!entry.isFolder || listFolders) {
            CSystem::CFolderElement& element = items.add();
            element.fullName = current.folderText + entry.name;
            element.name = entry.name;
            element.isFolder = entry.isFolder;
        }
        if (!entry.isFolder)
            continue;
        CListedFolder& sub = pending.add();
        sub.folderText = current.folderText + entry.name + "/";
        sub.systemPath = current.systemPath + entry.rawName + "/";
        if (long error = readListedFolder(sub, sub.folderText, level + 1, true, maxDepth, includeMasks, excludeMasks)) {
            // One call-chain line for every enclosing folder.
            for (int enclosing = level; enclosing >= 0; --enclosing)
                error = createErrorCode(error, ZIQ_SOURCE_PATH, __LINE__, CString::EmptyString);
            return error;
        }
    }
    return 0;
}

long CSystem::collectFiles(CString const& folder, bool recursive, bool listFolders,
                           CStructArray<CFolderElement, 32>& items, CStructArray<CString, 32> const& includeMasks,
                           CStructArray<CString, 32> const& excludeMasks)
{
    return collectFolderTree(folder, recursive, listFolders, items, includeMasks, excludeMasks, MaxListingDepth);
}

bool CSystem::isFileNameMatching(CString const& name, CStructArray<CString, 32> const& includeMasks,
                                 CStructArray<CString, 32> const& excludeMasks)
{
    for (int i = 0; i < excludeMasks.getItemCount(); ++i)
        if (name.doPatternMatch(excludeMasks[i], 0, 0))
            return false;
    if (includeMasks.isEmpty())
        return true;
    for (int i = 0; i < includeMasks.getItemCount(); ++i)
        if (name.doPatternMatch(includeMasks[i], 0, 0))
            return true;
    return false;
}

} // namespace ziq
