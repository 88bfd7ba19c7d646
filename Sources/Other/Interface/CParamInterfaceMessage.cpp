/*
 * Builds a message by writing its event name, then its fields, into a pooled write stream. A write
 * failure is logged through check and does not stop the message. send and sendUpdate flatten the
 * stream into a buffer and pass it to the base connector. runMessage is the receiving side: it
 * points a target's reader at the bytes, reads the name and runs the event of that name.
 */
#include "Other/Interface/CParamInterfaceMessage.h"

#include "Core/App/CErrorCodeInfo.h"
#include "Core/Objects/CObject.h"
#include "Core/Streams/CInputStream.h"
#include "Core/Streams/CMemoryReader.h"
#include "Other/Interface/CParamInterfaceBaseConnector.h"

namespace ziq {

CParamInterfaceMessage::CParamInterfaceMessage(CString const& name) : stream(BlockSize)
{
    // The name always comes first, because readMessageName expects it at the start of every
    // message.
    check(stream.writeString(name));
}

void CParamInterfaceMessage::writeInt(int32_t value)
{
    check(stream.writeInt32(value));
}

void CParamInterfaceMessage::writeFlag(bool value)
{
    // A flag takes a full int32, the same size as an int field.
    check(stream.writeInt32(value ? 1 : 0));
}

void CParamInterfaceMessage::writeDouble(double value)
{
    check(stream.writeDouble(value));
}

void CParamInterfaceMessage::writeString(CString const& text)
{
    check(stream.writeString(text));
}

void CParamInterfaceMessage::check(long err)
{
    if (!err)
        return;
    long passed = ZIQ_PASS_ERROR(err);
    logAndDrop(passed);
}

void CParamInterfaceMessage::moveToBuffer(CParamMessageBuffer& out)
{
    stream.moveToBuffer(out);
}

void CParamInterfaceMessage::send(CParamInterfaceBaseConnector* connector, int clientId)
{
    CParamMessageBuffer data;
    moveToBuffer(data);
    // The message is emptied even when there is no connector, so its bytes are simply dropped.
    if (connector)
        connector->sendDataToClient(clientId, data);
}

void CParamInterfaceMessage::sendUpdate(CParamInterfaceBaseConnector* connector, CParamUpdateKey const& key)
{
    CParamMessageBuffer data;
    moveToBuffer(data);
    // The listener id also picks which client receives the update, via clientIdOf.
    if (connector)
        connector->sendUpdateToClient(clientIdOf(key.listenerId), data, key);
}

long readMessageName(CInputStream& reader, CString& name)
{
    if (long err = reader.readString(name))
        return ZIQ_PASS_ERROR(err);
    return 0;
}

long runMessage(CObject& target, CMemoryReader& targetReader, CMemoryReader const& message)
{
    // Saves the target's reader so that a handler which itself runs a message gets its own
    // position back afterwards.
    CMemoryReader const outer = targetReader;
    targetReader = message;
    CString name;
    long err = readMessageName(targetReader, name);
    if (!err)
        err = target.runEvent(name);
    // The reader is put back even when reading the name or running the event failed.
    targetReader = outer;
    return err ? ZIQ_PASS_ERROR(err) : 0;
}

} // namespace ziq
