#pragma once
// "ui:plugin-control": the invisible object that carries the plug-in-wide
// preset commands to the audio side. It listens to one parameter registry
// through the editor's interface client and, once listening, turns "on-ab"
// into "exchange-shadow-preset", "on-copy" into "update-shadow-preset" and
// "on-reset" into "activate-default-preset". It keeps no A/B state and waits
// for no answer: the editor's controls follow the values the audio side
// sends back. Without a registry every command does nothing.
//
// It also follows the user's default preset, the local application data item
// "default-preset": read at start and after every store of it in the
// process, and handed to the audio side as the values a reset restores. A
// stored item that does not read leaves the preset read before; a damaged
// one kept aside (by this reader or by the instance as it started) is told
// once, by "error-default-preset-damaged" on the view "message-view".
#include <cstdint>

#include "Audio/Registry/CAudioPreset.h"
#include "Core/App/CAppDataBridge.h"
#include "Core/Memory/CPtrKeeper.h"
#include "Core/Objects/CObject.h"
#include "Core/Objects/CTarget.h"
#include "Other/Interface/CAudioInterfaceClient.h"
#include "Other/Interface/CParamInterfaceRegistryFollower.h"

namespace ziq {

class CPluginControl;

// Follows the local "default-preset" for its owner. Called on the storing
// thread, it only queues "default-preset-update" on the owner's own thread.
class CPluginControlDefPresetBridge : public CAppDataBridge<CPluginControl> {
public:
    CPluginControlDefPresetBridge() = default;
    // Leaves the store before the owner can no longer take events.
    ~CPluginControlDefPresetBridge() override;

    void onEvent(CBridgeEventData const* data) override;
};

class CPluginControl : public CObject, public CParamInterfaceRegistryFollower {
public:
    static constexpr char const* Tag = "ui:plugin-control";

    CTarget<CAudioInterfaceClient*> interfaceClient; // by "interface-client"
    CPluginControlDefPresetBridge defPresetBridge;
    CPtrKeeper<CAudioPreset*> defaultPreset; // as last read
    bool hasDefaultPreset = false;           // defaultPreset was read from the item

    CPluginControl() = default;
    ~CPluginControl() override;

    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    // Binds the interface client, reads the default preset and listens to
    // "param-registry" (none when empty).
    long init() override;
    // Follows the default preset from here on.
    long initChilds() override;
    // Stops following and listening while the client is there.
    void releaseBridges() override;

    // Hands the default preset read to the audio side.
    void onRegistryAttach() override;
    virtual long onAB();
    virtual long onCopy();
    virtual long onReset();
    // Reads the default preset again and hands it over.
    virtual long onDefaultPresetUpdate();

    // Replaces defaultPreset by the local item when it reads whole, and has
    // a kept-aside one told.
    void loadDefaultPreset();
    // Tells of a damaged default preset kept aside that nobody told of yet.
    virtual long onDefaultPresetAside();

    static long _onAB(CObject* object);
    static long _onCopy(CObject* object);
    static long _onReset(CObject* object);
    static long _onDefaultPresetUpdate(CObject* object);
    static long _onDefaultPresetAside(CObject* object);

private:
    // The client while this object listens to a registry, else null.
    CAudioInterfaceClient* listeningClient();
    // Sends the default preset while listening and one was read.
    void sendDefaultPreset();
};

} // namespace ziq
