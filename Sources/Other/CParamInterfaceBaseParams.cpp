// The parameter messages and the parameter listeners.
#include "Other/CParamInterfaceBase.h"

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamChangeData.h"
#include "Audio/CAudioParamCollector.h"
#include "Other/CParamInterfaceMessage.h"

namespace ziq {

// The event is ignored, so a parameter listener takes no action.
void CParamInterfaceBase::CParamListener::onEvent(CBridgeEventData const* event)
{
    (void)event;
}

// Nothing is sent; both arguments are discarded.
void CParamInterfaceBase::sendParamChange(int listenerId, CAudioParamChangeData const& change)
{
    (void)listenerId;
    (void)change;
}

// Nothing is sent. The change may be null and is not read.
void CParamInterfaceBase::sendParamInfoChange(int listenerId, CAudioParamInfo const& info,
                                              CAudioParamChangeData const* change)
{
    (void)listenerId;
    (void)info;
    (void)change;
}

// Returns 0, which the connectors' error checks treat as success, without reading any message.
long CParamInterfaceBase::onListenParam()
{
    return 0;
}

long CParamInterfaceBase::onUnlistenParam()
{
    return 0;
}

long CParamInterfaceBase::onChangeParam()
{
    return 0;
}

long CParamInterfaceBase::onResetParam()
{
    return 0;
}

} // namespace ziq
