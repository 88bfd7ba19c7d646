/*
 * Implements the editor-side audio interface client. Registration adds the audio messages to the
 * base's parameter protocol. Init seeds start values and sends requests whose answers come back as
 * update messages. Each update stores the value and raises an object event of the same name on the
 * client. Visualisation subscriptions go out as listen and unlisten messages, and visualisation
 * messages go to vizProcessor only while one is set. A nested listener keeps a copy of the
 * group-names parameter's description and values, and getGroupName turns a group index into text
 * from that copy.
 */
#include "Other/Interface/CAudioInterfaceClient.h"

#include "Audio/Converters/CAudioParamConverter.h"
#include "Audio/Params/CAudioParamChangeData.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Other/Interface/CAudioInterfaceVizProcessor.h"
#include "Other/Interface/CParamInterfaceMessage.h"
#include "Other/Interface/CParamMessages.h"

namespace ziq {

// Each thunk casts the object back to the client, runs one handler and adds its own call-chain
// line to a failure.
#define ZIQ_AUDIO_CLIENT_THUNK(handler) \
    long CAudioInterfaceClient::_##handler(CObject* object) \
    { \
        if (long err = static_cast<CAudioInterfaceClient*>(object)->handler()) \
            return ZIQ_PASS_ERROR(err); \
        return 0; \
    }

ZIQ_AUDIO_CLIENT_THUNK(onClearClient)
ZIQ_AUDIO_CLIENT_THUNK(onStartViz)
ZIQ_AUDIO_CLIENT_THUNK(onStopViz)
ZIQ_AUDIO_CLIENT_THUNK(onUpdateInternalChannelCount)
ZIQ_AUDIO_CLIENT_THUNK(onUpdateGroupCount)
ZIQ_AUDIO_CLIENT_THUNK(onUpdateIOChannelCounts)
ZIQ_AUDIO_CLIENT_THUNK(onUpdateSampleRate)
ZIQ_AUDIO_CLIENT_THUNK(onVizData)
ZIQ_AUDIO_CLIENT_THUNK(onExportSlotNames)
ZIQ_AUDIO_CLIENT_THUNK(onImportChannelLabels)

#undef ZIQ_AUDIO_CLIENT_THUNK

CObject* CAudioInterfaceClient::create()
{
    return new CAudioInterfaceClient;
}

void CAudioInterfaceClient::registerHandlers(CObjectHandlers& handlers)
{
    // The base's handlers are registered first, so the parameter protocol stays handled beside the
    // audio messages.
    CParamInterfaceClient::registerHandlers(handlers);
    handlers.regEvent(CParamMessages::ClearClient, &_onClearClient);
    handlers.regEvent(CParamMessages::StartViz, &_onStartViz);
    handlers.regEvent(CParamMessages::StopViz, &_onStopViz);
    handlers.regEvent(CParamMessages::UpdateInternalChannelCount, &_onUpdateInternalChannelCount);
    handlers.regEvent(CParamMessages::UpdateGroupCount, &_onUpdateGroupCount);
    handlers.regEvent(CParamMessages::UpdateIOChannelCounts, &_onUpdateIOChannelCounts);
    handlers.regEvent(CParamMessages::UpdateSampleRate, &_onUpdateSampleRate);
    handlers.regEvent(CParamMessages::VizData, &_onVizData);
    handlers.regEvent(CParamMessages::ExportSlotNames, &_onExportSlotNames);
    handlers.regEvent(CParamMessages::ImportChannelLabels, &_onImportChannelLabels);
}

long CAudioInterfaceClient::init()
{
    if (long err = CParamInterfaceClient::init())
        return ZIQ_PASS_OBJECT_ERROR(err);
    // These values hold until the instance answers the four requests sent next: two of each count,
    // no sidechain and 44100 Hz.
    internalChannelCount = 2;
    groupCount = 2;
    inputChannelCount = 2;
    outputChannelCount = 2;
    sidechainChannelCount = 0;
    sampleRate = 44100.0;
    requestInternalChannelCount();
    requestGroupCount();
    requestIOChannelCounts();
    requestSampleRate();
    // The subscription is made only when the attribute names a non-empty parameter. The listener's
    // client pointer is set before listenParam, so callbacks can reach the client.
    CAttribute const* groupNames = findAttribute("group-names-param");
    CString const name = groupNames ? groupNames->getString() : CString();
    if (!name.isEmpty()) {
        groupNamesListener.client = this;
        listenParam(name, &groupNamesListener);
    }
    return 0;
}

void CAudioInterfaceClient::releaseBridges()
{
    // Each subscription is ended towards the instance, but its entry is not erased from
    // vizListeners.
    for (auto it = vizListeners.begin(); it != vizListeners.end(); ++it)
        unregisterVizListener(it->key);
    CParamInterfaceClient::releaseBridges();
}

int CAudioInterfaceClient::listenViz(int slot, CString const& name)
{
    // An id of -1 means the counter is used up; then nothing is inserted or sent.
    int const id = nextId(vizListenerCounter);
    if (id == -1)
        return -1;
    // The entry is stored under its id before the listen message goes out.
    CVizListener& entry = vizListeners.insertNode(id)->value;
    entry.slot = slot;
    entry.name = name;
    registerVizListener(entry, id);
    return id;
}

void CAudioInterfaceClient::unlistenViz(int id)
{
    auto* node = vizListeners.findNode(id);
    if (!node)
        return;
    unregisterVizListener(id);
    // The node is found again after the send instead of reusing the earlier pointer, and is erased
    // only if the map still holds it.
    if ((node = vizListeners.findNode(id)))
        vizListeners.eraseNode(node);
}

void CAudioInterfaceClient::registerVizListener(CVizListener& listener, int id)
{
    // The fields go out as slot, name, then listener id; a reader of ListenViz takes them in this
    // order.
    CParamInterfaceMessage message(CParamMessages::ListenViz);
    message.writeInt(listener.slot);
    message.writeString(listener.name);
    message.writeInt(id);
    send(message);
}

void CAudioInterfaceClient::unregisterVizListener(int id)
{
    CParamInterfaceMessage message(CParamMessages::UnlistenViz);
    message.writeInt(id);
    send(message);
}

void CAudioInterfaceClient::sendClientRequest(char const* name) const
{
    CParamInterfaceMessage message(name);
    // The client id leads the request, so the answer is addressed to this client alone.
    message.writeInt(clientId);
    send(message);
}

void CAudioInterfaceClient::requestVizData() const
{
    sendClientRequest(CParamMessages::RequestVizData);
}

void CAudioInterfaceClient::requestExportSlotNames() const
{
    sendClientRequest(CParamMessages::RequestExportSlotNames);
}

void CAudioInterfaceClient::requestInternalChannelCount() const
{
    sendClientRequest(CParamMessages::RequestInternalChannelCount);
}

void CAudioInterfaceClient::requestGroupCount() const
{
    sendClientRequest(CParamMessages::RequestGroupCount);
}

void CAudioInterfaceClient::requestIOChannelCounts() const
{
    sendClientRequest(CParamMessages::RequestIOChannelCounts);
}

void CAudioInterfaceClient::requestSampleRate() const
{
    sendClientRequest(CParamMessages::RequestSampleRate);
}

long CAudioInterfaceClient::updateCount(int32_t& target, char const* eventName)
{
    // On a failed read the target keeps its old value and no event is raised.
    int value = 0;
    if (long err = messageReader.readInt32(value))
        return ZIQ_PASS_OBJECT_ERROR(err);
    target = value;
    if (long err = sendEvent(eventName, false))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CAudioInterfaceClient::onUpdateInternalChannelCount()
{
    return updateCount(internalChannelCount, CParamMessages::UpdateInternalChannelCount);
}

long CAudioInterfaceClient::onUpdateGroupCount()
{
    return updateCount(groupCount, CParamMessages::UpdateGroupCount);
}

long CAudioInterfaceClient::onUpdateIOChannelCounts()
{
    // All three or none.
    int counts[3] = {};
    for (int& count : counts) {
        if (long err = messageReader.readInt32(count))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    // The three counts are taken in message order, input, output, sidechain, only after every read
    // has succeeded.
    inputChannelCount = counts[0];
    outputChannelCount = counts[1];
    sidechainChannelCount = counts[2];
    if (long err = sendEvent(CParamMessages::UpdateIOChannelCounts, false))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CAudioInterfaceClient::onUpdateSampleRate()
{
    int counter = 0;
    double rate = 0.0;
    // Both fields are read before the counter check, so a dropped notification is still consumed
    // whole.
    if (long err = messageReader.readInt32(counter))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = messageReader.readDouble(rate))
        return ZIQ_PASS_OBJECT_ERROR(err);
    // A notification overtaken by a newer one is dropped.
    if (counter < sampleRateChangeCounter)
        return 0;
    // An equal counter still applies. With a stored counter of 5, a message with 5 is taken and
    // one with 4 is dropped.
    sampleRateChangeCounter = counter;
    sampleRate = rate;
    if (long err = sendEvent(CParamMessages::UpdateSampleRate, false))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CAudioInterfaceClient::onClearClient()
{
    // Without a visualisation processor these messages are ignored and report success.
    if (vizProcessor)
        vizProcessor->clearViz();
    return 0;
}

long CAudioInterfaceClient::onStartViz()
{
    if (vizProcessor)
        vizProcessor->startViz();
    return 0;
}

long CAudioInterfaceClient::onStopViz()
{
    if (vizProcessor)
        vizProcessor->stopViz();
    return 0;
}

long CAudioInterfaceClient::onVizData()
{
    if (!vizProcessor)
        return 0;
    // The processor reads the rest of the message from messageReader.
    if (long err = vizProcessor->onVizData(messageReader))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CAudioInterfaceClient::onExportSlotNames()
{
    if (!vizProcessor)
        return 0;
    if (long err = vizProcessor->onExportSlotNames(messageReader))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CAudioInterfaceClient::onImportChannelLabels()
{
    // The message carries only its name.
    CParamInterfaceMessage message(CParamMessages::ImportChannelLabels);
    send(message);
    return 0;
}

// A load failure leaves the stored description unchanged.
long CAudioInterfaceClient::CGroupNamesParamListener::onParamInfoChange(CInputStream& stream)
{
    CAudioParamInfo info;
    if (long err = info.load(stream))
        return ZIQ_PASS_ERROR(err);
    // An undefined description is stored too. onParamChange then ignores changes, and getGroupName
    // falls back to numbers.
    client->groupNamesInfo = info;
    // The copy takes the new layout, so that changes of it apply.
    if (info.isDefined)
        client->groupNamesValues.copyParamInfo(info, -1, -1);
    return 0;
}

void CAudioInterfaceClient::CGroupNamesParamListener::onParamChange(CAudioParamChangeData const& change)
{
    CAudioParamInfo const& info = client->groupNamesInfo;
    if (!info.isDefined)
        return;
    CAudioParamStorageInfo const layout = client->groupNamesValues.info;
    // A change is applied only if its element size, data type and single-group and single-element
    // flags match the description, and its storage info equals the copy's layout. Any other change
    // is dropped.
    if (change.info.elementSize != info.elementSize || change.info.dataType != info.dataType ||
        change.info.isSingleGroup != info.isSingleGroup || change.info.isSingleElement != info.isSingleElement ||
        change.info != layout)
        return;
    client->groupNamesValues.setElements(change);
}

CString CAudioInterfaceClient::getGroupName(int group) const
{
    CAudioParamInfo const& info = groupNamesInfo;
    // Without a converter, groups are numbered from 1: group 0 gives "1" and group 2 gives "3".
    // The int64_t keeps INT_MAX from overflowing.
    CAudioParamConverter const* converter = info.isDefined ? info.getConverter(0) : nullptr;
    if (!converter)
        return CString::itos(int64_t(group) + 1);
    CAudioParamStorage const& values = groupNamesValues;
    double number = 0.0;
    // The stored value is read from group 0's values at group * elementSize; with elementSize 2,
    // group 3 reads index 6. With no stored values, an out-of-range group or elementSize 0, the
    // group's default element is used instead (element 0 for a negative group). Without a default,
    // number stays 0.
    double const* stored = values.groupCount > 0 ? values.getGroupValues(0) : nullptr;
    int const elementSize = values.info.elementSize;
    if (stored && group >= 0 && group < values.getElementCount(0) && elementSize > 0)
        number = stored[group * elementSize];
    else if (double const* def = values.getDefElement(group >= 0 ? group : 0))
        number = def[0];
    // The converter formats the number using the storage's data.
    return converter->convertRealToString(info, 0, number, &values.data, 0);
}

} // namespace ziq
