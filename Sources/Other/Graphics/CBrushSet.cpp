/*
 * Keeps an ordered list of brushes that it owns, and moves it to and from a stream as a version, a
 * count and one record per brush. Loading checks the version before touching the list, then
 * empties it and appends each brush as its record reads. reset deletes every brush held, including
 * those given to addBrush.
 */
#include "Other/Graphics/CBrushSet.h"

#include "Core/App/CErrorCodeInfo.h"
#include "Core/Memory/CPtrKeeper.h"
#include "Core/Streams/CInputStream.h"
#include "Core/Streams/COutputStream.h"

namespace ziq {

CBrushSet::~CBrushSet()
{
    reset();
}

int CBrushSet::getDataSetId() const
{
    // Four characters packed low byte first, so in little-endian memory the id's bytes spell them
    // in order.
    return 'b' | 'r' << 8 | 's' << 16 | 'h' << 24;
}

void CBrushSet::reset()
{
    for (int i = 0; i < brushes.getItemCount(); ++i)
        delete brushes[i];
    brushes.setItemCount(0);
}

CBrush* CBrushSet::addBrush(CBrush* brush)
{
    brushes.add(brush);
    return brush;
}

long CBrushSet::loadSetFromStream(CInputStream* stream)
{
    int version = 0;
    if (long code = stream->readInt32(version))
        return ZIQ_PASS_ERROR(code);
    if (version != DataSetVersion)
        return createErrorCode(
            0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
            "@ziqstr_CBrushSet_loadSetFromStream_UnsupportedVersion Unsupported data set version %1.",
            CString::itos(static_cast<unsigned>(version)));
    // Cleared only after the version passes; from here on, a failure keeps the brushes appended so
    // far.
    reset();
    int count = 0;
    if (long code = stream->readInt32(count))
        return ZIQ_PASS_ERROR(code);
    // Read as unsigned: a negative count is a huge one, not an empty set.
    if (count < 0 || count > MaxBrushCount)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CBrushSet_loadSetFromStream_BrushCount Invalid brush count %1.",
                               CString::itos(static_cast<unsigned>(count)));
    for (int i = 0; i < count; ++i) {
        // The keeper holds the new brush while its record is read; detach gives the pointer to the
        // array only after a successful read.
        CPtrKeeper<CBrush*> brush(new CBrush);
        if (long code = brush->readFromStream(stream))
            return ZIQ_PASS_ERROR(code);
        brushes.add(brush.detach());
    }
    return 0;
}

long CBrushSet::storeSetToStream(COutputStream* stream)
{
    long code = stream->writeInt32(DataSetVersion);
    if (!code)
        code = stream->writeInt32(brushes.getItemCount());
    for (int i = 0; !code && i < brushes.getItemCount(); ++i)
        code = brushes[i]->writeToStream(stream);
    return code ? ZIQ_PASS_ERROR(code) : 0;
}

} // namespace ziq
