#pragma once
// A follower of one application data item: attach it with
// setBridgeBase(store, &itemName); every successful write of the item calls
// onEvent with the writer's sender and the item's filter id.
#include "Core/App/CAppData.h"
#include "Core/Objects/CAttribute.h"
#include "Core/Objects/CBridgeBase.h"

namespace ziq {

template <class T>
class CAppDataBridge : public COwnedBridge<T> {
public:
    explicit CAppDataBridge(T* owner = nullptr) : COwnedBridge<T>(owner) {}
};

// Follows an item for an owner that reads it again on its own thread: a write
// (on the storing thread) only queues `event` for the owner.
template <class T>
class CAppDataEventBridge : public CAppDataBridge<T> {
public:
    explicit CAppDataEventBridge(char const* event) : event(event) {}
    // Leaves the store before the owner can no longer take events.
    ~CAppDataEventBridge() override { this->setBridgeBase(nullptr, nullptr); }

    void onEvent(CBridgeEventData const*) override
    {
        if (!this->owner)
            return;
        CAttributeMap params;
        this->owner->runEventBridged(CString(), event, params);
    }

private:
    char const* const event;
};

} // namespace ziq
