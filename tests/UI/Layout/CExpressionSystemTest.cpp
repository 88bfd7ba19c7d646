// The expression system: the operator codes, propagation through readers,
// the owners it queues, the recursion limit, variable pages and the free
// list, the guarded limits, and the expression and constant storage.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Core/LogCapture.h"
#include "UI/Layout/CExpressionSystem.h"

using namespace ziq;
using ES = CExpressionSystem;
using Expr = ES::CExpression;

namespace {

// Bundles one expression system with helpers that build postfix expressions. Each operator code is
// appended after its operands, and each operand kind is written as a code followed by an index.
struct Fixture {
    ES es;
    const float* value = nullptr;

    // Registers a variable for the owner and gives it a fixed start value. It returns the
    // variable's index and drops the value pointer, so tests read values back through getValue.
    int var(void* owner = nullptr, double v = 0)
    {
        const float* p;
        int i = es.registerVariable(owner, p);
        es.assignPermanentValue(i, v);
        return i;
    }
    // Pushes a constant. It appends OpConstant and then the constant table index. registerConstant
    // may return an existing index for a value within 0.0001, as the constants test shows.
    void c(Expr& e, double v) { e.addElement(ES::OpConstant), e.addElement(es.registerConstant(v)); }
    // Pushes a variable's value. It appends OpVariable and then the variable index, which the
    // system checks when the expression is assigned.
    void v(Expr& e, int index) { e.addElement(ES::OpVariable), e.addElement(index); }
};

// One row of the operator table. The constants in pushes go onto the stack in order, then codes
// are applied, and expected is the target's value afterwards.
struct CodeCase {
    const char* name;
    std::vector<double> pushes;
    std::vector<int> codes;
    float expected;
};

// Worked cases: guarded divide takes three values, and a divisor of 0 or 0.0001 yields the third.
// MaxOfN reads its count from the top, so {1,5,3,3} takes 1, 5 and 3 and gives 5. {9,1,5,3,2.5}
// leaves 9 and 5 on the stack, so the target stays 42. Nearest rounds halves away from zero.
// Postfix {10,4,2} with two subtracts is 10 − (4 − 2) = 8.
TEST(CExpressionSystem, CodesComputeTheirTableResults)
{
    // The target starts at 42, so "unchanged" shows as 42.
    const CodeCase cases[] = {
        {"guarded divide by 0 gives c", {5, 0, 7}, {ES::OpGuardedDivide}, 7},
        {"guarded divide", {6, 3, 9}, {ES::OpGuardedDivide}, 2},
        {"guarded divide at the threshold", {6, 0.0001, 9}, {ES::OpGuardedDivide}, 9},
        {"max of 3", {1, 5, 3, 3}, {ES::OpMaxOfN}, 5},
        {"two entries left are ignored", {9, 1, 5, 3, 2.5}, {ES::OpMaxOfN}, 42},
        {"count 2.5 takes three", {1, 5, 3, 2.5}, {ES::OpMaxOfN}, 5},
        {"count 0 gives 0", {0}, {ES::OpMaxOfN}, 0},
        {"negative count as 0", {-2}, {ES::OpMaxOfN}, 0},
        {"nearest 2.5", {2.5}, {ES::OpNearest}, 3},
        {"nearest -2.5", {-2.5}, {ES::OpNearest}, -3},
        {"floor -2.5", {-2.5}, {ES::OpFloor}, -3},
        {"limit above", {12, 0, 10}, {ES::OpLimit}, 10},
        {"limit below", {-1, 0, 10}, {ES::OpLimit}, 0},
        {"limit lo over hi gives hi", {5, 20, 10}, {ES::OpLimit}, 10},
        {"divide", {6, 4}, {ES::OpDivide}, 1.5f},
        {"half", {5}, {ES::OpHalf}, 2.5f},
        {"max", {-3, 2}, {ES::OpMax}, 2},
        {"min", {-3, 2}, {ES::OpMin}, -3},
        {"subtract", {10, 4}, {ES::OpSubtract}, 6},
        {"multiply", {2.5, 4}, {ES::OpMultiply}, 10},
        {"add", {2.5, 4}, {ES::OpAdd}, 6.5f},
        {"two values left", {1, 2}, {}, 42},
        {"codes above 13 are skipped", {3}, {14, 200}, 3},
        {"postfix order", {10, 4, 2}, {ES::OpSubtract, ES::OpSubtract}, 8},
    };
    // Each case gets a new system, so constant indices and variables never carry over between
    // rows.
    for (auto const& k : cases) {
        Fixture f;
        int target = f.var(nullptr, 42);
        Expr e;
        for (double p : k.pushes)
            f.c(e, p);
        for (int code : k.codes)
            e.addElement(code);
        // Assigning evaluates at once. getValue then reads the result, or 42 where the system
        // rejected the expression or left the target unset.
        f.es.assignExpression(target, e);
        EXPECT_FLOAT_EQ(f.es.getValue(target), k.expected) << k.name;
    }
}

// The first change after registration stays at 0 because 0.0001 falls within the change threshold.
// No update list is even created. 0.0003 exceeds the threshold, so it is stored and the owner is
// queued.
TEST(CExpressionSystem, ValuesWithinTheThresholdChangeNothingAndQueueNothing)
{
    Fixture f;
    int owner;
    const float* p;
    // The returned pointer aliases the variable's float, so later assignments show through *p
    // without a call.
    int i = f.es.registerVariable(&owner, p);
    EXPECT_EQ(*p, 0.0f);
    f.es.assignPermanentValue(i, 0);
    f.es.assignPermanentValue(i, 0.0001);
    EXPECT_EQ(*p, 0.0f);
    EXPECT_EQ(f.es.getList(ES::UpdateList), nullptr);
    f.es.assignPermanentValue(i, 0.0003);
    EXPECT_FLOAT_EQ(*p, 0.0003f);
    EXPECT_TRUE(f.es.isQueued(ES::UpdateList, &owner));
}

// b feeds a (a = b + 1), and both feed c (c = a × b). One change to b must recompute both readers
// and queue every owner involved.
TEST(CExpressionSystem, ChangesPropagateAndQueueReadersOwnersFirst)
{
    Fixture f;
    int ownerA, ownerB, ownerC;
    int b = f.var(&ownerB, 1);
    int a = f.var(&ownerA);
    int c = f.var(&ownerC);
    Expr ea; // a := b + 1
    f.v(ea, b);
    f.c(ea, 1);
    ea.addElement(ES::OpAdd);
    f.es.assignExpression(a, ea);
    Expr ec; // c := a * b
    f.v(ec, a);
    f.v(ec, b);
    ec.addElement(ES::OpMultiply);
    f.es.assignExpression(c, ec);
    // c = a × b = (1 + 1) × 1 = 2.
    EXPECT_FLOAT_EQ(f.es.getValue(c), 2);
    // Taking and releasing the update list empties it, so the list checked below holds only what
    // the change to b queued.
    f.es.releaseTakenList(f.es.takeList(ES::UpdateList));

    // b = 3 gives a = 4 and c = 4 × 3 = 12.
    f.es.assignPermanentValue(b, 3);
    EXPECT_FLOAT_EQ(f.es.getValue(a), 4);
    EXPECT_FLOAT_EQ(f.es.getValue(c), 12);
    const ES::CObjectList* list = f.es.getList(ES::UpdateList);
    ASSERT_NE(list, nullptr);
    // Readers of b in list order: a (then its reader c), then c; b's owner last.
    std::vector<void*> order;
    for (int i = 0; i < list->getItemCount(); ++i)
        order.push_back((*list)[i]);
    // ownerC appears once, although c is reached both through a and directly, and b's own owner
    // ends the list.
    EXPECT_EQ(order, (std::vector<void*>{&ownerC, &ownerA, &ownerB}));

    // Reading a variable twice lists the reader once; a new definition
    // drops the old readings.
    EXPECT_EQ(f.es.getReferrerCount(b), 2);
    // a := c + c. The new definition drops a's reading of b, and c gains a as its only reader,
    // once despite the two reads.
    Expr ea2;
    f.v(ea2, c);
    f.v(ea2, c);
    ea2.addElement(ES::OpAdd);
    f.es.assignExpression(a, ea2);
    EXPECT_EQ(f.es.getReferrerCount(b), 1);
    EXPECT_EQ(f.es.getReferrerCount(c), 1);
    EXPECT_EQ(f.es.getReferrer(c, 0), a);
}

// self := self + 1 re-triggers itself. Each level adds 1 until evaluation stops at level 200 and
// logs the overflow once.
TEST(CExpressionSystem, RecursionStopsAfterLevel200)
{
    test::RecordingConsole log;
    Fixture f;
    int self = f.var();
    Expr e; // self := self + 1
    f.v(e, self);
    f.c(e, 1);
    e.addElement(ES::OpAdd);
    f.es.assignExpression(self, e);
    EXPECT_FLOAT_EQ(f.es.getValue(self), 200);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "Too many recursions (level 201)");

    // Two that read each other and settle stop quietly.
    log.lines.clear();
    // a = b / 2 and b = 10 + a converge on b = 20, a = 10. The steps shrink below the change
    // threshold, so propagation ends with no log line.
    int a = f.var(), b = f.var();
    Expr ea, eb;
    f.v(ea, b);
    ea.addElement(ES::OpHalf); // a := b / 2
    f.es.assignExpression(a, ea);
    f.c(eb, 10);
    f.v(eb, a);
    eb.addElement(ES::OpAdd); // b := 10 + a
    f.es.assignExpression(b, eb);
    EXPECT_NEAR(f.es.getValue(b), 20, 0.001);
    EXPECT_NEAR(f.es.getValue(a), 10, 0.001);
    EXPECT_TRUE(log.lines.empty());
}

// a = b + c = 5 + 7 = 12. Removing b drops a's expression and resets a to 0.
TEST(CExpressionSystem, UnregisteringAReadVariableLeavesItsReadersAtZero)
{
    Fixture f;
    int b = f.var(nullptr, 5), c = f.var(nullptr, 7), a = f.var();
    Expr e;
    f.v(e, b);
    f.v(e, c);
    e.addElement(ES::OpAdd);
    f.es.assignExpression(a, e);
    EXPECT_FLOAT_EQ(f.es.getValue(a), 12);
    f.es.unregisterVariable(b);
    EXPECT_FALSE(f.es.isRegistered(b));
    EXPECT_FALSE(f.es.hasExpression(a));
    EXPECT_EQ(f.es.getValue(a), 0);
    // a follows nothing any more.
    f.es.assignPermanentValue(c, 9);
    EXPECT_EQ(f.es.getValue(a), 0);
    // Twice is harmless: the free list is not corrupted.
    f.es.unregisterVariable(b);
    const float* p;
    EXPECT_EQ(f.es.registerVariable(nullptr, p), b);
    EXPECT_NE(f.es.registerVariable(nullptr, p), b);
}

// Variables live in pages of 512. Index 512 opens the second page, which takes the capacity to
// 1024.
TEST(CExpressionSystem, PagesGrowAndFreedIndicesComeBackLastFirst)
{
    Fixture f;
    const float* p;
    const float* firstValue;
    EXPECT_EQ(f.es.registerVariable(nullptr, firstValue), 0);
    f.es.assignPermanentValue(0, 5);
    for (int i = 1; i < 512; ++i)
        EXPECT_EQ(f.es.registerVariable(nullptr, p), i);
    EXPECT_EQ(f.es.getPageCount(), 1);
    EXPECT_EQ(f.es.registerVariable(nullptr, p), 512);
    EXPECT_EQ(f.es.registerVariable(nullptr, p), 513);
    EXPECT_EQ(f.es.getPageCount(), 2);
    EXPECT_EQ(f.es.getCapacity(), 1024);
    // The free list is last-in first-out: freeing 7 and then 3 hands back 3, then 7, then the
    // fresh index 514.
    f.es.unregisterVariable(7);
    f.es.unregisterVariable(3);
    EXPECT_EQ(f.es.registerVariable(nullptr, p), 3);
    EXPECT_EQ(f.es.registerVariable(nullptr, p), 7);
    EXPECT_EQ(f.es.registerVariable(nullptr, p), 514);
    // Value addresses stay put while pages are added.
    EXPECT_EQ(*firstValue, 5.0f);
}

// At ES::MaxVariables, which the log gives as 65536, registration returns -1. The pointer is still
// non-null and reads 0, so a caller may dereference it.
TEST(CExpressionSystem, The65537thVariableIsRefused)
{
    test::RecordingConsole log;
    Fixture f;
    const float* p;
    for (int i = 0; i < ES::MaxVariables; ++i)
        ASSERT_EQ(f.es.registerVariable(nullptr, p), i);
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(f.es.registerVariable(nullptr, p), -1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(*p, 0.0f);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "Too many expression variables (limit 65536)");
    // The refused index is ignored everywhere.
    f.es.assignPermanentValue(-1, 5);
    f.es.unregisterVariable(-1);
    EXPECT_EQ(*p, 0.0f);
    // Thousands of areas past the limit log one line; the count tells them.
    for (int i = 0; i < 5000; ++i)
        EXPECT_EQ(f.es.registerVariable(nullptr, p), -1);
    EXPECT_EQ(log.lines.size(), 1u);
    // 1 refusal plus 5000 more gives 5001. The log line is written only on the first refusal.
    EXPECT_EQ(f.es.getRefusedCount(), 5001);
    // A freed one is handed out again.
    f.es.unregisterVariable(65535);
    EXPECT_EQ(f.es.registerVariable(nullptr, p), 65535);
    EXPECT_EQ(f.es.registerVariable(nullptr, p), -1);
    EXPECT_EQ(log.lines.size(), 1u);
}

// Variables that feed each other in a ring double the work at every level:
// one assignment is bounded in work, not only in depth (a = b + c, b = a + 1,
// then c = a + 1 ran practically for ever), and the next assignment has its
// full budget again.
TEST(CExpressionSystem, ARingOfVariablesEndsWithinTheWorkBudget)
{
    // With a = b + c and b = a + 1 in place, assigning c = a + 1 closes a second ring. Each round
    // must end with exactly one recursion line.
    test::RecordingConsole log;
    Fixture f;
    int a = f.var(), b = f.var(), c = f.var();
    auto plusOne = [&](int from) {
        Expr e;
        f.v(e, from);
        f.c(e, 1);
        e.addElement(ES::OpAdd);
        return e;
    };
    Expr sum; // a := b + c
    f.v(sum, b);
    f.v(sum, c);
    sum.addElement(ES::OpAdd);
    f.es.assignExpression(a, sum);
    f.es.assignExpression(b, plusOne(a));
    for (int round = 0; round < 2; ++round) {
        log.lines.clear();
        f.es.assignExpression(c, plusOne(a));
        ASSERT_EQ(log.lines.size(), 1u) << round << ": " << log.lines[0] << " / " << log.lines.back();
        EXPECT_EQ(log.lines[0].rfind("Too many recursions (level ", 0), 0u) << log.lines[0];
        // Clearing c restores the state before the round, so the second round checks that the work
        // budget starts full again.
        f.es.clearExpression(c);
    }
}

// Each case builds a bad expression over a target that already follows other. The system must log
// one refusal naming the reason and leave the old definition working.
TEST(CExpressionSystem, ExpressionsThatCannotRunAreRefused)
{
    struct BadCase {
        const char* name;
        void (*build)(Fixture&, Expr&);
        const char* why;
    };
    // The stack holds 256 entries, so 257 constants overflow it. Add needs two values, limit three
    // and half one. MaxOfN with count 5 has only two values under it. Only indices 0 and 1 are
    // registered, so 600 is unknown. No constant is registered, so index 40 is unknown. An
    // OpVariable with no index lacks its operand.
    const BadCase cases[] = {
        {"257 entries",
         [](Fixture& f, Expr& e) {
             for (int i = 0; i < 257; ++i)
                 f.c(e, 1);
         },
         "stack overflow"},
        {"add of one",
         [](Fixture& f, Expr& e) {
             f.c(e, 1);
             e.addElement(ES::OpAdd);
         },
         "stack underflow"},
        {"limit of two",
         [](Fixture& f, Expr& e) {
             f.c(e, 1), f.c(e, 2);
             e.addElement(ES::OpLimit);
         },
         "stack underflow"},
        {"half of nothing", [](Fixture&, Expr& e) { e.addElement(ES::OpHalf); }, "stack underflow"},
        {"max of 5 over 2",
         [](Fixture& f, Expr& e) {
             f.c(e, 1), f.c(e, 2), f.c(e, 5);
             e.addElement(ES::OpMaxOfN);
         },
         "stack underflow"},
        {"unknown variable", [](Fixture& f, Expr& e) { f.v(e, 600); }, "unknown variable"},
        {"unknown constant", [](Fixture&, Expr& e) { e.addElement(ES::OpConstant), e.addElement(40); },
         "unknown constant"},
        {"operand missing", [](Fixture&, Expr& e) { e.addElement(ES::OpVariable); }, "missing operand"},
    };
    for (auto const& k : cases) {
        test::RecordingConsole log;
        Fixture f;
        int target = f.var(nullptr, 42);
        int other = f.var(nullptr, 3);
        // target := other. This proves the refused assignment below did not replace it: changing
        // other to 8 still reaches target.
        Expr ok; // target := other
        f.v(ok, other);
        f.es.assignExpression(target, ok);
        Expr e;
        k.build(f, e);
        f.es.assignExpression(target, e);
        // The old definition stays in force.
        f.es.assignPermanentValue(other, 8);
        EXPECT_FLOAT_EQ(f.es.getValue(target), 8) << k.name;
        ASSERT_EQ(log.lines.size(), 1u) << k.name;
        EXPECT_NE(log.lines[0].find(k.why), std::string::npos) << k.name << ": " << log.lines[0];
        EXPECT_NE(log.lines[0].find("refused"), std::string::npos) << k.name;
    }

    // Exactly 256 entries fit.
    {
        test::RecordingConsole log;
        Fixture f;
        int target = f.var();
        Expr e;
        for (int i = 0; i < 256; ++i)
            f.c(e, 1);
        for (int i = 0; i < 255; ++i)
            e.addElement(ES::OpAdd);
        f.es.assignExpression(target, e);
        EXPECT_FLOAT_EQ(f.es.getValue(target), 256);
        EXPECT_TRUE(log.lines.empty());
    }

    // A count read from a variable is checked when it runs.
    {
        test::RecordingConsole log;
        Fixture f;
        int count = f.var(nullptr, 2);
        int target = f.var(nullptr, 42);
        Expr e;
        f.c(e, 4);
        f.c(e, 9);
        f.v(e, count);
        e.addElement(ES::OpMaxOfN);
        f.es.assignExpression(target, e);
        EXPECT_FLOAT_EQ(f.es.getValue(target), 9);
        f.es.assignPermanentValue(count, 300);
        EXPECT_FLOAT_EQ(f.es.getValue(target), 9);
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_NE(log.lines[0].find("underflows"), std::string::npos);
    }
}

// Capacity grows to old + old / 2 + 1: 1, 2, 4, 7, 11, 17. Up to 11 elements stay inline, and the
// 12th moves the storage to a pool block.
TEST(CExpressionSystemExpression, StorageGrowsByHalfPlusOneIntoThePool)
{
    Expr e;
    EXPECT_EQ(e.elements.getData(), nullptr);
    std::vector<int> capacities;
    for (int i = 0; i < 17; ++i) {
        e.addElement(i);
        if (capacities.empty() || capacities.back() != e.elements.getSize())
            capacities.push_back(e.elements.getSize());
        if (i == 10) {
            EXPECT_TRUE(e.elements.isInline());
        }
        if (i == 11) {
            EXPECT_TRUE(e.elements.isPoolBlock());
        }
    }
    EXPECT_EQ(capacities, (std::vector<int>{1, 2, 4, 7, 11, 17}));
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(e[i], i);

    Expr cut;
    // Elements are stored in 16 bits: 70000 − 65536 = 4464.
    cut.addElement(70000);
    EXPECT_EQ(cut[0], 4464);

    // A copy is independent of its source.
    Expr copy(e);
    e.addElement(5);
    EXPECT_EQ(copy.count, 17);
    EXPECT_EQ(copy[16], 16);
}

// 11 elements fill the inline store. Appending the expression to itself needs 22, so it
// reallocates mid-copy and must copy the original 11, not freed storage.
TEST(CExpressionSystemExpression, AppendingItselfCopiesWhatItHad)
{
    Expr e;
    for (int i = 0; i < 11; ++i)
        e.addElement(100 + i);
    e.addExpression(e); // grows past the inline store while it copies
    ASSERT_EQ(e.count, 22);
    for (int i = 0; i < 22; ++i)
        EXPECT_EQ(e[i], 100 + i % 11);
    Expr empty;
    e.addExpression(empty);
    EXPECT_EQ(e.count, 22);
}

TEST(CExpressionSystemConstants, NearValuesShareAnEntry)
{
    ES es;
    EXPECT_EQ(es.getConstantCapacity(), 0);
    int one = es.registerConstant(1.0);
    EXPECT_EQ(es.registerConstant(1.0), one);
    EXPECT_EQ(es.registerConstant(1.00005), one);
    EXPECT_FLOAT_EQ(es.getConstant(one), 1.0f);
    int two = es.registerConstant(1.0002);
    EXPECT_NE(two, one);
    // 1.0001 in single precision is a little more than 0.0001 from 1.
    int three = es.registerConstant(1.0001);
    EXPECT_NE(three, one);
    EXPECT_NE(three, two);

    // The constant table's capacity grows as 2n + 1 (1, 3, 7, 15) and stays inline up to 7
    // entries; the eighth constant moves it out.
    ES table;
    std::vector<int> capacities;
    for (int i = 0; i < 9; ++i) {
        table.registerConstant(i * 10.0);
        capacities.push_back(table.getConstantCapacity());
        EXPECT_EQ(table.isConstantTableInline(), i < 7) << i;
    }
    EXPECT_EQ(capacities, (std::vector<int>{1, 3, 3, 7, 7, 7, 7, 15, 15}));
}

// Queuing a twice keeps one entry. takeList detaches the list, and later queues start a new one.
// removeObject nulls b's slot in the taken list instead of shifting it, and also drops b from the
// live list.
TEST(CExpressionSystemLists, TakenListsLoseDestroyedObjects)
{
    ES es;
    int a, b, c;
    es.updateObject(&a);
    es.updateObject(&b);
    es.updateObject(&a);
    ES::CObjectList* taken = es.takeList(ES::UpdateList);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->getItemCount(), 2);
    EXPECT_EQ(es.getList(ES::UpdateList), nullptr);
    es.updateObject(&c);
    es.updateObject(&b);
    es.removeObject(&b);
    EXPECT_EQ((*taken)[0], &a);
    EXPECT_EQ((*taken)[1], nullptr);
    EXPECT_FALSE(es.isQueued(ES::UpdateList, &b));
    EXPECT_TRUE(es.isQueued(ES::UpdateList, &c));
    es.releaseTakenList(taken);
}

// 300 objects queued twice hold 300 entries. Removing every third leaves 200 in their original
// order, and a re-queued object goes to the end.
TEST(CExpressionSystemLists, LongListsHoldEachObjectOnceInOrder)
{
    ES es;
    std::vector<int> objects(300);
    for (int round = 0; round < 2; ++round)
        for (int& o : objects)
            es.redrawObject(&o);
    const ES::CObjectList* list = es.getList(ES::RedrawList);
    ASSERT_EQ(list->getItemCount(), 300);
    for (int i = 0; i < 300; i += 3)
        es.removeObject(&objects[size_t(i)]);
    ASSERT_EQ(list->getItemCount(), 200);
    int at = 0;
    for (int i = 0; i < 300; ++i) {
        EXPECT_EQ(es.isQueued(ES::RedrawList, &objects[size_t(i)]), i % 3 != 0) << i;
        if (i % 3 != 0) {
            EXPECT_EQ((*list)[at++], &objects[size_t(i)]);
        }
    }
    // Removed objects may come back, at the end.
    es.redrawObject(&objects[0]);
    EXPECT_EQ((*list)[200], &objects[0]);
    EXPECT_EQ(list->getItemCount(), 201);
}

} // namespace
