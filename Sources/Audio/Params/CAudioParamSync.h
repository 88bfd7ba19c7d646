#pragma once
// The change context of one write of a parameter and the distribution
// options of a write. A context stands for the lock of one parameter: the
// outermost context of a change locks it, nested ones pass the held lock
// down. Host automation values raised during the change are collected on
// the outermost context and sent only after it has let its lock go, so a
// host that calls back into the parameter does not find it locked.
#include <cstdint>

#include "Core/Containers/CArray.h"
#include "Core/Memory/CPtrKeeper.h"
#include "Core/Threads/CSyncObject.h"

namespace ziq {

class CAudioEventList;
class CAudioParamUndoData;

// The host side of the host-visible parameters: told the new automation value
// (0 to 1) of the host parameter with that index. The plug-in adapter
// implements it.
class CAudioExtParamHostBridge {
public:
    virtual ~CAudioExtParamHostBridge() = default;
    virtual void setAutomationValue(int index, double value) = 0;
};

class CAudioParamSync {
public:
    struct CAutomationItem {
        CAudioExtParamHostBridge* target = nullptr;
        int32_t index = 0;
        double value = 0;
    };
    using CAutomationItems = CArray<CAutomationItem, 32>;

    // Null for an outermost context, else the outermost context of the change.
    CAudioParamSync* outer = nullptr;
    // The lock this context stands for; unlocked on close only by an
    // outermost context that locked it.
    CSyncObject* heldLock = nullptr;
    CPtrKeeper<CAutomationItems*> automationItems;

    // An outermost context that locks nothing: for code that holds the
    // parameter's lock by other means.
    CAudioParamSync() = default;
    // Opens a context on a parameter's lock: inside the caller's change when
    // a caller context is given (nothing is locked then), else as the
    // outermost context, locking.
    CAudioParamSync(CSyncObject& lock, CAudioParamSync* caller);
    ~CAudioParamSync() { close(); }
    CAudioParamSync(CAudioParamSync const&) = delete;
    CAudioParamSync& operator=(CAudioParamSync const&) = delete;

    bool isOutermost() const { return outer == nullptr; }
    CAudioParamSync& getOutermost() { return outer ? *outer : *this; }

    // Queues a host automation value on the outermost context; a pair of
    // target and index already queued takes the new value in its place.
    void queueAutomationValue(CAudioExtParamHostBridge* target, int index, double value);

    // Ends the context once: an outermost one unlocks what it locked, then
    // sends its queued values in queue order.
    void close();

private:
    bool isLocked = false;
};

// How a write is distributed.
struct CAudioParamDist {
    CAudioParamUndoData* undoData = nullptr; // records the write; null records nothing
    CAudioEventList* eventList = nullptr;    // gathers the change instead of the collector
    bool eventFlag = false;                  // the collector's immediate path instead of the next hand-over
    // The audio processes have the change already (host automation the audio
    // thread handed over itself): the collector does not queue it again.
    bool isHandedOver = false;
    // Only the latest value counts (a host's values): a change still waiting
    // for the audio thread is replaced, not followed.
    bool isLatestOnly = false;
};

} // namespace ziq
