/*
 * Gives CSystem its POSIX file-system services: paths made absolute and tidied, the working
 * folder, existence and age tests, folder creation one level at a time, deletion, renaming, and a
 * recursive folder listing filtered by name masks. Names become system bytes through
 * convertToUTF8Path before each call. Most failures come back as false; only collectFiles returns
 * an error code, with classifyFolderEntry deciding for each entry whether the listing sees a file,
 * a folder or nothing.
 */
#include "Core/CSystemFiles.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Core/CErrorCodeInfo.h"
#include "Core/CSystem.h"

namespace ziq {

namespace {

using CPathBytes = CBuffer<unsigned char, 48, CZiqMemAllocator>;

char const* bytesOf(CPathBytes const& b) { return reinterpret_cast<char const*>(b.data); }

bool isSeparator(uint32_t c) { return c == '/' || c == '\\'; }

bool opensAsFolder(char const* path)
{
    DIR* dir = opendir(path);
    if (dir == nullptr)
        return false;
    closedir(dir);
    return true;
}

constexpr mode_t FolderMode = S_IRWXU | S_IRGRP | S_IXGRP | S_IROTH | S_IXOTH;  // 0755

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
    case DT_LNK:  // listed as a file, never followed
        return CFolderEntryKind::File;
    case DT_DIR:
        return CFolderEntryKind::Folder;
    case DT_UNKNOWN: {
        struct stat st;
        // Without a path, the type cannot be learnt. lstat does not follow links, so a link counts
        // as a file here, just as with DT_LNK.
        if (path == nullptr || lstat(path, &st) != 0)
            return CFolderEntryKind::Skip;
        if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))
            return CFolderEntryKind::File;
        if (S_ISDIR(st.st_mode))
            return CFolderEntryKind::Folder;
        return CFolderEntryKind::Skip;
    }
    default:  // sockets, pipes, devices
        return CFolderEntryKind::Skip;
    }
}

CString CSystem::getFullFileName(CString const& name)
{
    if (name.isEmpty())
        return CString();
    // A relative name is joined to the working folder, and backslashes then become slashes.
    CString work = isSeparator(name[0]) ? name : getCurrentFolder() + name;
    work.replace("\\", "/");
    for (int p; (p = work.find("/./")) >= 0;)
        work.replace(p + 1, 2, "");
    // Each "/../" removes itself and the component before it. In "/a/b/../c", p is 4 and q is 2,
    // and removing five characters from index 3 gives "/a/c".
    for (int p; (p = work.find("/../")) >= 0;) {
        int q = p > 0 ? work.rfindChar('/', p - 1) : -1;
        if (q < 0)
            q = p;  // "/../" opens the text: only "../" goes
        work.replace(q + 1, p + 3 - q, "");
    }
    return work;
}

CString CSystem::getCurrentFolder()
{
    CString folder;
    char buffer[1025];
    // A path longer than the buffer gives ERANGE; getcwd with a null buffer then allocates one of
    // the needed size, which is freed here.
    if (getcwd(buffer, sizeof buffer) != nullptr) {
        folder.assignUTF8(reinterpret_cast<unsigned char const*>(buffer));
    } else if (errno == ERANGE) {
        if (char* longer = getcwd(nullptr, 0)) {
            folder.assignUTF8(reinterpret_cast<unsigned char const*>(longer));
            std::free(longer);
        }
    }
    if (folder.isEmpty())
        return CString("./");  // unreadable: the working folder by its relative name
    // Every result ends with '/', so a file name can be appended directly.
    if (folder[folder.getLength() - 1] != '/')
        folder += '/';
    return folder;
}

bool CSystem::isFile1OlderThanFile2(CString const& file1, CString const& file2)
{
    struct stat st1, st2;
    // Either file failing stat gives true. Only whole seconds are compared, so two times within
    // the same second give false.
    if (stat(bytesOf(file1.convertToUTF8Path()), &st1) != 0)
        return true;
    if (stat(bytesOf(file2.convertToUTF8Path()), &st2) != 0)
        return true;
    return static_cast<long long>(st1.st_mtim.tv_sec) < static_cast<long long>(st2.st_mtim.tv_sec);
}

bool CSystem::isFileNameExists(CString const& path)
{
    // access with F_OK accepts any kind of entry, folders included.
    return !path.isEmpty() && access(bytesOf(path.convertToUTF8Path()), F_OK) == 0;
}

bool CSystem::isFolderExists(CString const& path)
{
    // A folder that exists but cannot be opened for reading reports false.
    return !path.isEmpty() && opensAsFolder(bytesOf(path.convertToUTF8Path()));
}

bool CSystem::createFolder(CString const& path)
{
    if (path.isEmpty())
        return false;
    CString prefix;
    int separators = 0;
    int n = path.getLength();
    // Each component is appended to the prefix and made before the next one, so "/a/b" makes "/a"
    // and then "/a/b"; a leading separator keeps the prefix absolute.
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
            return false;  // the folders made so far stay
        prefix += '/';
        i = end + 1;
        separators = 0;
    }
    return true;
}

bool CSystem::deleteFolder(CString const& path)
{
    // rmdir removes only an empty folder.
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

long CSystem::collectFiles(CString const& folder, bool recursive, bool listFolders,
                           CStructArray<CFolderElement, 32>& items, CStructArray<CString, 32> const& includeMasks,
                           CStructArray<CString, 32> const& excludeMasks)
{
    // Closes the folder however its listing ends.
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

    CString folderText;
    // folderText ends with a separator, so entry names join straight onto it.
    if (folder.isEmpty()) {
        folderText = "./";
    } else {
        folderText = folder;
        if (!isSeparator(folder[folder.getLength() - 1]))
            folderText += '/';
    }
    CPathBytes encodedFolder = folderText.convertToUTF8Path();
    CDirKeeper keeper(opendir(bytesOf(encodedFolder)));
    if (keeper.dir == nullptr)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, CString::EmptyString,
                               "@ziqstr_CSystem_collectFiles_FolderError Folder '%1' cannot be opened", folder);

    for (;;) {
        // One DIR per call, so readdir is safe on any thread; errno tells a
        // failed read from the end of the folder.
        errno = 0;
        dirent* entry = readdir(keeper.dir);
        if (entry == nullptr) {
            if (errno != 0)
                return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, CString::EmptyString,
                                       "@ziqstr_CSystem_collectFiles_ReadError Folder '%1' cannot be read", folder);
            return 0;
        }
        CString name;
        name.assignUTF8(reinterpret_cast<unsigned char const*>(entry->d_name));
        // Skips ".", ".." and every other name that starts with a dot.
        if (name.isEmpty() || name[0] == '.')
            continue;

        CFolderEntryKind kind;
        if (entry->d_type == DT_UNKNOWN) {
            CString systemPath;  // the entry's bytes exactly as the system gave them
            // Built from the encoded folder's first size - 1 bytes and the raw entry name, so
            // lstat gets the path in the system's own bytes rather than a re-encoding of the
            // decoded name.
            systemPath.assign(bytesOf(encodedFolder), encodedFolder.size - 1);
            systemPath.append(entry->d_name);
            kind = classifyFolderEntry(DT_UNKNOWN, systemPath.c_str());
        } else {
            kind = classifyFolderEntry(entry->d_type, nullptr);
        }

        // Masks filter files only. Folders are neither listed nor entered unless recursive is set,
        // and listFolders adds each folder just before its contents.
        if (kind == CFolderEntryKind::File) {
            if (isFileNameMatching(name, includeMasks, excludeMasks)) {
                CFolderElement& element = items.add();
                element.fullName = folderText + name;
                element.name = name;
                element.isFolder = false;
            }
        } else if (kind == CFolderEntryKind::Folder && recursive) {
            if (listFolders) {
                CFolderElement& element = items.add();
                element.fullName = folderText + name;
                element.name = name;
                element.isFolder = true;
            }
            // Items found before an error stay in items; the subfolder's error is wrapped with
            // this location.
            long error = collectFiles(folderText + name + "/", true, listFolders, items, includeMasks, excludeMasks);
            if (error != 0)
                return createErrorCode(error, ZIQ_SOURCE_PATH, __LINE__, CString::EmptyString);
        }
    }
}

bool CSystem::isFileNameMatching(CString const& name, CStructArray<CString, 32> const& includeMasks,
                                 CStructArray<CString, 32> const& excludeMasks)
{
    // An exclude match wins over any include, and an empty include list accepts every name that is
    // not excluded.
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
