/*
 * Holds the plug-in's parameters by full name and links them to registries and name remaps.
 * getParam creates a parameter under paramSync on first request. Once enableRegistries has run, a
 * new parameter is offered to the registries at once; that call offers the ones made before it.
 * Registries are grouped by prefix length in registryMap and flattened into registries by
 * updateRegLists. Remaps form chains from old to new names, guarded by remapSync, and a remap that
 * would close a loop is refused.
 */
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Params/CAudioParamRemapDef.h"

#include "Audio/CAudioEnv.h"
#include "Core/App/CErrorCodeInfo.h"

namespace ziq {

CObject* CAudioParamCollector::create()
{
    return new CAudioParamCollector;
}

void CAudioParamCollector::registerHandlers(CObjectHandlers& handlers)
{
    CObject::registerHandlers(handlers);
}

long CAudioParamCollector::init()
{
    if (long err = CObject::init())
        return ZIQ_PASS_OBJECT_ERROR(err);
    // The environment found through the env attribute supplies the spin lock the hand-over code
    // uses.
    if (long err = findObjectByAttr(env, "env", true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    distributionRound = 0;
    isRegistriesEnabled = false;
    touchedCount = 0;
    return 0;
}

void CAudioParamCollector::offerParam(CString const& name, CAudioParam* param)
{
    // The first enumerated registry that accepts the parameter takes it alone; the search ends
    // there and no other registry is offered it.
    for (int i = 0; i < registries.getItemCount(); ++i) {
        CAudioParamRegistryLink* registry = registries[i];
        if (registry->isEnumeratedRegistry() && registry->addParam(name, param))
            return;
    }
    // Only reached when no enumerated registry accepted; every non-enumerated registry is offered
    // the parameter, whatever each returns.
    for (int i = 0; i < registries.getItemCount(); ++i) {
        CAudioParamRegistryLink* registry = registries[i];
        if (!registry->isEnumeratedRegistry())
            registry->addParam(name, param);
    }
}

void CAudioParamCollector::attachParam(CAudioParam& param, CString const* name)
{
    // The pointer is stored, so the string it points to must live as long as the parameter.
    param.name = name;
    param.collector = this;
    // Before enableRegistries nothing is offered here; that call offers every parameter made until
    // then.
    if (isRegistriesEnabled)
        offerParam(*name, &param);
}

CAudioParam* CAudioParamCollector::getParam(CString const& name)
{
    CSyncKeeper hold(paramSync);
    // insertNode yields the existing node or a new one. A new parameter has no collector yet, so
    // it is attached on first request, named by the map's own key.
    auto* node = params.insertNode(name);
    if (!node->value.collector)
        attachParam(node->value, &node->key);
    return &node->value;
}

CAudioParam* CAudioParamCollector::getParamRemapped(CString const& name)
{
    // A copy, so that the walk can move from name to name without touching the caller's string.
    CString current = name;
    {
        CSyncKeeper hold(remapSync);
        // A chain ends at a name without an entry or at a self-map; a cycle
        // ends after as many steps as there are entries.
        int steps = paramNameRemaps.getItemCount();
        // With a→b and b→c (two entries) the walk visits a, b, c and returns c's parameter. The
        // parameter lock is taken only after the remap lock is released.
        while (steps-- > 0) {
            auto* node = paramNameRemaps.findNode(current);
            if (!node || node->value.newName == current)
                break;
            current = node->value.newName;
        }
    }
    return getParam(current);
}

bool CAudioParamCollector::isParamRemapped(CString const& name)
{
    CSyncKeeper hold(remapSync);
    auto* node = paramNameRemaps.findNode(name);
    return node && node->value.newName != name;
}

long CAudioParamCollector::addParamNameRemap(CString const& oldName, CString const& newName)
{
    CSyncKeeper hold(remapSync);
    // A name mapped to itself reads as not remapped; a chain back to the old
    // name through other names would send every lookup round the loop.
    if (newName != oldName) {
        // Gives one step along the existing chains for the cycle check, or null where a chain
        // ends.
        auto next = [this](CString const& name) -> CString const* {
            auto* node = paramNameRemaps.findNode(name);
            return node ? &node->value.newName : nullptr;
        };
        if (CAudioParamRemapDef::isRemapCycle(oldName, newName, next))
            return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                                   "@ziqstr_CAudioParamCollector_addParamNameRemap_RemapCycle Remapping '%1' to '%2' "
                                   "leads back to '%1'.",
                                   oldName, newName);
    }
    // A new entry starts at count 0, so the first add leaves 1. Adding the same old name again
    // replaces its target and raises the count.
    auto& entry = paramNameRemaps.insertNode(oldName)->value;
    entry.newName = newName;
    ++entry.refCount;
    return 0;
}

void CAudioParamCollector::removeParamNameRemap(CString const& name)
{
    CSyncKeeper hold(remapSync);
    auto* node = paramNameRemaps.findNode(name);
    if (!node)
        return;
    // Each add needs a matching remove; the entry is erased with the last one.
    if (node->value.refCount <= 1)
        paramNameRemaps.eraseNode(node);
    else
        --node->value.refCount;
}

void CAudioParamCollector::initParam(CAudioParam& param, CString const& name)
{
    // An attached parameter is left as it is; this check is made before the lock is taken.
    if (param.collector)
        return;
    CSyncKeeper hold(paramSync);
    attachParam(param, &name);
}

CAudioParamRegistryLink* CAudioParamCollector::getRegistry(CString const& fullName)
{
    CSyncKeeper hold(paramSync);
    // A linear search of the flat list by each registry's full object name.
    for (int i = 0; i < registries.getItemCount(); ++i) {
        if (registries[i]->getRegistryName() == fullName)
            return registries[i];
    }
    return nullptr;
}

void CAudioParamCollector::registerRegistry(CAudioParamRegistryLink* registry)
{
    if (!registry)
        return;
    CSyncKeeper hold(paramSync);
    // Added under its prefix length; the flat list is rebuilt while paramSync is still held.
    registryMap[registry->getHierarchyPrefix().getLength()].add(cptr<CAudioParamRegistryLink*>(registry));
    updateRegLists();
}

void CAudioParamCollector::unregisterRegistry(CAudioParamRegistryLink* registry)
{
    if (!registry)
        return;
    CArray<CAudioParam*, 32> all;
    {
        CSyncKeeper hold(paramSync);
        if (auto* node = registryMap.findNode(registry->getHierarchyPrefix().getLength())) {
            int const index = node->value.find(registry);
            if (index >= 0) {
                node->value.erase(index);
                updateRegLists();
            }
        }
        // A snapshot of every parameter, taken while paramSync is held.
        for (auto it = params.begin(); it != params.end(); ++it)
            all.add(&it->value);
    }
    // Parameters outlive the registry; a write must not reach it afterwards.
    // Each is taken under its own lock, one at a time, after ours is let go.
    for (int i = 0; i < all.getItemCount(); ++i) {
        CAudioParam* param = all[i];
        CSyncKeeper hold(param->sync);
        if (param->registry == registry)
            param->registry = nullptr;
    }
}

void CAudioParamCollector::updateRegLists()
{
    // Rebuilt in registryMap's iteration order; both callers hold paramSync.
    registries.clear();
    for (auto it = registryMap.begin(); it != registryMap.end(); ++it) {
        for (int i = 0; i < it->value.getItemCount(); ++i)
            registries.add(it->value[i]);
    }
}

void CAudioParamCollector::enableRegistries()
{
    CRegistryList enabling;
    {
        CSyncKeeper hold(paramSync);
        // Only the first call does anything.
        if (isRegistriesEnabled)
            return;
        isRegistriesEnabled = true;
        for (auto it = params.begin(); it != params.end(); ++it)
            offerParam(it->key, &it->value);
        // Copied so that each registry's enable runs after paramSync is released.
        enabling = registries;
    }
    // A registry takes its own locks and then parameter locks, the order
    // every preset activation uses; holding ours here would invert it.
    for (int i = 0; i < enabling.getItemCount(); ++i)
        enabling[i]->enable();
}

} // namespace ziq
