/*
 * Exercises CQDLAXContext. Block managers are created on first request by index, and each
 * workspace type is built once per context and lives until the context is destroyed. Scheduled
 * kernels receive their operand blocks with one extra reference each. Destroying the context hands
 * every block on its managers' lists back to the pool allocator. A probe kernel records what it
 * was given in a global, so each check reads what the most recent call saw.
 */
#include "Audio/DSP/CQDLAXContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Audio/DSP/QDLAXKernels.h"
#include "Core/Memory/CMemoryBlockPoolAllocator.h"

using namespace ziq;

namespace {

// Counts its live instances in alive and takes a 16-element block from manager 0 when built, so
// its lifetime relative to the managers can be observed.
struct CTestWorkspace : CQDLAXContextWorkspace {
    static constexpr int WorkspaceId = 7;
    static inline int alive = 0;
    explicit CTestWorkspace(CQDLAXContext* c) : context(c), held(c->getBlockManager(0)->allocateBlock(16)) { ++alive; }
    ~CTestWorkspace() override { --alive; }
    CQDLAXContext* context;
    CQDLAXBlockRef held; // goes back to its manager before the managers go
};

// Snapshot of the schedule record, the operand reference counts and the data pointers as the
// kernel saw them.
struct CSeen {
    const CQDLAXSchedule* record = nullptr;
    int refCounts[CQDLAXSchedule::MaxOperands] = {};
    double* data[CQDLAXSchedule::MaxOperands] = {};
    int count = 0;
    double scalar = 0;
};
CSeen seen;

void probeKernel(const CQDLAXSchedule& s)
{
    seen.record = &s;
    seen.count = s.count;
    seen.scalar = s.scalar;
    for (int i = 0; i < CQDLAXSchedule::MaxOperands; ++i) {
        // Empty operand slots read as count 0, and their data pointer as null.
        seen.refCounts[i] = s.blocks[i] ? s.blocks[i].getRefCount() : 0;
        // data() is reached through a non-const reference.
        seen.data[i] = const_cast<CQDLAXSchedule&>(s).data(i);
    }
}
// Claims fewer operands than it is given.
const CQDLAXFunction probeFunction = {probeKernel, 1, "probe"};

} // namespace

TEST(CQDLAXContext, ManagersAppearOnRequest)
{
    CQDLAXContext context;
    // Asking for index 3 opens slots 0 to 3, but only slot 3 gets a manager; peek does not create
    // the lower ones.
    CDSPBlockManager* m3 = context.getBlockManager(3);
    ASSERT_NE(m3, nullptr);
    EXPECT_EQ(context.getManagerSlotCount(), 4);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(context.peekBlockManager(i), nullptr);
    EXPECT_EQ(context.getBlockManager(3), m3);
    // A fresh manager starts with every free list empty.
    for (int list = 0; list < CDSPBlockManager::ListCount; ++list)
        EXPECT_EQ(m3->heads[list], nullptr);
    // Past the slots kept inside the context.
    CDSPBlockManager* m9 = context.getBlockManager(9);
    // Index 9 grows the slot count to 10 without moving the manager at 3.
    EXPECT_EQ(context.getManagerSlotCount(), 10);
    EXPECT_EQ(context.getBlockManager(3), m3);
    EXPECT_NE(m9, m3);
    // A negative index gives null.
    EXPECT_EQ(context.getBlockManager(-1), nullptr);
}

TEST(CQDLAXContext, OneWorkspacePerType)
{
    {
        CQDLAXContext context;
        cptr<CTestWorkspace*> a;
        cptr<CTestWorkspace*> b;
        context.getWorkspace(a);
        context.getWorkspace(b);
        ASSERT_NE(a.get(), nullptr);
        // Both handles get the same object, built with this context.
        EXPECT_EQ(a.get(), b.get());
        EXPECT_EQ(a->context, &context);
        EXPECT_EQ(CTestWorkspace::alive, 1);
    }
    // The workspace is destroyed with its context.
    EXPECT_EQ(CTestWorkspace::alive, 0);
}

TEST(CQDLAXContext, KernelRunsWithSharedOperandsAndRecordsAreReused)
{
    CQDLAXContext context;
    CDSPBlockManager* m = context.getBlockManager(0);
    dspblk out = m->allocateBlock(32);
    dspblk in = m->allocateBlock(32);
    dspblk extra = m->allocateBlock(32);

    context.scheduleFunctionVal1w2r(probeFunction, 17, 2.5, out, in, extra);
    const CQDLAXSchedule* first = seen.record;
    EXPECT_EQ(seen.count, 17);
    EXPECT_EQ(seen.scalar, 2.5);
    // While the kernel runs, each operand is held twice, by the test's handle and by the call,
    // even though probeFunction declares one operand. Slot 3 is empty.
    EXPECT_EQ(seen.refCounts[0], 2);
    EXPECT_EQ(seen.refCounts[1], 2);
    EXPECT_EQ(seen.refCounts[2], 2);
    EXPECT_EQ(seen.refCounts[3], 0);
    EXPECT_EQ(seen.data[0], out.getData());
    EXPECT_EQ(seen.data[1], in.getData());
    EXPECT_EQ(seen.data[2], extra.getData());
    EXPECT_EQ(seen.data[3], nullptr);
    // Every reference the call took is back, also past the kernel's own count.
    EXPECT_EQ(out.getRefCount(), 1);
    EXPECT_EQ(in.getRefCount(), 1);
    EXPECT_EQ(extra.getRefCount(), 1);

    context.scheduleFunctionVal1w0r(probeFunction, 1, 0.0, out);
    // The second call reuses the same schedule record.
    EXPECT_EQ(seen.record, first);

    // A real kernel through the context.
    for (int i = 0; i < 32; ++i)
        in.getData()[i] = i;
    // mulc with scalar 3 writes out[i] = 3 · in[i]; for example in[5] = 5 gives 15.
    context.scheduleFunctionVal1w1r(QDLAXFunc_mulc, 32, 3.0, out, in);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(out.getData()[i], 3.0 * i);

    out.release();
    in.release();
    extra.release();
}

// Pool size classes are last-in first-out per thread-free list, so after the
// context is gone the next requests of a block's raw size return exactly the
// raw allocations of the blocks it held on its lists.
TEST(CQDLAXContext, DestroyingReturnsEveryListedBlock)
{
#ifdef ZIQ_POOLS_USE_SYSTEM_HEAP
    GTEST_SKIP() << "every block comes from the system heap here; the leak checker covers it";
#else
    // The 16- and 64-element blocks are expected to share this raw size, so all seven recorded
    // allocations come from one class.
    const unsigned long rawBytes = 512 + dspblk::HeaderBytes; // a class-0 block
    auto* context = new CQDLAXContext();
    std::vector<void*> raws;
    std::vector<dspblk> blocks;
    cptr<CTestWorkspace*> workspace;
    context->getWorkspace(workspace); // holds a block until the context goes
    raws.push_back(workspace->held.get().header()->rawAllocation);
    for (int manager : {0, 5}) {
        CDSPBlockManager* m = context->getBlockManager(manager);
        for (int i = 0; i < 3; ++i)
            blocks.push_back(m->allocateBlock(64));
        m->allocateBlock(5000).release(); // overflow and larger classes too
        m->allocateBlock(1000).release();
    }
    // The schedule record also takes, and returns, a reference to blocks[0].
    context->scheduleFunctionVal1w0r(probeFunction, 1, 0.0, blocks[0]);
    for (dspblk b : blocks) {
        raws.push_back(b.header()->rawAllocation);
        b.release();
    }
    // Deleting the context must give back every listed block, and the workspace block as well.
    delete context;

    std::vector<void*> again;
    // Allocating as many raw blocks of that size must return the same addresses; sorting removes
    // the order from the comparison.
    for (size_t i = 0; i < raws.size(); ++i)
        again.push_back(CMemoryBlockPoolAllocator::allocmem(rawBytes));
    for (void* p : again)
        CMemoryBlockPoolAllocator::freemem(p);
    std::sort(raws.begin(), raws.end());
    std::sort(again.begin(), again.end());
    EXPECT_EQ(again, raws);
#endif
}
