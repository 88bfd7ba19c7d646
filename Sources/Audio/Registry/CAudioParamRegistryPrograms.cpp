// The master registry's programs (the presets of its session bank), preset
// names "id:Display name", and the change event that tells subscribers
// about them.
#include "Audio/Registry/CAudioParamRegistry.h"

#include "Audio/Params/CAudioParam.h"

namespace ziq {

// Splits at the first colon found before any NUL. "id:Display name" gives "id" and "Display name",
// and "a:b:c" gives "a" and "b:c". With no colon, id is cleared and the whole string becomes the
// name.
void CAudioParamRegistry::separateIdAndName(CString const& fullName, CString& id, CString& name)
{
    int const length = fullName.getLength();
    for (int i = 0; i < length; ++i) {
        uint32_t const c = fullName[i];
        if (c == 0)
            break;
        if (c == ':') {
            // Copies first: id or name may be fullName itself.
            CString const before = fullName.substr(0, i);
            CString const after = fullName.substr(i + 1);
            id = before;
            name = after;
            return;
        }
    }
    // Copied before id is cleared, since id may be fullName itself.
    CString const whole = fullName;
    id.clear();
    name = whole;
}

// The source travels with the event, which lets the name bridge skip events the registry sent
// itself.
void CAudioParamRegistry::sendChangeEvent(void const* source)
{
    CBridgeEventData event{source, 0};
    sendBridgeEvent(&event);
}

// Counts factory presets, not session programs, and answers at least 1 once a factory bank exists.
// A non-master or bankless registry has 0.
int CAudioParamRegistry::getProgramCount() const
{
    if (!isMaster || !factoryBank)
        return 0;
    int const count = factoryBank->presets.getItemCount();
    return count > 0 ? count : 1;
}

int CAudioParamRegistry::getCurrentProgram()
{
    if (!isMaster)
        return 0;
    CRegistryLock hold(*this);
    return currentProgram;
}

CString CAudioParamRegistry::getCurrentProgramName()
{
    if (!isMaster)
        return CString();
    CRegistryLock hold(*this);
    return getProgramName(currentProgram);
}

CString CAudioParamRegistry::getProgramName(int index)
{
    if (!isMaster)
        return CString();
    CRegistryLock hold(*this);
    if (!sessionBank || index < 0 || index >= sessionBank->presets.getItemCount())
        return CString();
    return sessionBank->presets[index].name;
}

// current is set only when listing the session bank; factory listings and non-master registries
// leave it at -1.
void CAudioParamRegistry::getPresetNames(bool fromFactory, CStructArray<CString, 32>& names, int& current)
{
    names.clear();
    current = -1;
    if (!isMaster)
        return;
    auto copyNames = [&names](CAudioPresetBank const* bank) {
        int const count = bank ? bank->presets.getItemCount() : 0;
        names.setItemCount(count);
        for (int i = 0; i < count; ++i)
            names[i] = bank->presets[i].name;
    };
    if (fromFactory) {
        copyNames(factoryBank.get()); // never changes after init
        return;
    }
    CRegistryLock hold(*this);
    current = currentProgram;
    copyNames(sessionBank.get());
}

} // namespace ziq

namespace ziq {

// A newer call before the rename is applied overwrites pendingRename, so only the latest name
// lands.
void CAudioParamRegistry::renameCurrentProgramLater(CString const& fullName)
{
    {
        CSyncKeeper hold(renameSync);
        pendingRename = fullName;
        isRenamePending.store(true);
    }
    applyPendingRename();
}

void CAudioParamRegistry::applyPendingRename()
{
    // Whoever fails to take registrySync here leaves the rename to its
    // holder, which tries again after its own release; so a rename is never
    // lost and nobody waits for registrySync while holding a parameter lock.
    while (isRenamePending.load() && registrySync.tryLock()) {
        CString name;
        bool take = false;
        {
            CSyncKeeper hold(renameSync);
            take = isRenamePending.exchange(false);
            name = pendingRename;
        }
        // The exchange lets exactly one caller take each queued name. A rename queued meanwhile
        // sets the flag again and is taken on the next round of the loop.
        if (take && isMaster && sessionBank && currentProgram < sessionBank->presets.getItemCount()) {
            sessionBank->presets[currentProgram].name = name;
            sendChangeEvent(this);
        }
        registrySync.unlock();
    }
}

// Needs the registry lock and a session bank. Stores the live state into the outgoing program and
// parks its undo history in programUndoStates. The incoming program's parked history, possibly
// empty, becomes live. An out-of-range or already-current index changes nothing and answers false.
// Values of the new program are not applied here.
bool CAudioParamRegistry::switchProgramSlot(int program)
{
    int const count = sessionBank->presets.getItemCount();
    if (program < 0 || program == currentProgram || program >= count)
        return false;
    acquirePreset(sessionBank->presets[currentProgram], false, -1);
    if (paramUndo) {
        CSyncKeeper undoHold(paramUndo->undoSync);
        // Grown to the bank size before either index is used.
        programUndoStates.setItemCount(count);
        programUndoStates[currentProgram] = static_cast<CPtrKeeper<CAudioParamUndoState*>&&>(paramUndo->history);
        paramUndo->history = static_cast<CPtrKeeper<CAudioParamUndoState*>&&>(programUndoStates[program]);
        paramUndo->reportUndoChange();
    }
    currentProgram = program;
    return true;
}

// Errors from applying the program are only logged. The name parameter shows the display part, and
// the event carries the caller's source.
void CAudioParamRegistry::setCurrentProgram(int program, void* source)
{
    if (!isMaster || !sessionBank)
        return;
    CRegistryLock hold(*this);
    if (!switchProgramSlot(program))
        return;
    CAudioPreset const& incoming = sessionBank->presets[program];
    // Applying reads this copy rather than the stored program.
    CPresetItems const items = incoming.items;
    logError(activatePresetData(items, false, false, CAudioParamDist{}, -1, -1, false));
    if (presetNameParam) {
        CString id, name;
        separateIdAndName(incoming.name, id, name);
        presetNameParam->setStringElement(0, 0, name, this, nullptr, nullptr);
    }
    sendChangeEvent(source);
}

// True when the current program already has fullName, or when the first program bearing it is
// switched to. Only the slot and undo history move; its values are not applied.
bool CAudioParamRegistry::takeProgramNamed(CString const& fullName)
{
    if (!isMaster || !sessionBank)
        return false;
    CRegistryLock hold(*this);
    int const count = sessionBank->presets.getItemCount();
    if (currentProgram < count && sessionBank->presets[currentProgram].name == fullName)
        return true;
    for (int i = 0; i < count; ++i)
        if (sessionBank->presets[i].name == fullName)
            return switchProgramSlot(i);
    return false;
}

// Runs without taking the registry lock. renameProgram stores fullName in the current program, and
// setNameParam shows only its display part. A new undo step is made only when withUndo is set, no
// undoData is given and an undo manager exists; otherwise the edit joins undoData or has none.
void CAudioParamRegistry::setCurrentProgramNameNoSync(CString const& fullName, bool withUndo, bool renameProgram,
                                                      bool setNameParam, void* source, CAudioParamUndoData* undoData,
                                                      int group)
{
    if (isMaster && renameProgram && sessionBank && currentProgram < sessionBank->presets.getItemCount()) {
        sessionBank->presets[currentProgram].name = fullName;
        sendChangeEvent(source);
    }
    if (!setNameParam || !presetNameParam)
        return;
    CString id, name;
    separateIdAndName(fullName, id, name);
    if (!withUndo || undoData || !paramUndo) {
        presetNameParam->setStringElement(group, 0, name, this, undoData, nullptr);
        return;
    }
    auto* step = new CAudioParamUndoData(CString("Program name change"), false, -1);
    presetNameParam->setStringElement(group, 0, name, this, step, nullptr);
    paramUndo->addUndoData(step, nullptr);
}

void CAudioParamRegistry::setPresetName(int index, CString const& name, void* source)
{
    if (!isMaster || !sessionBank)
        return;
    CRegistryLock hold(*this);
    // Stored names always get this registry's id, so "Lead" becomes registryId followed by
    // ":Lead".
    CString const fullName = registryId + CString(":") + name;
    if (index == currentProgram) {
        setCurrentProgramNameNoSync(fullName, true, true, true, source, nullptr, 0);
    } else if (index >= 0 && index < sessionBank->presets.getItemCount()) {
        sessionBank->presets[index].name = fullName;
        sendChangeEvent(source);
    }
}

CAudioParamRegistryNameBridge::~CAudioParamRegistryNameBridge()
{
    setBridgeBase(nullptr, nullptr);
}

// Turns an edit of group 0 of the preset name parameter into a rename of the current program.
// Events sent by the registry itself are ignored, so its own renames do not loop back. The rename
// is deferred, so the registry lock is never awaited here.
void CAudioParamRegistryNameBridge::onEvent(CBridgeEventData const* data)
{
    CAudioParamRegistry* registry = owner;
    if (!registry || !data || data->sender == registry)
        return;
    auto const* event = static_cast<CAudioParamBridgeEventData const*>(data);
    CAudioParam* param = registry->presetNameParam;
    if (!param || !event->change || event->change->group != 0)
        return;
    CString fullName;
    {
        CSyncKeeper hold(param->sync);
        if (!param->isDefined())
            return;
        fullName = registry->registryId + CString(":") + param->getStringElement(0, 0);
    }
    registry->renameCurrentProgramLater(fullName);
}

} // namespace ziq
