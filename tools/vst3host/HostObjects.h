#pragma once
// The host side of the test host: the application context, a component
// handler that logs, a memory stream, parameter queues. They live on the
// stack of the run; their counts are only counted.
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Audio/VST/IBStream.h"
#include "Audio/VST/IComponent.h"
#include "Audio/VST/IEditController.h"

namespace vst3host {

using namespace ziq::vst;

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

class UnitHandler : public HostUnknown<IUnitHandler> {
public:
    tresult notifyUnitSelection(UnitID) override { return kResultOk; }
    tresult notifyProgramListChange(ProgramListID listId, int32 programIndex) override
    {
        ++programListChanges;
        lastList = listId;
        lastProgram = programIndex;
        return kResultOk;
    }
    int programListChanges = 0;
    ProgramListID lastList = 0;
    int32 lastProgram = 0;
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
    tresult beginEdit(ParamID) override
    {
        ++begins;
        return kResultOk;
    }
    tresult performEdit(ParamID, ParamValue) override
    {
        ++performs;
        return kResultOk;
    }
    tresult endEdit(ParamID) override
    {
        ++ends;
        return kResultOk;
    }
    tresult restartComponent(int32) override
    {
        ++restarts;
        return kResultOk;
    }
    int begins = 0, performs = 0, ends = 0, restarts = 0;
    UnitHandler unitHandler;
};

class MemoryStream : public HostUnknown<IBStream> {
public:
    tresult read(void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        int32 n = numBytes < 0 ? 0 : numBytes;
        if (n > int32(bytes.size()) - pos)
            n = int32(bytes.size()) - pos;
        if (n > 0)
            std::memcpy(buffer, bytes.data() + pos, size_t(n));
        pos += n;
        if (numBytesRead)
            *numBytesRead = n;
        return kResultOk;
    }
    tresult write(void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        if (numBytes < 0 || refuseWrites)
            return kResultFalse;
        if (size_t(pos) + size_t(numBytes) > bytes.size())
            bytes.resize(size_t(pos) + size_t(numBytes));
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
    bool refuseWrites = false;
};

class ValueQueue : public HostUnknown<IParamValueQueue> {
public:
    ValueQueue(ParamID paramId, std::vector<std::pair<int32, double>> pts) : id(paramId), points(std::move(pts)) {}
    ParamID getParameterId() override { return id; }
    int32 getPointCount() override { return int32(points.size()); }
    tresult getPoint(int32 index, int32& sampleOffset, ParamValue& value) override
    {
        if (index < 0 || index >= int32(points.size()))
            return kResultFalse;
        sampleOffset = points[size_t(index)].first;
        value = points[size_t(index)].second;
        return kResultTrue;
    }
    tresult addPoint(int32, ParamValue, int32&) override { return kResultFalse; }
    ParamID id;
    std::vector<std::pair<int32, double>> points;
};

class ParameterChanges : public HostUnknown<IParameterChanges> {
public:
    int32 getParameterCount() override { return int32(queues.size()); }
    IParamValueQueue* getParameterData(int32 index) override
    {
        return index >= 0 && index < int32(queues.size()) ? &queues[size_t(index)] : nullptr;
    }
    IParamValueQueue* addParameterData(ParamID const&, int32&) override { return nullptr; }
    std::vector<ValueQueue> queues;
};

} // namespace vst3host
