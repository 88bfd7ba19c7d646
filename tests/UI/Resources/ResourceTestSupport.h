#pragma once
// Embedded resources made at run time: the bytes are kept for the rest of
// the test run, as a module keeps its own.
#include <list>
#include <string>

#include "Core/Streams/CResourceReader.h"
#include "Other/Graphics/GraphicsTestSupport.h"

namespace ziqtest {

// Registers the content under the name; a name registered before keeps its
// first content.
inline void embedResource(char const* name, std::string const& content)
{
    static std::list<std::string> kept;
    if (ziq::CResourceReader::MemoryResList.findNode(ziq::CString(name)))
        return;
    kept.push_back(LEBytes().u32(content.size()).s + content);
    kept.push_back(name);
    ziq::CResourceReader::CResourceRow const rows[] = {
        {reinterpret_cast<unsigned char const*>(std::prev(kept.end(), 2)->data()), kept.back().c_str()},
        {nullptr, nullptr},
    };
    ziq::CResourceReader::registerResources(rows);
}

} // namespace ziqtest
