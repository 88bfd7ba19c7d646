#pragma once
// Host objects for driving the VST3 classes in tests: a byte stream with
// short reads on request, scripted parameter queues, and a component
// handler that records what reaches it. They live on the stack; their
// reference counts are only counted.
#include <cstring>
#include <string>
#include <vector>

#include "Audio/VST/IBStream.h"
#include "Audio/VST/IComponent.h"
#include "Audio/VST/IEditController.h"

namespace ziqtest::vst {

using namespace ziq::vst;

template <typename I>
class FakeUnknown : public I {
public:
    tresult queryInterface(TUID const queryId, void** obj) override
    {
        if (I::iid.matches(queryId) || FUnknown::iid.matches(queryId)) {
            ++refs;
            *obj = static_cast<I*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        // Like some hosts: kResultFalse for an id it does not know.
        return kResultFalse;
    }
    uint32 addRef() override { return uint32(++refs); }
    uint32 release() override { return uint32(--refs); }
    int refs = 1;
};

class FakeStream : public FakeUnknown<IBStream> {
public:
    tresult read(void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        // n is trimmed first to what remains and then to maxChunk. For example, 7 bytes at pos 5
        // with 4 asked gives 2, and with maxChunk 1 gives 1. If pos lies past the end, the
        // remainder is negative and is clamped to 0.
        int32 n = numBytes;
        if (n > int32(bytes.size()) - pos)
            n = int32(bytes.size()) - pos;
        if (maxChunk > 0 && n > maxChunk)
            n = maxChunk;
        if (n < 0)
            n = 0;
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
        // A negative count or failWrites rejects the write before anything changes, and
        // numBytesWritten is not set.
        if (numBytes < 0 || failWrites)
            return kResultFalse;
        auto const* p = static_cast<unsigned char const*>(buffer);
        // The vector grows only when the write runs past the end. For example, 10 bytes at pos 8
        // with 4 written gives 12 bytes, with bytes 8 to 11 replaced. A write in the middle
        // overwrites in place.
        if (size_t(pos) + size_t(numBytes) > bytes.size())
            bytes.resize(size_t(pos) + size_t(numBytes));
        std::memcpy(bytes.data() + pos, p, size_t(numBytes));
        pos += numBytes;
        if (numBytesWritten)
            *numBytesWritten = numBytes;
        return kResultOk;
    }
    tresult seek(int64 p, int32 mode, int64* result) override
    {
        // Any mode other than set or current is measured from the end. The target must lie between
        // 0 and the size, so seeking past the end fails instead of extending the stream.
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
        if (p)
            *p = pos;
        return kResultOk;
    }

    std::vector<unsigned char> bytes;
    int32 pos = 0;
    int32 maxChunk = 0;   // most bytes one read delivers; 0 for no limit
    bool lenient = true;  // success even for a short read
    bool failWrites = false;
};

class FakeQueue : public FakeUnknown<IParamValueQueue> {
public:
    FakeQueue(ParamID paramId, std::vector<std::pair<int32, double>> pts) : id(paramId), points(std::move(pts)) {}
    ParamID getParameterId() override { return id; }
    int32 getPointCount() override { return int32(points.size()); }
    tresult getPoint(int32 index, int32& sampleOffset, ParamValue& value) override
    {
        // refusedPoint makes one in-range index fail, to test a queue that withholds a point. The
        // default of -1 refuses none.
        if (index < 0 || index >= int32(points.size()) || index == refusedPoint)
            return kResultFalse;
        sampleOffset = points[size_t(index)].first;
        value = points[size_t(index)].second;
        return kResultTrue;
    }
    // addPoint always answers kResultFalse, because these queues are read-only.
    tresult addPoint(int32, ParamValue, int32&) override { return kResultFalse; }

    ParamID id;
    std::vector<std::pair<int32, double>> points;
    int32 refusedPoint = -1;
};

class FakeChanges : public FakeUnknown<IParameterChanges> {
public:
    // The count includes extraNullQueues, but getParameterData returns nullptr for those indices.
    // This lets tests check that consumers skip a null queue.
    int32 getParameterCount() override { return int32(queues.size()) + extraNullQueues; }
    IParamValueQueue* getParameterData(int32 index) override
    {
        if (index < 0 || index >= int32(queues.size()))
            return nullptr;
        return &queues[size_t(index)];
    }
    IParamValueQueue* addParameterData(ParamID const&, int32&) override { return nullptr; }

    std::vector<FakeQueue> queues;
    int32 extraNullQueues = 0;
};

class FakeUnitHandler : public FakeUnknown<IUnitHandler> {
public:
    // Keeps a reference to the caller's log, which must outlive the handler.
    explicit FakeUnitHandler(std::vector<std::string>& log) : calls(log) {}
    tresult notifyUnitSelection(UnitID) override { return kResultOk; }
    tresult notifyProgramListChange(ProgramListID listId, int32 programIndex) override
    {
        calls.push_back("programs " + std::to_string(listId) + " " + std::to_string(programIndex));
        return kResultOk;
    }
    std::vector<std::string>& calls;
};

class FakeComponentHandler : public FakeUnknown<IComponentHandler> {
public:
    tresult queryInterface(TUID const queryId, void** obj) override
    {
        // An IUnitHandler query is served by the member unit handler, and the reference goes onto
        // that handler's count. With withUnitHandler false, the query falls to the base, which
        // answers kResultFalse.
        if (withUnitHandler && IUnitHandler::iid.matches(queryId)) {
            unitHandler.addRef();
            *obj = static_cast<IUnitHandler*>(&unitHandler);
            return kResultOk;
        }
        return FakeUnknown<IComponentHandler>::queryInterface(queryId, obj);
    }
    tresult beginEdit(ParamID id) override
    {
        calls.push_back("begin " + std::to_string(id));
        return kResultOk;
    }
    tresult performEdit(ParamID id, ParamValue value) override
    {
        // std::to_string prints the value with six decimals, so 0.5 is logged as "perform 3
        // 0.500000" for id 3.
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
    bool withUnitHandler = true;
    // Declared after calls, so calls is already constructed when the unit handler binds its
    // reference. Swapping the two members would bind to an unconstructed vector.
    FakeUnitHandler unitHandler{calls};
};

// An id the plug-in does not offer.
inline constexpr InterfaceId ConnectionPointId{0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1};

} // namespace ziqtest::vst
