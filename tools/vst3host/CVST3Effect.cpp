/*
 * Loads a VST3 module, finds the first class its factory lists under the audio module category,
 * creates it as a component, initialises it with the host context and takes its processor and
 * controller from that same object. close takes these steps back in reverse: processing off, then
 * activity, the handler detached, terminate, the releases, and the module unloaded last.
 */
#include "CVST3Effect.h"

#include <cstring>

namespace ziq {

using namespace vst;

void CVST3Effect::close()
{
    if (processor && processing)
        processor->setProcessing(0);
    if (component && active)
        component->setActive(0);
    processing = active = false;
    if (controller)
        controller->setComponentHandler(nullptr);
    if (component && initialized)
        component->terminate();
    initialized = false;
    if (controller)
        controller->release();
    if (processor)
        processor->release();
    if (component)
        component->release();
    controller = nullptr;
    processor = nullptr;
    component = nullptr;
    module.unload();
}

std::string CVST3Effect::open(const std::string& bundlePath)
{
    // Any effect already open is closed and its module left before the new one loads.
    close();
    std::string problem = module.load(bundlePath);
    if (!problem.empty())
        return problem;
    IPluginFactory* factory = module.getFactory();
    const int32 count = factory->countClasses();
    PClassInfo info{};
    int32 index = 0;
    // strnlen bounds the category by its array, which need not hold a terminating zero.
    for (; index < count; ++index)
        if (factory->getClassInfo(index, &info) == kResultOk &&
            std::string(info.category, strnlen(info.category, sizeof info.category)) == "Audio Module Class")
            break;
    if (index == count)
        return "'" + module.getLibraryPath() + "' holds no audio effect";
    void* obj = nullptr;
    if (factory->createInstance(info.cid, IComponent::iid.data(), &obj) != kResultOk || !obj)
        return "'" + module.getLibraryPath() + "' cannot create its effect";
    component = static_cast<IComponent*>(obj);
    // On failure initialized stays false, so close releases the component without terminating it.
    if (component->initialize(&context) != kResultOk)
        return "the effect in '" + module.getLibraryPath() + "' failed to start";
    initialized = true;
    processor = vst3host::ask<IAudioProcessor>(component);
    controller = vst3host::ask<IEditController>(component);
    // A single-component effect; a separate controller is not supported.
    if (!processor || !controller)
        return "the effect in '" + module.getLibraryPath() + "' is not one component with its own controller";
    controller->setComponentHandler(&handler);
    return {};
}

} // namespace ziq
