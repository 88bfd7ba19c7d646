// The registry and preset messages and the registry listeners.
#include "Other/CParamInterfaceBase.h"

#include "Audio/CAudioParamRegistry.h"
#include "Other/CParamInterfaceMessage.h"

namespace ziq {

// The event is ignored, so a registry listener takes no action.
void CParamInterfaceBase::CRegistryListener::onEvent(CBridgeEventData const* event)
{
    (void)event;
}

// Nothing is sent; the factory flag is not used.
void CParamInterfaceBase::sendRegistryChange(int listenerId, bool factory)
{
    (void)listenerId;
    (void)factory;
}

long CParamInterfaceBase::getRegistry(int listenerId, CAudioParamRegistry*& registry)
{
    (void)listenerId;
    // The out-pointer is cleared even though the result is 0, so callers must check the pointer
    // and not only the code.
    registry = nullptr;
    return 0;
}

// This handler and those below return 0, meaning success, and have no effect.
long CParamInterfaceBase::onListenRegistry()
{
    return 0;
}

long CParamInterfaceBase::onUnlistenRegistry()
{
    return 0;
}

long CParamInterfaceBase::onSetCurrentProgram()
{
    return 0;
}

long CParamInterfaceBase::onRenamePreset()
{
    return 0;
}

long CParamInterfaceBase::onActivateFactoryPreset()
{
    return 0;
}

long CParamInterfaceBase::onActivatePreset()
{
    return 0;
}

long CParamInterfaceBase::onRequestPreset()
{
    return 0;
}

long CParamInterfaceBase::onRequestBank()
{
    return 0;
}

long CParamInterfaceBase::onSetDefaultPreset()
{
    return 0;
}

long CParamInterfaceBase::onActivateDefaultPreset()
{
    return 0;
}

long CParamInterfaceBase::onExchangeShadowPreset()
{
    return 0;
}

long CParamInterfaceBase::onUpdateShadowPreset()
{
    return 0;
}

} // namespace ziq
