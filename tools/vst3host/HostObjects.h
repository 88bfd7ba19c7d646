#pragma once
// The objects a host lends a VST3 effect: the application context, a
// component handler that logs what reaches it, a memory stream, parameter
// queues. The test host, the render tool and the unit tests share them; the
// knobs let a test play a host that delivers in pieces, refuses writes or
// withholds points. They live on their user's stack; their reference counts
// are only counted.
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Audio/VST/IBStream.h"
#include "Audio/VST/IComponent.h"
#include "Audio/VST/IEditController.h"

namespace vst3host {

using namespace ziq::vst;

// The object's interface I, with a reference the caller releases; null when
// the object has none.
template <typename I>
I* ask(FUnknown* object)
{
    void* obj = nullptr;
    if (!object || object->queryInterface(I::iid.data(), &obj) != kResultOk)
        return nullptr;
    return static_cast<I*>(obj);
}

template <typename I>
class HostUnknown : public I {
public:
    tresult queryInterface(TUID const queryId, void** obj) override
    {
        if (I::iid.matches(queryId) || FUnknown::iid.matches(queryId)) {
            ++refs;
            *obj = static_cast<I*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        // As some hosts do: "false" rather than "no interface".
        return kResultFalse;
    }
    uint32 addRef() override { return uint32(++refs); }
    uint32 release() override { return uint32(--refs); }
    int refs = 1;
};

class HostApplication : public HostUnknown<FUnknown> {};

// Logs into its component handler's list, so one list shows the order.
class UnitHandler : public HostUnknown<IUnitHandler> {
public:
    explicit UnitHandler(std::vector<std::string>& log) : calls(log) {}
    tresult notifyUnitSelection(UnitID) override { return kResultOk; }
    tresult notifyProgramListChange(ProgramListID listId, int32 programIndex) override
    {
        calls.push_back("programs " + std::to_string(listId) + " " + std::to_string(programIndex));
        return kResultOk;
    }
    std::vector<std::string>& calls;
};

class ComponentHandler : public HostUnknown<IComponentHandler> {
public:
    tresult queryInterface(TUID const queryId, void** obj) override
    {
        if (IUnitHandler::iid.matches(queryId)) {
            unitHandler.addRef();
            *obj = static_cast<IUnitHandler*>(&unitHandler);
            return kResultOk;
        }
        return HostUnknown<IComponentHandler>::queryInterface(queryId, obj);
    }
    tresult beginEdit(ParamID id) override
    {
        calls.push_back("begin " + std::to_string(id));
        return kResultOk;
    }
    tresult performEdit(ParamID id, ParamValue value) override
    {
        calls.push_back("perform " + std::to_string(id) + " " + std::to_string(value));
        return kResultOk;
    }
    tresult endEdit(ParamID id) override
    {
        calls.push_back("end " + std::to_string(id));
        return kResultOk;
    }
    tresult restartComponent(int32 flags) override
    {
        calls.push_back("restart " + std::to_string(flags));
        return kResultOk;
    }
    std::vector<std::string> calls;
    UnitHandler unitHandler{calls};
};

class MemoryStream : public HostUnknown<IBStream> {
public:
    tresult read(void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        if (numBytesRead)
            *numBytesRead = 0;
        if (numBytes > 0 && !buffer)
            return kInvalidArgument;
        int32 const size = int32(bytes.size());
        int32 n = numBytes < 0 ? 0 : numBytes;
        // A position set past the end (or before the start) reads nothing.
        int32 const left = pos >= 0 && pos < size ? size - pos : 0;
        if (n > left)
            n = left;
        if (maxChunk > 0 && n > maxChunk)
            n = maxChunk;
        if (n > 0)
            std::memcpy(buffer, bytes.data() + pos, size_t(n));
        pos += n;
        if (numBytesRead)
            *numBytesRead = n;
        // Some hosts report success however little they delivered.
        return n == numBytes || lenient ? kResultOk : kResultFalse;
    }
    tresult write(void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        if (numBytes < 0 || refuseWrites || pos < 0 || numBytes > INT32_MAX - pos)
            return kResultFalse;
        if (numBytes > 0 && !buffer)
            return kInvalidArgument;
        if (size_t(pos) + size_t(numBytes) > bytes.size())
            bytes.resize(size_t(pos) + size_t(numBytes));
        if (numBytes > 0)
            std::memcpy(bytes.data() + pos, buffer, size_t(numBytes));
        pos += numBytes;
        if (numBytesWritten)
            *numBytesWritten = numBytes;
        return kResultOk;
    }
    tresult seek(int64 p, int32 mode, int64* result) override
    {
        int64 const base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? pos : int64(bytes.size());
        if (base + p < 0 || base + p > int64(bytes.size()))
            return kResultFalse;
        pos = int32(base + p);
        if (result)
            *result = pos;
        return kResultOk;
    }
    tresult tell(int64* p) override
    {
        if (!p)
            return kInvalidArgument;
        *p = pos;
        return kResultOk;
    }
    std::vector<unsigned char> bytes;
    int32 pos = 0;
    int32 maxChunk = 0;        // most bytes one read delivers; 0 for no limit
    bool lenient = true;       // success even for a short read
    bool refuseWrites = false; // every write fails, as from a full disk
};

class ValueQueue final : public HostUnknown<IParamValueQueue> {
public:
    ValueQueue(ParamID paramId, std::vector<std::pair<int32, double>> pts) : id(paramId), points(std::move(pts)) {}
    ParamID getParameterId() override { return id; }
    int32 getPointCount() override { return int32(points.size()); }
    tresult getPoint(int32 index, int32& sampleOffset, ParamValue& value) override
    {
        if (index < 0 || index >= int32(points.size()) || index == refusedPoint)
            return kResultFalse;
        sampleOffset = points[size_t(index)].first;
        value = points[size_t(index)].second;
        return kResultTrue;
    }
    tresult addPoint(int32, ParamValue, int32&) override { return kResultFalse; }
    ParamID id;
    std::vector<std::pair<int32, double>> points;
    int32 refusedPoint = -1; // a point the queue counts but will not deliver
};

class ParameterChanges final : public HostUnknown<IParameterChanges> {
public:
    int32 getParameterCount() override { return int32(queues.size()) + extraNullQueues; }
    IParamValueQueue* getParameterData(int32 index) override
    {
        return index >= 0 && index < int32(queues.size()) ? &queues[size_t(index)] : nullptr;
    }
    IParamValueQueue* addParameterData(ParamID const&, int32&) override { return nullptr; }
    std::vector<ValueQueue> queues;
    int32 extraNullQueues = 0; // counted past the queues, answered with null
};

// IConnectionPoint: asked for by hosts, not offered by a single-component
// effect.
inline constexpr InterfaceId ConnectionPointId{0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1};

} // namespace vst3host
