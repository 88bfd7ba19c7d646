// Reading and writing the items of an application data store.
#include "Core/App/CAppData.h"
#include "Core/App/CConsole.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/App/CSystem.h"
#include "Core/Streams/CCompressedBlock.h"
#include "Core/Streams/CFileReader.h"
#include "Core/Streams/CFileWriter.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/Streams/CResourceReader.h"
#include "Platform/CPlatFiles.h"

namespace ziq {

namespace {

// One compressed block tagged `id` from the start of `in` into `out`; the
// raw size is checked against the kind's limit before anything inflates.
long readItemBlock(CPosInputStream& in, CAppData::CByteBuffer& out, int id, int maxBytes)
{
    unsigned char head[CompressedBlockHeaderSize];
    // A short file fails again below, with the block reader's own message.
    if (!isError(in.read(head, CompressedBlockHeaderSize))) {
        unsigned size = head[4] | head[5] << 8 | head[6] << 16 | static_cast<unsigned>(head[7]) << 24;
        if (size > static_cast<unsigned>(maxBytes))
            return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, CString::EmptyString,
                                   "@ziqstr_CAppData_ItemTooLarge The item claims %1 bytes (limit %2).",
                                   CString::itos(size), CString::itos(maxBytes));
    }
    if (long code = in.setPosition(0))
        return ZIQ_PASS_ERROR(code);
    if (long code = in.readCompressedData(out, id, maxBytes))
        return ZIQ_PASS_ERROR(code);
    return 0;
}

} // namespace

void CAppData::logItem(CString const& item, CString const& what, long code)
{
    CString line = "Application data item '" + item + "' " + what;
    CString reason;
    if (isError(code, reason, false)) {
        while (!reason.isEmpty() && reason[reason.getLength() - 1] == '\n')
            reason = reason.substr(0, reason.getLength() - 1);
        line += ": ";
        line += reason;
    }
    auto text = line.convertToUTF8();
    CConsole::logLine(CString::EmptyString, "%s", reinterpret_cast<char const*>(text.getData()));
}

CAppData::CSourceResult CAppData::readFile(CString const& item, CString const& path, CByteBuffer& out, int id,
                                           int maxBytes, bool isLogged)
{
    // Most sources are absent: asking first spares the failed open and the
    // error it would build. (The open reads a backslash as a slash, so such
    // a name is left to it.)
    if (path.findChar('\\') < 0 && !CSystem::isFileNameExists(path))
        return CSourceResult::Missing;
    CFileReader file;
    if (long code = file.open(path, false)) {
        // Only an absent file is no source. Anything else in its place (a
        // folder, a FIFO, a device, a file we may not read) is refused and
        // skipped.
        if (!CSystem::isFileNameExists(path)) {
            isError(code);
            return CSourceResult::Missing;
        }
        if (isLogged)
            logItem(item, "in '" + path + "' cannot be read and was skipped", code);
        else
            isError(code);
        return CSourceResult::Refused;
    }
    long code = readItemBlock(file, out, id, maxBytes);
    if (long closeCode = file.close())
        logItem(item, "was read, but closing '" + path + "' failed", closeCode);
    if (!code)
        return CSourceResult::Read;
    if (isLogged)
        logItem(item, "in '" + path + "' is damaged and was skipped", code);
    else
        isError(code);
    return CSourceResult::Damaged;
}

// Only registered resources: a file of the resource's name in the host's
// working folder is no default of ours.
CAppData::CSourceResult CAppData::readEmbedded(CString const& item, CByteBuffer& out, int id, int maxBytes)
{
    CString name = resourcePrefix + item;
    auto* node = CResourceReader::MemoryResList.findNode(name);
    if (!node)
        return CSourceResult::Missing;
    CMemoryReader reader(node->value.data, node->value.size);
    if (long code = readItemBlock(reader, out, id, maxBytes)) {
        logItem(item, "has a damaged embedded default '" + name + "', which was skipped", code);
        return CSourceResult::Damaged;
    }
    return CSourceResult::Read;
}

void CAppData::getData(CString const& item, CByteBuffer& out, int id, bool reload, int maxBytes, bool* damaged)
{
    if (damaged)
        *damaged = false;
    CSyncKeeper keep(sync);
    ensureFolders();
    long filter = getFilterNoSync(item);
    if (!isValidItemName(item)) {
        logItem(item, "refused: the name is no plain file name", 0);
        out.clear();
        return;
    }

    auto* cached = cache.findNode(filter);
    if (cached && !reload) {
        if (cached->value.id == id && cached->value.data.getSize() <= maxBytes)
            out.copy(cached->value.data);
        else
            out.clear();
        return;
    }

    // The first source that reads wins; a damaged one is reported and the
    // next one tried. The user's folder may be missing altogether: the
    // read-only sources still serve.
    CByteBuffer found;
    bool read = false;
    bool anyDamaged = false;
    auto tried = [&](CSourceResult result) {
        anyDamaged = anyDamaged || result == CSourceResult::Damaged || result == CSourceResult::Refused;
        return result == CSourceResult::Read;
    };
    CString const* folders[] = {&userFolder, &localFolder, &extraFolder};
    for (int i = 0; i < 3 && !read; ++i) {
        CString const& folder = *folders[i];
        if (folder.isEmpty() || (i == 2 && folder == userFolder))
            continue;
        read = tried(readFile(item, folder + item, found, id, maxBytes));
    }
    if (!read && !CSystem::AppModulePath.isEmpty())
        read = tried(readFile(item, CSystem::AppModulePath + moduleSubPath + item, found, id, maxBytes));
    if (!read)
        read = tried(readEmbedded(item, found, id, maxBytes));
    if (damaged)
        *damaged = anyDamaged;

    if (read) {
        CItemData& entry = cache[filter];
        entry.id = id;
        entry.data.copy(found);
        out.takeOver(found);
    } else if (reload && cached && cached->value.id == id && cached->value.data.getSize() <= maxBytes) {
        out.copy(cached->value.data);
    } else {
        out.clear();
    }
}

bool CAppData::setData(CString const& item, CByteBuffer const& data, void* sender, int id)
{
    if (!isValidItemName(item)) {
        logItem(item, "not stored: the name is no plain file name", 0);
        return false;
    }
    if (data.getSize() > MaxItemSize) {
        logItem(item, "not stored: " + CString::itos(data.getSize()) + " bytes are more than an item may hold", 0);
        return false;
    }
    long filter;
    {
        CSyncKeeper keep(sync);
        ensureFolders();
        if (!ensureUserFolderUsable()) {
            logItem(item, "not stored: no usable application data folder", 0);
            return false;
        }
        filter = getFilterNoSync(item);

        // Left by writers that were killed: nobody else will remove them.
        CPlatFiles::removeStaleTemporaries(
            CPlatFiles::folderOf(reinterpret_cast<char const*>(userFolder.convertToUTF8().getData())));

        // A new file beside the old one takes its place only once it is
        // complete and on the disk; the old file and the cache stay as they
        // were when anything fails. Something else in the item's place (a
        // FIFO, a device) is refused, as the reader refuses it.
        CString path = userFolder + item;
        CFileWriter file;
        long code = file.openReplace(path, CFileWriter::ESpecialTarget::Refuse);
        if (!code)
            code = file.writeCompressedData(data, id);
        if (!code)
            code = file.commit();
        if (code) {
            file.discard();
            logItem(item, "not stored in '" + path + "'", code);
            return false;
        }
        CItemData& entry = cache[filter];
        entry.id = id;
        entry.data.copy(data);
    }
    // Followers may read the store again; the store lock is released first.
    CBridgeEventData event{sender, filter};
    sendBridgeEvent(&event);
    return true;
}

} // namespace ziq
