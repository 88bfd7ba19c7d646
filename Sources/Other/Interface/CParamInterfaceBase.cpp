/*
 * Implements the lifecycle of the parameter interface base. Each editor message gets a thunk, and
 * registration puts the undo history's handlers before the editor messages. Init resolves the base
 * connector and parameter collector. Release first leaves the connector under its lock, then
 * detaches every listener bridge, then the history's bridges. Small helpers hand messages to the
 * connector and look up open undo steps.
 */
#include "Other/Interface/CParamInterfaceBase.h"

#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Params/CAudioParamUndoData.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Other/Interface/CParamInterfaceBaseConnector.h"
#include "Other/Interface/CParamInterfaceMessage.h"
#include "Other/Interface/CParamMessages.h"

namespace ziq {

CParamInterfaceBase::CParamListener::~CParamListener()
{
    // Leaves the collector's bridge base before the fields onEvent reads go.
    setBridgeBase(nullptr, nullptr);
}

// Like the parameter listener, it leaves the bridge base before its fields go.
CParamInterfaceBase::CRegistryListener::~CRegistryListener()
{
    setBridgeBase(nullptr, nullptr);
}

CParamInterfaceBase::~CParamInterfaceBase()
{
    // Listeners first: their bridges must not call into a half-gone object.
    registryListeners.clear();
    paramListeners.clear();
    // Open steps that editors never submitted or removed are cleared last.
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
    // The undo history's own handlers come first.
    CAudioParamUndo::registerHandlers(handlers);
    handlers.regEvent(CParamMessages::CreateUndoData, &_onCreateUndoData);
    handlers.regEvent(CParamMessages::RemoveUndoData, &_onRemoveUndoData);
    handlers.regEvent(CParamMessages::SubmitUndoData, &_onSubmitUndoData);
    handlers.regEvent(CParamMessages::RequestUndoHistory, &_onRequestUndoHistory);
    handlers.regEvent(CParamMessages::SetUndoHistoryPos, &_onSetUndoHistoryPos);
    handlers.regEvent(CParamMessages::ListenParam, &_onListenParam);
    handlers.regEvent(CParamMessages::UnlistenParam, &_onUnlistenParam);
    handlers.regEvent(CParamMessages::ChangeParam, &_onChangeParam);
    handlers.regEvent(CParamMessages::ResetParam, &_onResetParam);
    handlers.regEvent(CParamMessages::ListenRegistry, &_onListenRegistry);
    handlers.regEvent(CParamMessages::UnlistenRegistry, &_onUnlistenRegistry);
    handlers.regEvent(CParamMessages::SetCurrentProgram, &_onSetCurrentProgram);
    handlers.regEvent(CParamMessages::RenamePreset, &_onRenamePreset);
    handlers.regEvent(CParamMessages::ActivateFactoryPreset, &_onActivateFactoryPreset);
    handlers.regEvent(CParamMessages::ActivatePreset, &_onActivatePreset);
    handlers.regEvent(CParamMessages::RequestPreset, &_onRequestPreset);
    handlers.regEvent(CParamMessages::RequestBank, &_onRequestBank);
    handlers.regEvent(CParamMessages::SetDefaultPreset, &_onSetDefaultPreset);
    handlers.regEvent(CParamMessages::ActivateDefaultPreset, &_onActivateDefaultPreset);
    handlers.regEvent(CParamMessages::ExchangeShadowPreset, &_onExchangeShadowPreset);
    handlers.regEvent(CParamMessages::UpdateShadowPreset, &_onUpdateShadowPreset);
}

long CParamInterfaceBase::init()
{
    // The history is set up first; a failure stops init before either attribute is resolved.
    if (long err = CAudioParamUndo::init())
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = findObjectByAttr(baseConnector, "base-connector", true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = findObjectByAttr(paramCollector, "param-collector", true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    // The collector is handed to the history only after it was found.
    setParamCollector(paramCollector);
    return 0;
}

void CParamInterfaceBase::leaveConnector()
{
    // Under the connector's lock: a message still running finishes first,
    // and none starts after.
    if (baseConnector) {
        CSyncKeeper lock(baseConnector->connectorSync);
        // The connector is cleared only while this object is still its base, so a connector that
        // has moved on to another base object is left as it is.
        if (baseConnector->baseObject == this)
            baseConnector->setBaseObject(nullptr);
    }
}

void CParamInterfaceBase::releaseBridges()
{
    // No editor message runs after this, so the maps hold still.
    leaveConnector();
    // Bridges are detached but the entries stay in the maps; the destructor clears them.
    for (auto it = paramListeners.begin(); it != paramListeners.end(); ++it)
        it->value.setBridgeBase(nullptr, nullptr);
    for (auto it = registryListeners.begin(); it != registryListeners.end(); ++it)
        it->value.setBridgeBase(nullptr, nullptr);
    // The history's bridges are released last.
    CAudioParamUndo::releaseBridges();
}

// These do nothing here; the audio interface overrides both.
void CParamInterfaceBase::beginParamEdit(CAudioParam* param, int group, int element)
{
    (void)param;
    (void)group;
    (void)element;
}

void CParamInterfaceBase::endParamEdit(CAudioParam* param, int group, int element)
{
    (void)param;
    (void)group;
    (void)element;
}

void CParamInterfaceBase::sendToClient(int clientId, CParamInterfaceMessage& message)
{
    message.send(baseConnector, clientId);
}

CAudioParamUndoData* CParamInterfaceBase::findOpenUndoStep(int undoId)
{
    // An unknown id gives null. The returned step stays held by the map.
    auto* node = openUndoSteps.findNode(undoId);
    return node ? node->value.get() : nullptr;
}

long CParamInterfaceBase::passReadError(long err)
{
    // Adds this object's call-chain line to a read failure.
    return ZIQ_PASS_OBJECT_ERROR(err);
}

} // namespace ziq
