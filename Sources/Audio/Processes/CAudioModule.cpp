/*
 * Default bodies of the module base: init, clear, update and regParam0 do nothing. bindParam
 * records a slot's changed flag and registers the storage with the owner, and the destructor drops
 * held output blocks.
 */
#include "Audio/Processes/CAudioModule.h"

#include "Audio/Params/CAudioParamStorageP.h"
#include "Audio/Graph/CAudioProcessTerminalBase.h"

namespace ziq {

CAudioModule::~CAudioModule()
{
    releaseOutputs();
}

long CAudioModule::init()
{
    return 0;
}

void CAudioModule::clear() {}

void CAudioModule::update() {}

void CAudioModule::regParam0() {}

void CAudioModule::bindParam(int index, CAudioParamStorageP*& storage, bool& changed)
{
    // An index outside the flag table leaves the flag unbound, yet the owner still gets the slot.
    if (index >= 0 && index < paramFlags.getSize())
        paramFlags[index] = &changed;
    if (owner)
        owner->regModuleParam(index, storage);
}

double CAudioModule::getParamValue(const CAudioParamStorageP* storage, double fallback, int component) const
{
    if (!storage || !storage->isInfoSet)
        return fallback;
    const int group = storage->info.isSingleGroup ? 0 : channelGroup;
    const int element = storage->info.isSingleElement ? 0 : stackIndex;
    const int size = storage->info.elementSize > 0 ? storage->info.elementSize : 1;
    // Example: element size 2, stackIndex 3 and component 1 read number 7 of the group; a
    // single-element storage reads element 0.
    return storage->getElementValue(group, element * size + component, fallback);
}

void CAudioModule::setParamFlagCount(int n)
{
    paramFlags.reset(n < 0 ? 0 : n);
    for (int i = 0; i < paramFlags.getSize(); ++i)
        paramFlags[i] = nullptr;
}

void CAudioModule::releaseOutputs()
{
    for (CAudioBlock& b : outputs) {
        b.data.release();
        b.data = dspblk();
    }
}

} // namespace ziq
