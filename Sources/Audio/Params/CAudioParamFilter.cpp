/*
 * Definitions read comma lists of source and destination names, and a filter resolves them through
 * the collector; attach then hooks the filter into every source. Each write of a source calls
 * filterChange. It takes every source and destination through an acquirer, locking all but the
 * parameter whose write is running, and gives up if any storage lacks its description or the
 * filter is already running; otherwise it calls onChange. The base onChange builds a table of
 * destination values per element from getDstValues and writes each destination through
 * setElements. Locks are taken in list order, sources before destinations, and released in
 * reverse.
 */
#include "Audio/Params/CAudioParamFilter.h"

#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamChangeData.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Core/App/CErrorCodeInfo.h"

namespace ziq {

// Fails when either list ends up with no names; for example "dst" set to "," gives no pieces and
// the NoDstParams error.
long CAudioParamFilterDef::init()
{
    // The base object is initialised first, and its error is returned before any attribute is
    // read.
    if (long err = CObject::init())
        return ZIQ_PASS_OBJECT_ERROR(err);
    getStringAttribute("src").split(sourceNames, ',', true);
    if (sourceNames.isEmpty())
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CAudioParamFilterDef_init_NoSrcParams No source parameters defined.");
    getStringAttribute("dst").split(destinationNames, ',', true);
    if (destinationNames.isEmpty())
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CAudioParamFilterDef_init_NoDstParams No destination parameters defined.");
    return 0;
}

// The lock pointer stays null when the caller already holds the lock, so release unlocks only what
// acquire locked.
void CAudioParamFilter::CAudioParamAcquirer::acquire(CAudioParam* p, bool isLocked, CAudioParamSync* change)
{
    param = p;
    storage = &p->storage;
    if (!isLocked) {
        lock = &p->sync;
        lock->lock();
    }
    if (change)
        context.outer = &change->getOutermost();
}

// Clearing the lock means a second release unlocks nothing. filterChange releases explicitly, and
// the acquirers' destructors then call release again.
void CAudioParamFilter::CAudioParamAcquirer::release()
{
    if (lock) {
        lock->unlock();
        lock = nullptr;
    }
    context.close();
}

// Only the sources know the filter, so only their locks are taken. All of them are locked in list
// order before any detach, then unlocked in reverse.
CAudioParamFilter::~CAudioParamFilter()
{
    if (!attached)
        return;
    for (int i = 0; i < sources.getItemCount(); ++i)
        sources[i]->sync.lock();
    for (int i = 0; i < sources.getItemCount(); ++i)
        sources[i]->detachParamFilter(this);
    for (int i = sources.getItemCount() - 1; i >= 0; --i)
        sources[i]->sync.unlock();
}

// The counts are checked before the lists are touched, so a failed call leaves the earlier sources
// and destinations in place.
long CAudioParamFilter::init(CAudioParamFilterDef const* def, CAudioParamCollector* owner,
                             CStructArray<CString, 32> const& sourceNames,
                             CStructArray<CString, 32> const& destinationNames)
{
    definition = def;
    collector = owner;
    int const srcCount = sourceNames.getItemCount();
    int const dstCount = destinationNames.getItemCount();
    if (srcCount < getReqSrcParamCount())
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CAudioParamFilter_init_NotEnoughSrcParams Not enough source parameters %1 "
                               "defined in the param filter (required %2).",
                               CString::itos(srcCount), CString::itos(getReqSrcParamCount()));
    // The cap matches the fixed acquirer arrays that filterChange works on.
    if (srcCount > MaxParams)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CAudioParamFilter_init_TooManySrcParams Too many source parameters %1 defined "
                               "in the param filter.",
                               CString::itos(srcCount));
    if (dstCount < getReqDstParamCount())
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CAudioParamFilter_init_NotEnoughDstParams Not enough destination parameters "
                               "%1 defined in the param filter (required %2).",
                               CString::itos(dstCount), CString::itos(getReqDstParamCount()));
    if (dstCount > MaxParams)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CAudioParamFilter_init_TooManyDstParams Too many destination parameters %1 "
                               "defined in the param filter.",
                               CString::itos(dstCount));
    // The lists are cleared before resolving so a second init does not append. With no collector,
    // the call succeeds with both lists empty.
    sources.clear();
    destinations.clear();
    if (!collector)
        return 0;
    for (int i = 0; i < srcCount; ++i)
        sources.add(collector->getParamRemapped(sourceNames[i]));
    for (int i = 0; i < dstCount; ++i)
        destinations.add(collector->getParamRemapped(destinationNames[i]));
    return 0;
}

// Locks every source and then every destination, attaches to each source with the replay context,
// and unlocks in reverse order.
void CAudioParamFilter::attach()
{
    if (attached)
        return;
    // What the replay raises for the host goes out once every lock is free:
    // this context closes after the locks below are released.
    CAudioParamSync replay;
    {
        int const total = sources.getItemCount() + destinations.getItemCount();
        // Indexes sources and then destinations as one list; with two sources, index 2 is
        // destinations[0].
        auto paramAt = [this](int i) {
            return i < sources.getItemCount() ? sources[i] : destinations[i - sources.getItemCount()];
        };
        for (int i = 0; i < total; ++i)
            paramAt(i)->sync.lock();
        for (int i = 0; i < sources.getItemCount(); ++i)
            sources[i]->attachParamFilter(this, &replay);
        // Set before any lock is released, so the flag and the attachments to the sources change
        // together.
        attached = true;
        for (int i = total - 1; i >= 0; --i)
            paramAt(i)->sync.unlock();
    }
}

void CAudioParamFilter::filterChange(CAudioParam* changed, CAudioParamChangeData const& change,
                                     CAudioParamDist const& options, CAudioParamSync* context)
{
    int const srcCount = sources.getItemCount();
    int const dstCount = destinations.getItemCount();
    // Counts above the array size end the change here, before the fixed acquirer arrays are
    // filled.
    if (srcCount > MaxParams || dstCount > MaxParams)
        return;
    // Destroyed destinations first, last to first, then the sources.
    CAudioParamAcquirer src[MaxParams];
    CAudioParamAcquirer dst[MaxParams];
    // Releases all MaxParams slots, including unused ones whose lock is null, so it fits any point
    // where the change stops.
    auto releaseAll = [&] {
        for (int i = MaxParams - 1; i >= 0; --i)
            dst[i].release();
        for (int i = MaxParams - 1; i >= 0; --i)
            src[i].release();
    };
    for (int i = 0; i < srcCount; ++i) {
        // The parameter whose write triggered the change is passed as locked, because the caller
        // already holds its lock.
        src[i].acquire(sources[i], sources[i] == changed, context);
        // A source without its description ends the change at once, releasing whatever was
        // acquired so far.
        if (!src[i].storage->isInfoSet) {
            releaseAll();
            return;
        }
    }
    for (int i = 0; i < dstCount; ++i) {
        dst[i].acquire(destinations[i], destinations[i] == changed, context);
        if (!dst[i].storage->isInfoSet) {
            releaseAll();
            return;
        }
    }
    // Checked under the locks, which also keep other threads out.
    if (isRunning) {
        releaseAll();
        return;
    }
    // Derived writes are never recorded: undoing the source derives again.
    CAudioParamDist const derived{nullptr, options.eventList, options.eventFlag};
    // The flag brackets onChange, so a derived write that comes back into filterChange returns at
    // the check above.
    isRunning = true;
    onChange(src, dst, change, derived);
    isRunning = false;
    releaseAll();
}

// Because it writes no values, the base onChange rewrites every destination with its current first
// component.
int CAudioParamFilter::getDstValues(CAudioParamAcquirer*, int, int, double*)
{
    return 0;
}

void CAudioParamFilter::onChange(CAudioParamAcquirer* src, CAudioParamAcquirer* dst,
                                 CAudioParamChangeData const& change, CAudioParamDist const& options)
{
    int const dstCount = destinations.getItemCount();
    if (dstCount == 0)
        return;
    // A defaults change reads group 0; any other change reads its own group.
    int const g = change.isDefaults() ? 0 : change.group;
    int const first = change.firstElement;
    int count = change.elementCount;
    // When the change sets the element count, the range stretches to the longest source group. For
    // example, first 2 and count 1 with a source of 5 elements give count 3, covering elements 2
    // to 4.
    if (change.isSetCount) {
        int most = 0;
        for (int i = 0; i < sources.getItemCount(); ++i) {
            CAudioParamStorage const* s = src[i].storage;
            if (s->isInfoSet && s->getElementCount(g) > most)
                most = s->getElementCount(g);
        }
        if (first + count < most)
            count = most - first;
    }
    // The product is taken in 64 bits so a huge count cannot wrap past the bound.
    if (first < 0 || count < 0 || static_cast<int64_t>(count) * dstCount > CAudioParamStorage::MaxGroupNumbers)
        return;

    // The table is destination-major: destination k's values are contiguous from k*count. With
    // count 3, the second destination's element first+1 sits at index 4.
    CBuffer<double, 32, CZiqMemAllocator> table;
    table.reset(count * dstCount);
    CBuffer<double, 32, CZiqMemAllocator> row;
    row.reset(dstCount);
    for (int e = first; e < first + count; ++e) {
        // n is clamped to dstCount. Destinations from index n on keep their stored first component
        // for that element.
        int n = getDstValues(src, g, e, row.getData());
        if (n > dstCount)
            n = dstCount;
        for (int k = 0; k < dstCount; ++k)
            table[k * count + (e - first)] = k < n ? row[k] : dst[k].storage->getElementValue(g, e, 0);
    }
    for (int k = 0; k < dstCount; ++k) {
        CAudioParam* p = dst[k].param;
        // The rules give one number per element; a wider destination would
        // read past them.
        if (p->info.elementSize > 1)
            continue;
        // Each destination gets the change's group, range and source, but its own shape and a
        // pointer into its own row of the table; with count 0 that pointer is null.
        CAudioParamChangeData out;
        out.group = change.group;
        out.firstElement = first;
        out.elementCount = count;
        out.isSetCount = change.isSetCount;
        out.source = change.source;
        out.info.elementSize = p->info.elementSize;
        out.info.dataType = p->info.dataType;
        out.info.isSingleGroup = p->info.isSingleGroup;
        out.info.isSingleElement = p->info.isSingleElement;
        out.values = count > 0 ? table.getData() + k * count : nullptr;
        out.data = change.data;
        p->setElements(out, &dst[k].context, options);
    }
}

} // namespace ziq
