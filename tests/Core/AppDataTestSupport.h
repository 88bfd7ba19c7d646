#pragma once
// A scratch Preferences tree for the application data tests: the user's
// folder (XDG_CONFIG_HOME), a computer-wide folder, a module folder and
// embedded defaults, all removed again after the test.
#include <gtest/gtest.h>

#include <filesystem>
#include <list>
#include <string>
#include <vector>

#include "Core/App/CAppData.h"
#include "Core/App/CSystem.h"
#include "Core/FileTestSupport.h"
#include "Core/LogCapture.h"
#include "Core/Streams/CCompressedBlock.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/Streams/CResourceReader.h"
#include "Core/Streams/CWriteSeqBuffer.h"
#include "Support/EnvSupport.h"

namespace ziqtest {

using AppBytes = ziq::CAppData::CByteBuffer;

inline AppBytes bytesOf(std::string const& text)
{
    AppBytes out;
    out.reset(static_cast<int>(text.size()));
    for (size_t i = 0; i < text.size(); ++i)
        out[static_cast<int>(i)] = static_cast<unsigned char>(text[i]);
    return out;
}

inline std::string textOf(AppBytes const& bytes)
{
    return std::string(reinterpret_cast<char const*>(bytes.getData()), static_cast<size_t>(bytes.getSize()));
}

// One compressed block of `payload` tagged `id`, as the stores write it.
inline std::string blockOf(std::string const& payload, int id)
{
    ziq::CWriteSeqBuffer out(2048);
    EXPECT_EQ(out.writeCompressedData(bytesOf(payload), id), 0);
    AppBytes all;
    out.moveToBuffer(all);
    return textOf(all);
}

// The payload of a file that must hold exactly one block tagged `id`.
inline bool readOneBlock(std::string const& file, int id, std::string& payload)
{
    AppBytes raw = bytesOf(file);
    ziq::CMemoryReader reader(raw);
    AppBytes data;
    if (!ziq::isError(reader.readCompressedData(data, id))) {
        payload = textOf(data);
        return true;
    }
    return false;
}

class AppDataTree {
public:
    TempDir dir;
    ScopedEnv env;
    ziq::test::RecordingConsole log;

    AppDataTree() : oldModulePath(ziq::CSystem::AppModulePath)
    {
        env.set("XDG_CONFIG_HOME", dir.path("user"));
        ziq::CSystem::AppModulePath = ziq::CString(dir.path("module/").c_str());
    }
    ~AppDataTree()
    {
        ziq::CSystem::AppModulePath = oldModulePath;
        for (auto const& name : resources)
            ziq::CResourceReader::MemoryResList.erase(ziq::CString(name.c_str()));
    }

    // The store's folder below each root.
    std::string user(std::string const& sub) const { return dir.path("user/" + sub); }
    std::string local(std::string const& sub) const { return dir.path("etc/" + sub); }
    std::string module(std::string const& sub) const { return dir.path("module/" + sub); }

    // Points the store at the scratch computer-wide folder and looks the
    // folders up again.
    void attach(ziq::CAppData& store) const
    {
        store.setLocalDomainFolder(ziq::CString(dir.path("etc").c_str()));
        store.assignBaseFolder();
    }

    static void put(std::string const& path, std::string const& bytes)
    {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        writeFile(path, bytes);
    }

    // Registers an embedded resource for the test's life.
    void embed(std::string const& name, std::string const& content)
    {
        std::string& stored = embedded.emplace_back(content);
        ziq::CResourceReader::MemoryResList[ziq::CString(name.c_str())] = {
            reinterpret_cast<unsigned char const*>(stored.data()), static_cast<int>(stored.size())};
        resources.push_back(name);
    }

    bool logged(std::string const& part) const
    {
        for (auto const& line : log.lines)
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }

    // Every file below the tree, relative to it.
    std::vector<std::string> files() const
    {
        std::vector<std::string> out;
        for (auto const& e : std::filesystem::recursive_directory_iterator(dir.root()))
            if (!e.is_directory())
                out.push_back(std::filesystem::relative(e.path(), dir.root()).string());
        return out;
    }

private:
    ziq::CString oldModulePath;
    std::vector<std::string> resources;
    std::list<std::string> embedded;
};

// The product's own store's folder below each root of the tree.
inline constexpr char AppDataLocalSub[] = "Quarmel/Audio Plug-Ins/Quendralux/";

// The product's own store, on the scratch tree.
struct AppDataLocalStore : ziq::CAppDataLocal {
    explicit AppDataLocalStore(AppDataTree const& tree) : CAppDataLocal("Quarmel", "Audio Plug-Ins", "Quendralux")
    {
        tree.attach(*this);
    }
};

// What the store gives for the item; "stale" stays only if getData leaves
// the output as it was.
inline std::string appDataRead(ziq::CAppData& store, char const* item, int id = ziq::BlockIdData, bool reload = false)
{
    AppBytes out = bytesOf("stale");
    store.getData(item, out, id, reload);
    return textOf(out);
}

} // namespace ziqtest
