/*
 * Hooks a parameter interface into the object tree: it maps twenty-one event names to static
 * thunks that call its handlers, finds its connector and parameter collector at init, and sends
 * messages to clients through that connector. Teardown runs in two steps: releaseBridges leaves
 * the connector and detaches every listener while the object still stands, and the destructor then
 * empties the listener and open-undo-step maps.
 */
#include "Other/CParamInterfaceBase.h"

#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Params/CAudioParamUndoData.h"
#include "Core/CErrorCodeInfo.h"
#include "Other/CParamInterfaceBaseConnector.h"
#include "Other/CParamInterfaceMessage.h"

namespace ziq {

CParamInterfaceBase::CParamListener::~CParamListener()
{
    // Leaves the collector's bridge base before the fields onEvent reads go.
    setBridgeBase(nullptr, nullptr);
}

CParamInterfaceBase::CRegistryListener::~CRegistryListener()
{
    setBridgeBase(nullptr, nullptr);
}

CParamInterfaceBase::~CParamInterfaceBase()
{
    // Listeners first: their bridges must not call into a half-gone object.
    registryListeners.clear();
    paramListeners.clear();
    openUndoSteps.clear();
}

// Each thunk runs one handler and adds its own call-chain line to a failure.
#define ZIQ_PARAM_INTERFACE_THUNK(handler) \
    long CParamInterfaceBase::_##handler(CObject* object) \
    { \
        if (long err = static_cast<CParamInterfaceBase*>(object)->handler()) \
            return ZIQ_PASS_ERROR(err); \
        return 0; \
    }

// Each line defines the static _on thunk that registerHandlers passes below.
ZIQ_PARAM_INTERFACE_THUNK(onCreateUndoData)
ZIQ_PARAM_INTERFACE_THUNK(onRemoveUndoData)
ZIQ_PARAM_INTERFACE_THUNK(onSubmitUndoData)
ZIQ_PARAM_INTERFACE_THUNK(onRequestUndoHistory)
ZIQ_PARAM_INTERFACE_THUNK(onSetUndoHistoryPos)
ZIQ_PARAM_INTERFACE_THUNK(onListenParam)
ZIQ_PARAM_INTERFACE_THUNK(onUnlistenParam)
ZIQ_PARAM_INTERFACE_THUNK(onChangeParam)
ZIQ_PARAM_INTERFACE_THUNK(onResetParam)
ZIQ_PARAM_INTERFACE_THUNK(onListenRegistry)
ZIQ_PARAM_INTERFACE_THUNK(onUnlistenRegistry)
ZIQ_PARAM_INTERFACE_THUNK(onSetCurrentProgram)
ZIQ_PARAM_INTERFACE_THUNK(onRenamePreset)
ZIQ_PARAM_INTERFACE_THUNK(onActivateFactoryPreset)
ZIQ_PARAM_INTERFACE_THUNK(onActivatePreset)
ZIQ_PARAM_INTERFACE_THUNK(onRequestPreset)
ZIQ_PARAM_INTERFACE_THUNK(onRequestBank)
ZIQ_PARAM_INTERFACE_THUNK(onSetDefaultPreset)
ZIQ_PARAM_INTERFACE_THUNK(onActivateDefaultPreset)
ZIQ_PARAM_INTERFACE_THUNK(onExchangeShadowPreset)
ZIQ_PARAM_INTERFACE_THUNK(onUpdateShadowPreset)

#undef ZIQ_PARAM_INTERFACE_THUNK

void CParamInterfaceBase::registerHandlers(CObjectHandlers& handlers)
{
    // The base class's handlers come first, then the event names this class answers.
    CAudioParamUndo::registerHandlers(handlers);
    // Each string is the event name a sender uses; the thunk casts the object back and calls the
    // handler.
    handlers.regEvent("create-undo-data", &_onCreateUndoData);
    handlers.regEvent("remove-undo-data", &_onRemoveUndoData);
    handlers.regEvent("submit-undo-data", &_onSubmitUndoData);
    handlers.regEvent("request-undo-history", &_onRequestUndoHistory);
    handlers.regEvent("set-undo-history-pos", &_onSetUndoHistoryPos);
    handlers.regEvent("listen-param", &_onListenParam);
    handlers.regEvent("unlisten-param", &_onUnlistenParam);
    handlers.regEvent("change-param", &_onChangeParam);
    handlers.regEvent("reset-param", &_onResetParam);
    handlers.regEvent("listen-registry", &_onListenRegistry);
    handlers.regEvent("unlisten-registry", &_onUnlistenRegistry);
    handlers.regEvent("set-current-program", &_onSetCurrentProgram);
    handlers.regEvent("rename-preset", &_onRenamePreset);
    handlers.regEvent("activate-factory-preset", &_onActivateFactoryPreset);
    handlers.regEvent("activate-preset", &_onActivatePreset);
    handlers.regEvent("request-preset", &_onRequestPreset);
    handlers.regEvent("request-bank", &_onRequestBank);
    handlers.regEvent("set-default-preset", &_onSetDefaultPreset);
    handlers.regEvent("activate-default-preset", &_onActivateDefaultPreset);
    handlers.regEvent("exchange-shadow-preset", &_onExchangeShadowPreset);
    handlers.regEvent("update-shadow-preset", &_onUpdateShadowPreset);
}

long CParamInterfaceBase::init()
{
    // Base initialisation first; a failure stops before any lookup.
    if (long err = CAudioParamUndo::init())
        return ZIQ_PASS_OBJECT_ERROR(err);
    // Either failed lookup fails init.
    if (long err = findObjectByAttr(baseConnector, "base-connector", true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = findObjectByAttr(paramCollector, "param-collector", true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    // Reached only when both lookups succeeded.
    setParamCollector(paramCollector);
    return 0;
}

void CParamInterfaceBase::leaveConnector()
{
    // Under the connector's lock: a message still running finishes first,
    // and none starts after.
    if (baseConnector) {
        CSyncKeeper lock(baseConnector->connectorSync);
        // Cleared only when it still points here, so a connector taken over by another base object
        // keeps it.
        if (baseConnector->baseObject == this)
            baseConnector->setBaseObject(nullptr);
    }
}

void CParamInterfaceBase::releaseBridges()
{
    // No editor message runs after this, so the maps hold still.
    leaveConnector();
    // Listeners are detached but stay in their maps; the destructor removes them.
    for (auto it = paramListeners.begin(); it != paramListeners.end(); ++it)
        it->value.setBridgeBase(nullptr, nullptr);
    for (auto it = registryListeners.begin(); it != registryListeners.end(); ++it)
        it->value.setBridgeBase(nullptr, nullptr);
    // The base class releases last, after this object's own bridges are gone.
    CAudioParamUndo::releaseBridges();
}

// Takes no action in this class; all arguments are ignored.
void CParamInterfaceBase::beginParamEdit(CAudioParam* param, int group, int element)
{
    (void)param;
    (void)group;
    (void)element;
}

// The same empty counterpart for the end of an edit.
void CParamInterfaceBase::endParamEdit(CAudioParam* param, int group, int element)
{
    (void)param;
    (void)group;
    (void)element;
}

void CParamInterfaceBase::sendToClient(int clientId, CParamInterfaceMessage& message)
{
    // Every client message goes out through the connector found at init.
    message.send(baseConnector, clientId);
}

CAudioParamUndoData* CParamInterfaceBase::findOpenUndoStep(int undoId)
{
    auto* node = openUndoSteps.findNode(undoId);
    // Null for an unknown id; the map keeps ownership, so the pointer lasts only while the step
    // stays in openUndoSteps.
    return node ? node->value.get() : nullptr;
}

long CParamInterfaceBase::passReadError(long err)
{
    // Passes a read error on through the same macro init uses for its failures.
    return ZIQ_PASS_OBJECT_ERROR(err);
}

} // namespace ziq
