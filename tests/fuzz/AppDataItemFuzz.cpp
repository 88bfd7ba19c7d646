// libFuzzer target: any bytes in an application data item, read from the
// user's folder or as the item's embedded default, give the item's bytes or
// nothing, and a string item its text, empty text or its default. The first
// byte chooses the source and the block tag asked for; the rest is the item.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Core/App/CAppData.h"
#include "Core/App/CSystem.h"
#include "Core/Streams/CCompressedBlock.h"
#include "Core/Streams/CResourceReader.h"

namespace {

char const* const Item = "ui-scale";

// A scratch Preferences folder for the whole run, and the store below it.
struct Scratch {
    std::string folder;
    std::string itemPath;
    ziq::CAppDataLocal store{"Quarmel", "Audio Plug-Ins", "Quendralux"};

    Scratch()
    {
        char name[] = "/tmp/ziq-appdata-fuzz-XXXXXX";
        if (!mkdtemp(name))
            std::abort();
        folder = name;
        setenv("XDG_CONFIG_HOME", name, 1);
        std::string const items = folder + "/Quarmel/Audio Plug-Ins/Quendralux/";
        if (!ziq::CSystem::createFolder(ziq::CString(items.c_str())))
            std::abort();
        itemPath = items + Item;
        store.setLocalDomainFolder(ziq::CString());
        store.assignBaseFolder();
    }
};

Scratch& scratch()
{
    static Scratch s;
    return s;
}

void writeItem(std::string const& path, uint8_t const* data, size_t size)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd == -1)
        std::abort();
    for (size_t done = 0; done < size;) {
        ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0)
            std::abort();
        done += size_t(n);
    }
    ::close(fd);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size == 0 || size > (1u << 20))
        return 0;
    Scratch& s = scratch();
    bool const embedded = data[0] & 1;
    int const ids[] = {ziq::BlockIdString, ziq::BlockIdData, ziq::BlockIdList, 0};
    int const id = ids[(data[0] >> 1) & 3];
    uint8_t const* item = data + 1;
    size_t const length = size - 1;

    ziq::CString const resource = ziq::CString("AppDataLocal_") + Item;
    if (embedded) {
        ::unlink(s.itemPath.c_str());
        ziq::CResourceReader::MemoryResList[resource] = {item, int(length)};
    } else {
        writeItem(s.itemPath, item, length);
    }
    ziq::CAppData::CByteBuffer out;
    s.store.getData(Item, out, id, true);
    if (out.getSize() > ziq::CAppData::MaxItemSize)
        std::abort();
    if (id == ziq::BlockIdString)
        (void)s.store.getString(Item, "default");
    ziq::CResourceReader::MemoryResList.erase(resource);
    return 0;
}
