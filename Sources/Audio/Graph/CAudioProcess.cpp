// The composite's set-up, bypass queries, run and lifecycle.
#include "Audio/Graph/CAudioProcess.h"

#include "Audio/Params/CAudioEvent.h"
#include "Audio/Graph/CAudioProcessBypassState.h"
#include "Audio/Graph/CAudioProcessDef.h"
#include "Audio/Graph/CAudioProcessLinkDef.h"
#include "Audio/Graph/CAudioProcessLinkState.h"
#include "Core/App/CErrorCodeInfo.h"

namespace ziq {

// The composite has no outputs of its own: attachDownlink forwards its downlinks to the child
// outputs, or routes its input straight on while there are none. Marking the links dirty makes the
// first pull build the links.
CAudioProcess::CAudioProcess()
{
    hasOwnOutputs = false;
    markLinksDirty();
}

CAudioProcess::~CAudioProcess()
{
    // The lists of raw pointers into the records and states go first, before the owning containers
    // delete what those pointers name.
    runList.clear();
    activeProcesses.clear();
    bypassStateMap.clear();
    for (int i = bypassStates.getItemCount() - 1; i >= 0; --i)
        bypassStates[i].reset();
    bypassStates.clear();
    for (int i = linkStates.getItemCount() - 1; i >= 0; --i)
        linkStates[i].reset();
    linkStates.clear();
    processList.clear();
    processes.clear();
    outputLinks.clear();
}

CAudioProcessDef const* CAudioProcess::getProcessDef() const
{
    // Null when def is absent or of another class, and init then fails.
    return dynamic_cast<CAudioProcessDef const*>(def);
}

void CAudioProcess::markLinksDirty()
{
    linksDirty = true;
    // The re-link happens in the event step of the next pull.
    hasEvents = true;
}

long CAudioProcess::init()
{
    if (long err = CAudioProcessBase::init())
        return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, getName());
    CAudioProcessDef const* processDef = getProcessDef();
    if (!processDef)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getName(),
                               "@ziqstr_CAudioProcess_init_ProcessDefClassInvalid Audio process def of invalid class "
                               "supplied.");
    // Children are added in definition order, which fixes their creation numbers, and prototypes
    // get no record. A duplicate name stops init and leaves the children added so far in place.
    for (int i = 0; i < processDef->childDefs.getItemCount(); ++i) {
        CAudioProcessDefBase const* child = processDef->childDefs[i];
        if (child->isPrototype)
            continue;
        if (long err = addProcess(child, child->getStringAttribute("name")))
            return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, getName());
    }
    for (int i = 0; i < processDef->linkStateDefs.getItemCount(); ++i)
        addLinkState(processDef->linkStateDefs[i]);
    for (int i = 0; i < processDef->bypassStateDefs.getItemCount(); ++i)
        addBypassState(processDef->bypassStateDefs[i]);
    return 0;
}

long CAudioProcess::addProcess(CAudioProcessDefBase const* processDef, CString const& processName)
{
    // insertNode yields the existing entry for a known name, so an entry that already holds a
    // record means a duplicate.
    CPtrKeeper<CProcessDef*>& entry = processes.insertNode(processName)->value;
    if (entry)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getName(),
                               "@ziqstr_CAudioProcess_addProcess_DupeName Duplicate audio process name '%1'.",
                               processName);
    auto* record = new CProcessDef;
    record->name = getName() + "." + processName;
    record->isNode = processDef->getTag() == NodeTag;
    record->def = processDef;
    // The creation number keys the active set and so orders children that do not feed each other.
    // No process object is made here, only once a connected link touches the child.
    record->order = nextOrder++;
    entry.reset(record);
    processList.add(record);
    markLinksDirty();
    return 0;
}

CAudioProcess::CProcessDef* CAudioProcess::removeProcess(CString const& processName)
{
    auto* node = processes.findNode(processName);
    if (!node || !node->value)
        return nullptr;
    CProcessDef* record = node->value.get();
    // The record is only disabled and counted. It stays in every list, and the returned pointer
    // stays valid, until the next re-link purges it.
    record->isEnabled = false;
    ++removedCount;
    markLinksDirty();
    return record;
}

CAudioProcess::CProcessDef* CAudioProcess::findProcess(CString const& processName) const
{
    auto* node = processes.findNode(processName);
    if (!node || !node->value)
        return nullptr;
    CProcessDef* record = node->value.get();
    if (!record->isEnabled || isProcessBypassed(record->def))
        return nullptr;
    return record;
}

void CAudioProcess::addLinkState(CAudioProcessLinkStateDef const* stateDef)
{
    auto* state = new CAudioProcessLinkState;
    state->groupIndex = groupIndex;
    state->state = CAudioProcessLinkState::NoState;
    state->def = stateDef;
    linkStates.add().reset(state);
    // The link state's parameter name is used as given, unlike the bypass state names below.
    attachParamByName(*stateDef->paramName, state->param, false, false);
    markLinksDirty();
}

void CAudioProcess::addBypassState(CAudioProcessBypassStateDef const* stateDef)
{
    auto* state = new CAudioProcessBypassState;
    state->groupIndex = groupIndex;
    state->def = stateDef;
    bypassStates.add().reset(state);
    auto const expand = [&](CString const& path) { return def ? def->expandParamName(path, getName()) : path; };
    attachParamByName(expand(*stateDef->paramName), state->param, false, false);
    if (stateDef->hasAndParam())
        attachParamByName(expand(*stateDef->andParamName), state->andParam, false, false);
    // A later state with the same id takes over the map entry, while the earlier one stays in
    // bypassStates and still follows its events.
    bypassStateMap[stateDef->id] = state;
    markLinksDirty();
}

bool CAudioProcess::isProcessBypassed(CAudioProcessDefBase const* processDef) const
{
    // A child with no bypass state of its id is never bypassed.
    auto* node = bypassStateMap.findNode(processDef->bypassStateId);
    return node && node->value->isEnabled(stackIndex);
}

bool CAudioProcess::isProcessLinkBypassed(CAudioProcessLinkDef const* link) const
{
    // One enabled state among the link's ids is enough to bypass it.
    for (int i = 0; i < link->bypassStateIds.getItemCount(); ++i) {
        auto* node = bypassStateMap.findNode(link->bypassStateIds[i]);
        if (node && node->value->isEnabled(stackIndex))
            return true;
    }
    return false;
}

void CAudioProcess::update()
{
    for (CAudioEventListItem* item = events.getFirst(); item; item = item->next) {
        CAudioEvent const* event = item->event;
        for (int i = 0; i < linkStates.getItemCount(); ++i) {
            CAudioProcessLinkState& state = *linkStates[i];
            // A link state re-links only when its update reports a change.
            if (state.param.param == event->param && state.update(event->change))
                linksDirty = true;
        }
        for (int i = 0; i < bypassStates.getItemCount(); ++i) {
            CAudioProcessBypassState& state = *bypassStates[i];
            // Any change re-links, whether or not the outcome changes.
            if (state.param.param == event->param) {
                state.update(event->change, false);
                linksDirty = true;
            }
            if (state.andParam.param && state.andParam.param == event->param) {
                state.update(event->change, true);
                linksDirty = true;
            }
        }
    }
    // All queued events are consumed at once, and the re-link runs at most once, however many of
    // them changed links.
    events.clear();
    if (linksDirty) {
        linksDirty = false;
        updateLinks();
    }
}

void CAudioProcess::process()
{
    acquireInputData();
    // What the routes handed on holds references of its own.
    releaseInputData();
    // The run list already puts every child after the children that feed it.
    for (int i = 0; i < runList.getItemCount(); ++i)
        runList[i]->process();
}

void CAudioProcess::clear()
{
    CAudioProcessBase::clear();
    // The base empties this composite's delay lines, then each running child empties its own.
    for (int i = 0; i < runList.getItemCount(); ++i)
        runList[i]->clear();
}

void CAudioProcess::disconnect()
{
    // Children are disconnected first, but their records and process objects stay in the active
    // set.
    for (auto it = activeProcesses.begin(); it != activeProcesses.end(); ++it) {
        CProcessDef* record = it->value.record;
        if (record && record->process)
            record->process->disconnect();
    }
    CAudioProcessBase::disconnect();
}

} // namespace ziq
