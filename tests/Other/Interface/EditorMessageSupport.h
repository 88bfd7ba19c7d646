#pragma once
// Messages as an editor builds them, and their bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Audio/Params/CAudioParamChangeData.h"
#include "Other/Interface/CParamInterfaceMessage.h"

namespace ziqtest {

using Bytes = std::vector<unsigned char>;

inline Bytes bytesOf(ziq::CParamMessageBuffer const& buffer)
{
    return Bytes(buffer.getData(), buffer.getData() + buffer.getSize());
}

inline void fill(ziq::CParamMessageBuffer& buffer, Bytes const& bytes)
{
    buffer.reset(static_cast<int>(bytes.size()));
    if (!bytes.empty())
        std::memcpy(buffer.getData(), bytes.data(), bytes.size());
}

// A message built field by field, as an editor builds its requests.
class Msg {
public:
    explicit Msg(char const* name) : message(name) {}
    Msg& i32(int value)
    {
        message.writeInt(value);
        return *this;
    }
    Msg& str(char const* text)
    {
        message.writeString(ziq::CString(text));
        return *this;
    }
    Msg& change(ziq::CAudioParamChangeData const& change)
    {
        message.check(change.store(message.getStream()));
        return *this;
    }
    // Any record with a store(COutputStream&), a description for one.
    template <class Record>
    Msg& record(Record const& r)
    {
        message.check(r.store(message.getStream()));
        return *this;
    }
    Msg& raw(Bytes const& bytes)
    {
        EXPECT_EQ(message.getStream().write(bytes.data(), static_cast<int>(bytes.size())), 0);
        return *this;
    }
    ziq::CParamMessageBuffer take()
    {
        ziq::CParamMessageBuffer buffer;
        message.moveToBuffer(buffer);
        return buffer;
    }
    Bytes bytes()
    {
        ziq::CParamMessageBuffer buffer;
        message.moveToBuffer(buffer);
        return bytesOf(buffer);
    }

private:
    ziq::CParamInterfaceMessage message;
};

// The name the audio interface's tests use.
using EditorMessage = Msg;

} // namespace ziqtest
