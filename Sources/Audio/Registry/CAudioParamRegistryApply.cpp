// Applying preset data to the registry's parameters: as changes (members the
// preset lacks return to their defaults) or as reset values, one batch per
// activation; and the enumerated registries' selection of presets.
#include "Audio/Registry/CAudioParamRegistry.h"

#include "Audio/Params/CAudioEvent.h"
#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamDef.h"
#include "Audio/CAudioRoutingInfoProvider.h"
#include "Core/App/CConsole.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/Streams/CMemoryReader.h"

namespace ziq {

namespace {

// Rounds half away from zero; values beyond any preset index give -1.
int presetIndexOf(double value)
{
    // The negated range test also sends NaN to -1. For example, 2.5 gives 3, -2.5 gives -3 and 1.4
    // gives 1.
    if (!(value > -1e9 && value < 1e9))
        return -1;
    return static_cast<int>(value >= 0 ? value + 0.5 : value - 0.5);
}

// What a storage record must match to load for a description.
CAudioParamStorageInfo recordLayoutOf(CAudioParamInfo const& info)
{
    // Only element size and data type are compared against a stored record; the other fields keep
    // their defaults.
    CAudioParamStorageInfo layout;
    layout.elementSize = info.elementSize;
    layout.dataType = info.dataType;
    return layout;
}

// The work distribution of an activation: the caller's, or one gathering
// every change in a list of the activation's own.
struct CActivationBatch {
    CAudioParamDist dist;
    CPtrKeeper<CAudioEventList*> ownList;

    explicit CActivationBatch(CAudioParamDist const& given) : dist(given)
    {
        // Without an event list or flag from the caller, the changes gather in the batch's own
        // list. A list or flag that is given is used as it is, and handOver then passes nothing
        // on.
        if (!dist.eventList && !dist.eventFlag) {
            ownList.reset(new CAudioEventList);
            dist.eventList = ownList.get();
        }
    }
    // The whole batch reaches the audio thread at one block start.
    void handOver(CAudioParamCollector* collector)
    {
        // Whether or not it was attached, the batch holds no list after this.
        if (ownList && collector)
            collector->attachEventList(ownList);
        ownList.reset();
    }
};

} // namespace

void CAudioParamRegistry::logError(long code)
{
    logAndDrop(code);
}

bool CAudioParamRegistry::takesPart(CAudioParamInfo const& info, bool withPersistent)
{
    return info.isDefined && (info.isStorable || (withPersistent && info.isPersistent));
}

CAudioParam* CAudioParamRegistry::findOrMakeMember(CString const& key)
{
    // A key already in the map is found at once. Otherwise the collector is asked, under its own
    // lock, only whether the name exists, so an unknown key from a file makes no parameter unless
    // a shared definition exists for it.
    if (auto* node = paramMap.findNode(key))
        return node->value;
    // Keys come from preset files: a key names a parameter only when the
    // parameter exists or a shared definition would give it a meaning.
    CString const fullName = hierarchyPrefix + key;
    bool exists = false;
    {
        CSyncKeeper hold(paramCollector->paramSync);
        exists = paramCollector->params.findNode(fullName) != nullptr;
    }
    if (!exists && !findRemappedDefinition(fullName))
        return nullptr;
    // getParam may create the parameter in the collector; the fold that follows takes in whatever
    // the collector added, so the lookup below can find it.
    paramCollector->getParam(fullName);
    processParamMap();
    auto* node = paramMap.findNode(key);
    return node ? node->value : nullptr;
}

long CAudioParamRegistry::readItemLayout(CAudioPresetItem const& item, CAudioParamStorageInfo& stored)
{
    // The record is read in its own layout, so that its structure is
    // checked whatever parameter it is for.
    CMemoryReader in(item.bytes);
    CString storedName;
    int version = 0;
    // The name string is skipped. The position after it is where the storage record starts, so
    // after peeking at the version, element size and data type, the reader rewinds and
    // storage.load reads the record from that point.
    long err = in.readString(storedName);
    long long start = 0;
    if (!err)
        err = in.getPosition(start);
    if (!err)
        err = in.readInt32(version);
    if (!err)
        err = in.readInt32(stored.elementSize);
    if (!err)
        err = in.readInt32(stored.dataType);
    if (err)
        return ZIQ_PASS_ERROR(err);
    // A layout that fails isValid is refused before any storage is sized from it.
    if (!stored.isValid())
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, ::ziq::getFullName(),
                               "@ziqstr_CAudioParamRegistry_activatePresetData_ItemLayout Invalid layout (element "
                               "size %1, data type %2) of a stored item.",
                               CString::itos(stored.elementSize), CString::itos(stored.dataType));
    if ((err = in.setPosition(start)))
        return ZIQ_PASS_ERROR(err);
    // Loading into storage set up for the record's own layout shows that its bytes are whole,
    // whatever parameter the key names.
    CAudioParamStorage storage;
    storage.setInfo(stored);
    if ((err = storage.load(in)))
        return ZIQ_PASS_ERROR(err);
    return 0;
}

long CAudioParamRegistry::checkPresetStructure(CAudioPreset const& preset)
{
    // Only the structure is checked: keys are not matched against members, so this static check
    // needs no registry, as when readDefaultPreset judges a stored preset.
    for (auto it = preset.items.begin(); it != preset.items.end(); ++it) {
        CAudioParamStorageInfo stored;
        if (long err = readItemLayout(it->value, stored))
            return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, ::ziq::getFullName(),
                                   "@ziqstr_CAudioParamRegistry_activatePresetData_ItemError Preset item '%1' "
                                   "cannot be applied.",
                                   it->key);
    }
    return 0;
}

long CAudioParamRegistry::checkPresetItem(CAudioParam& param, CString const& key, CAudioPresetItem const& item,
                                          bool withPersistent, bool& applies)
{
    // applies stays true on an error and on every early return; only a layout mismatch clears it.
    applies = true;
    // Damage refuses the whole preset, whatever the item is for.
    CAudioParamStorageInfo stored;
    if (long err = readItemLayout(item, stored))
        return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CAudioParamRegistry_activatePresetData_ItemError Preset item '%1' cannot "
                               "be applied.",
                               param.name ? *param.name : key);

    CAudioParamStorageInfo layout;
    {
        // A defined member that takes no part ends the check with applies true; activatePresetData
        // skips it later through the same takesPart test.
        CSyncKeeper hold(param.sync);
        if (param.isDefined()) {
            if (!takesPart(param.info, withPersistent))
                return 0;
            layout = recordLayoutOf(param.info);
        }
    }
    // A layout still holding element size 0 (nothing was taken from a defined member) falls back
    // to the shared definition that the remap pairs would give the name.
    if (layout.elementSize == 0) {
        // The same lookup that forceDefined makes when the item is applied.
        CAudioParamDef const* def = param.name ? findRemappedDefinition(*param.name) : nullptr;
        if (!def || !takesPart(def->getParamInfo(), withPersistent))
            return 0;
        layout = recordLayoutOf(def->getParamInfo());
    }
    // A mismatch, such as a stored element size of 4 against the parameter's 8, is logged and the
    // item is left out; it is not an error.
    if (stored.elementSize != layout.elementSize || stored.dataType != layout.dataType) {
        applies = false;
        auto const name = key.convertToUTF8();
        CConsole::logLine(getFullName(),
                          "Preset item '%s' (element size %i, data type %i) no longer fits its parameter (element "
                          "size %i, data type %i); skipped.",
                          reinterpret_cast<char const*>(name.getData()), stored.elementSize, stored.dataType,
                          layout.elementSize, layout.dataType);
    }
    return 0;
}

long CAudioParamRegistry::planPresetData(CPresetItems const& items, bool withPersistent, CApplySteps& steps)
{
    // Every item is read before any is applied, so a damaged preset is
    // refused whole and changes nothing; a stale item is left out.
    steps.clear();
    // Items are visited in the preset map's key order; keys that name no member are dropped
    // without a message.
    for (auto it = items.begin(); it != items.end(); ++it) {
        CAudioParam* param = findOrMakeMember(it->key);
        if (!param)
            continue;
        bool applies = true;
        if (long err = checkPresetItem(*param, it->key, it->value, withPersistent, applies))
            return ZIQ_PASS_OBJECT_ERROR(err);
        // A stale item still yields a step with a null item, so its member counts as named and is
        // not reset to its defaults.
        steps.add(CApplyStep{param, applies ? &it->value : nullptr});
    }
    return 0;
}

long CAudioParamRegistry::checkPresetData(CPresetItems const& items, bool withPersistent)
{
    // Same planning, under the same lock, as activatePresetData; the steps are then discarded, so
    // no value changes.
    CSyncKeeper mapHold(paramMapSync);
    processParamMap();
    CApplySteps steps;
    if (long err = planPresetData(items, withPersistent, steps))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CAudioParamRegistry::activatePresetData(CPresetItems const& items, bool asDefaults, bool withPersistent,
                                             CAudioParamDist const& dist, int group, int element, bool isSetCount)
{
    CSyncKeeper mapHold(paramMapSync);
    processParamMap();

    CApplySteps steps;
    if (long err = planPresetData(items, withPersistent, steps))
        return ZIQ_PASS_OBJECT_ERROR(err);

    CActivationBatch batch(dist);
    // For changes, every member of the map starts out unnamed; the steps strike off the named ones
    // and the rest return to their defaults. For defaults, members the preset lacks are left
    // alone.
    CMap<CAudioParam*, int> unnamed;
    if (!asDefaults) {
        for (auto it = paramMap.begin(); it != paramMap.end(); ++it)
            unnamed[it->value] = 0;
    }
    for (int i = 0; i < steps.getItemCount(); ++i) {
        CAudioParam& param = *steps[i].param;
        if (!asDefaults) {
            if (auto* node = unnamed.findNode(&param))
                unnamed.eraseNode(node);
        }
        if (!steps[i].item)
            continue;
        // The member's lock is held through definition and import; forceDefined may first define
        // the member from its remapped shared definition.
        CAudioParamSync sync(param.sync, nullptr);
        if (!param.forceDefined(nameRemaps, sync, batch.dist) || !takesPart(param.info, withPersistent))
            continue;
        if (long err =
                param.importStorage(steps[i].item->bytes, &sync, asDefaults, batch.dist, group, element, isSetCount)) {
            // The member's lock is closed before the partial batch is handed over.
            sync.close();
            // Not expected after the checks above; the audio side still
            // gets what the parameters now hold.
            batch.handOver(paramCollector.get());
            return ZIQ_PASS_OBJECT_ERROR(err);
        }
    }
    if (!asDefaults) {
        for (auto it = unnamed.begin(); it != unnamed.end(); ++it) {
            CAudioParam& param = *it->key;
            CAudioParamSync sync(param.sync, nullptr);
            if (param.forceDefined(nameRemaps, sync, batch.dist) && takesPart(param.info, withPersistent))
                param.resetToDefaults(group, element, isSetCount, &sync, batch.dist);
        }
        // Routing info goes into the same undo data and event list, and only for activations made
        // as changes.
        if (routingInfoProvider)
            routingInfoProvider->acquireRoutingInfo(batch.dist.undoData, batch.dist.eventList);
    }
    batch.handOver(paramCollector.get());
    // Takes in members added to the pending list while the activation ran.
    processParamMap();
    return 0;
}

long CAudioParamRegistry::activatePresetDataReset(CAudioParamDist const& dist, int group, int element, bool isSetCount)
{
    CSyncKeeper mapHold(paramMapSync);
    processParamMap();
    CActivationBatch batch(dist);
    for (auto it = paramMap.begin(); it != paramMap.end(); ++it) {
        CAudioParam& param = *it->value;
        CAudioParamSync sync(param.sync, nullptr);
        // Only storable members are reset; persistent-only members keep their values.
        if (param.forceDefined(nameRemaps, sync, batch.dist) && param.info.isStorable)
            param.resetToDefaults(group, element, isSetCount, &sync, batch.dist);
    }
    batch.handOver(paramCollector.get());
    processParamMap();
    return 0;
}

void CAudioParamRegistry::updateEnumPresets(CAudioParamChangeData const& change, CAudioParamDist const& dist)
{
    if (!enumBank)
        return;
    // A fresh distribution carries only the caller's event list and flag; the caller's undo data
    // is not passed on.
    CAudioParamDist d;
    d.eventList = dist.eventList;
    d.eventFlag = dist.eventFlag;
    int const count = enumBank->presets.getItemCount();
    // Maps the k-th changed value to an enumerated preset. A missing value array, or an index
    // outside the bank, gives null, and that element is reset instead.
    auto presetOf = [&](int k) -> CAudioPreset const* {
        if (!change.values)
            return nullptr;
        int const index = presetIndexOf(change.values[k]);
        return index >= 0 && index < count ? &enumBank->presets[index] : nullptr;
    };
    if (isElementEnum) {
        // A change that sets the count to no elements from element 0 resets the whole group once.
        if (change.isSetCount && change.firstElement == 0 && change.elementCount <= 0) {
            logError(activatePresetDataReset(d, change.group, -1, false));
            return;
        }
        for (int k = 0; k < change.elementCount; ++k) {
            int const e = change.firstElement + k;
            // isSetCount is passed only with the last element of the change.
            bool const last = change.isSetCount && k == change.elementCount - 1;
            if (CAudioPreset const* preset = presetOf(k))
                logError(activatePresetData(preset->items, false, false, d, change.group, e, last));
            else
                logError(activatePresetDataReset(d, change.group, e, last));
        }
        return;
    }
    // A plain selector reacts only to its first element; a change that starts at a later element
    // is ignored.
    if (change.firstElement > 0)
        return;
    CAudioPreset const* preset = change.elementCount >= 1 ? presetOf(0) : nullptr;
    if (preset)
        logError(activatePresetData(preset->items, false, false, d, change.group, -1, false));
    else
        logError(activatePresetDataReset(d, change.group, -1, false));
}

void CAudioParamRegistry::enable()
{
    if (!isMaster || !sessionBank || sessionBank->presets.isEmpty())
        return;
    CRegistryLock hold(*this);
    // The items are copied, so both activations work from the same snapshot of program 0.
    CPresetItems const items = sessionBank->presets[0].items;
    // Program 0 is applied twice: first as live values, persistent ones included, then as reset
    // values without the persistent ones.
    logError(activatePresetData(items, false, true, CAudioParamDist{}, -1, -1, false));
    logError(activatePresetData(items, true, false, CAudioParamDist{}, -1, -1, false));
    // A new instance never takes the instance name of the default preset.
    if (CAudioParam* name = findMember(CString("instance-name")))
        name->resetElement(0, 0, nullptr, CAudioParamDist{}, false);
}

void CAudioParamRegistry::acquirePreset(CAudioPreset& preset, bool copyName, int group)
{
    preset.clear();
    // The name is copied only on the master registry and only when currentProgram lies within the
    // session bank; otherwise the preset stays unnamed after clear.
    if (copyName && isMaster && sessionBank && currentProgram < sessionBank->presets.getItemCount())
        preset.name = CString(sessionBank->presets[currentProgram].name);
    CSyncKeeper mapHold(paramMapSync);
    processParamMap();
    for (auto it = paramMap.begin(); it != paramMap.end(); ++it) {
        CAudioParam& param = *it->value;
        CAudioParamSync sync(param.sync, nullptr);
        if (!param.isDefined() || !(param.info.isStorable || param.info.isPersistent))
            continue;
        // For all groups, one record per member covers every group. A single group is exported
        // only when the storage info is set, the group exists and it has elements, so members
        // without data in that group get no item.
        if (group == -1) {
            param.exportStorage(preset.items[it->key].bytes, &sync, -1);
            continue;
        }
        CAudioParamStorage const& values = param.storage;
        if (values.isInfoSet && group >= 0 && group < values.groupCount && values.getElementCount(group) > 0)
            param.exportStorage(preset.items[it->key].bytes, &sync, group);
    }
}

} // namespace ziq
