#pragma once
// Static operating-system services, the module's identity and the reports of
// error codes.
#include "Core/Containers/CArray.h"
#include "Core/Memory/CBuffer.h"
#include "Core/Memory/CCheckedObject.h"
#include "Core/Text/CString.h"

namespace ziq {

class CSystem {
public:
    // Identity of the module, set when it is loaded.
    static CString AppVendor;
    static CString AppGroup;
    static CString AppName;
    static CString AppFormat;
    // Path of the module's bundle (or of the module file outside a bundle).
    static CString AppModuleName;
    // The folder holding AppModuleName, ending with "/".
    static CString AppModulePath;

    static bool IsErrorWindowEnabled;

    // Ratio that turns ticks of the monotonic clock into nanoseconds:
    // numerator, then denominator.
    static double PerfCounter[2];

    static int getProcessorCount();

    // No dialogs here: both boxes write their texts to the log, and the
    // confirmation answers with the second button.
    static void showMessage(CString const& title, CString const& text, bool warning);
    static bool showConfirmation(CString const& title, CString const& text, CString const& firstButton,
                                 CString const& secondButton);

    // 8-4-4-4-12 hexadecimal text to 16 bytes in text order.
    static bool convertStringToUUID(CString const& text, void* uuid);

    // Text handed to and received from the system is UTF-8.
    static CString convertPlatformString(char const* utf8);
    static CBuffer<unsigned char, 48, CZiqMemAllocator> convertToPlatformString(CString const& text);

    // Path of the loaded module that holds `address`; empty when unknown.
    static CString getModulePath(void const* address);
    // The bundle folder of a module file at "<bundle>/Contents/<arch>/<file>";
    // a module outside a bundle stands for itself.
    static CString getBundlePath(CString const& modulePath);
    // Sets AppModuleName from the module holding this code, then AppModulePath.
    static void locateModule();
    // Derives AppModulePath from AppModuleName, once.
    static void initModuleName();

    // Reports of error codes; each releases the record and sets `code` to 0.
    static CString getErrorCodeInfo(long& code);
    static void printErrorCodeInfo(long& code);
    static void echoErrorCodeInfo(long& code);
    static void showErrorMessage(CString const& title, CString const& message, CString const& details);

    // --- file system ---
    // Paths are UTF-8 for the system; "\" is taken as "/" throughout.

    // One listed file or folder.
    class CFolderElement : public CCheckedObject {
    public:
        CString fullName; // the folder text the listing used, then the name
        CString name;
        bool isFolder = false;
    };

    // Absolute path with "." and ".." segments folded; empty for an empty name.
    static CString getFullFileName(CString const& name);
    // The working folder, ending with "/".
    static CString getCurrentFolder();
    // True when either file is missing, or the first one's modification
    // second is earlier.
    static bool isFile1OlderThanFile2(CString const& file1, CString const& file2);
    // An empty path exists nowhere.
    static bool isFileNameExists(CString const& path);
    static bool isFolderExists(CString const& path);
    // Creates every missing folder of the path (0755); true when the whole
    // path is a folder afterwards.
    static bool createFolder(CString const& path);
    // Removes an empty folder (never a file).
    static bool deleteFolder(CString const& path);
    // Removes a file (never a folder).
    static bool deleteFile(CString const& path);
    static bool renameFile(CString const& oldPath, CString const& newPath);
    // Appends the folder's files matching the masks (and, when recursive and
    // asked for, its sub-folders and their contents, depth first). Names
    // starting with "." are skipped; symbolic links are listed as files and
    // never followed. Sub-folders more than 64 levels down, or whose path is
    // too long for the system, are left out.
    static long collectFiles(CString const& folder, bool recursive, bool listFolders,
                             CStructArray<CFolderElement, 32>& items, CStructArray<CString, 32> const& includeMasks,
                             CStructArray<CString, 32> const& excludeMasks);
    // False when an exclude mask matches; else true when no include mask is
    // given or one matches. "*" any run, "?" one character, case-sensitive.
    static bool isFileNameMatching(CString const& name, CStructArray<CString, 32> const& includeMasks,
                                   CStructArray<CString, 32> const& excludeMasks);
};

} // namespace ziq
