#pragma once
// A VST3 bundle loaded through its exported entry points only: the library
// in the bundle's folder for this machine, ModuleEntry on load, the factory,
// and ModuleExit once before the library is closed.
#include <atomic>
#include <string>

#include "Audio/VST/IPluginFactory.h"

namespace ziq {

class CVST3Module {
public:
    CVST3Module() = default;
    ~CVST3Module();
    CVST3Module(const CVST3Module&) = delete;
    CVST3Module& operator=(const CVST3Module&) = delete;

    // A bundle folder (NAME.vst3) or the library itself. Empty on success,
    // else the message; a failed load leaves nothing loaded.
    std::string load(const std::string& path);
    // Calls ModuleExit (once) and closes the library; false when the module
    // said its exit failed. Every object of the module must be released.
    bool unload();

    vst::IPluginFactory* getFactory() const { return factory; }
    // Gives back the factory before unload; the count left is what the
    // factory answers (0 when this was the last reference).
    vst::uint32 releaseFactory();
    const std::string& getLibraryPath() const { return libraryPath; }

    // ModuleExit calls of this process, for the checks that a module is
    // left exactly once.
    static std::atomic<int> ExitCount;

private:
    void* handle = nullptr;
    bool (*moduleExit)() = nullptr;
    vst::IPluginFactory* factory = nullptr;
    std::string libraryPath;
};

} // namespace ziq
