// The master registry's programs (the presets of its session bank), preset
// names "id:Display name", and the change event that tells subscribers
// about them.
#include "Audio/CAudioParamRegistry.h"

namespace ziq {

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
    CString const whole = fullName;
    id.clear();
    name = whole;
}

void CAudioParamRegistry::sendChangeEvent(void const* source)
{
    CBridgeEventData event{source, 0};
    sendBridgeEvent(&event);
}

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
    CSyncKeeper hold(registrySync);
    return currentProgram;
}

CString CAudioParamRegistry::getCurrentProgramName()
{
    if (!isMaster)
        return CString();
    CSyncKeeper hold(registrySync);
    return getProgramName(currentProgram);
}

CString CAudioParamRegistry::getProgramName(int index)
{
    if (!isMaster)
        return CString();
    CSyncKeeper hold(registrySync);
    if (!sessionBank || index < 0 || index >= sessionBank->presets.getItemCount())
        return CString();
    return sessionBank->presets[index].name;
}

void CAudioParamRegistry::getPresetNames(bool fromFactory, CStructArray<CString, 32>& names, int& current)
{
    names.clear();
    current = -1;
    if (!isMaster)
        return;
    CSyncKeeper hold(fromFactory ? nullptr : &registrySync);
    CAudioPresetBank const* bank = fromFactory ? factoryBank.get() : sessionBank.get();
    if (!bank)
        return;
    if (!fromFactory)
        current = currentProgram;
    int const count = bank->presets.getItemCount();
    names.setItemCount(count);
    for (int i = 0; i < count; ++i)
        names[i] = bank->presets[i].name;
}

} // namespace ziq

namespace ziq {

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
        if (take && isMaster && sessionBank && currentProgram < sessionBank->presets.getItemCount()) {
            sessionBank->presets[currentProgram].name = name;
            sendChangeEvent(this);
        }
        registrySync.unlock();
    }
}

CAudioParamRegistryNameBridge::~CAudioParamRegistryNameBridge()
{
    setBridgeBase(nullptr, nullptr);
}

void CAudioParamRegistryNameBridge::onEvent(CBridgeEventData const*)
{
    // Follows the preset-name parameter once parameter writes send their changes.
}

} // namespace ziq
