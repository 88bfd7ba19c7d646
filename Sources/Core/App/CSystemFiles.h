#pragma once
// Internals of CSystem's file-system services, open to the tests.
#include "Core/App/CSystem.h"
#include "Core/Containers/CArray.h"
#include "Core/Text/CString.h"

namespace ziq {

// How many folder levels below the listed folder a recursive listing
// descends; deeper folders are left out.
constexpr int MaxListingDepth = 64;

enum class CFolderEntryKind { Skip, File, Folder };

// What a folder listing does with an entry of the type its directory read
// reported. Only when the file system gave no type (DT_UNKNOWN) is the entry
// itself examined at `path` (UTF-8, not followed when it is a link).
CFolderEntryKind classifyFolderEntry(unsigned char direntType, char const* path);

// CSystem::collectFiles with the depth limit as a parameter.
long collectFolderTree(CString const& folder, bool recursive, bool listFolders,
                       CStructArray<CSystem::CFolderElement, 32>& items, CStructArray<CString, 32> const& includeMasks,
                       CStructArray<CString, 32> const& excludeMasks, int maxDepth);

} // namespace ziq
