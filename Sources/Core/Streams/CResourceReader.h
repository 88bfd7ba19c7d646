#pragma once
// Opens data by name: an embedded resource registered under exactly that
// name is read in place from memory, anything else from the file system.
#include "Core/Containers/CMap.h"
#include "Core/Streams/CPosStream.h"
#include "Core/Text/CString.h"

namespace ziq {

class CResourceReader : public CPosInputStream {
public:
    struct CResourceInfo {
        const unsigned char* data = nullptr; // first content byte, in the module image
        int size = 0;
    };

    // One row of a generated resource table: the stored bytes (a 32-bit
    // little-endian count, then the content), the NUL-terminated name and,
    // where the table knows it, the count again (-1: read it from the
    // bytes). A table ends at the first row whose data is null.
    struct CResourceRow {
        const unsigned char* data;
        const char* name;
        int size = -1;
    };

    static CMap<CString, CResourceInfo> MemoryResList;

    // Adds every row of the table to MemoryResList; a name met again keeps
    // the later row. Called once during start-up, before any reader opens.
    static void registerResources(const CResourceRow* rows);

    CResourceReader() = default;
    CResourceReader(const CResourceReader&) = delete;
    CResourceReader& operator=(const CResourceReader&) = delete;
    ~CResourceReader() override;

    long open(const CString& name);

    unsigned char const* getDataPtr() const override;
    long skip(int count) override;
    long read(void* buffer, int count) override;
    long readStreamed(void* buffer, int& count) override;
    long getPosition(long long& position) override;
    long setPosition(long long position) override;
    long getSize(long long& size) override;

private:
    CPosInputStream* inner = nullptr;
};

} // namespace ziq
