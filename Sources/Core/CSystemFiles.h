#pragma once
// Internals of CSystem's file-system services, open to the tests.

namespace ziq {

enum class CFolderEntryKind { Skip, File, Folder };

// What a folder listing does with an entry of the type its directory read
// reported. Only when the file system gave no type (DT_UNKNOWN) is the entry
// itself examined at `path` (UTF-8, not followed when it is a link).
CFolderEntryKind classifyFolderEntry(unsigned char direntType, char const* path);

} // namespace ziq
