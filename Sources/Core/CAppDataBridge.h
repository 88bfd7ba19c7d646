#pragma once
// A follower of one application data item: attach it with
// setBridgeBase(store, &itemName); every successful write of the item calls
// onEvent with the writer's sender and the item's filter id.
#include "Core/CAppData.h"
#include "Core/CBridgeBase.h"

namespace ziq {

template <class T>
class CAppDataBridge : public COwnedBridge<T> {
public:
    explicit CAppDataBridge(T* owner = nullptr) : COwnedBridge<T>(owner) {}
};

} // namespace ziq
