// The module's VST3 entry points: the only symbols it exports. The
// framework starts with the image and stops at its unload, so the load and
// unload calls only count; the macOS pair does the same.
#include "Audio/VST/CAudioWrapperVST3.h"
#include "Audio/VST/CModuleEntry.h"
#include "CExtParamTexts.h"

#define ZIQ_VST3_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

ziq::vst::FUnknown* createQuendralux(void*)
{
    return ziq::CAudioWrapperVST3::createInstance(&ziq::CExtParamTexts::get());
}

} // namespace

ZIQ_VST3_EXPORT ziq::vst::IPluginFactory* GetPluginFactory()
{
    return ziq::vst::CModuleEntry::getPluginFactory(&createQuendralux);
}

ZIQ_VST3_EXPORT bool ModuleEntry(void* sharedLibraryHandle)
{
    return ziq::vst::CModuleEntry::moduleEntry(sharedLibraryHandle);
}

ZIQ_VST3_EXPORT bool ModuleExit()
{
    return ziq::vst::CModuleEntry::moduleExit();
}

ZIQ_VST3_EXPORT bool bundleEntry(void* bundle)
{
    return ziq::vst::CModuleEntry::moduleEntry(bundle);
}

ZIQ_VST3_EXPORT bool bundleExit()
{
    return ziq::vst::CModuleEntry::moduleExit();
}
