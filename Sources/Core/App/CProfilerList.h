#pragma once
// Persistent table of names with stable numeric ids in one text file of
// "id;name" lines. The file is read and rewritten under a whole-file lock, so
// that several processes can add names to it one after the other.
#include <cstdint>

#include "Core/Containers/CMap.h"
#include "Core/Memory/CPtrKeeper.h"
#include "Core/Streams/CFileReader.h"
#include "Core/Text/CString.h"

namespace ziq {

class CProfilerList {
public:
    // Path of the list file, relative to the working folder unless absolute.
    // A setting: callers (and tests) point it where the list belongs.
    static CString ListFileName;

    CProfilerList() = default;
    CProfilerList(CProfilerList const&) = delete;
    CProfilerList& operator=(CProfilerList const&) = delete;
    // Closes a list file still held (releasing its lock).
    ~CProfilerList() = default;

    // Empties the list and reads the list file (created empty when missing).
    // timeout in ms for the lock: 0 one attempt, positive until it runs out,
    // negative until taken. With a timeout of 0 or more the file stays open
    // and locked for store; with a negative one it is closed after reading.
    // A file whose text a NUL character ends before its last byte fails (the
    // entries before it stay), so that no store drops what follows.
    long load(int timeout);
    // Writes the whole list to the list file, in ascending id order.
    long store();
    // The id of `name`; a new name gets the next free id.
    int getId(CString const& name);

    int getMaxId() const { return maxId; }
    bool holdsFile() const { return listFile.get() != nullptr; }

private:
    void addEntry(int id, CString const& name);

    int32_t maxId = -1;
    CPtrKeeper<CFileReader*> listFile;
    CMap<int, CString const*> idMap;
    CMap<CString, int> nameMap;
};

} // namespace ziq
