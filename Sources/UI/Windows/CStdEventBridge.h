#pragma once
// The editor's thread owner ("ui:ui-event-bridge"): owns the creating
// thread and a bridge that delivers through the main loop.
#include "Core/Memory/CPtrKeeper.h"
#include "Core/Objects/CObjectEventBridgeHandler.h"
#include "UI/Windows/CUIEventBridge.h"

namespace ziq {

class CStdEventBridge : public CObjectEventBridgeHandler {
public:
    static constexpr char const* Tag = "ui:ui-event-bridge";

    ~CStdEventBridge() override;
    static CObject* create();

    CUIEventBridge* getBridge() const { return bridge.get(); }

private:
    CPtrKeeper<CUIEventBridge*> bridge;
};

} // namespace ziq
