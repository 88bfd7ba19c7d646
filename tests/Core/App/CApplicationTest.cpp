/*
 * Tests application start-up and shutdown in two ways. The first loads probe modules with dlopen;
 * their entry points report the modules' own statics and they log to the file named by
 * ZIQ_APP_TEST_LOG. The second calls CApplication's operations directly in this program. A load
 * runs the framework's initialization, and an unload must finalize it and remove the image so that
 * the next load starts from fresh statics. ModuleStartUpTest resets the rounding mode after each
 * test; ApplicationTest requires that no shared object exists at the start and releases every root
 * it collected.
 */
#include "Core/App/CApplication.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cfenv>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "Core/App/CConsole.h"
#include "Core/FileTestSupport.h"
#include "Core/ObjectTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

// ---------------------------------------------------------------------------
// A framework module loaded with dlopen: its own statics, read through the
// entry points of tests/modules/AppModuleProbe.h, its log in a file.

class LoadedModule {
public:
    using HasApplication = int (*)();
    using NewRoot = int (*)(int*, int*);
    using ReleaseRoot = void (*)(int);
    using Count = int (*)(char const*);
    using Text = char const* (*)(char const*);
    using Resource = int (*)(char const*, unsigned char const**);
    using OpenConsole = int (*)();

    // The log variable is set only around dlopen, so the module's load-time code can read it
    // without it leaking into later tests.
    LoadedModule(char const* path, std::string const& logFile)
    {
        setenv("ZIQ_APP_TEST_LOG", logFile.c_str(), 1);
        // RTLD_NOW resolves every symbol at load, and RTLD_LOCAL keeps the module's symbols out of
        // later symbol lookups.
        handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        unsetenv("ZIQ_APP_TEST_LOG");
        if (!handle)
            return;
        // A missing symbol leaves its pointer null, and isLoaded then reports false.
        hasApplication = entry<HasApplication>("ziqAppHasApplication");
        newRoot = entry<NewRoot>("ziqAppNewRoot");
        releaseRoot = entry<ReleaseRoot>("ziqAppReleaseRoot");
        count = entry<Count>("ziqAppCount");
        text = entry<Text>("ziqAppText");
        resource = entry<Resource>("ziqAppResource");
        openConsole = entry<OpenConsole>("ziqAppOpenConsole");
    }
    ~LoadedModule() { unload(); }

    bool isLoaded() const
    {
        return handle && hasApplication && newRoot && releaseRoot && count && text && resource && openConsole;
    }
    template <class F>
    F entry(char const* name) const
    {
        return reinterpret_cast<F>(dlsym(handle, name));
    }
    // True when the image is really gone afterwards.
    bool unload()
    {
        if (!handle)
            return true;
        // The path is taken before dlclose, because dladdr needs hasApplication to still be
        // mapped.
        std::string const path = modulePath();
        dlclose(handle);
        handle = nullptr;
        // With RTLD_NOLOAD, dlopen returns a handle only if the image is still resident; an
        // unknown path is counted as gone.
        return path.empty() || !dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    }
    std::string modulePath() const
    {
        Dl_info info{};
        // dladdr on an entry point gives the file the image was loaded from.
        return hasApplication && dladdr(reinterpret_cast<void*>(hasApplication), &info) && info.dli_fname
                   ? info.dli_fname
                   : "";
    }

    HasApplication hasApplication = nullptr;
    NewRoot newRoot = nullptr;
    ReleaseRoot releaseRoot = nullptr;
    Count count = nullptr;
    Text text = nullptr;
    Resource resource = nullptr;
    OpenConsole openConsole = nullptr;

private:
    void* handle = nullptr;
};

std::vector<std::string> readLines(std::string const& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

bool startsWith(std::string const& s, std::string const& prefix)
{
    // rfind starting at position 0 can match only at the very beginning of s.
    return s.rfind(prefix, 0) == 0;
}

class ModuleStartUpTest : public ::testing::Test {
protected:
    // Restores the default rounding mode even when a rounding test stops early on a failed
    // assertion.
    void TearDown() override { std::fesetround(FE_TONEAREST); }
    TempDir dir;
    std::string const log = dir.path("module.log");
};

TEST_F(ModuleStartUpTest, LoadStartsTheFrameworkAndUnloadStopsIt)
{
    // Twice: each load starts from fresh statics, so the first load's
    // unload was complete.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        LoadedModule module(ZIQ_APP_TEST_MODULE, log);
        ASSERT_TRUE(module.isLoaded()) << dlerror();
        // Loading alone has logged exactly the init line.
        EXPECT_EQ(readLines(log), std::vector<std::string>{"Initializing application..."});
        EXPECT_EQ(module.hasApplication(), 1);

        // Classes: the generated table is sorted and every row registered.
        EXPECT_EQ(std::string(module.text("table-tags")), "core:object test:app-probe");
        EXPECT_EQ(module.count("creators"), 2);
        EXPECT_EQ(module.count("object-handlers"), 2);

        // The shared tree from the embedded document, with the class's own
        // handler run, and the module paths from the bundle that holds it.
        EXPECT_EQ(module.count("shared-root-id"), -1);
        EXPECT_EQ(module.count("probe-level"), 3);
        EXPECT_EQ(std::string(module.text("bundle-id")), "com.quarmel.ziq.app-test");
        std::string const bundle = ZIQ_APP_TEST_BUNDLE;
        EXPECT_EQ(std::string(module.text("module-name")), bundle);
        // The module path is the bundle path up to and including its last slash.
        EXPECT_EQ(std::string(module.text("module-path")), bundle.substr(0, bundle.rfind('/') + 1));

        // Roots: servers numbered in creation order, never reused.
        int server = 0, object = -1;
        std::vector<int> slots, servers;
        for (int i = 0; i < 3; ++i) {
            slots.push_back(module.newRoot(&server, &object));
            ASSERT_GE(slots.back(), 0);
            servers.push_back(server);
            EXPECT_EQ(object, 0);
        }
        // The servers are numbered 1, 2, 3 in creation order; after slot 0 is released, the next
        // root gets 4, not the freed 1.
        EXPECT_EQ(servers, (std::vector<int>{1, 2, 3}));
        EXPECT_EQ(module.count("notify-servers"), 3);
        module.releaseRoot(slots[0]);
        EXPECT_EQ(module.count("notify-servers"), 2);
        slots[0] = module.newRoot(&server, &object);
        EXPECT_EQ(server, 4);
        for (int slot : slots)
            module.releaseRoot(slot);
        EXPECT_EQ(module.count("notify-servers"), 0);

        EXPECT_EQ(std::string(module.text("title-prefix")), "Quarmel Quendralux VST3 ");
        EXPECT_EQ(module.openConsole(), 0);

        ASSERT_TRUE(module.unload());
        EXPECT_EQ(readLines(log),
                  (std::vector<std::string>{"Initializing application...", "Finalizing application..."}));
    }
}

TEST_F(ModuleStartUpTest, EmbeddedResourcesAreFoundByExactNameInPlace)
{
    LoadedModule module(ZIQ_APP_TEST_MODULE, log);
    ASSERT_TRUE(module.isLoaded()) << dlerror();
    // The probe module embeds three resources.
    EXPECT_EQ(module.count("resources"), 3);

    auto knobBlock = module.entry<unsigned char const* (*)()>("ziqAppKnobBlock");
    ASSERT_NE(knobBlock, nullptr);
    unsigned char const* block = knobBlock();
    unsigned char const* data = nullptr;
    // The stored count and the bytes just past it, used where they lie.
    ASSERT_EQ(module.resource("../../../Gfx/Imagesets/knob.is", &data), 7);
    // The block's first four bytes hold the count 7, low byte first, and data points just past
    // them into the block itself.
    EXPECT_EQ(block[0] | block[1] << 8 | block[2] << 16 | block[3] << 24, 7);
    EXPECT_EQ(data, block + 4);
    // A bare file name, a difference in case, and a trailing space each miss, so lookup matches
    // the name exactly.
    for (char const* other : {"knob.is", "../../../gfx/Imagesets/knob.is", "../../../Gfx/Imagesets/knob.is "})
        EXPECT_EQ(module.resource(other, &data), -1) << other;

    // The later of two rows with one name wins: 19 bytes, not the first
    // row's 20.
    EXPECT_EQ(module.resource("Twice.bin", &data), 19);
}

TEST_F(ModuleStartUpTest, RoundingModeOfTheLoadingThreadIsGuardedUntilUnload)
{
    struct Case {
        int atLoad;
    };
    for (Case c : {Case{FE_TOWARDZERO}, Case{FE_UPWARD}, Case{FE_TONEAREST}}) {
        SCOPED_TRACE(c.atLoad);
        // The mode is set on this thread before load, and the module must guard and restore it.
        ASSERT_EQ(std::fesetround(c.atLoad), 0);
        {
            LoadedModule module(ZIQ_APP_TEST_MODULE, log);
            ASSERT_TRUE(module.isLoaded()) << dlerror();
            // While loaded, the thread runs to nearest whatever the mode was at load.
            EXPECT_EQ(std::fegetround(), FE_TONEAREST);
            ASSERT_TRUE(module.unload());
            // Unloading puts back the mode the thread had at load.
            EXPECT_EQ(std::fegetround(), c.atLoad);
        }
        std::fesetround(FE_TONEAREST);
    }
}

TEST_F(ModuleStartUpTest, DeinitAheadOfTheUnloadReleasesTheApplicationOnce)
{
    LoadedModule module(ZIQ_APP_TEST_MODULE, log);
    ASSERT_TRUE(module.isLoaded()) << dlerror();
    auto deinit = module.entry<void (*)()>("ziqAppDeinit");
    ASSERT_NE(deinit, nullptr);
    // Deinit releases the application ahead of unload; the second call and the later unload must
    // not finalize again, so the log holds a single finalize line.
    deinit();
    EXPECT_EQ(module.hasApplication(), 0);
    deinit();
    ASSERT_TRUE(module.unload());
    EXPECT_EQ(readLines(log), (std::vector<std::string>{"Initializing application...", "Finalizing application..."}));
}

TEST_F(ModuleStartUpTest, ATagTwiceFailsTheStartUpAndReleasesTheApplication)
{
    LoadedModule module(ZIQ_APP_FAIL_MODULE, log);
    ASSERT_TRUE(module.isLoaded()) << dlerror();
    // The failing module's start-up releases its application before load returns.
    EXPECT_EQ(module.hasApplication(), 0);

    auto lines = readLines(log);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "Initializing application...");
    EXPECT_EQ(lines[1], "Finalizing application...");
    EXPECT_EQ(lines[2], "Creator for 'test:twice' has already been registered.");
    EXPECT_TRUE(startsWith(lines[3], "Sources/Core/Objects/CObject.cpp( ")) << lines[3];
    EXPECT_TRUE(startsWith(lines[4], "Sources/Core/App/CApplication.cpp( ")) << lines[4];

    // Registered up to the failing row, whose table is kept; nothing after.
    EXPECT_EQ(module.count("creators"), 2);
    EXPECT_EQ(module.count("object-handlers"), 3);
    EXPECT_EQ(module.count("resources"), 0);
    EXPECT_EQ(module.count("shared-root-id"), -2);

    int server = 0, object = 0;
    // With no shared object, newRoot fails and logs two more lines.
    EXPECT_EQ(module.newRoot(&server, &object), -1);
    lines = readLines(log);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[5], "No shared object created.");

    // At unload the marker finds no application and logs nothing.
    ASSERT_TRUE(module.unload());
    // The unload adds nothing to the log.
    EXPECT_EQ(readLines(log).size(), 7u);
}

// ---------------------------------------------------------------------------
// The application's operations in this program, with tables of the tests.

class ApplicationTest : public ::testing::Test {
protected:
    // Each test must start with no shared object, so a leftover from another test fails here at
    // once.
    void SetUp() override { ASSERT_EQ(CObject::SharedObject.get(), nullptr); }
    void TearDown() override
    {
        // Roots are released before the shared object is reset.
        for (CObject* root : roots)
            root->release();
        CObject::SharedObject.reset(nullptr);
    }

    std::vector<CObject*> roots;
};

TEST_F(ApplicationTest, SharedTreeIsBuiltOnce)
{
    // An empty name builds an empty root, which has no "project".
    auto lines = takeLines(CApplication::initSharedObject(CString::EmptyString));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Unable to find object 'shared::project' ('project')");
    EXPECT_TRUE(startsWith(lines[2], "Sources/Core/App/CApplication.cpp( "));
    CObject* shared = CObject::SharedObject.get();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->getId(), -1);
    EXPECT_EQ(shared->getNotifyServer(), nullptr);

    CObject* project = nullptr;
    // A child is added so the second call can show the existing tree is kept, not rebuilt.
    ASSERT_EQ(shared->addChild(project, "apptest:project", "project", false), 0);
    lines = takeLines(CApplication::initSharedObject(CString::EmptyString));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Shared object already exists.");
    EXPECT_TRUE(startsWith(lines[1], "Sources/Core/App/CApplication.cpp( "));
    EXPECT_EQ(CObject::SharedObject.get(), shared);
    EXPECT_EQ(shared->getChildCount(), 1);
}

TEST_F(ApplicationTest, RootsNeedTheSharedTreeAndOwnTheirServers)
{
    // `this` serves as a sentinel pointer that is never dereferenced, and it shows that a failed
    // call leaves the argument untouched.
    CObject* root = reinterpret_cast<CObject*>(this);
    auto lines = takeLines(CApplication::initRootObject(root, CString::EmptyString));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "No shared object created.");
    EXPECT_EQ(root, reinterpret_cast<CObject*>(this));

    // The shared object is installed by hand so that roots can be built.
    auto* shared = new CObject;
    shared->initRoot();
    CObject::SharedObject = shared;

    CObject* first = nullptr;
    ASSERT_EQ(CApplication::initRootObject(first, CString::EmptyString), 0);
    roots.push_back(first);
    EXPECT_EQ(first->getId(), 0);
    EXPECT_EQ(first->getRoot(), first);
    EXPECT_EQ(first->getState(), CObject::StateChildsDone);
    int const firstServer = first->getNotifyServerId();
    EXPECT_EQ(CNotifyServer::NotifyServers.findNode(firstServer)->value, first->getNotifyServer());

    // A document that is not embedded: the root goes, its server id with it.
    CObject* failed = nullptr;
    lines = takeLines(CApplication::initRootObject(failed, "NoSuch.xml"));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(failed, nullptr);
    // The failed root took the next server id, and that id was dropped along with it.
    EXPECT_EQ(CNotifyServer::NotifyServers.findNode(firstServer + 1), nullptr);

    CObject* next = nullptr;
    ASSERT_EQ(CApplication::initRootObject(next, CString::EmptyString), 0);
    roots.push_back(next);
    // The freed id is not reused, so the next root gets firstServer + 2.
    EXPECT_EQ(next->getNotifyServerId(), firstServer + 2);
}

TEST_F(ApplicationTest, InitStopsAtATagRegisteredTwice)
{
    static const unsigned char block[] = {1, 0, 0, 0, 'x'};
    const CApplication::CCreatorRow creators[] = {
        {"apptest:once", &CObject::create, &CObject::registerHandlers},
        {"apptest:once", &CObject::create, &CObject::registerHandlers},
        {"apptest:later", &CObject::create, &CObject::registerHandlers},
        {"", nullptr, nullptr},
    };
    const CResourceReader::CResourceRow resources[] = {{block, "AppTest.bin"}, {nullptr, ""}};
    // Tags left registered by earlier runs are erased so that only the duplicate row can fail.
    for (char const* tag : {"apptest:once", "apptest:later"})
        CObject::Creators.erase(tag);
    int const tables = CApplication::ObjectHandlers.getItemCount();

    test::RecordingConsole console;
    CApplication app;
    auto lines = takeLines(app.init(creators, resources));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Creator for 'apptest:once' has already been registered.");
    EXPECT_EQ(console.lines, std::vector<std::string>{"Initializing application..."});
    // Two rows were registered, the first and the failing one, and both their handler tables were
    // kept.
    EXPECT_EQ(CApplication::ObjectHandlers.getItemCount(), tables + 2);
    EXPECT_NE(CObject::Creators.findNode("apptest:once"), nullptr);
    EXPECT_EQ(CObject::Creators.findNode("apptest:later"), nullptr);
    EXPECT_EQ(CResourceReader::MemoryResList.findNode("AppTest.bin"), nullptr);
    EXPECT_EQ(CObject::SharedObject.get(), nullptr);
    // Objects without a class answer bridged releases.
    EXPECT_NE(CObject::DefHandlers.eventHandlers.findNode("release-child-bridged"), nullptr);
    // The registered tag is erased so later tests find Creators as before.
    CObject::Creators.erase("apptest:once");
}

TEST_F(ApplicationTest, TitlePrefixAndConsoleHooks)
{
    EXPECT_EQ(narrow(CApplication::getTitlePrefix()), "Quarmel Quendralux VST3 ");
    EXPECT_EQ(openConsole(), 0);
    closeConsole();
}

} // namespace
