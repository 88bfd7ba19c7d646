/*
 * A terminal process base whose members, as written here, keep no modules or crossfades: init
 * succeeds with 0, clear goes to the base class, a crossfade never starts, no module is handed out
 * and no parameter concerns a module.
 */
#include "Audio/CAudioProcessTerminalBase.h"

namespace ziq {

CAudioProcessTerminalBase::CAudioProcessTerminalBase() {}

CAudioProcessTerminalBase::~CAudioProcessTerminalBase() {}

long CAudioProcessTerminalBase::init()
{
    return 0;
}

void CAudioProcessTerminalBase::clear()
{
    CAudioProcessBase::clear();
}

void CAudioProcessTerminalBase::update() {}

void CAudioProcessTerminalBase::updateModules() {}

bool CAudioProcessTerminalBase::startCrossfade(CModule&)
{
    return false;
}

void CAudioProcessTerminalBase::processCrossfade(CModule&) {}

// Fills the first count output pointers with null and leaves the second array untouched; a count
// of 0 or less writes nothing.
void CAudioProcessTerminalBase::findBlockPtrs(const CAudioBlock*** out, const CAudioBlock***, int count, int)
{
    for (int i = 0; i < count; ++i)
        out[i] = nullptr;
}

void CAudioProcessTerminalBase::updateProcessSeq() {}

void CAudioProcessTerminalBase::regModuleParam(int, CAudioParamStorageP*&) {}

void CAudioProcessTerminalBase::publishModuleBlocks() {}

void CAudioProcessTerminalBase::processCrossfades() {}

// Always null, and retireModule ignores whatever it is given.
CAudioModule* CAudioProcessTerminalBase::takeModule()
{
    return nullptr;
}

void CAudioProcessTerminalBase::retireModule(CAudioModule*) {}

void CAudioProcessTerminalBase::endCrossfade(CModule&, bool) {}

void CAudioProcessTerminalBase::endAllCrossfades(bool) {}

void CAudioProcessTerminalBase::rebuildModuleBlocks() {}

void CAudioProcessTerminalBase::publishOutputConfig() {}

void CAudioProcessTerminalBase::updateAfterConfigChange() {}

void CAudioProcessTerminalBase::updateAfterParamChange() {}

bool CAudioProcessTerminalBase::isConcerned(const ModuleParam&, const CAudioModule&) const
{
    return false;
}

void CAudioProcessTerminalBase::setAllParamFlags(CAudioModule&, bool) const {}

} // namespace ziq
