// Host automation split between the audio thread and the main thread. The
// audio thread never runs a parameter's write path (its locks are shared
// with the user-interface thread and the editors): it hands the change to
// the processes through the collector's try-lock and notes the value per
// host parameter; the main thread writes the noted values into the
// parameters later, without handing them to the processes again.
#include "Audio/CAudioEditorLink.h"
#include "Audio/CAudioHostParam.h"
#include "Audio/CAudioWrapper.h"
#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Platform/CPlatMainLoop.h"

namespace ziq {

namespace {

// How often the main loop applies what the audio thread noted; after
// CatchUpIdleAfter seconds with nothing noted, only every
// CAudioWrapper::CatchUpIdleInterval until the audio thread notes something
// again (an idle editor barely wakes its host).
constexpr double CatchUpInterval = 0.02;
constexpr double CatchUpIdleAfter = 2.0;

} // namespace

void CAudioWrapper::makeAutomationSlots()
{
    automationSlotCount = extParamList ? extParamList->getHostParamCount() : 0;
    automationSlots.reset(automationSlotCount > 0 ? new CAutomationSlot[size_t(automationSlotCount)] : nullptr);
    CPlatMainLoop& loop = CPlatMainLoop::instance();
    if (catchUpTimer)
        loop.removeTimer(catchUpTimer);
    catchUpTimer = loop.addTimer(CatchUpInterval, [this] { catchUpAutomation(); });
    idleCatchUps = 0;
}

void CAudioWrapper::paceCatchUp(bool isIdle)
{
    int const idleLimit = int(CatchUpIdleAfter / CatchUpInterval);
    bool const wasSlow = idleCatchUps >= idleLimit;
    idleCatchUps = isIdle ? (wasSlow ? idleLimit : idleCatchUps + 1) : 0;
    bool const isSlow = idleCatchUps >= idleLimit;
    if (isSlow == wasSlow || !catchUpTimer)
        return;
    CPlatMainLoop& loop = CPlatMainLoop::instance();
    loop.removeTimer(catchUpTimer);
    catchUpTimer = loop.addTimer(isSlow ? CatchUpIdleInterval : CatchUpInterval, [this] { catchUpAutomation(); });
}

bool CAudioWrapper::isIndexDeferred(int index) const
{
    for (int i = 0; i < deferredEventCount; ++i)
        if (extEvents[i].type == CExtEvent::TypeAutomation && extEvents[i].index == index)
            return true;
    return false;
}

bool CAudioWrapper::handOverAutomation(CExtEvent const& event)
{
    if (event.index < 0 || event.index >= automationSlotCount)
        return true;
    CAudioHostParam* target = extParamList->getHostParam(event.index);
    CAudioParam* param = target ? target->getParam() : nullptr;
    double real = 0.0;
    if (!param || param->isWriteBlocked || !target->automationToReal(event.value, real))
        return true;
    if (isIndexDeferred(event.index))
        return false;
    CAudioParamChangeData const change = CAudioParam::makeChange(target->getGroup(), target->getElementIndex(), 1,
                                                                 false, target, param->getLayout(), &real, nullptr);
    int handed = CAutomationSlot::Handed;
    switch (processEnv.paramCollector->tryHandOver(*param, change)) {
    case CAudioParamCollector::HandOverBusy:
        return false;
    case CAudioParamCollector::HandOverDone:
        break;
    default:
        // The write path fills the elements below it first.
        handed = CAutomationSlot::Unhanded;
        break;
    }
    CAutomationSlot& slot = automationSlots[event.index];
    slot.value.store(event.value, std::memory_order_relaxed);
    slot.state.store(handed, std::memory_order_release);
    isAutomationPending.store(true, std::memory_order_release);
    return true;
}

void CAudioWrapper::catchUpAutomation()
{
    bool const isMain = CPlatMainLoop::instance().isMainThread();
    bool const isLost =
        processEnv.paramCollector && processEnv.paramCollector->lostEventCount.load(std::memory_order_relaxed) != 0;
    bool const isNoted = isAutomationPending.load(std::memory_order_acquire) ||
                         isLatencyChangePending.load(std::memory_order_acquire) ||
                         isIOReportPending.load(std::memory_order_acquire) || isLost;
    if (isMain)
        paceCatchUp(!isNoted);
    if (isLatencyChangePending.exchange(false, std::memory_order_acquire))
        setLatencyChange();
    if (isIOReportPending.exchange(false, std::memory_order_acquire) && interfaceBase)
        interfaceBase->updateIOChannelCounts(CAudioEditorLink::AllEditors);
    if (isMain)
        catchUpHostLayout();
    // What the audio thread had no room for goes out again from here, and
    // its event reserve is refilled.
    if (processEnv.paramCollector && isMain) {
        processEnv.paramCollector->reportLostEvents();
        processEnv.paramCollector->topUpEventReserve();
    }
    if (!isAutomationPending.exchange(false, std::memory_order_acquire))
        return;
    for (int i = 0; i < automationSlotCount; ++i) {
        CAutomationSlot& slot = automationSlots[i];
        int const state = slot.state.exchange(CAutomationSlot::Idle, std::memory_order_acquire);
        if (state != CAutomationSlot::Idle)
            applyAutomationFromAudio(i, slot.value.load(std::memory_order_relaxed), state == CAutomationSlot::Handed);
    }
}

void CAudioWrapper::applyAutomationFromAudio(int index, double value, bool handedOver)
{
    CAudioHostParam* target = extParamList ? extParamList->getHostParam(index) : nullptr;
    if (!target)
        return;
    if (handedOver)
        target->setAutomationValueFromAudio(value);
    else
        target->setAutomationValueFromHost(value);
}

void CAudioWrapper::finishExtEvents()
{
    extEventCount = deferredEventCount;
    deferredEventCount = 0;
    extEventIndex = 0;
}

} // namespace ziq
