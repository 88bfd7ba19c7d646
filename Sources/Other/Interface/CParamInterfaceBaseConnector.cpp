/*
 * Runs one editor message on the registered interface object. processClientData wraps
 * runClientData in a delivery request scope. runClientData takes the connector lock, then the base
 * object's message lock, and runs the message. Held answers run once both locks are released.
 */
#include "Other/Interface/CParamInterfaceBaseConnector.h"

#include "Core/Streams/CMemoryReader.h"
#include "Other/Interface/CParamInterfaceBase.h"
#include "Other/Interface/CParamInterfaceDelivery.h"

namespace ziq {

void CParamInterfaceBaseConnector::setBaseObject(CParamInterfaceBase* base)
{
    CSyncKeeper lock(connectorSync);
    baseObject = base;
}

CParamInterfaceBase* CParamInterfaceBaseConnector::getBaseObject()
{
    CSyncKeeper lock(connectorSync);
    return baseObject;
}

long CParamInterfaceBaseConnector::processClientData(CMemoryReader& reader)
{
    long err = 0;
    {
        // The scope closes before runHeld, so replies queued while the locks were held are
        // delivered only after runClientData has released them.
        CParamInterfaceDelivery::CRequestScope request;
        err = runClientData(reader);
    }
    CParamInterfaceDelivery::runHeld();
    return err;
}

long CParamInterfaceBaseConnector::runClientData(CMemoryReader& reader)
{
    CSyncKeeper lock(connectorSync);
    CParamInterfaceBase* base = baseObject;
    // With no interface registered, the message is not read and an error is returned instead.
    if (!base)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CParamInterfaceBaseConnector_processClientData_NoBaseObject No base object "
                               "defined.");
    // Taken after the connector lock, so the base object cannot be detached while its handler
    // runs.
    CSyncKeeper messageLock(base->messageSync);
    // The handlers read from the interface's own reader: the caller's bytes,
    // size and position.
    if (long err = runMessage(*base, base->messageReader, reader))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

} // namespace ziq
