// The "viz-data" payload: the song time, one item per source with all its
// waiting records, the records read from export slots, and an end marker.
#include "Audio/CAudioEnv.h"
#include "Audio/Visualization/CAudioVizCollector.h"
#include "Core/Streams/COutputStream.h"
#include "Core/Streams/CWriteSeqBuffer.h"

namespace ziq {

namespace {

// Kind code, payload length and payload of one record.
long storeRecord(COutputStream& stream, CWriteSeqBuffer& scratch, CAudioVizData const& record)
{
    scratch.clear();
    if (long err = record.store(scratch))
        return ZIQ_PASS_ERROR(err);
    if (long err = stream.writeInt32(record.kind))
        return ZIQ_PASS_ERROR(err);
    if (long err = stream.writeInt32(scratch.getWriteCount()))
        return ZIQ_PASS_ERROR(err);
    if (long err = scratch.exportToStream(stream))
        return ZIQ_PASS_ERROR(err);
    return 0;
}

} // namespace

long CAudioVizCollector::requestVizData(COutputStream& stream)
{
    // Records submitted from here on wait for the next request; the taken
    // ones go on every path, a failed reply loses them.
    CPtrKeeper<CCollectedMap*> taken;
    {
        CSyncKeeper hold(collectedSync);
        taken.takeOver(collected);
    }
    if (long err = stream.writeDouble(env ? env->songTime : 0.0))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (taken) {
        for (auto it = taken->begin(); it != taken->end(); ++it) {
            if (long err = storeVizDataItems(stream, it->key->getName(), it->value))
                return ZIQ_PASS_OBJECT_ERROR(err);
        }
    }
    if (slotManager) {
        if (long err = readExportData(stream))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    if (long err = stream.writeInt32(0))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CAudioVizCollector::storeVizDataItems(COutputStream& stream, CString const& name, CVizDataList const& items)
{
    int count = 0;
    for (int i = 0; i < items.getItemCount(); ++i) {
        if (items[i])
            ++count;
    }
    // A count of 0 would read as the end marker.
    if (count == 0)
        return 0;
    if (long err = stream.writeInt32(count))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = stream.writeString(name))
        return ZIQ_PASS_OBJECT_ERROR(err);
    CWriteSeqBuffer scratch(ScratchBlockSize);
    for (int i = 0; i < items.getItemCount(); ++i) {
        if (!items[i])
            continue;
        if (long err = storeRecord(stream, scratch, *items[i]))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    return 0;
}

long CAudioVizCollector::storeVizData(COutputStream& stream, CString const& name,
                                      CPtrKeeper<CAudioVizData*> const& data)
{
    if (!data)
        return 0;
    if (long err = stream.writeInt32(1))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = stream.writeString(name))
        return ZIQ_PASS_OBJECT_ERROR(err);
    CWriteSeqBuffer scratch(ScratchBlockSize);
    if (long err = storeRecord(stream, scratch, *data))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

} // namespace ziq
