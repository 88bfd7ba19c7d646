// The parameter messages and the parameter listeners.
#include "Other/Interface/CParamInterfaceBase.h"

#include <algorithm>
#include <cmath>

#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamChangeData.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Params/CAudioParamUndoData.h"
#include "Other/Interface/CParamInterfaceDelivery.h"
#include "Other/Interface/CParamInterfaceMessage.h"
#include "Other/Interface/CParamMessages.h"

namespace ziq {

namespace {

// The parameter a listener follows, or null for an unknown id.
CAudioParam* listenedParam(CMap<int, CParamInterfaceBase::CParamListener>& listeners, int listenerId)
{
    auto* node = listeners.findNode(listenerId);
    return node ? node->value.param : nullptr;
}

// A change that replaces a whole group (or the defaults) with what the
// parameter holds.
CAudioParamChangeData wholeGroupOf(CAudioParam const& param, int group, int count, double const* values)
{
    CAudioParamChangeData change;
    change.group = group;
    change.firstElement = 0;
    change.elementCount = count;
    change.isSetCount = true;
    change.source = const_cast<CAudioParam*>(&param);
    change.info = param.storage.info;
    change.values = count > 0 ? values : nullptr;
    change.data = &param.storage.data;
    return change;
}

// Whether a change names only elements and groups that the parameter's
// definition allows: one element and one group where its flags say so, and
// no group past what a storage holds (the loader has checked that). The
// storage would grow to whatever an editor names.
bool isWithinDefinition(CAudioParamInfo const& info, CAudioParamChangeData const& change)
{
    if (info.isSingleGroup && change.group != 0 && change.group != CAudioParamStorage::DefaultsGroup)
        return false;
    if (info.isSingleElement && (change.firstElement > 0 || change.elementCount > 1))
        return false;
    return true;
}

// Brings an editor's numbers within the parameter's limits as host writes
// are; false when one of them is NaN, which makes the change no value at all.
bool clampToLimits(CAudioParamInfo const& info, double* values, CAudioParamChangeData const& change)
{
    if (change.info.isItemData())
        return true;
    int const size = change.info.elementSize;
    int const numbers = change.elementCount * size;
    for (int i = 0; i < numbers; ++i) {
        if (std::isnan(values[i]))
            return false;
    }
    for (int k = 0; k < size; ++k) {
        if (k >= info.minValues.getItemCount() || k >= info.maxValues.getItemCount())
            break;
        double const lo = std::min(info.minValues[k], info.maxValues[k]);
        double const hi = std::max(info.minValues[k], info.maxValues[k]);
        for (int i = k; i < numbers; i += size)
            values[i] = std::clamp(values[i], lo, hi);
    }
    return true;
}

} // namespace

void CParamInterfaceBase::CParamListener::onEvent(CBridgeEventData const* event)
{
    auto const* data = static_cast<CAudioParamBridgeEventData const*>(event);
    if (!owner || !param || !data || !data->change)
        return;
    // Inside the parameter's write: no editor code may run here.
    CParamInterfaceDelivery::CWalkScope walk;
    if (data->change->isDefaults()) {
        // New defaults come with a new description, read under the lock.
        CSyncKeeper lock(param->sync);
        owner->sendParamInfoChange(listenerId, param->info, data->change);
        return;
    }
    owner->sendParamChange(listenerId, *data->change);
}

void CParamInterfaceBase::sendParamChange(int listenerId, CAudioParamChangeData const& change)
{
    CParamInterfaceMessage message(CParamMessages::UpdateParam);
    message.writeInt(listenerId);
    message.check(change.store(message.getStream()));
    // A change that also sets the group's count is never replaced: the cut
    // would be lost.
    CParamUpdateKey const key{listenerId, change.group, change.firstElement,
                              change.isSetCount ? -1 : change.elementCount};
    message.sendUpdate(baseConnector, key);
}

void CParamInterfaceBase::sendParamInfoChange(int listenerId, CAudioParamInfo const& info,
                                              CAudioParamChangeData const* change)
{
    CParamInterfaceMessage message(CParamMessages::UpdateParamInfo);
    message.writeInt(listenerId);
    message.check(info.store(message.getStream()));
    message.writeFlag(change != nullptr);
    if (change)
        message.check(change->store(message.getStream()));
    message.sendUpdate(baseConnector, CParamUpdateKey{listenerId, 0, 0, -1});
}

long CParamInterfaceBase::onListenParam()
{
    CString name;
    int32_t listenerId = 0;
    if (long err = messageReader.readString(name))
        return passReadError(err);
    if (long err = messageReader.readInt32(listenerId))
        return passReadError(err);

    CSyncKeeper lock(undoSync);
    if (!paramCollector || paramListeners.findNode(listenerId))
        return 0;
    CParamListener& listener = paramListeners.insertNode(listenerId)->value;
    listener.owner = this;
    listener.listenerId = listenerId;
    CAudioParam* param = paramCollector->getParam(name);
    listener.param = param;

    CSyncKeeper paramLock(param->sync);
    listener.setBridgeBase(paramCollector.get(), param);
    if (!param->isDefined()) {
        sendParamInfoChange(listenerId, param->info, nullptr);
        return 0;
    }
    CAudioParamStorage const& storage = param->storage;
    CAudioParamChangeData const defaults = wholeGroupOf(*param, CAudioParamStorage::DefaultsGroup,
                                                        storage.getDefElementCount(), storage.defElements.getData());
    sendParamInfoChange(listenerId, param->info, &defaults);
    for (int g = 0; g < storage.groupCount; ++g)
        sendParamChange(listenerId, wholeGroupOf(*param, g, storage.getElementCount(g), storage.getGroupValues(g)));
    return 0;
}

long CParamInterfaceBase::onUnlistenParam()
{
    int32_t listenerId = 0;
    if (long err = messageReader.readInt32(listenerId))
        return passReadError(err);

    CSyncKeeper lock(undoSync);
    auto* node = paramListeners.findNode(listenerId);
    if (!node)
        return 0;
    node->value.setBridgeBase(nullptr, nullptr);
    paramListeners.eraseNode(node);
    return 0;
}

long CParamInterfaceBase::onChangeParam()
{
    int32_t listenerId = 0;
    int32_t undoId = 0;
    CAudioParamChangeData change;
    CAudioParamChangeData::CLoader loader;
    if (long err = messageReader.readInt32(listenerId))
        return passReadError(err);
    if (long err = messageReader.readInt32(undoId))
        return passReadError(err);
    if (long err = loader.load(messageReader, change, this))
        return passReadError(err);

    CSyncKeeper lock(undoSync);
    CAudioParam* param = listenedParam(paramListeners, listenerId);
    if (!param)
        return 0;
    bool acceptable = false;
    {
        CSyncKeeper paramLock(param->sync);
        acceptable = param->isDefined() && change.info == param->storage.info &&
                     isWithinDefinition(param->info, change) &&
                     clampToLimits(param->info, loader.values.getData(), change);
    }
    if (!acceptable)
        return 0;
    // The host hears of the edit first, and not under the parameter's lock;
    // the checks below are made again under it.
    beginHostEdits(param, change, undoId);
    CAudioParamSync sync(param->sync, nullptr);
    // A change of another shape than the parameter's is an editor out of
    // step with the description; it is dropped.
    if (!param->isDefined() || change.info != param->storage.info)
        return 0;
    // An editor is outside input: a change it may not make is refused whole,
    // before any host edit begins.
    if (!isWithinDefinition(param->info, change) || !clampToLimits(param->info, loader.values.getData(), change))
        return 0;

    CAudioParamUndoData* step = findOpenUndoStep(undoId);
    if (param->info.isStorable)
        param->touchPresetNameParams(change.group, step);
    param->setElements(change, &sync, CAudioParamDist{step, nullptr, false});
    return 0;
}

void CParamInterfaceBase::beginHostEdits(CAudioParam* param, CAudioParamChangeData const& change, int undoId)
{
    CAudioParamUndoData* step = findOpenUndoStep(undoId);
    if (!step)
        return;
    // The first change of each element under a step opens the host's edit
    // of it; submitting or removing the step closes them.
    auto& entry = step->params.insertNode(param->getName())->value;
    for (int e = change.firstElement; e < change.firstElement + change.elementCount; ++e) {
        int64_t const key = CAudioParamUndoData::editItemKey(change.group, e);
        if (entry.editItems.findNode(key))
            continue;
        entry.editItems.insertNode(key)->value = param;
        beginParamEdit(param, change.group, e);
    }
}

long CParamInterfaceBase::onResetParam()
{
    int32_t listenerId = 0;
    int32_t group = 0;
    int32_t element = 0;
    int32_t undoId = 0;
    int32_t fromFirst = 0;
    for (int32_t* field : {&listenerId, &group, &element, &undoId, &fromFirst}) {
        if (long err = messageReader.readInt32(*field))
            return passReadError(err);
    }

    CSyncKeeper lock(undoSync);
    CAudioParam* param = listenedParam(paramListeners, listenerId);
    if (!param)
        return 0;
    CAudioParamSync sync(param->sync, nullptr);
    if (!param->isDefined())
        return 0;
    // An element past the end of the group would be filled in with defaults
    // one by one up to it; an editor names elements that exist, or the next.
    if (group >= 0 && element > param->storage.getElementCount(group))
        return 0;
    param->resetElement(group, element, &sync, CAudioParamDist{findOpenUndoStep(undoId), nullptr, false},
                        fromFirst != 0);
    return 0;
}

} // namespace ziq
