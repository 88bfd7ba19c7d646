// Activating a preset record read from a stream: refused unless it reads
// whole, carries this registry's identifier and every item fits; applied as
// one named undo step, and the current program is named after it.
#include "Audio/Registry/CAudioParamRegistry.h"

#include "Audio/Params/CAudioParam.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/Streams/CInputStream.h"

namespace ziq {

// The caller holds registrySync. The items are applied as changes to every element. The current
// program is then renamed to the preset's name within the same undo step; group 0 is used when
// every group was applied.
long CAudioParamRegistry::activatePreset(CAudioPreset const& preset, CAudioParamUndoData* undoData, bool withPersistent,
                                         int group)
{
    CAudioParamDist dist;
    dist.undoData = undoData;
    if (long err = activatePresetData(preset.items, false, withPersistent, dist, group, -1, false))
        return ZIQ_PASS_OBJECT_ERROR(err);
    setCurrentProgramNameNoSync(preset.name, false, true, true, this, undoData, group < 0 ? 0 : group);
    return 0;
}

CString CAudioParamRegistry::getGroupLabel(int group)
{
    // Without a group-names parameter groups are numbered from 1: group 2 shows as "3".
    if (!groupNamesParam)
        return CString::itos(group + 1);
    CSyncKeeper hold(groupNamesParam->sync);
    return groupNamesParam->getStringElement(0, group);
}

long CAudioParamRegistry::activatePreset(CInputStream& in, bool withPersistent, int group)
{
    CAudioPreset preset;
    if (long err = preset.importData(in))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (!isPresetCompatible(preset))
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CAudioParamRegistry_activatePreset_IncompatiblePreset Incompatible preset.");
    // No step is made without an undo object. The step is handed to the undo history only after a
    // successful activation, so a refused preset leaves no undo step.
    CPtrKeeper<CAudioParamUndoData*> step;
    if (paramUndo) {
        CString name = presetNaming + CString(" activate");
        if (group >= 0)
            name += CString(" (") + getGroupLabel(group) + CString(")");
        step.reset(new CAudioParamUndoData(name, false, -1));
    }
    {
        // The lock is released, and any rename left by the name bridge is applied, before the step
        // reaches the undo history.
        CRegistryLock hold(*this);
        if (long err = activatePreset(preset, step.get(), withPersistent, group))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    if (paramUndo)
        paramUndo->addUndoData(step.detach(), nullptr);
    return 0;
}

} // namespace ziq
