#pragma once
// Kernel context of one plug-in instance: its block managers by number, the
// idle kernel schedule records and one workspace per workspace type. One
// thread at a time uses it; nothing here locks.
#include "Audio/DSP/CDSPBlockManager.h"
#include "Audio/DSP/CQDLAXSchedule.h"
#include "Core/Containers/CArray.h"
#include "Core/Containers/CMap.h"
#include "Core/Containers/cptr.h"
#include "Core/Memory/CCheckedObject.h"
#include "Core/Memory/CPtrKeeper.h"

namespace ziq {

class CQDLAXContext;

// Base of the per-context workspaces. A workspace type T declares
// `static constexpr int WorkspaceId` and a constructor taking the context.
class CQDLAXContextWorkspace : public CCheckedObject {
public:
    ~CQDLAXContextWorkspace() override;
};

class CQDLAXContext : public CCheckedObject {
public:
    CQDLAXContext() = default;
    CQDLAXContext(const CQDLAXContext&) = delete;
    CQDLAXContext& operator=(const CQDLAXContext&) = delete;
    // Deletes the workspaces, the idle schedule records, then the managers
    // from the highest number down with every block on their lists. Blocks
    // still held elsewhere must have been released first.
    ~CQDLAXContext() override;

    // The manager with that number (index >= 0), made on first request.
    CDSPBlockManager* getBlockManager(int index);
    // Number of manager slots, made or not.
    int getManagerSlotCount() const { return managers.getItemCount(); }
    // The manager in a slot, or null when it was never asked for.
    CDSPBlockManager* peekBlockManager(int index) const
    {
        return index >= 0 && index < managers.getItemCount() ? managers[index].get() : nullptr;
    }

    // The context's one workspace of type T, made on first use.
    template <class T>
    void getWorkspace(cptr<T*>& out)
    {
        auto* node = workspaces.insertNode(T::WorkspaceId);
        if (!node->value)
            node->value.reset(new T(this));
        out = static_cast<T*>(node->value.get());
    }

    // Runs a kernel at once: takes an idle record, shares the operand blocks
    // with it for the call and releases them afterwards. Null operands are
    // allowed (their data pointer is null).
    void scheduleFunction(const CQDLAXFunction& function, int count, double value, const dspblk* operands,
                          int operandCount);

    void scheduleFunctionVal1w0r(const CQDLAXFunction& function, int count, double value, dspblk out)
    {
        scheduleFunction(function, count, value, &out, 1);
    }
    void scheduleFunctionVal1w1r(const CQDLAXFunction& function, int count, double value, dspblk out, dspblk in)
    {
        const dspblk ops[] = {out, in};
        scheduleFunction(function, count, value, ops, 2);
    }
    void scheduleFunctionVal1w2r(const CQDLAXFunction& function, int count, double value, dspblk out, dspblk in1,
                                 dspblk in2)
    {
        const dspblk ops[] = {out, in1, in2};
        scheduleFunction(function, count, value, ops, 3);
    }
    void scheduleFunctionVal1w3r(const CQDLAXFunction& function, int count, double value, dspblk out, dspblk in1,
                                 dspblk in2, dspblk in3)
    {
        const dspblk ops[] = {out, in1, in2, in3};
        scheduleFunction(function, count, value, ops, 4);
    }
    void scheduleFunctionVal1w4r(const CQDLAXFunction& function, int count, double value, dspblk out, dspblk in1,
                                 dspblk in2, dspblk in3, dspblk in4)
    {
        const dspblk ops[] = {out, in1, in2, in3, in4};
        scheduleFunction(function, count, value, ops, 5);
    }

private:
    CInitArray<CPtrKeeper<CDSPBlockManager*>, 32> managers;
    CQDLAXSchedule* idleSchedules = nullptr;
    CMap<int, CPtrKeeper<CQDLAXContextWorkspace*>> workspaces;
};

} // namespace ziq
