#include "Audio/Filters/CAudioFilterStack.h"

#include <gtest/gtest.h>

#include "Audio/AllocationCounter.h"
#include "Audio/DSP/CQDLAXFilterWorkspace.h"
#include "Audio/DSP/QDLAXBiquadKernels.h"

using namespace ziq;

TEST(CQDLAXFilterWorkspace, DescriptorsAreMadeOncePerContext)
{
    CQDLAXContext context;
    cptr<CQDLAXFilterWorkspace*> ws;
    context.getWorkspace(ws);
    ASSERT_NE(ws.get(), nullptr);
    EXPECT_EQ(ws->getContext(), &context);
    EXPECT_EQ(ws->getDescrCount(), 0);

    const CQDLAXFunction* runs[] = {&QDLAXFunc_fltbiqcommon, &QDLAXFunc_fltbiqlp, &QDLAXFunc_fltbiqhp,
                                    &QDLAXFunc_fltbiqbp, &QDLAXFunc_fltbiqnotch};
    for (int id = 11; id <= 15; ++id) {
        const CQDLAXFilterWorkspace::CFilterDescr* d = ws->getFilterDescr(id);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->init, &QDLAXFunc_fltbiqi);
        EXPECT_EQ(d->update, &QDLAXFunc_fltbiqu);
        EXPECT_EQ(d->run, runs[id - 11]);
        EXPECT_EQ(d->stateBytes, 200);
    }
    EXPECT_EQ(ws->getDescrCount(), 5);
    // The same node every time, and later lookups through the context too.
    const auto* first = ws->getFilterDescr(12);
    cptr<CQDLAXFilterWorkspace*> again;
    context.getWorkspace(again);
    EXPECT_EQ(again.get(), ws.get());
    EXPECT_EQ(again->getFilterDescr(12), first);
    EXPECT_EQ(ws->getDescrCount(), 5);
    // Ids of no stage kind give nothing and add nothing.
    EXPECT_EQ(ws->getFilterDescr(10), nullptr);
    EXPECT_EQ(ws->getFilterDescr(16), nullptr);
    EXPECT_EQ(ws->getDescrCount(), 5);
}

TEST(CAudioFilterStack, ItemsAppendInOrderAndClearEmpties)
{
    CAudioFilterStack stack;
    for (int i = 0; i < 9; ++i) { // past the pointers kept inside the stack
        CAudioFilterStackItem& item = stack.addItem();
        EXPECT_EQ(item.descr, nullptr);
        EXPECT_EQ(item.getCoeffCount(), 0);
        item.numerator.add(double(i));
        item.denominator.add(-double(i));
    }
    ASSERT_EQ(stack.getItemCount(), 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(stack[i].numerator[0], double(i));

    stack[4].numerator.add(2.0);
    stack[4].numerator.add(3.0);
    stack[4].denominator.add(5.0);
    double c[5];
    ASSERT_EQ(stack[4].getCoeffCount(), 5);
    stack[4].collectCoeffs(c);
    const double want[5] = {4.0, 2.0, 3.0, -4.0, 5.0};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(c[i], want[i]);

    // A new design reuses the items of the last one, emptied, and takes no
    // memory (a module redesigns on the audio thread).
    stack.clear();
    EXPECT_EQ(stack.getItemCount(), 0);
    {
        ziqtest::AllocationCounter counter;
        for (int i = 0; i < 9; ++i) {
            CAudioFilterStackItem& item = stack.addItem();
            EXPECT_EQ(item.getCoeffCount(), 0) << i;
            for (double v : {1.0, 2.0, 3.0})
                item.numerator.add(v);
            item.denominator.add(4.0);
            item.denominator.add(5.0);
        }
        EXPECT_EQ(counter.allocations(), 0);
    }
    EXPECT_EQ(stack.getItemCount(), 9);
    stack.clear();
    stack.addItem();
    EXPECT_EQ(stack.getItemCount(), 1);
    // The rest goes with the stack (the sanitizer build sees a leak).
}
