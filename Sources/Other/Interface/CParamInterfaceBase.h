#pragma once
// The audio side's end of the editor protocol: runs the parameter, undo,
// registry and preset messages that editors send through the base
// connector, keeps the editors' parameter and registry listeners and sends
// them updates. It is also the instance's undo history, so the registries
// record their own steps into the same list the editors see.
#include <cstdint>

#include "Audio/Params/CAudioParamUndo.h"
#include "Core/Containers/CArray.h"
#include "Core/Containers/CMap.h"
#include "Core/Containers/cptr.h"
#include "Core/Memory/CPtrKeeper.h"
#include "Core/Objects/CBridgeBase.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/Text/CString.h"
#include "Core/Threads/CSyncObject.h"

namespace ziq {

class CAudioParam;
class CAudioParamChangeData;
class CAudioParamCollector;
class CAudioParamInfo;
class CAudioParamRegistry;
class CAudioParamUndoData;
class CParamInterfaceBaseConnector;
class CParamInterfaceMessage;

class CParamInterfaceBase : public CAudioParamUndo {
public:
    // Group of a change that carries a parameter's default values.
    static constexpr int DefaultsGroup = 9999;

    // One editor's interest in one parameter, attached to the collector's
    // bridge base under the parameter.
    class CParamListener : public CBridge {
    public:
        CParamInterfaceBase* owner = nullptr;
        CAudioParam* param = nullptr;
        int32_t listenerId = 0;

        CParamListener() = default;
        ~CParamListener() override;
        // Turns a published change into "update-param" (or, for new
        // defaults, "update-param-info").
        void onEvent(CBridgeEventData const* event) override;
    };

    // One editor's interest in one registry: resends the preset names after
    // every change of the registry.
    class CRegistryListener : public CBridge {
    public:
        CParamInterfaceBase* owner = nullptr;
        CAudioParamRegistry* registry = nullptr; // null when the name matched none
        int32_t listenerId = 0;

        CRegistryListener() = default;
        ~CRegistryListener() override;
        void onEvent(CBridgeEventData const* event) override;
    };

    // The object lock is the history's undoSync (recursive).
    cptr<CParamInterfaceBaseConnector*> baseConnector; // "base-connector"
    // Steps that editors opened and have not submitted or removed yet. An
    // editor keeps one open per gesture; more than this is refused.
    static constexpr int MaxOpenUndoSteps = 64;
    CMap<int, CPtrKeeper<CAudioParamUndoData*>> openUndoSteps;
    // Only the audio interface subclass reads and changes it, under messageSync.
    int32_t sampleRateChangeCounter = 0;
    CSyncObject messageSync;                 // held by the base connector while a message runs
    CMemoryReader messageReader{nullptr, 0}; // over the message being run
    CMap<int, CParamListener> paramListeners;
    CMap<int, CRegistryListener> registryListeners;
    cptr<CAudioParamCollector*> paramCollector; // "param-collector"

    CParamInterfaceBase() = default;
    ~CParamInterfaceBase() override;

    static void registerHandlers(CObjectHandlers& handlers);

    // Sets up the history, then resolves "base-connector" and "param-collector".
    long init() override;
    // Detaches every listener (keeping the records) and leaves the base connector.
    void releaseBridges() override;

    // Sends the undo history to every editor.
    void reportUndoChange() override;
    // Host edit brackets around an editor's changes inside an undo step;
    // nothing here, the audio interface forwards them to the host.
    virtual void beginParamEdit(CAudioParam* param, int group, int element);
    virtual void endParamEdit(CAudioParam* param, int group, int element);

    // --- handlers: each reads its fields from messageReader ---
    virtual long onCreateUndoData();
    virtual long onRemoveUndoData();
    virtual long onSubmitUndoData();
    virtual long onRequestUndoHistory();
    virtual long onSetUndoHistoryPos();
    virtual long onListenParam();
    virtual long onUnlistenParam();
    virtual long onChangeParam();
    virtual long onResetParam();
    virtual long onListenRegistry();
    virtual long onUnlistenRegistry();
    virtual long onSetCurrentProgram();
    virtual long onRenamePreset();
    virtual long onActivateFactoryPreset();
    virtual long onActivatePreset();
    virtual long onRequestPreset();
    virtual long onRequestBank();
    virtual long onSetDefaultPreset();
    virtual long onActivateDefaultPreset();
    virtual long onExchangeShadowPreset();
    virtual long onUpdateShadowPreset();

    static long _onCreateUndoData(CObject* object);
    static long _onRemoveUndoData(CObject* object);
    static long _onSubmitUndoData(CObject* object);
    static long _onRequestUndoHistory(CObject* object);
    static long _onSetUndoHistoryPos(CObject* object);
    static long _onListenParam(CObject* object);
    static long _onUnlistenParam(CObject* object);
    static long _onChangeParam(CObject* object);
    static long _onResetParam(CObject* object);
    static long _onListenRegistry(CObject* object);
    static long _onUnlistenRegistry(CObject* object);
    static long _onSetCurrentProgram(CObject* object);
    static long _onRenamePreset(CObject* object);
    static long _onActivateFactoryPreset(CObject* object);
    static long _onActivatePreset(CObject* object);
    static long _onRequestPreset(CObject* object);
    static long _onRequestBank(CObject* object);
    static long _onSetDefaultPreset(CObject* object);
    static long _onActivateDefaultPreset(CObject* object);
    static long _onExchangeShadowPreset(CObject* object);
    static long _onUpdateShadowPreset(CObject* object);

    // --- senders ---
    // "update-param" to the listener's client.
    void sendParamChange(int listenerId, CAudioParamChangeData const& change);
    // "update-param-info"; a null change sends the description alone.
    void sendParamInfoChange(int listenerId, CAudioParamInfo const& info, CAudioParamChangeData const* change);
    // "update-undo-history" to one client (-1: every client).
    void updateUndoHistory(int clientId);
    // Ends every host edit recorded in a step (the edits stay recorded).
    void finishParamEdits(CAudioParamUndoData* step);
    // "update-registry" for one listener: the working bank's names, or the
    // factory bank's (master registry only).
    void sendRegistryChange(int listenerId, bool factory);
    // The registry of a listener, or the no-registry error.
    long getRegistry(int listenerId, CAudioParamRegistry*& registry);

    // Hands a finished message to the base connector; nothing without one.
    void sendToClient(int clientId, CParamInterfaceMessage& message);
    // The open step of an id, or null; the caller holds undoSync.
    CAudioParamUndoData* findOpenUndoStep(int undoId);
    // Removes an open step from the map and hands it over, or null; the
    // caller holds undoSync.
    CAudioParamUndoData* takeOpenUndoStep(int undoId);

protected:
    // Stops the base connector from running messages here.
    void leaveConnector();
    // A field read that failed, passed up with this object's name.
    long passReadError(long err);
    // Records the elements an accepted change opens under an open undo step
    // and begins the host's edit of each; the caller holds undoSync and not
    // the parameter's lock.
    void beginHostEdits(CAudioParam* param, CAudioParamChangeData const& change, int undoId);
};

} // namespace ziq
