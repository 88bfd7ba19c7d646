// The undo messages and the history reports.
#include "Other/CParamInterfaceBase.h"

#include "Audio/CAudioParamUndoData.h"
#include "Other/CParamInterfaceMessage.h"

namespace ziq {

// Has no effect.
void CParamInterfaceBase::reportUndoChange() {}

// The client id is not used, and no history is sent.
void CParamInterfaceBase::updateUndoHistory(int clientId)
{
    (void)clientId;
}

// The step may be null and is not read.
void CParamInterfaceBase::finishParamEdits(CAudioParamUndoData* step)
{
    (void)step;
}

// This handler and the ones below return 0, meaning success, without reading a message.
long CParamInterfaceBase::onCreateUndoData()
{
    return 0;
}

long CParamInterfaceBase::onRemoveUndoData()
{
    return 0;
}

long CParamInterfaceBase::onSubmitUndoData()
{
    return 0;
}

long CParamInterfaceBase::onRequestUndoHistory()
{
    return 0;
}

long CParamInterfaceBase::onSetUndoHistoryPos()
{
    return 0;
}

} // namespace ziq
