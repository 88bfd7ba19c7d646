/*
 * Gives a placement view named states and per-event command lists, and routes the set-state,
 * unset-state and timer events to its own methods through static handlers. init records the view's
 * "color-state" and "image-set-range" in morphState and makes the from, to and next states of
 * morphTransition all equal to it; initChilds then runs parseState once the base class has set up
 * the children. addViewState gathers a state object's governed attributes and durations first, and
 * only then registers it and records the view's current value for each of those attributes in
 * baseAttributes. Running command walks form a chain through commandRuns that is flagged when a
 * command or the view itself goes away.
 */
#include "UI/Views/CViewBaseState.h"

#include <cmath>

#include "Core/App/CConsole.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/Objects/CObjectHandlers.h"
#include "UI/Views/CViewEvents.h"

namespace ziq {

namespace {

// Names a state may not govern: they describe the state object itself.
bool isReservedStateAttr(CString const& name)
{
    // "duration" and "morph-duration" are filled in by getViewStateAttrs itself, so state-attrs
    // may not name them.
    for (char const* reserved : {"full-name", "state-attrs", "state-name", "duration", "morph-duration"})
        if (name == reserved)
            return true;
    return false;
}

} // namespace

CViewBaseState::CViewBaseState() = default;

CViewBaseState::~CViewBaseState()
{
    // A command walk further up the stack must not touch this view again.
    for (CCommandRun* run = commandRuns; run; run = run->outer)
        run->viewGone = true;
}

void CViewBaseState::registerHandlers(CObjectHandlers& handlers)
{
    CViewBasePlacement::registerHandlers(handlers);
    handlers.regEvent(CViewEvents::SetState, &_onSetState);
    handlers.regEvent(CViewEvents::Timer, &_onTimer);
    handlers.regEvent(CViewEvents::UnsetState, &_onUnsetState);
}

long CViewBaseState::_onSetState(CObject* object, CAttributeMap& params)
{
    // The handlers are registered for this class only, so the object is cast without a check; the
    // same holds for the other two handlers.
    if (long err = static_cast<CViewBaseState*>(object)->onSetState(params))
        return ZIQ_PASS_ERROR(err);
    return 0;
}

long CViewBaseState::_onTimer(CObject* object)
{
    if (long err = static_cast<CViewBaseState*>(object)->onTimer())
        return ZIQ_PASS_ERROR(err);
    return 0;
}

long CViewBaseState::_onUnsetState(CObject* object, CAttributeMap& params)
{
    if (long err = static_cast<CViewBaseState*>(object)->onUnsetState(params))
        return ZIQ_PASS_ERROR(err);
    return 0;
}

double CViewBaseState::getTime()
{
    // The base class always reports time 0.
    return 0.0;
}

long CViewBaseState::init()
{
    if (long err = CViewBasePlacement::init())
        return ZIQ_PASS_OBJECT_ERROR(err);
    morphState.colorState = getStringAttribute("color-state");
    morphState.imageSetRange = getStringAttribute("image-set-range");
    // All three transition states start equal to the view's own state.
    morphTransition.fromState = morphState;
    morphTransition.toState = morphState;
    morphTransition.nextState = morphState;
    return 0;
}

long CViewBaseState::initChilds()
{
    if (long err = CViewBasePlacement::initChilds())
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = parseState(false))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

void CViewBaseState::addViewCommand(CString const& eventName, CObject* command)
{
    // The first use of an event name creates an empty list, and a command already in the list is
    // not added twice.
    auto& list = viewCommands[eventName];
    if (list.find(command) >= 0)
        return;
    list.add(command);
}

void CViewBaseState::removeViewCommand(CString const& eventName, CObject* command)
{
    // Every running walk is updated before the map lookup, so the walks lose the command even when
    // eventName has no list.
    for (CCommandRun* run = commandRuns; run; run = run->outer) {
        if (run->command == command)
            run->commandGone = true;
        int const at = run->reached.find(command);
        if (at >= 0)
            run->reached.erase(at);
    }
    auto* node = viewCommands.findNode(eventName);
    if (!node)
        return;
    int at = node->value.find(command);
    if (at >= 0)
        node->value.erase(at);
    // An emptied list is removed, so the map keeps no empty entries.
    if (node->value.isEmpty())
        viewCommands.eraseNode(node);
}

long CViewBaseState::addViewState(CString const& stateName, CObject* state)
{
    // Gathered before registering: a state whose set cannot be gathered
    // would make every later application of this view fail.
    CAttributeMap attrs;
    if (long err = getViewStateAttrs(state, attrs))
        return ZIQ_PASS_OBJECT_ERROR(err);
    viewStates[stateName] = state;
    for (auto it = attrs.begin(); it != attrs.end(); ++it) {
        if (it->key == "state-name")
            continue;
        // Each governed attribute, "duration" and "morph-duration" included, records the view's
        // value at the time the state is added.
        baseAttributes[it->key].assignOptimal(getStringAttribute(it->key));
    }
    return 0;
}

void CViewBaseState::removeViewState(CString const& stateName, CObject const* state)
{
    auto* node = viewStates.findNode(stateName);
    // The entry is erased only if it still holds this state object, so removing a state that was
    // replaced under the same name leaves the newer one.
    if (node && node->value == state)
        viewStates.eraseNode(node);
}

double CViewBaseState::readDuration(CString const& text, char const* attrName) const
{
    // A text that does not read gives 0 seconds.
    double const seconds = text.getDouble(0.0);
    if (std::isfinite(seconds))
        return seconds;
    // An endless transition would never reach its target nor "state-ready".
    CConsole::logLine(getFullName(), "Transition '%s' is not a finite time, using 0", attrName);
    return 0.0;
}

long CViewBaseState::getViewStateAttrs(CObject const* stateObject, CAttributeMap& attrs)
{
    // The map is cleared first. On an error it may be left partly filled, and addViewState then
    // discards it.
    attrs.clear();
    CStructArray<CString, 32> names;
    stateObject->getStringAttribute("state-attrs").split(names, ' ', false);
    // A state that governs no attribute is an error, and the state is not registered.
    if (names.getItemCount() == 0)
        return createErrorCode(
            0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
            "@ziqstr_CViewBaseState_addViewState_NoStateAttrs The state-attrs attribute is empty in %1",
            stateObject->getFullName());
    attrs["duration"] = readDuration(stateObject->getStringAttribute("duration"), "duration");
    attrs["morph-duration"] = readDuration(stateObject->getStringAttribute("morph-duration"), "morph-duration");
    for (int i = 0; i < names.getItemCount(); ++i) {
        CString const& name = names[i];
        // A single reserved name rejects the whole state.
        if (isReservedStateAttr(name))
            return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                                   "@ziqstr_CViewBaseState_addViewState_ReservedStateName Reserved attribute name "
                                   "specified in state-attrs in %1",
                                   stateObject->getFullName());
        attrs[name].assignOptimal(stateObject->getStringAttribute(name));
    }
    return 0;
}

CString CViewBaseState::getWindowName()
{
    // The root view is known once init has run; before that there is no
    // window to listen to.
    return rootPlacement ? rootPlacement->getStringAttribute("window") : CString();
}

void CViewBaseState::requestRedrawAll()
{
    // Forwards to redrawAll, which marks this view only and not its children.
    redrawAll();
}

} // namespace ziq
