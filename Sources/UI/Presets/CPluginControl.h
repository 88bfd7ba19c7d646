#pragma once
// "ui:plugin-control": the invisible object that carries the plug-in-wide
// preset commands to the audio side. It listens to one parameter registry
// through the editor's interface client and, once listening, turns "on-ab"
// into "exchange-shadow-preset" and "on-copy" into "update-shadow-preset".
// It keeps no A/B state and waits for no answer: the editor's controls
// follow the values the audio side sends back. Without a registry every
// command does nothing.
#include <cstdint>

#include "Core/CObject.h"
#include "Core/CTarget.h"
#include "Other/CAudioInterfaceClient.h"
#include "Other/CParamInterfaceListener.h"

namespace ziq {

class CPluginControl : public CObject, public CParamInterfaceRegistryListener {
public:
    static constexpr char const* Tag = "ui:plugin-control";

    int32_t registryListenerId = -1;                 // -1: not listening to a registry
    CTarget<CAudioInterfaceClient*> interfaceClient; // by "interface-client"

    CPluginControl() = default;
    ~CPluginControl() override;

    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    // Binds the interface client and listens to "param-registry" (none when
    // empty).
    long init() override;
    // Stops listening while the client is there.
    void releaseBridges() override;

    void onRegistryAttach() override;
    virtual long onAB();
    virtual long onCopy();

    static long _onAB(CObject* object);
    static long _onCopy(CObject* object);

private:
    // The client while this object listens to a registry, else null.
    CAudioInterfaceClient* listeningClient();
};

} // namespace ziq
