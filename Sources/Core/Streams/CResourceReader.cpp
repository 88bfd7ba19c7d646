#include "Core/Streams/CResourceReader.h"

#include "Core/App/CErrorCodeInfo.h"
#include "Core/App/CStaticInit.h"
#include "Core/Streams/CFileReader.h"
#include "Core/Streams/CMemoryReader.h"

namespace ziq {

ZIQ_STATIC_ROW(17) CMap<CString, CResourceReader::CResourceInfo> CResourceReader::MemoryResList;

namespace {

long pass(long code, int line)
{
    if (!code)
        return 0;
    return createErrorCode(code, ZIQ_SOURCE_PATH, line, CString::EmptyString);
}

// Using a reader that was never opened is a caller's mistake; it fails
// instead of touching a null stream.
long notOpen(int line)
{
    return createErrorCode(0, ZIQ_SOURCE_PATH, line, CString::EmptyString,
                           "@ziqstr_CResourceReader_NotOpen No resource or file opened.", CString::EmptyString,
                           CString::EmptyString, CString::EmptyString, CString::EmptyString, CString::EmptyString);
}

} // namespace

void CResourceReader::registerResources(const CResourceRow* rows)
{
    for (; rows && rows->data; ++rows) {
        const unsigned char* p = rows->data;
        // A size in the row spares a page fault for each resource at start-up:
        // the stored counts lie each at the head of its own data.
        unsigned long count = static_cast<unsigned long>(rows->size);
        if (rows->size < 0)
            count = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<unsigned long>(p[3]) << 24);
        // A count the readers' int sizes cannot hold is no resource.
        if (count > 0x7FFFFFFFul)
            continue;
        CResourceInfo& info = MemoryResList[CString(rows->name)];
        info.data = p + 4;
        info.size = static_cast<int>(count);
    }
}

CResourceReader::~CResourceReader()
{
    delete inner;
}

long CResourceReader::open(const CString& name)
{
    delete inner;
    inner = nullptr;
    if (auto* node = MemoryResList.findNode(name)) {
        inner = new CMemoryReader(node->value.data, node->value.size);
        return 0;
    }
    auto* file = new CFileReader;
    inner = file;
    return pass(file->open(name, false), __LINE__);
}

unsigned char const* CResourceReader::getDataPtr() const
{
    return inner ? inner->getDataPtr() : nullptr;
}

long CResourceReader::skip(int count)
{
    if (!inner)
        return notOpen(__LINE__);
    return pass(inner->skip(count), __LINE__);
}

long CResourceReader::read(void* buffer, int count)
{
    if (!inner)
        return notOpen(__LINE__);
    return pass(inner->read(buffer, count), __LINE__);
}

long CResourceReader::readStreamed(void* buffer, int& count)
{
    if (!inner)
        return notOpen(__LINE__);
    return pass(inner->readStreamed(buffer, count), __LINE__);
}

long CResourceReader::getPosition(long long& position)
{
    if (!inner)
        return notOpen(__LINE__);
    return pass(inner->getPosition(position), __LINE__);
}

long CResourceReader::setPosition(long long position)
{
    if (!inner)
        return notOpen(__LINE__);
    return pass(inner->setPosition(position), __LINE__);
}

long CResourceReader::getSize(long long& size)
{
    if (!inner)
        return notOpen(__LINE__);
    return pass(inner->getSize(size), __LINE__);
}

} // namespace ziq
