/*
 * Serves the editors' audio requests for one instance: registered handlers route each editor
 * message through a thunk to a member that reads the message and replies to the asking client, or
 * to all clients. Counts and the sample rate come from the optional data provider; visualisation
 * data and export slot names come from the viz collector found at init. Editors subscribe to
 * visualisations by listener id. These subscriptions live in a map guarded by undoSync and are
 * passed on to the collector as they arrive, then given back when bridges are released. A listener
 * joined to the collector resends the export slot names to every client whenever the collector
 * reports a change.
 */
#include "Other/Interface/CAudioInterfaceBase.h"

#include "Audio/Visualization/CAudioVizCollector.h"
#include "Audio/Visualization/CAudioVizSlotManager.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/Threads/CSyncObject.h"
#include "Other/Interface/CParamInterfaceBaseConnector.h"
#include "Other/Interface/CParamInterfaceDelivery.h"
#include "Other/Interface/CParamInterfaceMessage.h"
#include "Other/Interface/CParamMessages.h"

namespace ziq {

CAudioInterfaceBase::CExportSlotNameListener::~CExportSlotNameListener()
{
    // Leaves the collector before the owner can no longer send.
    setBridgeBase(nullptr, nullptr);
}

// Any event from the collector triggers a full resend of the export slot names to all clients; the
// event data is not read.
void CAudioInterfaceBase::CExportSlotNameListener::onEvent(CBridgeEventData const*)
{
    CParamInterfaceDelivery::CWalkScope walk;
    owner->updateExportSlotNames(AllClients);
}

CAudioInterfaceBase::CAudioInterfaceBase() = default;

CAudioInterfaceBase::~CAudioInterfaceBase()
{
    // The collector is not told: its interest is given up by releaseBridges.
    exportSlotNameListener.reset();
    vizListeners.clear();
}

CObject* CAudioInterfaceBase::create()
{
    return new CAudioInterfaceBase;
}

// Each thunk runs one handler and adds its own call-chain line to a failure.
#define ZIQ_AUDIO_INTERFACE_THUNK(handler) \
    long CAudioInterfaceBase::_##handler(CObject* object) \
    { \
        if (long err = static_cast<CAudioInterfaceBase*>(object)->handler()) \
            return ZIQ_PASS_ERROR(err); \
        return 0; \
    }

ZIQ_AUDIO_INTERFACE_THUNK(onListenViz)
ZIQ_AUDIO_INTERFACE_THUNK(onUnlistenViz)
ZIQ_AUDIO_INTERFACE_THUNK(onRequestVizData)
ZIQ_AUDIO_INTERFACE_THUNK(onRequestExportSlotNames)
ZIQ_AUDIO_INTERFACE_THUNK(onRequestInternalChannelCount)
ZIQ_AUDIO_INTERFACE_THUNK(onRequestGroupCount)
ZIQ_AUDIO_INTERFACE_THUNK(onRequestIOChannelCounts)
ZIQ_AUDIO_INTERFACE_THUNK(onRequestSampleRate)
ZIQ_AUDIO_INTERFACE_THUNK(onImportChannelLabels)

#undef ZIQ_AUDIO_INTERFACE_THUNK

void CAudioInterfaceBase::registerHandlers(CObjectHandlers& handlers)
{
    // The base's handlers are registered first, and the audio messages are added after them, each
    // bound to the thunk of the member with the same name.
    CParamInterfaceBase::registerHandlers(handlers);
    handlers.regEvent(CParamMessages::ListenViz, &_onListenViz);
    handlers.regEvent(CParamMessages::UnlistenViz, &_onUnlistenViz);
    handlers.regEvent(CParamMessages::RequestVizData, &_onRequestVizData);
    handlers.regEvent(CParamMessages::RequestExportSlotNames, &_onRequestExportSlotNames);
    handlers.regEvent(CParamMessages::RequestInternalChannelCount, &_onRequestInternalChannelCount);
    handlers.regEvent(CParamMessages::RequestGroupCount, &_onRequestGroupCount);
    handlers.regEvent(CParamMessages::RequestIOChannelCounts, &_onRequestIOChannelCounts);
    handlers.regEvent(CParamMessages::RequestSampleRate, &_onRequestSampleRate);
    handlers.regEvent(CParamMessages::ImportChannelLabels, &_onImportChannelLabels);
}

long CAudioInterfaceBase::init()
{
    if (long err = CParamInterfaceBase::init())
        return ZIQ_PASS_OBJECT_ERROR(err);
    cptr<CAudioVizCollector*> collector;
    // Init fails when there is no viz-collector object; nothing below then runs.
    if (long err = findObjectByAttr(collector, "viz-collector", true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    vizCollector = collector;
    // The earlier listener is dropped before the new one joins, so a repeated init leaves only one
    // listener on the collector.
    exportSlotNameListener.reset();
    exportSlotNameListener = new CExportSlotNameListener(this);
    // The collector's notifications carry no data: no filter.
    exportSlotNameListener->setBridgeBase(static_cast<CBridgeBase*>(vizCollector), nullptr);
    return 0;
}

void CAudioInterfaceBase::releaseBridges()
{
    leaveConnector();
    exportSlotNameListener.reset();
    // vizReleased makes the detaching happen only once, even if releaseBridges runs again; the map
    // entries themselves stay until the destructor clears them.
    if (!vizReleased) {
        vizReleased = true;
        for (auto it = vizListeners.begin(); it != vizListeners.end(); ++it)
            detachVizListener(it->value);
    }
    CParamInterfaceBase::releaseBridges();
}

void CAudioInterfaceBase::beginParamEdit(CAudioParam* param, int group, int element)
{
    // Edit brackets are passed on only while a provider is set; without one they are dropped.
    if (dataProvider)
        dataProvider->beginParamEdit(param, group, element);
}

void CAudioInterfaceBase::endParamEdit(CAudioParam* param, int group, int element)
{
    if (dataProvider)
        dataProvider->endParamEdit(param, group, element);
}

void CAudioInterfaceBase::setDataProvider(CAudioInterfaceDataProvider* provider)
{
    dataProvider = provider;
    // After each provider change, the connector, if there is one, is handed this object again.
    if (baseConnector)
        baseConnector->setBaseObject(this);
}

// --- messages to the editors ---

void CAudioInterfaceBase::sendPlain(int clientId, char const* name)
{
    // A message made of a name with no payload.
    CParamInterfaceMessage message(name);
    sendToClient(clientId, message);
}

void CAudioInterfaceBase::clearClient()
{
    // Always addressed to every client.
    sendPlain(AllClients, CParamMessages::ClearClient);
}

void CAudioInterfaceBase::startViz(int clientId)
{
    sendPlain(clientId, CParamMessages::StartViz);
}

void CAudioInterfaceBase::stopViz(int clientId)
{
    sendPlain(clientId, CParamMessages::StopViz);
}

// The counts need a provider; without one there is nothing true to tell.
void CAudioInterfaceBase::updateInternalChannelCount(int clientId)
{
    if (!dataProvider)
        return;
    CParamInterfaceMessage message(CParamMessages::UpdateInternalChannelCount);
    message.writeInt(dataProvider->getInternalChannelCount());
    sendToClient(clientId, message);
}

void CAudioInterfaceBase::updateGroupCount(int clientId)
{
    if (!dataProvider)
        return;
    CParamInterfaceMessage message(CParamMessages::UpdateGroupCount);
    message.writeInt(dataProvider->getGroupCount());
    sendToClient(clientId, message);
}

void CAudioInterfaceBase::updateIOChannelCounts(int clientId)
{
    if (!dataProvider)
        return;
    CParamInterfaceMessage message(CParamMessages::UpdateIOChannelCounts);
    // Three counts are written in the order input, output, sidechain.
    message.writeInt(dataProvider->getInputChannelCount());
    message.writeInt(dataProvider->getOutputChannelCount());
    message.writeInt(dataProvider->getSidechainChannelCount());
    sendToClient(clientId, message);
}

void CAudioInterfaceBase::updateSampleRate(int clientId)
{
    if (!dataProvider)
        return;
    // Numbered and handed over under the message lock, so the numbers follow
    // the order in which the editors receive the messages.
    CSyncKeeper lock(messageSync);
    // Wraps instead of overflowing; an editor only ever compares neighbours.
    sampleRateChangeCounter = static_cast<int32_t>(static_cast<uint32_t>(sampleRateChangeCounter) + 1u);
    // Worked example: after 2147483647 the next number sent is -2147483648, and after -1 it is 0.
    CParamInterfaceMessage message(CParamMessages::UpdateSampleRate);
    message.writeInt(sampleRateChangeCounter);
    message.writeDouble(dataProvider->getSampleRate());
    sendToClient(clientId, message);
}

void CAudioInterfaceBase::updateExportSlotNames(int clientId)
{
    CParamInterfaceMessage message(CParamMessages::ExportSlotNames);
    // Without a collector the names message goes out with no content; the collector's result is
    // handed to message.check.
    if (vizCollector)
        message.check(vizCollector->requestExportSlotNames(message.getStream()));
    sendToClient(clientId, message);
}

// --- subscriptions ---

int CAudioInterfaceBase::getVizListenerCount()
{
    // undoSync guards the listener map here and in onListenViz and onUnlistenViz.
    CSyncKeeper lock(undoSync);
    return vizListeners.getItemCount();
}

bool CAudioInterfaceBase::getVizListener(int listenerId, CVizListener& out)
{
    CSyncKeeper lock(undoSync);
    auto* node = vizListeners.findNode(listenerId);
    if (!node)
        return false;
    // The listener is copied out while the lock is held, so the caller can read it after the lock
    // is released.
    out = node->value;
    return true;
}

void CAudioInterfaceBase::detachVizListener(CVizListener const& listener)
{
    if (!vizCollector)
        return;
    // An export-slot listener is detached by slot and source name; an OwnSource listener by its
    // viz source, and only if one was found.
    if (listener.exportSlot != OwnSource)
        vizCollector->detachExportViz(listener.exportSlot, listener.sourceName);
    else if (listener.source)
        vizCollector->detachViz(listener.source);
}

// --- editor messages ---

long CAudioInterfaceBase::readClientId(int& clientId)
{
    if (long err = messageReader.readInt32(clientId))
        return passReadError(err);
    return 0;
}

// Shared body of the plain requests: it reads the asking client's id and runs the matching update
// for that client only. A failed read returns before any reply.
long CAudioInterfaceBase::replyTo(void (CAudioInterfaceBase::*update)(int))
{
    int clientId = 0;
    if (long err = readClientId(clientId))
        return err;
    (this->*update)(clientId);
    return 0;
}

long CAudioInterfaceBase::onListenViz()
{
    int exportSlot = 0;
    CString sourceName;
    int listenerId = 0;
    // The message carries the export slot, the source name and the listener id, read in that
    // order; a read error returns before anything is attached.
    if (long err = messageReader.readInt32(exportSlot))
        return passReadError(err);
    if (long err = messageReader.readString(sourceName))
        return passReadError(err);
    if (long err = messageReader.readInt32(listenerId))
        return passReadError(err);
    // A slot the collector has no entry for would index past its slots.
    if (exportSlot != OwnSource && (exportSlot < 0 || exportSlot >= CAudioVizSlotManager::SlotCount))
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CAudioInterfaceBase_onListenViz_BadSlot Export slot %1 does not exist.",
                               CString::itos(exportSlot));
    CSyncKeeper lock(undoSync);
    // A listener id that is already present, or a missing collector, is accepted without error, so
    // a repeated listen attaches nothing more.
    if (vizListeners.findNode(listenerId) || !vizCollector)
        return 0;
    CVizListener& listener = vizListeners.insertNode(listenerId)->value;
    listener.owner = this;
    listener.exportSlot = exportSlot;
    listener.listenerId = listenerId;
    if (exportSlot == OwnSource) {
        // For an own source, the viz is looked up by name and attached; export slots are attached
        // by slot number and source name.
        listener.source = vizCollector->getViz(sourceName);
        vizCollector->attachViz(listener.source);
    } else {
        listener.sourceName = sourceName;
        vizCollector->attachExportViz(exportSlot, sourceName);
    }
    return 0;
}

long CAudioInterfaceBase::onUnlistenViz()
{
    int listenerId = 0;
    if (long err = messageReader.readInt32(listenerId))
        return passReadError(err);
    CSyncKeeper lock(undoSync);
    auto* node = vizListeners.findNode(listenerId);
    // An unknown listener id does nothing, so a second unlisten with the same id is accepted.
    if (!node)
        return 0;
    // The listener is detached from the collector before its entry is erased, while the node's
    // data is still readable.
    detachVizListener(node->value);
    vizListeners.eraseNode(node);
    return 0;
}

long CAudioInterfaceBase::onRequestVizData()
{
    int clientId = 0;
    if (long err = readClientId(clientId))
        return err;
    // Like replyTo, but the VizData reply is built here: without a collector, an empty VizData
    // message is still sent to the client.
    CParamInterfaceMessage message(CParamMessages::VizData);
    if (vizCollector)
        message.check(vizCollector->requestVizData(message.getStream()));
    sendToClient(clientId, message);
    return 0;
}

long CAudioInterfaceBase::onRequestExportSlotNames()
{
    return replyTo(&CAudioInterfaceBase::updateExportSlotNames);
}

long CAudioInterfaceBase::onRequestInternalChannelCount()
{
    return replyTo(&CAudioInterfaceBase::updateInternalChannelCount);
}

long CAudioInterfaceBase::onRequestGroupCount()
{
    return replyTo(&CAudioInterfaceBase::updateGroupCount);
}

long CAudioInterfaceBase::onRequestIOChannelCounts()
{
    return replyTo(&CAudioInterfaceBase::updateIOChannelCounts);
}

long CAudioInterfaceBase::onRequestSampleRate()
{
    return replyTo(&CAudioInterfaceBase::updateSampleRate);
}

long CAudioInterfaceBase::onImportChannelLabels()
{
    // Reads no payload; the request does nothing while no provider is set.
    if (dataProvider)
        dataProvider->importChannelLabels();
    return 0;
}

} // namespace ziq
