// Interface only for now: the composite links and runs nothing yet.
#include "Audio/CAudioProcess.h"

#include "Audio/CAudioProcessBypassState.h"
#include "Audio/CAudioProcessLinkState.h"

namespace ziq {

// Every composite starts with hasOwnOutputs false.
CAudioProcess::CAudioProcess()
{
    hasOwnOutputs = false;
}

CAudioProcess::~CAudioProcess() = default;

long CAudioProcess::init() { return 0; }
// Clearing and disconnecting are the base class's alone; the composite adds nothing of its own to
// either.
void CAudioProcess::clear() { CAudioProcessBase::clear(); }
void CAudioProcess::update() {}
void CAudioProcess::process() {}
void CAudioProcess::disconnect() { CAudioProcessBase::disconnect(); }
// Adding reports success (0) without keeping the definition, so removeProcess and findProcess give
// null for any name afterwards.
long CAudioProcess::addProcess(CAudioProcessDefBase const*, CString const&) { return 0; }
CAudioProcess::CProcessDef* CAudioProcess::removeProcess(CString const&) { return nullptr; }
CAudioProcess::CProcessDef* CAudioProcess::findProcess(CString const&) const { return nullptr; }
void CAudioProcess::addLinkState(CAudioProcessLinkStateDef const*) {}
void CAudioProcess::addBypassState(CAudioProcessBypassStateDef const*) {}
// No process and no process link ever counts as bypassed, so callers treat every one as active.
bool CAudioProcess::isProcessBypassed(CAudioProcessDefBase const*) const { return false; }
bool CAudioProcess::isProcessLinkBypassed(CAudioProcessLinkDef const*) const { return false; }
void CAudioProcess::clearLinkRefs() {}
void CAudioProcess::createLinks() {}
void CAudioProcess::createLink(CProcessDef*, int, CProcessDef*, int) {}
void CAudioProcess::createNodeLinks(CProcessDef*, CProcessDef*, int) {}
// Every definition link is judged invalid, whatever definition is passed.
bool CAudioProcess::isDefLinkValid(CProcessDef*) { return false; }
void CAudioProcess::cleanupLinks() {}
void CAudioProcess::updateLinks() {}
void CAudioProcess::updateProcessLinks(CProcessDef*, CArray<CSrcLink>&) {}
void CAudioProcess::addActiveProcess(CProcessDef*) {}
void CAudioProcess::removeActiveProcess(CProcessDef*) {}
// No definition is returned for the composite; callers must handle null.
CAudioProcessDef const* CAudioProcess::getProcessDef() const { return nullptr; }
void CAudioProcess::markLinksDirty() {}
void CAudioProcess::computeRunOrder() {}
void CAudioProcess::purgeRemovedProcesses() {}
void CAudioProcess::createNodeLinks(CProcessDef*, CProcessDef*, int, int) {}
void CAudioProcess::createAutoLinks() {}
void CAudioProcess::createExplicitLinks() {}

} // namespace ziq
