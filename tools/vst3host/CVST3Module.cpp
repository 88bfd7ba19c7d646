/*
 * Loads a VST3 bundle's shared library, resolves GetPluginFactory, ModuleEntry and ModuleExit,
 * enters the module and keeps its factory. unload undoes this: it releases the factory, calls
 * ModuleExit and closes the library; load calls it first, so one object holds at most one module.
 * ExitCount is shared by all objects and counts every ModuleExit call, including the one after a
 * failed entry.
 */
#include "CVST3Module.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/utsname.h>

namespace ziq {

std::atomic<int> CVST3Module::ExitCount{0};

CVST3Module::~CVST3Module()
{
    unload();
}

std::string CVST3Module::load(const std::string& path)
{
    unload();
    std::string bundle = path;
    // Trailing slashes go, but a lone "/" is kept: "Foo.vst3/" becomes "Foo.vst3".
    while (bundle.size() > 1 && bundle.back() == '/')
        bundle.pop_back();
    struct stat info {};
    if (stat(bundle.c_str(), &info) != 0)
        return "no VST3 module at '" + path + "'";
    std::string library = bundle;
    // A directory is a bundle; any other path names the library itself.
    if (S_ISDIR(info.st_mode)) {
        // NAME.vst3/Contents/<machine>-linux/NAME.so
        const size_t slash = bundle.rfind('/');
        std::string stem = bundle.substr(slash == std::string::npos ? 0 : slash + 1);
        if (stem.size() > 5 && stem.compare(stem.size() - 5, 5, ".vst3") == 0)
            stem.resize(stem.size() - 5);
        utsname machine{};
        uname(&machine);
        // For "/p/Foo.vst3" on an x86_64 machine this gives
        // "/p/Foo.vst3/Contents/x86_64-linux/Foo.so".
        library = bundle + "/Contents/" + machine.machine + "-linux/" + stem + ".so";
    }
    // A FIFO or a device in the library's place would block dlopen or feed
    // it for ever: only a regular file is loaded.
    struct stat libraryInfo {};
    if (stat(library.c_str(), &libraryInfo) != 0)
        return "no VST3 module at '" + library + "'";
    if (!S_ISREG(libraryInfo.st_mode))
        return "cannot load the VST3 module '" + library + "': it is no regular file";
    // dlopen searches the library path for names without a slash.
    if (library.find('/') == std::string::npos)
        library = "./" + library;
    // RTLD_NOW resolves every symbol here, so an unresolved one fails the load rather than a later
    // call.
    void* lib = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        const char* why = dlerror();
        return "cannot load the VST3 module '" + library + "': " + (why ? why : "unknown error");
    }
    using GetFactory = vst::IPluginFactory* (*)();
    using Entry = bool (*)(void*);
    using Exit = bool (*)();
    auto getFactory = reinterpret_cast<GetFactory>(dlsym(lib, "GetPluginFactory"));
    auto entry = reinterpret_cast<Entry>(dlsym(lib, "ModuleEntry"));
    auto exit = reinterpret_cast<Exit>(dlsym(lib, "ModuleExit"));
    if (!getFactory || !entry || !exit) {
        dlclose(lib);
        return "'" + library + "' is not a VST3 module: it lacks GetPluginFactory, ModuleEntry or ModuleExit";
    }
    if (!entry(lib)) {
        // A failed entry is still left, so that what it started is undone.
        exit();
        ++ExitCount;
        dlclose(lib);
        return "the VST3 module '" + library + "' failed to start";
    }
    // The handle and ModuleExit are kept only after a successful entry, so unload calls ModuleExit
    // just for an entered module.
    handle = lib;
    moduleExit = exit;
    libraryPath = library;
    factory = getFactory();
    if (!factory) {
        unload();
        return "the VST3 module '" + library + "' has no factory";
    }
    return {};
}

vst::uint32 CVST3Module::releaseFactory()
{
    // The count that release returns is handed back, and factory is cleared so unload does not
    // release it a second time.
    vst::uint32 left = 0;
    if (factory)
        left = factory->release();
    factory = nullptr;
    return left;
}

bool CVST3Module::unload()
{
    if (!handle)
        return true;
    if (factory)
        factory->release();
    factory = nullptr;
    const bool ok = moduleExit();
    ++ExitCount;
    dlclose(handle);
    handle = nullptr;
    moduleExit = nullptr;
    return ok;
}

} // namespace ziq
