#pragma once
// One message between the audio side and an editor: the event name as a
// stream string, then little-endian fields, flattened into one byte buffer.
// A failed write is logged and dropped and the message still goes out, so a
// sender never has to unwind half a message.
#include <cstdint>

#include "Core/Memory/CBuffer.h"
#include "Core/Memory/CMemoryBlockPoolAllocator.h"
#include "Core/Streams/CWriteSeqBuffer.h"
#include "Core/Text/CString.h"

namespace ziq {

class CInputStream;
class CMemoryReader;
class CObject;
class CParamInterfaceBaseConnector;

using CParamMessageBuffer = CBuffer<unsigned char, 48, CZiqMemAllocator>;

// Which elements of which listener a parameter message stands for. While
// they wait for the editor, a later update of the same elements replaces an
// earlier one (the latest value wins); a description change of the listener
// (count -1) is never replaced and keeps later updates behind it.
struct CParamUpdateKey {
    int32_t listenerId = 0;
    int32_t group = 0;
    int32_t first = 0;
    int32_t count = -1;

    bool isReplaceable() const { return count >= 0; }
    bool operator==(CParamUpdateKey const& other) const = default;
};

class CParamInterfaceMessage {
public:
    static constexpr int BlockSize = 2048;

    // Starts the message with its event name.
    explicit CParamInterfaceMessage(CString const& name);
    explicit CParamInterfaceMessage(char const* name) : CParamInterfaceMessage(CString(name)) {}
    CParamInterfaceMessage(CParamInterfaceMessage const&) = delete;
    CParamInterfaceMessage& operator=(CParamInterfaceMessage const&) = delete;

    void writeInt(int32_t value);
    // 1 or 0.
    void writeFlag(bool value);
    void writeDouble(double value);
    void writeString(CString const& text);
    // For records that write themselves into the stream: logs a failure.
    void check(long err);

    // The stream records are written into.
    CWriteSeqBuffer& getStream() { return stream; }
    int getWriteCount() const { return stream.getWriteCount(); }

    // Flattens every byte into `out` and empties the message.
    void moveToBuffer(CParamMessageBuffer& out);
    // Flattens and hands the bytes to the connector for that client (-1:
    // every client); nothing without a connector.
    void send(CParamInterfaceBaseConnector* connector, int clientId);
    // The same for a parameter message of a listener's client.
    void sendUpdate(CParamInterfaceBaseConnector* connector, CParamUpdateKey const& key);

private:
    CWriteSeqBuffer stream;
};

// Reads the event name that starts a message.
long readMessageName(CInputStream& reader, CString& name);

// Runs one message on `target`: its reader is pointed at the message's bytes
// and position, the name is read and run as an event of the target. The
// reader is put back afterwards, so a message run from inside a handler
// leaves the outer handler reading where it was.
long runMessage(CObject& target, CMemoryReader& targetReader, CMemoryReader const& message);

// The client a listener or undo step id belongs to.
inline int clientIdOf(int32_t listenerId)
{
    return listenerId >> 16;
}

} // namespace ziq
