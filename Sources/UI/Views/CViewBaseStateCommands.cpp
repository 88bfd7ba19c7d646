/*
 * Runs the command objects registered under an event name on this view, one at a time, each doing
 * its actions in a fixed order: raise an event on targets, set, unset and toggle states on a
 * target view, set or toggle an attribute, reset a shared attribute. runCommand walks the list,
 * runOneCommand checks a command's state conditions and performs its actions, runEventAction
 * builds the event map per target, and raiseBridged bounds bridged events. A CCommandRun per walk,
 * linked through commandRuns, lets the registries mark a command or the view as released while
 * actions run. Thread-local counters bound nesting depth, bridged events per main-loop pass and
 * bridged chains.
 */
#include "Core/App/CConsole.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/Objects/CObjectEventBridgeHandler.h"
#include "Core/Objects/CSharedAttribute.h"
#include "Platform/CPlatMainLoop.h"
#include "UI/Views/CViewBaseState.h"
#include "UI/Views/CViewEvents.h"

namespace ziq {

namespace {

// The texts of one command, read once when it is reached: an action may
// release the command object before the later actions run.
struct CCommandTexts {
    CString conditionSet;
    CString conditionUnset;
    CString runEvent;
    CString runEventTarget;
    CString runEventParams;
    CString forwardParams;
    bool isBridged = false;
    CString setState;
    CString stateTarget;
    CString unsetState;
    CString toggleState;
    CString setAttr;
    CString setAttrTarget;
    CString setAttrValue;
    CString toggleAttr;
    CString toggleAttrTarget;
    CString resetSharedAttr;

    explicit CCommandTexts(CObject const* command)
        : conditionSet(command->getStringAttribute("condition-state-set")),
          conditionUnset(command->getStringAttribute("condition-state-unset")),
          runEvent(command->getStringAttribute("run-event")),
          runEventTarget(command->getStringAttribute("run-event-target")),
          runEventParams(command->getStringAttribute("run-event-params")),
          forwardParams(command->getStringAttribute("run-event-forward-params")),
          isBridged(command->getBoolAttribute("is-run-event-bridged")),
          setState(command->getStringAttribute("set-state")), stateTarget(command->getStringAttribute("state-target")),
          unsetState(command->getStringAttribute("unset-state")),
          toggleState(command->getStringAttribute("toggle-state")), setAttr(command->getStringAttribute("set-attr")),
          setAttrTarget(command->getStringAttribute("set-attr-target")),
          setAttrValue(command->getStringAttribute("set-attr-value")),
          toggleAttr(command->getStringAttribute("toggle-attr")),
          toggleAttrTarget(command->getStringAttribute("toggle-attr-target")),
          resetSharedAttr(command->getStringAttribute("reset-shared-attr"))
    {
    }
};

// Commands run on the thread that owns their views; the depth of the
// chain now running there, across every view it passes through.
thread_local int chainDepth = 0;

// Bridged events raised by commands in the current main-loop pass.
thread_local uint64_t bridgedPass = 0;
// Reset by raiseBridged whenever the main loop's pump count differs from bridgedPass, so the cap
// and the once-only log lines hold per pass.
thread_local int bridgedInPass = 0;
thread_local bool isPassCutLogged = false;
thread_local bool isChainCutLogged = false;

// The chain link of a bridged event raised by a command travels with the
// event; while it is delivered, events its commands raise are one link on.
char const* const ChainAttribute = "command-chain-link";

// The link stamped on the event the bridge handler is delivering now, or 0 when nothing is being
// delivered or it has no link; an event raised from that delivery gets one more.
int deliveredLink()
{
    CAttributeMap const* delivering = CObjectEventBridgeHandler::getDelivering();
    auto const* link = delivering ? delivering->findNode(ChainAttribute) : nullptr;
    return link ? link->value.getInt(0) : 0;
}

} // namespace

long CViewBaseState::runCommand(CString const& eventName, CAttributeMap const* params)
{
    // A missing or empty list neither counts toward the depth nor is an error.
    auto* first = viewCommands.findNode(eventName);
    if (!first || first->value.isEmpty())
        return 0;
    // chainDepth is shared by the whole thread, so a walk on one view that runs an event whose
    // commands walk on another counts both; the 33rd nested walk fails here.
    if (chainDepth >= MaxCommandDepth)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CViewBaseState_runCommand_TooDeep Commands of event '%1' run into each other "
                               "without end.",
                               eventName);

    // The caller's text may belong to an object an action releases.
    CString const name = eventName;
    // Pushed on this view's commandRuns so removal code reached from an action can mark it; it is
    // popped below only while the view still exists.
    CCommandRun run;
    run.outer = commandRuns;
    commandRuns = &run;
    ++chainDepth;

    // The list is looked up afresh at every step: actions may release
    // commands (or empty and drop the list) and may append new ones, which
    // this run still reaches. Each object runs at most once.
    long err = 0;
    for (;;) {
        auto* node = viewCommands.findNode(name);
        if (!node)
            break;
        CObject* next = nullptr;
        // Picks the first command in list order this walk has not reached: with [A, B] where A
        // appends C, the steps run A, B, then C.
        for (int i = 0; i < node->value.getItemCount() && !next; ++i)
            if (run.reached.find(node->value[i]) < 0)
                next = node->value[i];
        if (!next)
            break;
        run.reached.add(next);
        run.command = next;
        run.commandGone = false;
        err = runOneCommand(run, params);
        // After the view is released, the next lookup would read its freed members, so the walk
        // stops.
        if (err || run.viewGone)
            break;
    }

    --chainDepth;
    // With the view gone, no member, not even commandRuns, may be touched, so the error is passed
    // with ZIQ_PASS_ERROR rather than the object form.
    if (run.viewGone)
        return err ? ZIQ_PASS_ERROR(err) : 0;
    commandRuns = run.outer;
    if (err)
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CViewBaseState::runOneCommand(CCommandRun& run, CAttributeMap const* params)
{
    // Copied first because any action may release run.command.
    CCommandTexts const texts(run.command);
    // A command with a condition is skipped while any transition of this view runs, whatever the
    // state.
    bool const isTransition = isSimpleTransitionRunning || isMorphTransitionRunning;
    if (!texts.conditionSet.isEmpty() && (!activeStates.findNode(texts.conditionSet) || isTransition))
        return 0;
    if (!texts.conditionUnset.isEmpty() && (activeStates.findNode(texts.conditionUnset) || isTransition))
        return 0;

    // After each action: a released view ends the walk, a released command
    // ends its own actions.
    auto stopped = [&run] { return run.viewGone || run.commandGone; };

    if (!texts.runEvent.isEmpty()) {
        if (long err = runEventAction(run, params))
            return err;
        if (stopped())
            return 0;
    }
    // Needs both state names and state-target; a target that is missing or not a state view is
    // skipped without error. Switching here is never immediate, so the target's durations apply.
    auto stateAction = [&](CString const& names, long (CViewBaseState::*action)(CString const&, bool)) -> long {
        if (names.isEmpty() || texts.stateTarget.isEmpty())
            return 0;
        auto* target = dynamic_cast<CViewBaseState*>(findObject(texts.stateTarget));
        if (!target)
            return 0;
        if (long err = (target->*action)(names, false))
            return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, run.viewGone ? CString() : getFullName());
        return 0;
    };
    if (long err = stateAction(texts.setState, &CViewBaseState::setState))
        return err;
    if (stopped())
        return 0;
    if (long err = stateAction(texts.unsetState, &CViewBaseState::unsetState))
        return err;
    if (stopped())
        return 0;
    if (long err = stateAction(texts.toggleState, &CViewBaseState::toggleState))
        return err;
    if (stopped())
        return 0;

    if (!texts.setAttr.isEmpty()) {
        // An absent or unresolved target falls back to this view.
        CObject* target = texts.setAttrTarget.isEmpty() ? nullptr : findObject(texts.setAttrTarget);
        if (!target)
            target = this;
        if (long err = target->setAttribute(texts.setAttr, texts.setAttrValue, true))
            return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, run.viewGone ? CString() : getFullName());
        if (stopped())
            return 0;
    }
    if (!texts.toggleAttr.isEmpty()) {
        CObject* target = texts.toggleAttrTarget.isEmpty() ? nullptr : findObject(texts.toggleAttrTarget);
        if (!target)
            target = this;
        int const value = target->getBoolAttribute(texts.toggleAttr) ? 0 : 1;
        if (long err = target->setAttribute(texts.toggleAttr, value, true))
            return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, run.viewGone ? CString() : getFullName());
        if (stopped())
            return 0;
    }
    if (!texts.resetSharedAttr.isEmpty()) {
        // A path that finds nothing, or no shared attribute, is skipped silently.
        if (auto* shared = dynamic_cast<CSharedAttribute*>(findObject(texts.resetSharedAttr))) {
            CString const def = shared->getStringAttribute("def-value");
            if (long err = shared->setValue(def))
                return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, run.viewGone ? CString() : getFullName());
        }
    }
    return 0;
}

long CViewBaseState::runEventAction(CCommandRun& run, CAttributeMap const* params)
{
    // Kept only to resolve the params object; each turn of the loop first checks it has not been
    // released.
    CObject* const command = run.command;
    CCommandTexts const texts(command);
    CStructArray<CString, 32> targets;
    // Space-separated paths resolved from this view; each target gets a freshly built map.
    texts.runEventTarget.split(targets, ' ', true);
    for (int t = 0; t < targets.getItemCount(); ++t) {
        if (run.viewGone || run.commandGone)
            return 0;
        CString const& path = targets[t];
        CObject* target = findObject(path);
        CObject* paramObject = texts.runEventParams.isEmpty() ? nullptr : command->findObject(texts.runEventParams);

        CAttributeMap map;
        if (paramObject) {
            for (int i = 0; i < paramObject->getChildCount(); ++i) {
                CObject const* child = paramObject->getChild(i);
                // The first child with another tag fails the whole action, including targets not
                // yet reached, and even when this target is missing.
                if (child->getTag() != "ui:param-data")
                    return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                                           "@ziqstr_CViewBaseState_runCommand_NoParamData Unexpected tag '%1', "
                                           "expected <param>.",
                                           child->getTag());
                CString const attr = child->getStringAttribute("attr");
                map[attr].assignOptimal(child->getStringAttribute("value"));
            }
            CString const popupTag = paramObject->getStringAttribute("popup-tag");
            if (!popupTag.isEmpty())
                map[CViewEventKeys::PopupTag].assignOptimal(popupTag);
        }
        // Named entries of the caller's params overwrite same-named param-data values; names the
        // caller lacks are left out.
        if (params && !texts.forwardParams.isEmpty()) {
            CStructArray<CString, 32> names;
            texts.forwardParams.split(names, ' ', true);
            for (int i = 0; i < names.getItemCount(); ++i)
                if (auto* found = params->findNode(names[i]))
                    map[names[i]].assignValues(found->value);
        }

        // A missing target is only logged; the others still run.
        if (!target) {
            CConsole::logLine(getFullName(), "Target not found: '%s' (command %s)", path.convertToASCII().c_str(),
                              texts.runEvent.convertToASCII().c_str());
            continue;
        }
        // raiseBridged reports no error, so bridged targets never stop the loop, while a plain
        // runEvent error ends the remaining targets.
        if (texts.isBridged) {
            raiseBridged(target, texts.runEvent, map);
            continue;
        }
        if (long err = target->runEvent(texts.runEvent, map))
            return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, run.viewGone ? CString() : getFullName());
    }
    return 0;
}

void CViewBaseState::raiseBridged(CObject* target, CString const& eventName, CAttributeMap& map)
{
    // The main loop's pump count identifies the pass; the first raise of a new pass resets the
    // count and both log flags.
    uint64_t const pass = CPlatMainLoop::instance().getPumpCount();
    if (pass != bridgedPass) {
        bridgedPass = pass;
        bridgedInPass = 0;
        isPassCutLogged = false;
        isChainCutLogged = false;
    }
    // The 257th raise in a pass and every later one in it are dropped, with one log line.
    if (bridgedInPass >= MaxBridgedPerPass) {
        if (!isPassCutLogged)
            CConsole::logLine(getFullName(),
                              "Commands raised more than %i bridged events in one pass; '%s' and later "
                              "ones are dropped",
                              MaxBridgedPerPass, eventName.convertToASCII().c_str());
        isPassCutLogged = true;
        return;
    }
    // Raised while no bridged event is being delivered, an event gets link 1; one raised from
    // delivering link 64 would be 65 and is dropped, so a chain holds at most 64 events.
    int const link = deliveredLink() + 1;
    if (link > MaxBridgedChain) {
        if (!isChainCutLogged)
            CConsole::logLine(getFullName(), "Bridged event '%s' dropped: a chain of %i raised by commands ends here",
                              eventName.convertToASCII().c_str(), MaxBridgedChain);
        isChainCutLogged = true;
        return;
    }
    ++bridgedInPass;
    map[ChainAttribute] = link;
    target->runEventBridged(getFullName(), eventName, map);
}

} // namespace ziq
