/*
 * Provides the load and store paths for a data set. Each path picks a reader or writer, hands it
 * to the subclass's stream method and wraps any nonzero code with this file's line through pass. A
 * store to a file goes through a buffered stream into a replacing writer that is committed last. A
 * store to a buffer collects the bytes in a sequential buffer, which is moved out only on success.
 */
#include "Core/Streams/CDataSet.h"

#include "Core/App/CErrorCodeInfo.h"
#include "Core/Streams/CFileWriter.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/Streams/COutputBufStream.h"
#include "Core/Streams/CResourceReader.h"
#include "Core/Streams/CWriteSeqBuffer.h"

namespace ziq {

namespace {

long pass(long code, int line)
{
    // Adds this source location to an existing code without a message of its own.
    return createErrorCode(code, ZIQ_SOURCE_PATH, line, CString::EmptyString);
}

constexpr int StoreBlockSize = 32768;

} // namespace

CDataSet::~CDataSet() = default;

long CDataSet::loadSet(const CString& name)
{
    CResourceReader reader;
    long code = reader.open(name);
    // A failed open skips loading, and its code is passed on.
    if (!code)
        code = loadSetFromStream(&reader);
    return code ? pass(code, __LINE__) : 0;
}

long CDataSet::loadSet(const ByteBuffer& buffer)
{
    CMemoryReader reader(buffer);
    long code = loadSetFromStream(&reader);
    return code ? pass(code, __LINE__) : 0;
}

long CDataSet::storeSet(const CString& name)
{
    CFileWriter writer;
    long code = writer.openReplace(name);
    if (code)
        return pass(code, __LINE__);
    {
        // The inner scope destroys the buffered stream before commit runs.
        COutputBufStream buffered;
        code = buffered.open(writer, StoreBlockSize);
        if (!code)
            code = storeSetToStream(&buffered);
        // Flush writes the last partial block; without it the committed file would lack its tail.
        if (!code)
            code = buffered.flush();
    }
    // Without commit the writer's destructor removes the temporary file.
    if (!code)
        code = writer.commit();
    return code ? pass(code, __LINE__) : 0;
}

long CDataSet::storeSet(ByteBuffer& buffer)
{
    CWriteSeqBuffer written(StoreBlockSize);
    long code = storeSetToStream(&written);
    if (code)
        return pass(code, __LINE__);
    // The caller's buffer changes only here, after the whole set was written.
    written.moveToBuffer(buffer);
    return 0;
}

} // namespace ziq
