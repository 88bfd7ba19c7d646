#pragma once
// The base of every VST3 interface, with the plain types and result codes
// the interfaces use, declared to match the Linux x86_64 binary layout that
// hosts expect: interfaces hold only pure virtual methods (no data, no
// virtual destructor), methods stay in table order, ids are 16 bytes in
// the non-COM byte order, and result codes are the non-COM values.
#include <cstdint>
#include <cstring>

namespace ziq::vst {

using int8 = char;
using uint8 = unsigned char;
using char8 = char;
using char16 = char16_t;
using TChar = char16_t;
using int16 = int16_t;
using uint16 = uint16_t;
using int32 = int32_t;
using uint32 = uint32_t;
using int64 = int64_t;
using uint64 = uint64_t;
using TBool = uint8;
using tresult = int32;
using FIDString = char const*;
using TUID = char[16];
using String128 = TChar[128];
using ParamID = uint32;
using ParamValue = double;
using SampleRate = double;
using Sample32 = float;
using Sample64 = double;
using TSamples = int64;
using MediaType = int32;
using BusDirection = int32;
using BusType = int32;
using IoMode = int32;
using UnitID = int32;
using ProgramListID = int32;
using KnobMode = int32;
using SpeakerArrangement = uint64;

// Success is 0 and "false" is 1: a result is never a C++ bool.
enum : tresult {
    kNoInterface = -1,
    kResultOk = 0,
    kResultTrue = 0,
    kResultFalse = 1,
    kInvalidArgument = 2,
    kNotImplemented = 3,
    kInternalError = 4,
    kNotInitialized = 5,
    kOutOfMemory = 6,
};

// An interface or class id: the four words of its usual notation, each most
// significant byte first, which is the Linux memory order.
struct InterfaceId {
    uint8 bytes[16];

    constexpr InterfaceId(uint32 l1, uint32 l2, uint32 l3, uint32 l4)
        : bytes{uint8(l1 >> 24), uint8(l1 >> 16), uint8(l1 >> 8),  uint8(l1),       uint8(l2 >> 24), uint8(l2 >> 16),
                uint8(l2 >> 8),  uint8(l2),       uint8(l3 >> 24), uint8(l3 >> 16), uint8(l3 >> 8),  uint8(l3),
                uint8(l4 >> 24), uint8(l4 >> 16), uint8(l4 >> 8),  uint8(l4)}
    {
    }

    bool matches(void const* other) const { return other && std::memcmp(bytes, other, 16) == 0; }
    char const* data() const { return reinterpret_cast<char const*>(bytes); }
};

class FUnknown {
public:
    static constexpr InterfaceId iid{0x00000000, 0x00000000, 0xC0000000, 0x00000046};

    virtual tresult queryInterface(TUID const queryId, void** obj) = 0;
    virtual uint32 addRef() = 0;
    virtual uint32 release() = 0;
};

// Holds one reference to an interface and gives it back when it goes.
template <typename I>
class IPtr {
public:
    IPtr() = default;
    explicit IPtr(I* p, bool addReference = true) : ptr(p)
    {
        if (ptr && addReference)
            ptr->addRef();
    }
    IPtr(IPtr const& other) : IPtr(other.ptr) {}
    IPtr& operator=(IPtr const& other)
    {
        reset(other.ptr);
        return *this;
    }
    ~IPtr() { reset(nullptr); }

    void reset(I* p, bool addReference = true)
    {
        if (p && addReference)
            p->addRef();
        if (ptr)
            ptr->release();
        ptr = p;
    }
    I* get() const { return ptr; }
    I* operator->() const { return ptr; }
    explicit operator bool() const { return ptr != nullptr; }

private:
    I* ptr = nullptr;
};

// Asks `unknown` for interface I; null when it is not offered. Some hosts
// answer an unknown id with kResultFalse, so only kResultOk with a pointer
// counts.
template <typename I>
IPtr<I> queryInterfaceOf(FUnknown* unknown)
{
    if (!unknown)
        return {};
    void* obj = nullptr;
    if (unknown->queryInterface(I::iid.data(), &obj) != kResultOk || !obj)
        return {};
    return IPtr<I>(static_cast<I*>(obj), false);
}

} // namespace ziq::vst
