#pragma once
// The editor's end of the parameter protocol. Editor objects subscribe
// through it to audio parameters and registries by name; each subscription
// gets a listener id that the audio side addresses its replies to, and the
// client hands each reply to the subscriber's listener. It also keeps the
// editor's copy of the undo history, and sends the editor's requests:
// parameter changes, undo steps, programs, presets and banks.
#include <cstdint>

#include "Core/Containers/CArray.h"
#include "Core/Containers/CMap.h"
#include "Core/Containers/cptr.h"
#include "Core/Objects/CObject.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/Text/CString.h"
#include "Core/Threads/CSyncObject.h"

namespace ziq {

class CAudioParamChangeData;
class CAudioPreset;
class CParamInterfaceClientConnector;
class CParamInterfaceMessage;
class CParamInterfaceParamListener;
class CParamInterfaceRegistryListener;

class CParamInterfaceClient : public CObject {
public:
    // The running numbers of one client fill the low half of its ids.
    static constexpr int32_t MaxRunningNumber = 0xFFFF;

    struct CParamListener {
        CString name;                                     // the parameter's path on the audio side
        CParamInterfaceParamListener* listener = nullptr; // not owned
    };
    struct CRegistryListener {
        CString name;                                        // the registry's path on the audio side
        CParamInterfaceRegistryListener* listener = nullptr; // not owned
    };

    int32_t clientId = 0; // copied from the connector
    cptr<CParamInterfaceClientConnector*> clientConnector;
    CStructArray<CString, 32> undoHistoryNames; // as last sent by the audio side
    int32_t undoHistoryPosition = 0;
    CSyncObject messageSync;                 // held by the connector while a batch runs
    CMemoryReader messageReader{nullptr, 0}; // over the message being run
    int32_t sampleRateChangeCounter = 0;     // the audio interface client's
    int32_t undoStepCounter = 0;
    int32_t paramListenerCounter = 0;
    CMap<int, CParamListener> paramListeners;
    int32_t registryListenerCounter = 0;
    CMap<int, CRegistryListener> registryListeners;

    CParamInterfaceClient() = default;
    ~CParamInterfaceClient() override = default;

    static void registerHandlers(CObjectHandlers& handlers);

    // Binds the connector named by "client-connector", takes its client id
    // and asks for the undo history.
    long init() override;
    // Ends every subscription on the audio side and leaves the connector.
    void releaseBridges() override;

    // --- subscriptions; the replies may arrive before these return ---
    // The new listener id; -1 once the client's ids are used up.
    int listenParam(CString const& name, CParamInterfaceParamListener* listener);
    void unlistenParam(int id);
    // `id` is set before anything is sent; -1 once the ids are used up.
    void listenRegistry(CString const& name, CParamInterfaceRegistryListener* listener, int& id);
    void unlistenRegistry(int id);
    void registerParamListener(CParamListener& entry, int id);
    void unregisterParamListener(int id);
    // Subscribes every parameter listener again, so that the audio side
    // sends each one's whole state: after updates were dropped.
    void relistenParams();
    void registerRegistryListener(CRegistryListener& entry, int id);
    void unregisterRegistryListener(int id);

    // --- requests ---
    void changeParam(int listenerId, CAudioParamChangeData const& change, int undoId) const;
    void resetParam(int listenerId, int group, int element, int undoId, bool flag) const;
    // The new step's id; -1 once the client's ids are used up (then nothing
    // is sent, and changes under -1 are made without an undo record).
    int createUndoData(CString const& name, bool combinable, int kind);
    void removeUndoData(int undoId) const;
    void submitUndoData(int undoId, CString const& name) const;
    void requestUndoHistory() const;
    void setUndoHistoryPos(int position) const;
    void setCurrentProgram(int registryId, int program) const;
    void renamePreset(int registryId, int index, CString const& name) const;
    void activateFactoryPreset(int registryId, int index) const;
    // True when the audio side activated the preset.
    bool activatePreset(int registryId, CAudioPreset const& preset, int group) const;
    void requestPreset(int registryId, int tag, bool bank, int index, int group) const;
    void requestBank(int registryId, int tag, bool flag) const;
    void exchangeShadowPreset(int registryId) const;
    void updateShadowPreset(int registryId) const;
    void activateDefaultPreset(int registryId) const;
    void setDefaultPreset(int registryId, CAudioPreset const& preset) const;

    // --- replies; each reads its message from messageReader ---
    virtual long onUpdateUndoHistory();
    virtual long onUpdateParamInfo();
    virtual long onUpdateParam();
    virtual long onUpdateRegistry();
    virtual long onRegistryData();

    static long _onUpdateUndoHistory(CObject* object);
    static long _onUpdateParamInfo(CObject* object);
    static long _onUpdateParam(CObject* object);
    static long _onUpdateRegistry(CObject* object);
    static long _onRegistryData(CObject* object);

protected:
    // Sends a finished request; the audio side's verdict. False without a
    // connector.
    bool send(CParamInterfaceMessage& message) const;
    // (client id << 16) + the counter's next value, or -1 when the counter
    // has used up the client's half of the id.
    int nextId(int32_t& counter) const;
};

} // namespace ziq
