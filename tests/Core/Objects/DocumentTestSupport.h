#pragma once
// Loading compiled definition documents in tests: in place as an embedded
// resource or from a memory stream, each from an exactly sized heap copy (so that the sanitizer sees
// any read past its end) kept alive as long as the fixture; and a text form
// of a whole tree for comparisons.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Core/ObjectTestSupport.h"
#include "Core/Objects/CObject.h"
#include "Core/Objects/CObjectTemplate.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/Streams/CResourceReader.h"
#include "DocumentBytes.h"

namespace ziqtest {

// A memory stream whose bytes the loader may not keep: read as a file is.
class CStreamOnlyReader : public ziq::CMemoryReader {
public:
    using ziq::CMemoryReader::CMemoryReader;
    unsigned char const* getDataPtr() const override { return nullptr; }
};

// The path of a file below tests/data.
inline std::string testDataPath(std::string const& name)
{
    // CTest names the data folder; a run by hand finds it beside this file.
    char const* folder = std::getenv("ZIQ_TEST_DATA");
    std::string const here = __FILE__;
    return (folder ? std::string(folder) : here.substr(0, here.rfind('/')) + "/../../data") + "/" + name;
}

// "tag name {attributes} <templates> state", then the children indented.
inline void dumpTree(ziq::CObject const* o, std::string& out, int depth = 0)
{
    out += std::string(size_t(depth) * 2, ' ') + narrow(o->getTag()) + " '" + narrow(o->getFullName()) + "' {";
    auto const& attributes = o->getAttributes();
    for (auto it = attributes.begin(); it != attributes.end(); ++it)
        out += " " + narrow(it->key) + "=" + narrow(it->value.getString());
    out += " } <";
    auto const& templates = o->getTemplateMap();
    for (auto it = templates.begin(); it != templates.end(); ++it)
        out += " " + narrow(it->key) + "->" + narrow(it->value->getFullName());
    if (auto* record = o->getTemplateRecord())
        out += " content=" + narrow(record->contentTag) + " length=" + std::to_string(record->bodyLength);
    out += " > state " + std::to_string(o->getState()) + "\n";
    for (int i = 0; i < o->getChildCount(); ++i)
        dumpTree(o->getChild(i), out, depth + 1);
}

inline std::string dumpTree(ziq::CObject const* o)
{
    std::string out;
    dumpTree(o, out);
    return out;
}

class DocumentFixture : public TreeFixture {
protected:
    // Loads doc into `into`, in place as the module's own resource or from a
    // memory stream (which the loader copies). The bytes stay alive for the
    // whole test, since in-place template bodies point into them.
    long load(ziq::CObject* into, std::vector<uint8_t> const& doc, bool doInit, bool inPlace = true)
    {
        kept.emplace_back(new uint8_t[doc.size() ? doc.size() : 1]);
        if (!doc.empty())
            std::memcpy(kept.back().get(), doc.data(), doc.size());
        if (inPlace) {
            ziq::CString const name("test-document.xml");
            ziq::CResourceReader::MemoryResList[name] = {kept.back().get(), int(doc.size())};
            long const err = into->loadXMLData(name, doInit);
            ziq::CResourceReader::MemoryResList.erase(name);
            return err;
        }
        CStreamOnlyReader reader(kept.back().get(), int(doc.size()));
        return into->loadXMLDataFrom(reader, doInit);
    }

    // A root of class "test:recorder", not initialised.
    ziq::CObject* recorderRoot()
    {
        auto* r = CRecorder::create();
        r->initRoot();
        r->setHandlers(ziq::CObject::Creators.findNode(CRecorder::Tag)->value.getHandlers());
        r->setNotifyServer(new ziq::CNotifyServer);
        roots.push_back(r);
        return r;
    }

    std::vector<std::unique_ptr<uint8_t[]>> kept;
};

// The first line of an error record (its message); the record is released.
inline std::string firstLine(long code)
{
    auto lines = takeLines(code);
    return lines.empty() ? std::string() : lines[0];
}

} // namespace ziqtest
