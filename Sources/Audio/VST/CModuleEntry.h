#pragma once
// What the module's exported entry points do: the factory made once from
// the identity texts of "shared::project", and the load and unload calls a
// Linux host makes (the framework itself starts and stops with the image).
#include "Audio/VST/CPluginFactory.h"

namespace ziq {
class CObject;
}

namespace ziq::vst {

class CModuleEntry {
public:
    static constexpr char const* SDKVersion = "VST 3.5.1";
    static constexpr char const* Category = "Audio Module Class";

    // The factory with one reference for the caller, or null when the
    // project object or its class id is missing or cannot be parsed. The
    // factory offers one class, made by `create`.
    static IPluginFactory* getPluginFactory(CPluginFactory::CreateFunction create);
    // The same, reading the project object given (tests).
    static IPluginFactory* getPluginFactory(CObject* project, CPluginFactory::CreateFunction create);

    // Nested calls are counted; both always succeed.
    static bool moduleEntry(void* sharedLibraryHandle);
    static bool moduleExit();
    static int getEntryCount();

    // The records as the first successful call filled them (tests).
    static PFactoryInfo const& getFactoryInfo();
    static PClassInfo2 const& getClassInfo();
    // Forgets the records so that the next call fills them again (tests).
    static void resetRecords();
};

} // namespace ziq::vst
