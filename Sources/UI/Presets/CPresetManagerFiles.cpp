// The preset manager's preset and bank files: one compressed block each,
// written beside the old file and put in its place only once complete.
#include "Core/App/CConsole.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/Streams/CCompressedBlock.h"
#include "Core/Streams/CFileWriter.h"
#include "UI/Presets/CPresetManager.h"
#include "UI/Presets/CPresetEvents.h"

namespace ziq {

long CPresetManager::writeBlockFile(CFileWriter& file, CString const& path,
                                    CBuffer<unsigned char, 48, CZiqMemAllocator> const& data, int blockId)
{
    // A FIFO or a device the user chose is written without waiting on
    // whatever is (or is not) at its other end.
    if (long err = file.openReplace(path, CFileWriter::ESpecialTarget::NoWait))
        return ZIQ_PASS_ERROR(err);
    long err = file.writeCompressedData(data, blockId);
    if (!err)
        err = file.commit();
    if (err) {
        file.discard();
        return ZIQ_PASS_ERROR(err);
    }
    return 0;
}

long CPresetManager::reportSaveFailure(long err, CString const& path, char const* failCommand)
{
    CConsole::logLine(getFullName(), "'%s' was not written.", reinterpret_cast<char const*>(path.convertToUTF8().data));
    long const failure = createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                                         "@ziqstr_CPresetManager_saveFile_NotWritten '%1' was not written; a file "
                                         "there before is kept.",
                                         path);
    if (long commandErr = runCommand(CString(failCommand), nullptr)) {
        logAndDrop(failure);
        return ZIQ_PASS_OBJECT_ERROR(commandErr);
    }
    return failure;
}

long CPresetManager::saveBlock(CString const& path, CBuffer<unsigned char, 48, CZiqMemAllocator> const& data,
                               int blockId, char const* failCommand)
{
    CFileWriter file;
    if (long err = writeBlockFile(file, path, data, blockId))
        return reportSaveFailure(err, path, failCommand);
    return 0;
}

long CPresetManager::savePreset(CString const& path, CBuffer<unsigned char, 48, CZiqMemAllocator> const& data)
{
    return saveBlock(path, data, BlockIdPreset, CPresetEvents::ErrorPresetSave);
}

long CPresetManager::saveBank(CString const& path, CBuffer<unsigned char, 48, CZiqMemAllocator> const& data)
{
    return saveBlock(path, data, BlockIdBank, CPresetEvents::ErrorBankSave);
}

} // namespace ziq
