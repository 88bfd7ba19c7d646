/*
 * Tears a context down in a fixed order, makes block managers by number on demand and runs kernels
 * through pooled schedule records. Each call takes an idle record, fills it with the function,
 * count, scalar and addRef'd operand blocks, calls the kernel at once, then releases those
 * operands and puts the record back on the idle list.
 */
#include "Audio/DSP/CQDLAXContext.h"

#include <new>

#include "Core/Memory/CMemoryBlockPoolAllocator.h"

namespace ziq {

CQDLAXContextWorkspace::~CQDLAXContextWorkspace() = default;

CQDLAXContext::~CQDLAXContext()
{
    workspaces.clear();
    while (idleSchedules) {
        CQDLAXSchedule* record = idleSchedules;
        idleSchedules = record->next;
        // Records are built by placement new, so each is destroyed explicitly before its memory
        // goes back to the pool allocator.
        record->~CQDLAXSchedule();
        CMemoryBlockPoolAllocator::freemem(record);
    }
    for (int i = managers.getItemCount() - 1; i >= 0; --i)
        managers[i].reset();
    // The table's own storage goes with the array.
}

CDSPBlockManager* CQDLAXContext::getBlockManager(int index)
{
    if (index < 0)
        return nullptr;
    // The table grows to index + 1 slots; index 5 on an empty table gives six slots, and only slot
    // 5 gets a manager.
    if (index >= managers.getItemCount())
        managers.setItemCount(index + 1);
    CPtrKeeper<CDSPBlockManager*>& slot = managers[index];
    if (!slot)
        slot.reset(new CDSPBlockManager());
    return slot.get();
}

void CQDLAXContext::scheduleFunction(const CQDLAXFunction& function, int count, double value, const dspblk* operands,
                                     int operandCount)
{
    if (operandCount < 0)
        operandCount = 0;
    if (operandCount > CQDLAXSchedule::MaxOperands)
        operandCount = CQDLAXSchedule::MaxOperands;

    CQDLAXSchedule* record = idleSchedules;
    if (record)
        idleSchedules = record->next;
    else
        record = ::new (CMemoryBlockPoolAllocator::allocmem(sizeof(CQDLAXSchedule))) CQDLAXSchedule();

    record->func = &function;
    record->count = count;
    record->scalar = value;
    // Every slot is filled, unused ones with null blocks, so a reused record passes no data
    // pointer left from an earlier call.
    for (int i = 0; i < CQDLAXSchedule::MaxOperands; ++i) {
        dspblk block = i < operandCount ? operands[i] : dspblk();
        block.addRef();
        record->blocks[i] = block;
        record->data(i) = block.getData();
    }

    function.fn(*record);

    // Every reference taken above goes back, whatever the kernel's own
    // operand count says, so no block is kept from its list.
    for (int i = 0; i < operandCount; ++i) {
        record->blocks[i].release();
        record->blocks[i] = dspblk();
    }
    // The record goes to the head of the idle list, so the next call reuses it first.
    record->next = idleSchedules;
    idleSchedules = record;
}

} // namespace ziq
