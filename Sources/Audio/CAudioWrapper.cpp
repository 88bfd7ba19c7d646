/*
 * Tears an instance down and answers the interface base. It reports the host channel counts and
 * the sample rate, read under the audio environment's spin lock once init has set that
 * environment, and routes begin and end edit notices to the host by host index. Host automation
 * applied on the calling thread and a single real write into a parameter sit here too.
 */
#include "Audio/CAudioWrapper.h"

#include "Audio/CAudioEditorLink.h"
#include "Audio/CAudioHostParam.h"
#include "Audio/DSP/CQDLAXContext.h"
#include "Audio/Graph/CAudioProcessBase.h"
#include "Audio/Params/CAudioParam.h"
#include "Audio/Registry/CAudioParamRegistry.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/Objects/CObject.h"
#include "Core/Objects/CObjectCreate.h"
#include "Platform/CPlatMainLoop.h"

namespace ziq {

CAudioWrapper::CAudioWrapper() : programChangeBridge(this) {}

CAudioWrapper::~CAudioWrapper()
{
    // A wrapper destroyed without an earlier release still frees all that init built.
    releaseInstance();
}

void CAudioWrapper::releaseInstance()
{
    // The timer goes first because its callback runs catchUpAutomation, which walks
    // automationSlots; a tick after the reset below would read freed slots.
    if (catchUpTimer)
        CPlatMainLoop::instance().removeTimer(catchUpTimer);
    catchUpTimer = 0;
    automationSlots.reset();
    automationSlotCount = 0;
    // An editor message that arrives from here on must find nothing to run
    // on: the registries and the graph it could name go below.
    if (interfaceBase)
        interfaceBase->detachFromConnector();
    programChangeBridge.setBridgeBase(nullptr, nullptr);
    winSizeListener.reset();
    if (modMain)
        modMain->disconnect();
    if (modOutput)
        modOutput->disconnect();
    modMain.reset();
    modOutput.reset();
    if (rootObject)
        rootObject->release();
    rootObject = nullptr;
    // The last first: each leaves application data and the collector.
    globalParams.clear();
    extParamMap.clear();
    // The blocks go back to their managers before the managers go.
    qdlaxContext.reset();

    // These pointers are only cleared here, not freed, so each getter reports null as it did
    // before init.
    projectObject = pluginObject = nullptr;
    extParamList = nullptr;
    paramRegistry = nullptr;
    audioEnv = nullptr;
    interfaceBase = nullptr;
    undoHistory = nullptr;
    vizCollector = nullptr;
    blockManager = nullptr;
    ccTable = nullptr;
    processEnv = CAudioProcessEnv{};
    modOutputTyped = nullptr;
    inputPortData = nullptr;
    hostOversamplingModeParam = hostOfflineParam = hostLatencyChangeParam = bypassEnableParam = nullptr;
    hostBPMParam = hostRecParam = mainWindowSizeParam = nullptr;
    sidechainParam = sidechainMuteParam = nullptr;
    inChannelNamesParam = groupNamesParam = inRoutingParam = groupingParam = outRoutingParam = msPairsParam = nullptr;
    extEventCount = 0;
}

int CAudioWrapper::getInputChannelCount() const
{
    // Before init there is no environment and no lock. Afterwards the read takes the same spin
    // lock the counts are written under, so it does not overlap a write.
    if (!audioEnv)
        return inputChannelCount;
    CSyncKeeperSpin hold(&audioEnv->spinLock);
    return inputChannelCount;
}

int CAudioWrapper::getOutputChannelCount() const
{
    if (!audioEnv)
        return outputChannelCount;
    CSyncKeeperSpin hold(&audioEnv->spinLock);
    return outputChannelCount;
}

int CAudioWrapper::getSidechainChannelCount() const
{
    if (!audioEnv)
        return sidechainChannelCount;
    CSyncKeeperSpin hold(&audioEnv->spinLock);
    return sidechainChannelCount;
}

double CAudioWrapper::getSampleRate() const
{
    if (!audioEnv)
        return CAudioEnv::DefaultSampleRate;
    CSyncKeeperSpin hold(&audioEnv->spinLock);
    return audioEnv->sampleRate;
}

int CAudioWrapper::findHostIndex(CAudioParam* param, int group, int element) const
{
    auto const* byParam = extParamMap.findNode(param);
    if (!byParam)
        return -1;
    // The lookup first finds the parameter, then a key with the group in the low 8 bits and the
    // element above them. For example, group 2 and element 3 give (3 << 8) | 2 = 770. A miss at
    // either step gives -1.
    auto const* byKey = byParam->value.findNode((element << 8) | group);
    return byKey ? byKey->value : -1;
}

void CAudioWrapper::beginParamEdit(CAudioParam* param, int group, int element)
{
    int const index = findHostIndex(param, group, element);
    // Unbound elements never reach the host, and no element does while host notifications are off.
    if (index >= 0 && isHostNotifyEnabled)
        performBeginParamEdit(index);
}

void CAudioWrapper::endParamEdit(CAudioParam* param, int group, int element)
{
    int const index = findHostIndex(param, group, element);
    if (index >= 0 && isHostNotifyEnabled)
        performEndParamEdit(index);
}

bool CAudioWrapper::setHostWindowSize(int width, int height)
{
    (void)width;
    (void)height;
    return false;
}

void CAudioWrapper::handleExtEventMIDI(CExtEvent const& event)
{
    (void)event;
}

void CAudioWrapper::handleExtEventAutomation(CExtEvent const& event)
{
    if (!extParamList)
        return;
    // The event's index is a host index; when no host parameter comes back for it, the event does
    // nothing.
    if (CAudioHostParam* target = extParamList->getHostParam(event.index))
        target->setAutomationValueFromHost(event.value);
}

void CAudioWrapper::writeSingleValue(CAudioParam* param, double value, void* origin)
{
    if (!param)
        return;
    // The context lives to the end of the call, so notifications from setElements go out only once
    // its lock is released.
    CAudioParamSync context(param->sync, nullptr);
    // Only a defined real parameter with one value per element is written; anything else is
    // silently ignored.
    if (!param->isDefined() || param->info.dataType != CAudioParamInfo::DataReal || param->info.elementSize != 1)
        return;
    param->setElements(CAudioParam::makeChange(0, 0, 1, true, origin, param->getLayout(), &value, &param->storage.data),
                       &context, CAudioParamDist{});
}

CObject* CAudioWrapper::getBaseConnector() const
{
    // The editor link is searched only if it is a CObject; otherwise, and before init, there is no
    // connector.
    auto* base = dynamic_cast<CObject*>(interfaceBase);
    cptr<CObject*> connector;
    if (!base || isError(base->findObjectByAttr(connector, "base-connector", false)))
        return nullptr;
    return connector.get();
}

} // namespace ziq
