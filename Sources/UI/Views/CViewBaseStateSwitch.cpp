/*
 * Switches the set of active state names and rebuilds the view's attributes from them: setState,
 * unsetState and toggleState edit activeStates and call parseState. parseState starts from
 * baseAttributes, overlays the attributes of each registered active state, and sends each merged
 * key down its path: opacity, width and height to eased transitions, color-state and
 * image-set-range to a cross-fade of looks, anything else written at once.
 */
#include "Core/App/CErrorCodeInfo.h"
#include "UI/Views/CViewBaseState.h"
#include "UI/Views/CViewEvents.h"

namespace ziq {

namespace {

// An empty tail always matches, so an empty color-state text leaves the merged one as it is.
bool endsWith(CString const& text, CString const& tail)
{
    int const n = text.getLength();
    int const m = tail.getLength();
    if (m > n)
        return false;
    for (int i = 0; i < m; ++i)
        if (text[n - m + i] != tail[i])
            return false;
    return true;
}

} // namespace

long CViewBaseState::setState(CString const& names, bool isImmediate)
{
    if (names.isEmpty())
        return 0;
    CStructArray<CString, 32> pieces;
    names.split(pieces, ' ', true);
    for (int i = 0; i < pieces.getItemCount(); ++i)
        activeStates[pieces[i]] = true;
    if (long err = parseState(isImmediate))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CViewBaseState::unsetState(CString const& names, bool isImmediate)
{
    if (names.isEmpty())
        return 0;
    CStructArray<CString, 32> pieces;
    names.split(pieces, ' ', true);
    for (int i = 0; i < pieces.getItemCount(); ++i)
        activeStates.erase(pieces[i]);
    if (long err = parseState(isImmediate))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CViewBaseState::toggleState(CString const& name, bool isImmediate)
{
    if (name.isEmpty())
        return 0;
    // The whole text is looked up as one key: with "Hover" active, toggling "Hover" unsets it,
    // otherwise sets it; both reparse.
    long err = activeStates.findNode(name) ? unsetState(name, isImmediate) : setState(name, isImmediate);
    if (err)
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CViewBaseState::onSetState(CAttributeMap& params)
{
    CString const names = params[CViewEventKeys::State].getString();
    if (long err = setState(names, false))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CViewBaseState::onUnsetState(CAttributeMap& params)
{
    CString const names = params[CViewEventKeys::State].getString();
    if (long err = unsetState(names, false))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CViewBaseState::parseState(bool isImmediate)
{
    // Names switched before the children exist wait for initChilds.
    if (getState() < StateChildsDone)
        return 0;

    // Each parse starts over from baseAttributes, so a key only a dropped state set returns to its
    // base value, or keeps its last written value when the base lacks it.
    CAttributeMap merged(baseAttributes);
    double duration = readDuration(baseAttributes["duration"].getString(), "duration");
    double morphDuration = readDuration(baseAttributes["morph-duration"].getString(), "morph-duration");

    CString stateNames;
    CAttributeMap stateAttrs;
    for (auto it = activeStates.begin(); it != activeStates.end(); ++it) {
        if (!stateNames.isEmpty())
            stateNames += " ";
        stateNames += it->key;
        // A name with no registered view-state still counts in stateNames, and so in the look, but
        // adds no attributes.
        auto* registered = viewStates.findNode(it->key);
        if (!registered)
            continue;
        if (long err = getViewStateAttrs(registered->value, stateAttrs))
            return ZIQ_PASS_OBJECT_ERROR(err);
        // Each registered state replaces both durations in turn, so the last one in activeStates'
        // order decides them.
        duration = stateAttrs["duration"].getDouble(0.0);
        morphDuration = stateAttrs["morph-duration"].getDouble(0.0);
        for (auto at = stateAttrs.begin(); at != stateAttrs.end(); ++at) {
            if (at->key == "duration" || at->key == "morph-duration")
                continue;
            CAttribute& target = merged[at->key];
            // Base "Button" with an active "Hover" gives "ButtonHover", a second "Hover" leaves
            // it, and "/Pressed" replaces the whole text with "Pressed".
            if (at->key == "color-state") {
                CString const text = at->value.getString();
                if (!text.isEmpty() && text[0] == '/') {
                    target.assignOptimal(text.substr(1));
                } else {
                    // A word the merged text already ends in is not doubled:
                    // "HoverHover" is in no palette.
                    CString current = target.getString();
                    if (!endsWith(current, text))
                        target.assignOptimal(current + text);
                }
                continue;
            }
            target.assignValues(at->value);
        }
    }
    if (isImmediate)
        duration = morphDuration = 0.0;

    // The look keeps the settled look's color and image unless merged sets them; its names are the
    // current active set.
    CMorphState look = morphTransition.fromState;
    look.stateNames = stateNames;
    bool isMorphNeeded = false;
    for (auto it = merged.begin(); it != merged.end(); ++it) {
        CString const text = it->value.getString();
        long err = 0;
        if (it->key == "color-state") {
            look.colorState = text;
            isMorphNeeded = true;
        } else if (it->key == "image-set-range") {
            look.imageSetRange = text;
            isMorphNeeded = true;
        } else if (it->key == "opacity") {
            // A start that finishes at once runs the state-ready commands itself, so one parse may
            // run them more than once.
            err = startSimpleTransition(simpleTransitions.opacityTransition, it->key, text, duration);
        } else if (it->key == "width") {
            err = startSimpleTransition(simpleTransitions.widthTransition, it->key, text, duration);
        } else if (it->key == "height") {
            err = startSimpleTransition(simpleTransitions.heightTransition, it->key, text, duration);
        } else {
            err = setAttribute(it->key, text, true);
        }
        if (err)
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    // With neither color-state nor image-set-range merged, no cross-fade starts even if the names
    // changed.
    if (isMorphNeeded) {
        if (long err = startMorphTransition(look, morphDuration))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    return 0;
}

} // namespace ziq
