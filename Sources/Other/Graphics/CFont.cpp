/*
 * Stores a font as its own version number, then the base image set's data, then three line
 * metrics. The version is checked before the base class loads anything. Each metric is checked as
 * it is read, and all three are stored only once they all pass, so a bad metric keeps the old
 * metrics even though the images already come from the stream.
 */
#include "Other/Graphics/CFont.h"

#include "Core/App/CErrorCodeInfo.h"
#include "Core/Streams/CInputStream.h"
#include "Core/Streams/COutputStream.h"

namespace ziq {

CFont::~CFont() = default;

int CFont::getDataSetId() const
{
    // Four characters packed low byte first, as in the other data set ids.
    return 'f' | 'o' << 8 | 'n' << 16 | 't' << 24;
}

long CFont::loadSetFromStream(CInputStream* stream)
{
    int version = 0;
    if (long code = stream->readInt32(version))
        return ZIQ_PASS_ERROR(code);
    if (version != DataSetVersion)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CFont_loadSetFromStream_UnsupportedVersion Unsupported data set version %1.",
                               CString::itos(static_cast<unsigned>(version)));
    if (long code = CImageSet::loadSetFromStream(stream))
        return ZIQ_PASS_ERROR(code);
    int metrics[3] = {};
    for (int& value : metrics) {
        if (long code = stream->readInt32(value))
            return ZIQ_PASS_ERROR(code);
        if (value < 0 || value > MaxMetric)
            return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                                   "@ziqstr_CFont_loadSetFromStream_BadMetric Invalid font metric %1.",
                                   CString::itos(static_cast<unsigned>(value)));
    }
    ascent = metrics[0];
    descent = metrics[1];
    internalLeading = metrics[2];
    return 0;
}

long CFont::storeSetToStream(COutputStream* stream)
{
    long code = stream->writeInt32(DataSetVersion);
    if (!code)
        code = CImageSet::storeSetToStream(stream);
    // Written in the order the loader reads them: ascent, descent, internal leading.
    for (int value : {ascent, descent, internalLeading}) {
        if (!code)
            code = stream->writeInt32(value);
    }
    return code ? ZIQ_PASS_ERROR(code) : 0;
}

} // namespace ziq
