// Presets and banks as records: the live state, a program or a factory
// preset written out; a bank read in over the session bank's programs; a
// factory preset applied as one undo step.
#include "Audio/Registry/CAudioParamRegistry.h"

#include "Audio/Params/CAudioParam.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/Streams/CInputStream.h"
#include "Core/Streams/COutputStream.h"

namespace ziq {

// Builds the error that the preset readers return for an out-of-range index, with the index
// formatted into the message.
long CAudioParamRegistry::failPresetIndex(int index)
{
    return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                           "@ziqstr_CAudioParamRegistry_acquirePreset_PresetIndexError Invalid preset index %1 "
                           "specified.",
                           CString::itos(index));
}

// Captures the live state of all groups into preset. It then copies each persistent parameter's
// value into every other program of the session bank, so the saved programs agree on those values.
// Keys with no member, or whose parameter is undefined or not persistent, stay different per
// program.
void CAudioParamRegistry::acquirePresetForBank(CAudioPreset& preset, bool copyName)
{
    acquirePreset(preset, copyName, -1);
    if (!sessionBank)
        return;
    // A saved bank carries the current persistent values in every program.
    int const count = sessionBank->presets.getItemCount();
    for (auto it = preset.items.begin(); it != preset.items.end(); ++it) {
        CAudioParam* param = findMember(it->key);
        bool persistent = false;
        if (param) {
            // The parameter's sync is held only while its definition and flags are read.
            CSyncKeeper hold(param->sync);
            persistent = param->isDefined() && param->info.isPersistent;
        }
        if (!persistent)
            continue;
        for (int i = 0; i < count; ++i) {
            // The current program is skipped; from acquireBank, preset is that program itself.
            if (i != currentProgram)
                sessionBank->presets[i].items[it->key] = it->value;
        }
    }
}

// Writes one preset to out. On a master with fromFactory set, a factory preset is exported as
// stored, without the registry lock. On a master otherwise, a session program is exported, with -1
// meaning the current one. A non-master ignores fromFactory and index and exports a fresh capture
// of the live state limited to group.
long CAudioParamRegistry::acquirePreset(bool fromFactory, int index, int group, COutputStream& out)
{
    if (isMaster && fromFactory) {
        if (!factoryBank || index < 0 || index >= factoryBank->presets.getItemCount())
            return failPresetIndex(index);
        if (long err = factoryBank->presets[index].exportData(out))
            return ZIQ_PASS_OBJECT_ERROR(err);
        return 0;
    }
    CRegistryLock hold(*this);
    if (isMaster) {
        if (index == -1)
            index = currentProgram;
        if (!sessionBank || index < 0 || index >= sessionBank->presets.getItemCount())
            return failPresetIndex(index);
        // Only the current program follows the live parameters, so it is refreshed first; other
        // programs are written as last stored.
        if (index == currentProgram)
            acquirePreset(sessionBank->presets[currentProgram], true, -1);
        if (long err = sessionBank->presets[index].exportData(out))
            return ZIQ_PASS_OBJECT_ERROR(err);
        return 0;
    }
    CAudioPreset live;
    acquirePreset(live, true, group);
    if (long err = live.exportData(out))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

// Exports a whole bank, but only on a master that has both banks; otherwise the error returns
// before any lock. The session path refreshes the current program and spreads persistent values
// into the other programs, so the stored programs change as well as the output.
long CAudioParamRegistry::acquireBank(bool fromFactory, COutputStream& out)
{
    if (!isMaster || !factoryBank || !sessionBank)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CAudioParamRegistry_acquireBank_NonMasterRegistry Acquiring bank in a "
                               "non-master registry is an error.");
    if (fromFactory) {
        if (long err = factoryBank->exportData(out))
            return ZIQ_PASS_OBJECT_ERROR(err);
        return 0;
    }
    CRegistryLock hold(*this);
    acquirePresetForBank(sessionBank->presets[currentProgram], true);
    if (long err = sessionBank->exportData(out))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

// Reads a bank and replaces the first min(incoming, session) programs. Incoming programs beyond
// that are dropped and extra session programs are kept. For example, 8 incoming over 16 session
// programs replaces 0..7 and keeps 8..15. The import runs before the master check and the lock, so
// a malformed stream touches nothing.
long CAudioParamRegistry::activateBank(CInputStream& in, bool withPersistent)
{
    CAudioPresetBank bank;
    if (long err = bank.importData(in))
        return ZIQ_PASS_OBJECT_ERROR(err);
    // Only the master registry has programs to replace.
    if (!isMaster || !sessionBank)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CAudioParamRegistry_activateBank_NonMasterRegistry Activating a bank in a "
                               "non-master registry is an error.");
    CRegistryLock hold(*this);
    int const newCount = bank.presets.getItemCount();
    int const count = sessionBank->presets.getItemCount();
    int const m = newCount < count ? newCount : count;
    for (int i = 0; i < m; ++i) {
        // Every identifier is checked before anything is written, so one foreign program leaves
        // the whole session bank unchanged.
        if (!isPresetCompatible(bank.presets[i]))
            return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                                   "@ziqstr_CAudioParamRegistry_activateBank_IncompatibleBank Incompatible bank.");
    }
    // For example, with currentProgram 3 and 2 incoming programs this is false: programs 0 and 1
    // change quietly and the live state stays.
    bool const replacesCurrent = newCount > currentProgram;
    // Every program taken over must apply whole, the live one now and the
    // others when switched to, or nothing is replaced.
    for (int i = 0; i < m; ++i) {
        if (long err = checkPresetData(bank.presets[i].items, withPersistent))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    // The undo store is sized to the session bank before it is indexed. Each replaced program
    // loses the history that belonged to its old contents.
    programUndoStates.setItemCount(count);
    for (int i = 0; i < m; ++i) {
        sessionBank->presets[i] = bank.presets[i];
        programUndoStates[i].reset();
    }
    // The live program was untouched, so only subscribers are told; no parameter changes.
    if (!replacesCurrent) {
        sendChangeEvent(this);
        return 0;
    }
    // The live program's history is cleared because its whole state is about to be replaced.
    if (paramUndo) {
        CSyncKeeper undoHold(paramUndo->undoSync);
        paramUndo->history.reset();
        paramUndo->reportUndoChange();
    }
    CAudioPreset const& current = sessionBank->presets[currentProgram];
    // Applies the new current program with no undo data and no group limit. The rename that
    // follows writes the same name back and sends the change event.
    if (long err = activatePresetData(current.items, false, withPersistent, CAudioParamDist{}, -1, -1, false))
        return ZIQ_PASS_OBJECT_ERROR(err);
    setCurrentProgramNameNoSync(current.name, false, true, true, this, nullptr, 0);
    return 0;
}

// Applies a factory preset as one undo step; bad indexes, non-master registries and a missing
// factory bank return silently. The step exists only with an undo manager. If applying fails, the
// error is logged and the step is never added.
void CAudioParamRegistry::activateFactoryPreset(int index)
{
    if (!isMaster || !factoryBank)
        return;
    CRegistryLock hold(*this);
    if (index < 0 || index >= factoryBank->presets.getItemCount())
        return;
    CPtrKeeper<CAudioParamUndoData*> step;
    if (paramUndo)
        step.reset(new CAudioParamUndoData(CString("ROM preset activate"), false, -1));
    if (long err = activatePreset(factoryBank->presets[index], step.get(), false, -1)) {
        logError(err);
        return;
    }
    if (paramUndo)
        paramUndo->addUndoData(step.detach(), nullptr);
}

} // namespace ziq
