// Parameter slots, the event step and the audio-time timers of a process.
#include "Audio/CAudioEnv.h"
#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamAllocDef.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Params/CAudioParamDef.h"
#include "Audio/Params/CAudioParamFilter.h"
#include "Audio/Params/CAudioParamStorage.h"
#include "Audio/Graph/CAudioProcessBase.h"
#include "Audio/Graph/CAudioProcessDefBase.h"
#include "Core/App/CErrorCodeInfo.h"

namespace ziq {

namespace {

CAudioParamCollector* collectorOf(const CAudioProcessEnv* env)
{
    return env ? env->paramCollector : nullptr;
}

} // namespace

// Each group sets one bit, taken modulo 32. Group 3 gives 8, and so does group 35. Defaults or a
// negative group give -1, which marks every group.
int CAudioProcessBase::groupPattern(int group)
{
    // Defaults (and a change without a group) concern every group.
    if (group == CAudioParamStorage::DefaultsGroup || group < 0)
        return -1;
    return int(1u << (group % 32));
}

void CAudioProcessBase::allocateParam(int index, CAudioParamStorageP*& storage, int* flags)
{
    if (!def)
        return;
    if (const CAudioParamAllocDef* alloc = def->findParamAlloc(index))
        allocateParam(alloc, storage, flags);
}

// A slot follows each group or element (-1) when asked to. Otherwise it sees only this process's
// groupIndex and stackIndex. Without a collector, every slot becomes a constant copy.
void CAudioProcessBase::allocateParam(const CAudioParamAllocDef* alloc, CAudioParamStorageP*& storage, int* flags)
{
    if (!alloc)
        return;
    const int group = alloc->useAllGroups ? -1 : groupIndex;
    const int element = alloc->useAllElements ? -1 : stackIndex;
    const CString fullName = getName() + "." + *alloc->paramName;
    const CAudioParamDef* paramDef = def ? def->findParamDef(*alloc->paramName) : nullptr;

    CAudioParamCollector* collector = collectorOf(env);
    if (collector && (collector->isParamRemapped(fullName) || (paramDef && paramDef->getParamInfo().isGlobal))) {
        bindRealSlot(collector->getParamRemapped(fullName), storage, flags, group, element);
        return;
    }

    // A constant slot: keyed by an address of its own, never sent events.
    int* key = slotFlags.add();
    if (!key)
        return; // out of keys: left unbound, like a missing binding
    ++slotCount;
    CRegParam& reg = regParams.insertNode(static_cast<void*>(key))->value;
    reg.flags = flags;
    reg.storage.param = reinterpret_cast<CAudioParam*>(key);
    if (paramDef)
        reg.storage.copyParamInfo(paramDef->getParamInfo(), group, element);
    storage = &reg.storage;
}

// A second slot of an already bound parameter is pushed onto the front of the extra words list and
// shares the copy. Only the first binding subscribes, so each parameter is subscribed once.
void CAudioProcessBase::bindRealSlot(CAudioParam* param, CAudioParamStorageP*& storage, int* flags, int group,
                                     int element)
{
    if (auto* node = regParams.findNode(static_cast<void*>(param))) {
        // Slots of one parameter share its copy; each keeps its own word.
        CRegParam& reg = node->value;
        auto* extra = new CRegParamFlag;
        extra->flags = flags;
        extra->next.takeOver(reg.extraFlags);
        reg.extraFlags.reset(extra);
        storage = &reg.storage;
        return;
    }
    CRegParam& reg = regParams.insertNode(static_cast<void*>(param))->value;
    reg.flags = flags;
    reg.storage.param = param;
    // The subscription queues the current values, so the first pull fills
    // the copy.
    if (CAudioParamSubscriber* s = param->registerSubscriber(&events, &reg.storage, &hasEvents, group, element)) {
        // Subscriptions are chained newest first through ownerLink so that releaseParamSlots can
        // end them all.
        s->ownerLink = subscriptions;
        subscriptions = s;
    }
    storage = &reg.storage;
}

void CAudioProcessBase::attachParamByName(const CString& name, CAudioParamStorageP& storage, bool useAllGroups,
                                          bool useAllElements)
{
    // Without a collector the storage is left untouched and unsubscribed.
    CAudioParamCollector* collector = collectorOf(env);
    if (!collector)
        return;
    CAudioParam* param = collector->getParamRemapped(name);
    storage.param = param;
    const int group = useAllGroups ? -1 : groupIndex;
    const int element = useAllElements ? -1 : stackIndex;
    if (CAudioParamSubscriber* s = param->registerSubscriber(&events, &storage, &hasEvents, group, element)) {
        s->ownerLink = subscriptions;
        subscriptions = s;
    }
}

long CAudioProcessBase::createParamFilter(const CAudioParamFilterDef* filterDef, const CString& group)
{
    if (!filterDef)
        return 0;
    // The group is appended directly to the process name, with no separator, before the names are
    // expanded.
    const CString base = group.isEmpty() ? getName() : getName() + group;
    CStructArray<CString, 32> sources;
    CStructArray<CString, 32> destinations;
    for (int i = 0; i < filterDef->sourceNames.getItemCount(); ++i)
        sources.add(CAudioProcessDefBase::expandParamName(filterDef->sourceNames[i], base));
    for (int i = 0; i < filterDef->destinationNames.getItemCount(); ++i)
        destinations.add(CAudioProcessDefBase::expandParamName(filterDef->destinationNames[i], base));

    // The keeper destroys the filter on either error return. The filter is attached and handed to
    // paramFilters only after init succeeds.
    CPtrKeeper<CAudioParamFilter*> filter(filterDef->createParamFilter());
    if (!filter)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getName(),
                               "@ziqstr_CAudioProcessBase_createParamFilter_NoFilter Parameter filter '%1' made no "
                               "filter.",
                               filterDef->getFullName());
    if (long err = filter->init(filterDef, collectorOf(env), sources, destinations))
        return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, getName());
    filter->attach();
    paramFilters.add().reset(filter.detach());
    return 0;
}

long CAudioProcessBase::addParamNameRemapping(const CString& from, const CString& to)
{
    CAudioParamCollector* collector = collectorOf(env);
    if (!collector)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getName(),
                               "@ziqstr_CAudioProcessBase_addParamNameRemapping_NoCollector No parameter collector "
                               "to remap '%1' in.",
                               from);
    if (long err = collector->addParamNameRemap(from, to))
        return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, getName());
    // The name is recorded so that releaseParamSlots removes the remapping again.
    remapNames.add(from);
    return 0;
}

void CAudioProcessBase::addInternalEvent(double seconds, bool* flag)
{
    CInternalEvent* timer = internalEvents.append();
    // When no record can be had, the timer is dropped and its flag is never set.
    if (!timer)
        return; // record storage exhausted
    timer->remaining = seconds;
    timer->flag = flag;
    hasEvents = true;
}

void CAudioProcessBase::clearInternalEvents()
{
    internalEvents.clear();
}

// The records are appended and then dropped, so their storage is left to be reused by later
// timers.
void CAudioProcessBase::reserveInternalEvents(int count)
{
    clearInternalEvents();
    for (int i = 0; i < count; ++i)
        if (!internalEvents.append())
            break;
    clearInternalEvents();
}

void CAudioProcessBase::runTimers()
{
    // For example, 512 samples at 48000 Hz is about 0.0107 s per pull.
    const double duration = inputSampleRate > 0.0 ? blockLength / inputSampleRate : 0.0;
    CInternalEvent* prev = nullptr;
    for (CInternalEvent* t = internalEvents.getHead(); t;) {
        // The next pointer is read before remove() unlinks t. prev is not advanced on a removal,
        // so it stays the previous timer still in the list.
        CInternalEvent* next = t->next;
        // The test comes before the countdown. A timer of 0.02 s at 0.0107 s per pull goes to
        // 0.0093, then to -0.0013, and fires on the third pull. A timer of 0 s fires on the first
        // pull.
        if (t->remaining <= 0.0) {
            if (t->flag)
                *t->flag = true;
            internalEvents.remove(prev, t);
        } else {
            t->remaining -= duration;
            prev = t;
        }
        t = next;
    }
}

void CAudioProcessBase::applyEvents()
{
    for (CAudioEventListItem* item = events.getFirst(); item; item = item->next) {
        const CAudioEvent* event = item->event;
        // Events for parameters with no slot, such as a storage attached by name, are skipped here
        // and are dropped by the clear below.
        auto* node = regParams.findNode(static_cast<void*>(event->param));
        if (!node)
            continue;
        CRegParam& reg = node->value;
        reg.storage.setElements(event->change);
        const int pattern = groupPattern(event->change.group);
        if (reg.flags)
            *reg.flags |= pattern;
        for (CRegParamFlag* f = reg.extraFlags.get(); f; f = f->next.get())
            if (f->flags)
                *f->flags |= pattern;
        isParamChanged = true;
    }
    events.clear();
}

void CAudioProcessBase::processEvents()
{
    // Timers run first so that update() sees their flags.
    runTimers();
    // A process without slots (a container) reads its queued events in its
    // own update().
    if (!regParams.isEmpty())
        applyEvents();
    update();
    if (isParamChanged) {
        isParamChanged = false;
        // The words are cleared only after update() has read them, so they are 0 at any other
        // time.
        clearParamWords();
    }
    isInputConfigChanged = false;
    // hasEvents stays set while timers are pending, so every pull keeps counting them down.
    hasEvents = !events.isEmpty() || !internalEvents.isEmpty();
}

void CAudioProcessBase::setParamWords(int value)
{
    for (auto it = regParams.begin(); it != regParams.end(); ++it) {
        CRegParam& reg = it->value;
        if (reg.flags)
            *reg.flags = value;
        for (CRegParamFlag* f = reg.extraFlags.get(); f; f = f->next.get())
            if (f->flags)
                *f->flags = value;
    }
}

void CAudioProcessBase::clearParamWords()
{
    setParamWords(0);
}

void CAudioProcessBase::markAllParamsChanged()
{
    // -1 sets every group bit. isParamChanged makes processEvents clear the words after update().
    setParamWords(-1);
    isParamChanged = true;
}

void CAudioProcessBase::releaseParamSlots()
{
    while (CAudioParamSubscriber* s = subscriptions) {
        // The list head is advanced before the subscriber is unregistered.
        subscriptions = s->ownerLink;
        if (s->param)
            s->param->unregisterSubscriber(s);
    }
    if (CAudioParamCollector* collector = collectorOf(env))
        for (int i = 0; i < remapNames.getItemCount(); ++i)
            collector->removeParamNameRemap(remapNames[i]);
    remapNames.clear();
}

} // namespace ziq
