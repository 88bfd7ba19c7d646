/*
 * Reads the attributes every process definition shares, files its parameter-related children,
 * expands relative parameter paths and builds running processes. init() reads and checks the
 * attributes, and initChilds() files direct children and those of each "core:object" group through
 * collectChild. createProcess() chooses the object's kind and places it; for a named process that
 * is neither a stack nor a band copy, it registers remappings before creating parameters and
 * filters, then runs the object's init().
 */
#include "Audio/Graph/CAudioProcessDefBase.h"

#include "Audio/CAudioEnv.h"
#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamAllocDef.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Params/CAudioParamDef.h"
#include "Audio/Params/CAudioParamFilter.h"
#include "Audio/Params/CAudioParamRemapDef.h"
#include "Audio/Graph/CAudioProcessBase.h"
#include "Core/App/CErrorCodeInfo.h"

namespace ziq {

long CAudioProcessDefBase::init()
{
    if (long err = CObject::init())
        return ZIQ_PASS_OBJECT_ERROR(err);
    isStacked = getBoolAttribute("is-stacked");
    isSmoothUpdate = getBoolAttribute("is-smooth-update");
    multibandFreqParam = &getStringAttribute("multiband-freq-param");
    multibandCountParam = &getStringAttribute("multiband-count-param");
    stackParam = &getStringAttribute("stack-param");
    stackIndexShift = getIntAttribute("stack-index-shift");
    // The shifted index still has room for a stack's positions in 32 bits.
    if (stackIndexShift < 0 || stackIndexShift > MaxStackIndexShift)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CAudioProcessDefBase_init_InvalidStackIndexShift Invalid stack index shift "
                               "value '%1' specified.",
                               CString::itos(stackIndexShift));
    isMultiband = getBoolAttribute("is-multiband");
    isChannelStack = getBoolAttribute("is-channel-stack");
    isTerminalWhole = getBoolAttribute("is-terminal-whole");
    isPrototype = getBoolAttribute("is-prototype");
    isOutOfOrder = getBoolAttribute("is-outoforder");
    bypassStateId = getIntAttribute("bypass-state-id");
    isWeightedInput = getBoolAttribute("is-weighted-input");
    isCompInput = getBoolAttribute("is-comp-input");
    return 0;
}

bool CAudioProcessDefBase::collectChild(CObject* child, CString const* group)
{
    // Grouped names get "." plus the group's name as prefix, so a parameter "gain" in group "eq"
    // is filed as ".eq.gain", a direct one as ".gain".
    const CString prefix = group ? CString(".") + *group : CString();
    // Slot bindings and remappings count only as direct children; inside a group they fall through
    // and are not filed.
    if (!group) {
        if (auto* alloc = dynamic_cast<CAudioParamAllocDef*>(child)) {
            // A later binding with the same index replaces the earlier one.
            paramAllocs[alloc->index] = alloc;
            return true;
        }
        if (auto* remap = dynamic_cast<CAudioParamRemapDef*>(child)) {
            paramRemaps.add(remap);
            return true;
        }
    }
    if (auto* filter = dynamic_cast<CAudioParamFilterDef*>(child)) {
        paramFilters.add(CFilterEntry(filter, prefix));
        return true;
    }
    if (auto* param = dynamic_cast<CAudioParamDef*>(child)) {
        params.add(CParamEntry(param, prefix + "." + child->getStringAttribute("name")));
        return true;
    }
    return false;
}

long CAudioProcessDefBase::initChilds()
{
    if (long err = CObject::initChilds())
        return ZIQ_PASS_OBJECT_ERROR(err);
    for (int i = 0; i < getChildCount(); ++i) {
        CObject* child = getChild(i);
        // Filed children and children of any other tag are not descended into.
        if (collectChild(child, nullptr) || child->getTag() != "core:object")
            continue;
        // A parameter group: its own children, one level deep.
        const CString& group = child->getStringAttribute("name");
        for (int k = 0; k < child->getChildCount(); ++k)
            collectChild(child->getChild(k), &group);
    }
    return 0;
}

CString CAudioProcessDefBase::expandParamName(CString const& name, CString const& base)
{
    const int length = name.getLength();
    // "/a.b" gives "a.b", ignoring base.
    if (length > 0 && name[0] == '/')
        return name.substr(1);
    CString w = base;
    int i = 0;
    // Example: base "main.eq.band" and name "^^gain" trim to "main.eq", then "main", giving
    // "main.gain"; once no dot past the start is left, the base becomes empty.
    for (; i < length && name[i] == '^'; ++i) {
        const int dot = w.rfindChar('.');
        w = dot > 0 ? w.substr(0, dot) : CString();
    }
    // A name of only "^", or an empty one, yields the trimmed base.
    if (i == length)
        return w;
    const CString rest = name.substr(i);
    // A rest starting with "." is joined without a second dot.
    if (rest[0] == '.')
        return w + rest;
    return w + "." + rest;
}

CAudioParamAllocDef const* CAudioProcessDefBase::findParamAlloc(int index) const
{
    auto* node = paramAllocs.findNode(index);
    return node ? node->value : nullptr;
}

CAudioParamDef const* CAudioProcessDefBase::findParamDef(CString const& name) const
{
    // Relative names carry a leading dot, so "eq.gain" finds a parameter of group eq.
    const CString relative = CString(".") + name;
    for (int i = 0; i < params.getItemCount(); ++i)
        if (params[i].second == relative)
            return params[i].first;
    return nullptr;
}

void CAudioProcessDefBase::createParams(CString const& processName, CAudioParamCollector* collector) const
{
    if (!collector)
        return;
    for (int i = 0; i < params.getItemCount(); ++i) {
        const CAudioParamDef* paramDef = params[i].first;
        // Only global parameters are created here.
        if (!paramDef->getParamInfo().isGlobal)
            continue;
        const CString fullName = processName + params[i].second;
        if (collector->isParamRemapped(fullName))
            continue; // it lives under the target name
        // Defaults reach the subscribers at once, so the slots bound next
        // start from them.
        CAudioParamDist const options{nullptr, nullptr, true};
        collector->getParam(fullName)->assignParamInfo(paramDef->getParamInfo(), nullptr, options);
    }
}

long CAudioProcessDefBase::createProcess(CPtrKeeper<CAudioProcessBase*>& out, CString const* name,
                                         CAudioProcessEnv* env, int groupIndex, int stackIndex,
                                         CDSPBlockManager* blockManager, bool isStackCopy, bool isBandCopy) const
{
    CAudioProcessBase* object = nullptr;
    // Multiband comes before stacking: a band copy of a stacked definition still becomes a stack
    // container, and a copy of each kind becomes the definition's own kind.
    if (isMultiband && !isBandCopy)
        object = createMultibandProcessObject();
    else if (isStacked && !isStackCopy)
        object = createStackProcessObject();
    else
        object = createProcessObject();
    if (!object)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CAudioProcessDefBase_createProcess_NoProcess Cannot create a process of "
                               "this definition.");
    // Until takeOver, made holds the object, so the error returns below leave out as it was.
    CPtrKeeper<CAudioProcessBase*> made(object);
    object->name = name;
    object->def = this;
    object->env = env;
    object->dspContext = env ? env->dspContext : nullptr;
    object->groupIndex = groupIndex;
    object->isStackCopy = isStackCopy;
    // The stored index is offset by the definition's shift.
    object->stackIndex = stackIndexShift + stackIndex;
    object->blockManager = blockManager;
    object->isWeightedInput = isWeightedInput;
    object->isCompInput = isCompInput;

    // Stack and band copies and unnamed processes skip remapping, parameter creation and filters.
    if (!isStackCopy && !isBandCopy && name) {
        // Remappings first, so that the parameters are created under their
        // targets.
        for (int r = 0; r < paramRemaps.getItemCount(); ++r) {
            const auto& pairs = paramRemaps[r]->remappings;
            for (int k = 0; k < pairs.getItemCount(); ++k) {
                const CString from = expandParamName(pairs[k].first, *name);
                const CString to = expandParamName(pairs[k].second, *name);
                if (long err = object->addParamNameRemapping(from, to))
                    return ZIQ_PASS_OBJECT_ERROR(err);
            }
        }
        createParams(*name, env ? env->paramCollector : nullptr);
        for (int f = 0; f < paramFilters.getItemCount(); ++f)
            if (long err = object->createParamFilter(paramFilters[f].first, paramFilters[f].second))
                return ZIQ_PASS_OBJECT_ERROR(err);
    }
    object->regParam0();
    // The object goes to out before init(), so an init() error leaves it there.
    out.takeOver(made);
    if (long err = object->init())
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

} // namespace ziq
