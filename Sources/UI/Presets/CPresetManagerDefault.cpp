// The preset manager's default preset: the selected preset stored as the
// item every plug-in command object of the process follows. It always goes
// to the local store, the only one those readers look in.
#include "Audio/Registry/CAudioParamRegistry.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/Streams/CCompressedBlock.h"
#include "Core/Streams/CWriteSeqBuffer.h"
#include "UI/Presets/CPresetEvents.h"
#include "UI/Presets/CPresetManager.h"

namespace ziq {

long CPresetManager::onPresetSetDefault()
{
    // The preset the question named.
    CSelectionMark mark = takeAsked(CPresetEvents::PresetSetDefault, markSelection());
    if (mark.presetRow < 0)
        return 0;
    if (mark.bankIndex < 0) {
        // The session bank (or no bank chosen) and the factory bank live on
        // the audio side: the preset is stored when it comes back.
        CAction action;
        action.isSetDefault = true;
        requestPreset(action, mark.bankIndex == -1, mark.presetRow, -1);
        return 0;
    }
    if (!mark.hasPreset || !refreshForRead(mark, "Setting the default preset"))
        return 0;
    return storeDefaultPreset(sharedBanks[mark.bankIndex].presets[mark.presetRow]);
}

long CPresetManager::storeDefaultPreset(CAudioPreset const& preset)
{
    CWriteSeqBuffer out(2048);
    return storeDefaultPreset(preset, out);
}

long CPresetManager::storeDefaultPreset(CAudioPreset const& preset, CWriteSeqBuffer& out)
{
    // A cut record would become every new instance's state: nothing goes.
    if (long err = preset.exportData(out))
        return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CPresetManager_storeDefaultPreset_WriteError The default preset was not "
                               "stored: its record could not be written.");
    CAppData::CByteBuffer bytes;
    out.moveToBuffer(bytes);
    return setDefaultPreset(bytes);
}

long CPresetManager::setDefaultPreset(CAppData::CByteBuffer const& data)
{
    if (!AppDataLocal.setData(CString(CAudioParamRegistry::DefPresetItemName), data, this, BlockIdPreset))
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CPresetManager_setDefaultPreset_NotStored The default preset could not be "
                               "stored.");
    return 0;
}

} // namespace ziq
