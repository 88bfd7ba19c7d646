// The parameter's one write path and the operations built on it: element
// setters, descriptions, filters and the preset-name marking.
#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Params/CAudioParamDef.h"
#include "Audio/Params/CAudioParamFilter.h"
#include "Audio/Params/CAudioParamUndoData.h"
#include "Core/App/CConsole.h"

namespace ziq {

namespace {

// Values a gap-filling change keeps without allocating.
using CGapValues = CBuffer<double, 48, CZiqMemAllocator>;

} // namespace

CAudioParamChangeData CAudioParam::makeChange(int group, int first, int count, bool setCount, void* sender,
                                              CAudioParamStorageInfo const& layout, double const* values,
                                              CAudioParamData const* items)
{
    CAudioParamChangeData change;
    change.group = group;
    change.firstElement = first;
    change.elementCount = count;
    change.isSetCount = setCount;
    change.source = sender;
    change.info = layout;
    change.values = count > 0 ? values : nullptr;
    change.data = items;
    return change;
}

// Takes only the four layout fields (element size, data type, single group, single element) from
// the description. The setters' changes then match the storage's layout for as long as the
// description's layout is unchanged.
CAudioParamStorageInfo CAudioParam::getLayout() const
{
    CAudioParamStorageInfo layout;
    layout.elementSize = info.elementSize;
    layout.dataType = info.dataType;
    layout.isSingleGroup = info.isSingleGroup;
    layout.isSingleElement = info.isSingleElement;
    return layout;
}

void CAudioParam::setElements(CAudioParamChangeData const& change, CAudioParamSync* context,
                              CAudioParamDist const& options)
{
    // Made before the blocked check, with the caller's context; the gap-filling call passes it on,
    // so the nested write shares it.
    CAudioParamSync local(sync, context);
    if (isWriteBlocked)
        return;

    // Elements missing below the first one written are filled with their
    // defaults in the same write, so that everyone sees one whole run. The
    // defaults are read in the change's layout, so another layout is left
    // as it came (the storage will not take it anyway).
    int const have = storage.getElementCount(change.group);
    // A storage with no layout yet accepts any layout, so gaps are filled against the change's
    // layout.
    bool const fits = !storage.isInfoSet || change.info == storage.info;
    // Example, one number per element: 2 elements held, 2 written from element 5, so gap 3 and
    // count 5. Slots 0..2 get the defaults of elements 2..4, slots 3..4 get the written values,
    // and the whole run is written from element 2. Defaults-group changes and changes failing the
    // limits skip this.
    if (!change.isDefaults() && change.isWithinLimits() && fits && change.firstElement > have) {
        int const esize = change.info.elementSize;
        int const gap = change.firstElement - have;
        int const count = gap + change.elementCount;
        CGapValues values;
        values.reset(count * esize);
        CAudioParamData items;
        bool const isItems = change.info.isItemData();
        // Item values are ids into a list, so the change's items are copied and each default item
        // is copied into the same list. Its new id takes the slot: one slot per element, using the
        // default's first number as the id.
        if (isItems && change.data)
            items.assign(*change.data);
        for (int e = 0; e < gap; ++e) {
            double const* def = storage.getDefElement(have + e);
            if (isItems)
                values[e] = CAudioParamStorage::copyItemOrEmpty(items, CAudioParamData::idOfValue(def[0]),
                                                                &storage.data, change.info.dataType);
            else
                for (int k = 0; k < esize; ++k)
                    values[e * esize + k] = def[k];
        }
        for (int i = 0; i < change.elementCount * esize; ++i)
            values[gap * esize + i] = change.values[i];
        CAudioParamChangeData whole = change;
        whole.firstElement = have;
        whole.elementCount = count;
        whole.values = values.getData();
        whole.data = isItems ? &items : change.data;
        // The whole run starts at the held count, so the nested call skips this branch and writes
        // it. Returning keeps the original change from being written a second time.
        setElements(whole, &local, options);
        return;
    }

    // Only storable or persistent parameters enter undo. The state is captured before and after
    // the storage write, since each capture reads the storage as it then is.
    if (options.undoData && (info.isStorable || info.isPersistent)) {
        options.undoData->storeOriginalData(getName(), change.group, storage, false);
        storage.setElements(change);
        options.undoData->storeNewData(getName(), change.group, storage, false);
    } else {
        storage.setElements(change);
    }
    distributeChange(change, local, options, true);
}

void CAudioParam::distributeChange(CAudioParamChangeData const& change, CAudioParamSync& context,
                                   CAudioParamDist const& options, bool tellRegistry)
{
    // An explicit event list takes the change; otherwise the collector does, unless the change was
    // handed over. A failed add only logs (first element 2, count 3 gives "elements 2..4"), and
    // the remaining listeners are still told.
    bool kept = true;
    if (options.eventList)
        kept = options.eventList->addEvent(this, change) != nullptr;
    else if (collector && !options.isHandedOver)
        kept = collector->addEvent(this, change, options.eventFlag, options.isLatestOnly);
    if (!kept)
        CConsole::logLine(getName(), "Change of group %i (elements %i..%i) lost: no room left in an event list.",
                          change.group, change.firstElement, change.firstElement + change.elementCount - 1);

    // The registry, when linked in assignParamInfo, hears of the change only when the caller asks.
    if (tellRegistry && registry)
        registry->updateEnumPresets(change, options);

    // The bridge event points at the caller's change and context, not at copies, together with the
    // collector's filter for this parameter.
    if (collector) {
        CAudioParamBridgeEventData data;
        data.sender = change.source;
        data.filter = collector->getFilter(this);
        data.change = &change;
        data.context = &context;
        collector->sendBridgeEvent(&data);
    }

    for (int i = 0; i < filters.getItemCount(); ++i)
        filters[i]->filterChange(this, change, options, &context);
}

void CAudioParam::setStringElement(int group, int element, CString const& text, void* sender,
                                   CAudioParamUndoData* undoData, CAudioEventList* eventList)
{
    // The list holds the one string, and its id becomes the element's number. A parameter that is
    // not a defined string parameter gets nothing written.
    CAudioParamData items;
    int const id = items.addString(text);
    CAudioParamSync context(sync, nullptr);
    if (!info.isDefined || info.dataType != CAudioParamInfo::DataString)
        return;
    double const value = id;
    setElements(makeChange(group, element, 1, false, sender, getLayout(), &value, &items), &context,
                CAudioParamDist{undoData, eventList, false});
}

void CAudioParam::setRawDataElement(int group, int element, CAudioRawData const& bytes, void* sender,
                                    CAudioParamUndoData* undoData, CAudioEventList* eventList)
{
    // Works as for strings, with one raw-data item; a write past the held elements fills the gap
    // with defaults through setElements.
    CAudioParamData items;
    int const id = items.addRawData(bytes);
    CAudioParamSync context(sync, nullptr);
    if (!info.isDefined || info.dataType != CAudioParamInfo::DataRaw)
        return;
    double const value = id;
    setElements(makeChange(group, element, 1, false, sender, getLayout(), &value, &items), &context,
                CAudioParamDist{undoData, eventList, false});
}

// A missing element falls back to the first number of the default element; a storage with no
// layout gives 0.
double CAudioParam::getElementOrDefault(int group, int element) const
{
    if (!storage.isInfoSet)
        return 0;
    if (storage.isElementExists(group, element))
        return storage.getGroupValues(group)[element];
    return storage.getDefElement(element)[0];
}

CString CAudioParam::getStringElement(int group, int element) const
{
    if (!info.isDefined || info.dataType != CAudioParamInfo::DataString)
        return CString();
    return storage.data.getString(CAudioParamData::idOfValue(getElementOrDefault(group, element)));
}

void CAudioParam::getRawDataElement(int group, int element, CAudioRawData& out) const
{
    // A parameter of another type clears out rather than leaving it as passed.
    if (!info.isDefined || info.dataType != CAudioParamInfo::DataRaw) {
        out.clear();
        return;
    }
    out = storage.data.getRawData(CAudioParamData::idOfValue(getElementOrDefault(group, element)));
}

void CAudioParam::assignParamInfo(CAudioParamInfo const& description, CAudioParamSync* context,
                                  CAudioParamDist const& options)
{
    CAudioParamSync local(sync, context);
    // An undefined description is ignored. A description equal to the current one in name and
    // layout changes nothing, so assigning it again neither rewrites defaults nor relinks the
    // registry.
    if (!description.isDefined)
        return;
    if (info.isDefined && description.name == info.name && description.elementSize == info.elementSize &&
        description.dataType == info.dataType && description.isSingleGroup == info.isSingleGroup &&
        description.isSingleElement == info.isSingleElement)
        return;
    info = description;

    // The registry link is dropped and looked up again by name, only for one-number real
    // parameters that have a registry name and a collector. A found object of another type leaves
    // the link null.
    registry = nullptr;
    if (!info.registryName.isEmpty() && info.elementSize == 1 && info.dataType == CAudioParamInfo::DataReal &&
        collector)
        registry = dynamic_cast<CAudioParamRegistryLink*>(collector->findObjectInternal(info.registryName));

    // Group 9999 gives the storage its layout, defaults and group 0 at once.
    CAudioParamDist const noUndo{nullptr, options.eventList, options.eventFlag};
    CAudioParamStorageInfo const layout = getLayout();
    // Each default group is written with its count set, to the live storage and to resetStorage
    // alike, with undo dropped and the event list kept. Example: element size 2 and 6 numbers give
    // 3 elements; element size 0 gives 0.
    for (int g = 0; g < info.defValues.getItemCount(); ++g) {
        CAudioParamGroupValues const& values = info.defValues[g];
        int const count = info.elementSize > 0 ? values.getSize() / info.elementSize : 0;
        CAudioParamChangeData const change = makeChange(g == 0 ? CAudioParamStorage::DefaultsGroup : g, 0, count, true,
                                                        this, layout, values.getData(), &info.defData);
        setElements(change, &local, noUndo);
        resetStorage.setElements(change);
    }
}

// Maps a full name through the rename pairs: a pair whose first part is a prefix has it replaced
// by its second, so (old/, new/) turns old/gain into new/gain. The first pair whose result names a
// definition wins. A remainder holding '^', '/' or ':' ends the search with null, as does a
// missing shared object.
CAudioParamDef* CAudioParam::findRemappedDefinition(CRenamePairs const& pairs, CString const& fullName)
{
    CObject* shared = CObject::SharedObject.get();
    if (!shared)
        return nullptr;
    for (int i = 0; i < pairs.getItemCount(); ++i) {
        CString const& prefix = pairs[i].first;
        if (prefix.getLength() > fullName.getLength() || fullName.substr(0, prefix.getLength()) != prefix)
            continue;
        CString const rest = fullName.substr(prefix.getLength());
        if (rest.findChar('^') >= 0 || rest.findChar('/') >= 0 || rest.findChar(':') >= 0)
            return nullptr;
        if (auto* def = dynamic_cast<CAudioParamDef*>(shared->findObjectInternal(pairs[i].second + rest)))
            return def;
    }
    return nullptr;
}

bool CAudioParam::forceDefined(CRenamePairs const& pairs, CAudioParamSync& context, CAudioParamDist const& options)
{
    // A defined parameter is left as it is, even where a remapped definition would differ.
    if (info.isDefined)
        return true;
    CAudioParamDef* def = findRemappedDefinition(pairs, getName());
    if (!def)
        return false;
    assignParamInfo(def->getParamInfo(), &context, options);
    return true;
}

// Hands fn the whole stored state as set-count changes in the storage's own layout. The defaults
// come first, since a defaults change also sets group 0; groups 0 onward follow, so their own
// values win. Nothing happens without a layout.
template <class Fn>
void CAudioParam::forEachStateChange(Fn&& fn) const
{
    if (!storage.isInfoSet)
        return;
    int const defaults = storage.getDefElementCount();
    // The ids of the default elements name items of the storage's own list.
    fn(makeChange(CAudioParamStorage::DefaultsGroup, 0, defaults, true, const_cast<CAudioParam*>(this), storage.info,
                  storage.defElements.getData(), &storage.data));
    for (int g = 0; g < storage.groupCount; ++g)
        fn(makeChange(g, 0, storage.getElementCount(g), true, const_cast<CAudioParam*>(this), storage.info,
                      storage.getGroupValues(g), &storage.data));
}

void CAudioParam::attachParamFilter(CAudioParamFilter* filter, CAudioParamSync* context)
{
    if (!filter)
        return;
    // The new filter gets the stored state replayed to it alone, with no undo or event list, so it
    // starts from that state.
    filters.add(cptr<CAudioParamFilter*>(filter));
    CAudioParamDist const replay{nullptr, nullptr, true};
    forEachStateChange(
        [&](CAudioParamChangeData const& change) { filter->filterChange(this, change, replay, context); });
}

void CAudioParam::resendStorage()
{
    if (!collector)
        return;
    // Queues the whole stored state to the collector again; without a collector nothing happens.
    forEachStateChange([this](CAudioParamChangeData const& change) { collector->addEvent(this, change, false); });
}

void CAudioParam::detachParamFilter(CAudioParamFilter* filter)
{
    int const index = filters.find(filter);
    if (index >= 0)
        filters.erase(index);
}

void CAudioParam::touchPresetNameParams(int group, CAudioParamUndoData* undoData)
{
    // New defaults edit no preset; "User" must not become a default name.
    if (group == CAudioParamStorage::DefaultsGroup)
        return;
    CSyncKeeper hold(presetNameSync);
    CString const user("User");
    for (int i = 0; i < presetNameParams.getItemCount(); ++i) {
        CAudioParam* p = presetNameParams[i];
        CAudioParamSync context(p->sync, nullptr);
        if (!p->info.isDefined || p->info.dataType != CAudioParamInfo::DataString)
            continue;
        // A group already named User is skipped, so repeated edits add no change or undo entry.
        if (p->getStringElement(group, 0) == user)
            continue;
        CAudioParamData items;
        double const id = items.addString(user);
        // The write names this parameter as sender and joins the caller's undo step, with no event
        // list.
        p->setElements(makeChange(group, 0, 1, false, this, p->getLayout(), &id, &items), &context,
                       CAudioParamDist{undoData, nullptr, false});
    }
}

} // namespace ziq
