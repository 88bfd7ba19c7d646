#pragma once
// The effect of a VST3 bundle as a host holds it: the module, its first
// audio effect class created and initialised with the host's context, one
// object as component, processor and controller, and the host's component
// handler set on it. Closing undoes each step that was taken, in reverse.
#include <string>

#include "CVST3Module.h"
#include "HostObjects.h"

namespace ziq {

class CVST3Effect {
public:
    CVST3Effect() = default;
    ~CVST3Effect() { close(); }
    CVST3Effect(const CVST3Effect&) = delete;
    CVST3Effect& operator=(const CVST3Effect&) = delete;

    // Empty on success, else the message.
    std::string open(const std::string& bundlePath);
    // Stops processing and activity left on, terminates and releases the
    // effect and leaves the module.
    void close();

    vst::IComponent* getComponent() const { return component; }
    vst::IAudioProcessor* getProcessor() const { return processor; }
    vst::IEditController* getController() const { return controller; }
    vst3host::ComponentHandler& getHandler() { return handler; }
    const std::string& getLibraryPath() const { return module.getLibraryPath(); }

    // What close undoes besides the effect itself.
    bool active = false;
    bool processing = false;

private:
    CVST3Module module;
    vst::IComponent* component = nullptr;
    vst::IAudioProcessor* processor = nullptr;
    vst::IEditController* controller = nullptr;
    vst3host::HostApplication context;
    vst3host::ComponentHandler handler;
    bool initialized = false;
};

} // namespace ziq
