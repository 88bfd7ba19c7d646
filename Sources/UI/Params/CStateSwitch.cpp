// The state switch: its states, their application and the replacement of
// its targets. The condition language is in CStateSwitchConditions.cpp.
#include "UI/Params/CStateSwitch.h"

#include "Core/App/CConsole.h"
#include "Core/App/CErrorCodeInfo.h"
#include "UI/Params/CParamBridge.h"
#include "UI/Params/CUIParam.h"

namespace ziq {

namespace {

// Passes of one update that a state's own writes may ask for before the
// switch gives up (a state feeding a parameter it watches would never end).
constexpr int MaxUpdatePasses = 16;

bool isReservedName(CString const& name)
{
    return name == "full-name" || name == "if" || name == "state-attrs" || name == "state-tag" ||
           name == "state-target";
}

int findChildIndex(CObject const* parent, CObject const* child)
{
    for (int i = 0; i < parent->getChildCount(); ++i) {
        if (parent->getChild(i) == child)
            return i;
    }
    return parent->getChildCount();
}

} // namespace

// The members go in reverse order: the UI parameter entries, the targets
// and the states last first, then the texts.
CStateSwitch::~CStateSwitch() = default;

CObject* CStateSwitch::create()
{
    return new CStateSwitch;
}

long CStateSwitch::initChilds()
{
    if (long code = CObject::initChilds())
        return ZIQ_PASS_OBJECT_ERROR(code);

    CStructArray<CString, 32> paths;
    getStringAttribute("target").split(paths, ' ', true);
    for (int i = 0; i < paths.getItemCount(); ++i)
        targets.add().bindRequired(this, paths[i], CString::EmptyString, nullptr, CString::EmptyString);
    defaultBridge = getStringAttribute("bridge");

    if (long code = registerState(this))
        return ZIQ_PASS_OBJECT_ERROR(code);
    // Applied once before the switch counts as complete.
    if (long code = updateFromUIParam(true))
        return ZIQ_PASS_OBJECT_ERROR(code);
    return 0;
}

long CStateSwitch::registerState(CObject* object)
{
    if (object->getTag() == DataTag) {
        if (long code = registerStateData(object))
            return ZIQ_PASS_OBJECT_ERROR(code);
    }
    // Children made while walking (the UI parameters of conditions) are
    // visited too; they hold no states.
    for (int i = 0; i < object->getChildCount(); ++i) {
        if (long code = registerState(object->getChild(i)))
            return ZIQ_PASS_OBJECT_ERROR(code);
    }
    return 0;
}

long CStateSwitch::registerStateData(CObject* data)
{
    CString const condition = data->getStringAttribute("if");
    CString const tag = data->getStringAttribute("state-tag");
    CString const target = data->getStringAttribute("state-target");
    CStructArray<CString, 32> names;
    data->getStringAttribute("state-attrs").split(names, ' ', true);
    if (names.isEmpty() && tag.isEmpty())
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CStateSwitch_registerState_NoStateAttrs Both state-attrs and state-tag are "
                               "empty in %1",
                               data->getFullName());

    CAttributeMap recorded;
    for (int i = 0; i < names.getItemCount(); ++i) {
        if (isReservedName(names[i]))
            return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                                   "@ziqstr_CStateSwitch_registerState_ReservedStateName Reserved attribute name "
                                   "specified in state-attrs in %1",
                                   data->getFullName());
        recorded.insertNode(names[i])->value.assignOptimal(data->getStringAttribute(names[i]));
    }

    CState* state = &defaultState;
    if (!condition.isEmpty()) {
        state = &states.add();
        if (long code = buildExpression(condition, state->expression))
            return ZIQ_PASS_OBJECT_ERROR(code);
    }
    if (!tag.isEmpty())
        state->tag = tag;
    CAttributeMap& attributes = state->targetAttributes[target];
    for (auto it = recorded.begin(); it != recorded.end(); ++it)
        attributes.insertNode(it->key)->value.assignValues(it->value);
    return 0;
}

void CStateSwitch::registerParam(CUIParam* param)
{
    // A UI parameter without a bridge (a shared or simple value placed here
    // by the document) has nothing a condition could name.
    if (CParamBridge const* bridge = param->getBridge())
        uiParamsByBridge[bridge->getFullName()] = param;
}

void CStateSwitch::activateParam(CUIParam*) {}

void CStateSwitch::deactivateParam(CUIParam*) {}

long CStateSwitch::updateParamState(CUIParam*, int, int)
{
    if (long code = updateFromUIParam(false))
        return ZIQ_PASS_OBJECT_ERROR(code);
    return 0;
}

CUIParam* CStateSwitch::getUIParam(CString const& bridgeFullName) const
{
    auto* found = uiParamsByBridge.findNode(bridgeFullName);
    return found ? found->value.get() : nullptr;
}

void CStateSwitch::performRemoveChild(CObject* child)
{
    for (auto it = uiParamsByBridge.begin(); it != uiParamsByBridge.end();)
        it = static_cast<CObject*>(it->value.get()) == child ? uiParamsByBridge.erase(it) : ++it;
    CObject::performRemoveChild(child);
}

long CStateSwitch::updateFromUIParam(bool force)
{
    if (getState() < StateComplete && !force)
        return 0;
    if (isUpdating) {
        isUpdateAgain = true;
        return 0;
    }
    isUpdating = true;
    long result = 0;
    int pass = 0;
    do {
        isUpdateAgain = false;
        CArray<int, 32> holding;
        for (int i = 0; i < states.getItemCount(); ++i) {
            if (evaluateExpression(states[i].expression))
                holding.add(i);
        }
        if (holding.isEmpty()) {
            result = applyState(defaultState);
        } else {
            for (int i = 0; !result && i < holding.getItemCount(); ++i)
                result = applyState(states[holding[i]]);
        }
    } while (!result && isUpdateAgain && ++pass < MaxUpdatePasses);
    if (!result && isUpdateAgain)
        CConsole::logLine(getFullName(), "State switch did not settle after %i passes", MaxUpdatePasses);
    isUpdating = false;
    isUpdateAgain = false;
    return result ? ZIQ_PASS_OBJECT_ERROR(result) : 0;
}

long CStateSwitch::applyState(CState const& state)
{
    if (!state.tag.isEmpty()) {
        if (long code = replaceObject(state.tag))
            return ZIQ_PASS_OBJECT_ERROR(code);
    }
    for (auto it = state.targetAttributes.begin(); it != state.targetAttributes.end(); ++it) {
        CStructArray<CString, 32> paths;
        it->key.split(paths, ' ', true);
        for (int i = 0; i < paths.getItemCount(); ++i) {
            CObject* object = findObjectInternal(paths[i]);
            if (!object)
                return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                                       "@ziqstr_CObject_findObjectChecked_FindError Unable to find object '%1' ('%2')",
                                       paths[i], buildObjectName(paths[i]));
            if (long code = object->setAttributes(it->value, true))
                return ZIQ_PASS_OBJECT_ERROR(code);
        }
    }
    return 0;
}

long CStateSwitch::replaceObject(CString const& tag)
{
    if (tag == currentTag)
        return 0;
    // A target that cannot be found is skipped, never used; the others are
    // replaced and the first one missing is reported.
    long missing = 0;
    for (int i = 0; i < targets.getItemCount(); ++i) {
        CObject* old = targets[i].get();
        if (!old) {
            CString const path = targets[i].getObjectName();
            if (!missing)
                missing = createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                                          "@ziqstr_CObject_findObjectChecked_FindError Unable to find object '%1' "
                                          "('%2')",
                                          path, buildObjectName(path));
            continue;
        }
        if (long code = replaceTarget(targets[i], old, tag)) {
            logAndDrop(missing);
            return ZIQ_PASS_OBJECT_ERROR(code);
        }
    }
    currentTag = tag;
    return missing ? ZIQ_PASS_OBJECT_ERROR(missing) : 0;
}

long CStateSwitch::replaceTarget(CTarget<CObject*>& target, CObject* old, CString const& tag)
{
    CObject* parent = old->getParent();
    bool isOwnAncestor = false;
    for (CObject const* at = this; at && !isOwnAncestor; at = at->getParent())
        isOwnAncestor = at == old;
    if (!parent || isOwnAncestor)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CStateSwitch_replaceObject_OwnTarget Object '%1' holds the state switch and "
                               "cannot be replaced by it.",
                               old->getFullName());
    // What creation can refuse up front is checked before the old object
    // goes, so that a bad tag leaves it in place.
    if (!parent->isTemplateAvailable(tag))
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CObject_createChild_NoTemplate Run-time template '%1' does not exist.", tag);
    if (parent->isReadOnly())
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CObject_addChild_ReadOnly Error adding child to read-only object.");

    // The replacement is made under the old object's name while the old one
    // stands aside, still a child but answering to no name; it goes only
    // once the replacement is whole.
    int const place = findChildIndex(parent, old);
    int const before = parent->getChildCount();
    parent->removeNamedChild(old);
    CObject* made = nullptr;
    if (long code = parent->createChild(made, tag, old->getStringAttribute("name"), true, nullptr, nullptr)) {
        // A half-made object must not answer to the name: drop it and give
        // the name back to the old object.
        for (int i = parent->getChildCount() - 1; i >= before; --i)
            parent->getChild(i)->release();
        // Free again: the half-made object took its entry with it.
        parent->refileNamedChild(old);
        return ZIQ_PASS_OBJECT_ERROR(code);
    }
    old->release();
    parent->moveChild(made, place);
    target.bindRequired(this, made->getFullName(), CString::EmptyString, nullptr, CString::EmptyString);
    return 0;
}

} // namespace ziq
