/*
 * Gives a test program C entry points into a loaded framework module, so it can read the module's
 * application, registries, root objects, resources and console from inside. Root objects live in a
 * table of 16 slots. ziqAppNewRoot fills a slot, ziqAppReleaseRoot empties it, and the slot index
 * is the caller's handle. Text answers share one static string, so a returned pointer holds only
 * until the next ziqAppText call. An early-priority static points the log at the file named by
 * ZIQ_APP_TEST_LOG.
 */
#include "AppModuleProbe.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "AppProbe.h"
#include "Core/App/CApplication.h"
#include "Core/App/CConsole.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/App/CSystem.h"
#include "Core/Threads/CNotifyServer.h"

#define ZIQ_TEST_ENTRY __attribute__((visibility("default")))

namespace {

// Before the start-up marker, so that start-up writes to the file already.
struct CLogSetup {
    // LogFileName points into this buffer, which lives as long as the module; strncpy with one
    // byte less keeps the string terminated and cuts names longer than 4095 bytes.
    char path[4096] = {};
    CLogSetup()
    {
        if (char const* name = std::getenv("ZIQ_APP_TEST_LOG")) {
            std::strncpy(path, name, sizeof path - 1);
            ziq::CConsole::LogFileName = path;
        }
    }
};
// Priority 1000 runs this constructor ahead of this module's statics of default priority.
__attribute__((init_priority(1000))) CLogSetup LogSetup;

constexpr int MaxRoots = 16;
ziq::CObject* Roots[MaxRoots] = {};
std::string Text;

std::string narrow(ziq::CString const& s)
{
    return s.convertToASCII().c_str();
}

} // namespace

extern "C" {

ZIQ_TEST_ENTRY int ziqAppHasApplication()
{
    return ziq::Application != nullptr;
}

ZIQ_TEST_ENTRY int ziqAppNewRoot(int* serverId, int* objectId)
{
    int slot = 0;
    // Takes the lowest free slot; with all 16 in use, nothing is created.
    while (slot < MaxRoots && Roots[slot])
        ++slot;
    if (slot == MaxRoots)
        return -1;
    if (long err = ziq::CApplication::initRootObject(Roots[slot], ziq::CString::EmptyString)) {
        ziq::CErrorCodeInfo::fromCode(err)->echoLines();
        ziq::CErrorCodeInfo::release(err);
        return -1;
    }
    *serverId = Roots[slot]->getNotifyServerId();
    *objectId = Roots[slot]->getId();
    return slot;
}

ZIQ_TEST_ENTRY void ziqAppReleaseRoot(int slot)
{
    // A slot out of range or already empty is ignored, so releasing a slot twice does nothing.
    if (slot >= 0 && slot < MaxRoots && Roots[slot]) {
        Roots[slot]->release();
        Roots[slot] = nullptr;
    }
}

ZIQ_TEST_ENTRY int ziqAppCount(char const* what)
{
    std::string const w = what;
    ziq::CObject* shared = ziq::CObject::SharedObject.get();
    if (w == "object-handlers")
        return ziq::CApplication::ObjectHandlers.getItemCount();
    if (w == "creators")
        return ziq::CObject::Creators.getItemCount();
    if (w == "resources")
        return ziq::CResourceReader::MemoryResList.getItemCount();
    if (w == "notify-servers")
        return ziq::CNotifyServer::NotifyServers.getItemCount();
    if (w == "shared-root-id")
        return shared ? shared->getId() : -2;
    if (w == "probe-level") {
        auto* probe = shared ? dynamic_cast<ziqtest::CAppProbe*>(shared->findObject("shared::probe")) : nullptr;
        return probe ? probe->level : -1;
    }
    // Unknown queries get -1000, which is distinct from the -1 and -2 answers.
    return -1000;
}

ZIQ_TEST_ENTRY char const* ziqAppText(char const* what)
{
    std::string const w = what;
    // Cleared first, so an unknown query or a missing project gives an empty string.
    Text.clear();
    if (w == "module-name") {
        Text = narrow(ziq::CSystem::AppModuleName);
    } else if (w == "module-path") {
        Text = narrow(ziq::CSystem::AppModulePath);
    } else if (w == "title-prefix") {
        Text = narrow(ziq::CApplication::getTitlePrefix());
    } else if (w == "table-tags") {
        // The class table ends at its first row without a create function.
        for (auto const* row = ziq::CApplication::Creators; row->create; ++row)
            Text += std::string(Text.empty() ? "" : " ") + row->tag;
    } else if (w == "bundle-id") {
        ziq::CObject* shared = ziq::CObject::SharedObject.get();
        if (ziq::CObject* project = shared ? shared->findObject("shared::project") : nullptr)
            Text = narrow(project->getStringAttribute("bundle-id"));
    }
    return Text.c_str();
}

ZIQ_TEST_ENTRY int ziqAppResource(char const* name, unsigned char const** data)
{
    auto* node = ziq::CResourceReader::MemoryResList.findNode(ziq::CString(name));
    if (!node)
        return -1;
    *data = node->value.data;
    return node->value.size;
}

ZIQ_TEST_ENTRY int ziqAppOpenConsole()
{
    int const result = static_cast<int>(ziq::openConsole());
    ziq::closeConsole();
    return result;
}

ZIQ_TEST_ENTRY void ziqAppDeinit()
{
    ziq::AppDeinit();
}

} // extern "C"
