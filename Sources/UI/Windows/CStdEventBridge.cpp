#include "UI/Windows/CStdEventBridge.h"

namespace ziq {

CStdEventBridge::~CStdEventBridge()
{
    // Queued events go before the object they would be run through.
    bridge.reset();
}

CObject* CStdEventBridge::create()
{
    auto* made = new CStdEventBridge;
    made->bridge.reset(new CUIEventBridge(made));
    made->setThreadOwner(pthread_self(), made->bridge.get());
    return made;
}

} // namespace ziq
