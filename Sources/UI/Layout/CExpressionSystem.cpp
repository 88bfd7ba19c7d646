/*
 * Holds float variables whose values can be defined by postfix expressions over constants and
 * other variables, re-evaluating readers when a value changes and queuing the owners of changed
 * variables on work lists. Records live in pooled pages threaded on a free list and are addressed
 * by index, and each keeps the indices of the variables whose expressions read it;
 * assignExpression, clearExpression and unregisterVariable keep those referrer lists in step with
 * the expressions. An expression's stack depth is checked before it is stored, and it then runs on
 * one shared stack, with propagation bounded by a nesting level and by an evaluation budget per
 * outermost change. Queued owners gather in hash-indexed object lists that callers can take, and
 * wakers hear of every queue.
 */
#include "UI/Layout/CExpressionSystem.h"

#include <cmath>
#include <new>

#include "Core/App/CConsole.h"

namespace ziq {

namespace {

// What a refused registration's value pointer reads.
const float ZeroValue = 0.0f;

// std::round already rounds halves away from zero, 2.5 to 3 and -2.5 to -3.
float roundHalfAway(float x)
{
    return std::round(x);
}

// The count operand of max-of-n: rounded, negative taken as 0.
int countOf(float x)
{
    float const n = roundHalfAway(x);
    if (!(n > 0))
        return 0;
    // Returning one more than the stack holds makes any depth check on the count fail.
    if (n > float(CExpressionSystem::StackSize))
        return CExpressionSystem::StackSize + 1; // more than any stack holds
    return int(n);
}

} // namespace

// --- expressions ---

void CExpressionSystem::CExpression::addElement(int code)
{
    elements.updateCapacity(count + 1);
    // Codes and operand indices are stored in 16 bits; higher bits are dropped.
    elements.data[count] = static_cast<unsigned short>(code & 0xFFFF);
    ++count;
}

void CExpressionSystem::CExpression::addExpression(const CExpression& other)
{
    // The count is taken first and the source re-read after every growth, so
    // an expression can append itself.
    int const n = other.count;
    for (int i = 0; i < n; ++i)
        addElement(other.elements.data[i]);
}

// --- the system ---

CExpressionSystem::CExpressionSystem() = default;

CExpressionSystem::~CExpressionSystem()
{
    // Each record was built by placement new in addPage, so it is destroyed by hand before its
    // page goes back to the pool.
    for (int p = 0; p < pageCount; ++p) {
        for (int i = 0; i < PageSize; ++i)
            pages[p][i].~CVariable();
        CMemoryBlockPoolAllocator::freemem(pages[p]);
    }
    for (CObjectList*& list : lists) {
        delete list;
        list = nullptr;
    }
}

bool CExpressionSystem::addPage()
{
    if (pageCount >= MaxPages)
        return false;
    void* block = CMemoryBlockPoolAllocator::allocmem(sizeof(CVariable) * PageSize);
    auto* page = static_cast<CVariable*>(block);
    for (int i = 0; i < PageSize; ++i) {
        ::new (static_cast<void*>(page + i)) CVariable();
        // The new page's records are chained in index order from capacity to capacity + PageSize -
        // 1, with the last ending the list; this only runs when the free list is empty, so
        // freeHead can be overwritten.
        page[i].nextFree = i + 1 < PageSize ? capacity + i + 1 : -1;
    }
    pages[pageCount++] = page;
    freeHead = capacity;
    capacity += PageSize;
    return true;
}

int CExpressionSystem::registerVariable(void* owner, const float*& value)
{
    // On refusal the caller's value pointer still reads, as 0, and -1 is returned; the log line is
    // written once for the system's lifetime, while refusedCount counts every refusal.
    if (freeHead < 0 && !addPage()) {
        // A window of thousands of areas would log a line for each.
        if (!isRefusalLogged)
            CConsole::logLine(CString::EmptyString, "Too many expression variables (limit %i)", MaxVariables);
        isRefusalLogged = true;
        ++refusedCount;
        value = &ZeroValue;
        return -1;
    }
    int const index = freeHead;
    CVariable* v = record(index);
    // Pops the free list and resets the record, so a reused index carries nothing over from its
    // previous variable.
    freeHead = v->nextFree;
    v->nextFree = -1;
    v->expression.clear();
    v->referrers.clear();
    v->owner = owner;
    v->value = 0;
    v->registered = true;
    value = &v->value;
    return index;
}

bool CExpressionSystem::isRegistered(int index) const
{
    return index >= 0 && index < capacity && record(index)->registered;
}

void CExpressionSystem::unregisterVariable(int index)
{
    if (!isRegistered(index))
        return;
    CVariable* v = record(index);
    // Readers lose their definition: they would read a freed record.
    for (int i = 0; i < v->referrers.getItemCount(); ++i) {
        int const r = v->referrers[i];
        // Readers are zeroed directly, without passing the change on to their own readers.
        if (r < capacity) {
            CVariable* reader = record(r);
            reader->expression.clear();
            reader->value = 0;
        }
    }
    // Takes this variable out of the referrer lists of the variables its expression reads, before
    // that expression is dropped.
    processVariableReferrers(index, true);
    v->expression.release();
    v->referrers.clear();
    v->referrers.store.clear();
    v->value = 0;
    v->owner = nullptr;
    v->registered = false;
    // The index goes back on the free list, and the next registration reuses it first.
    v->nextFree = freeHead;
    freeHead = index;
}

const char* CExpressionSystem::checkExpression(const CExpression& expression) const
{
    int depth = 0;
    bool lastWasConstant = false;
    float lastConstant = 0;
    for (int i = 0; i < expression.count; ++i) {
        int const code = expression[i];
        // Remembered so that a max-of-n straight after a constant knows its count.
        bool const pushesConstant = code == OpConstant;
        int need = 0;
        int delta = 0;
        switch (code) {
        case OpConstant:
        case OpVariable: {
            if (i + 1 >= expression.count)
                return "missing operand";
            // The element after OpConstant or OpVariable is its operand: a constant table index or
            // a variable index.
            int const operand = expression[++i];
            if (code == OpConstant) {
                if (operand >= constants.getItemCount())
                    return "unknown constant";
                lastConstant = constants[operand];
            } else if (!isRegistered(operand)) {
                return "unknown variable";
            }
            delta = 1;
            break;
        }
        case OpHalf:
        case OpFloor:
        case OpNearest:
            need = 1;
            break;
        case OpDivide:
        case OpMax:
        case OpMin:
        case OpSubtract:
        case OpMultiply:
        case OpAdd:
            need = 2;
            delta = -1;
            break;
        case OpGuardedDivide:
        case OpLimit:
            need = 3;
            delta = -2;
            break;
        case OpMaxOfN:
            need = 1;
            // A constant count is known here; any other is checked when it runs.
            if (lastWasConstant) {
                int const n = countOf(lastConstant);
                // The count and n values are popped and one result pushed: [a, b, c, 3, max-of-n]
                // is at depth 4 when it runs, needs 4 and leaves 1; a count of 0 just replaces
                // itself with 0.
                need = n + 1;
                delta = n == 0 ? 0 : -n;
            }
            break;
        default:
            break; // skipped when run
        }
        if (depth < need)
            return "stack underflow";
        depth += delta;
        if (depth > StackSize)
            return "stack overflow";
        lastWasConstant = pushesConstant;
    }
    // An empty message means the expression is accepted; a final depth other than 1 is not refused
    // here, but evaluation then stores nothing.
    return "";
}

void CExpressionSystem::assignExpression(int index, const CExpression& expression)
{
    if (!isRegistered(index))
        return;
    const char* problem = checkExpression(expression);
    if (*problem) {
        CConsole::logLine(CString::EmptyString, "Expression refused (variable %i): %s", index, problem);
        return;
    }
    CVariable* v = record(index);
    // Links of the old expression are removed and those of the new one added, so the referrer
    // lists match what the variable reads; evaluation starts at level 0.
    processVariableReferrers(index, true);
    v->expression = expression;
    processVariableReferrers(index, false);
    evaluateVariable(index, 0);
}

void CExpressionSystem::assignPermanentValue(int index, double value)
{
    if (!isRegistered(index))
        return;
    // Fixes the value: the variable stops reading others, and setVariableValue passes the new
    // value on to its readers.
    processVariableReferrers(index, true);
    record(index)->expression.clear();
    setVariableValue(index, static_cast<float>(value), 0);
}

void CExpressionSystem::clearExpression(int index)
{
    if (!isRegistered(index))
        return;
    // The value is kept; only the definition and its links go.
    processVariableReferrers(index, true);
    record(index)->expression.clear();
}

void CExpressionSystem::detachReaders(int index)
{
    if (!isRegistered(index))
        return;
    CVariable* v = record(index);
    // Each clear takes the reader out of this list.
    while (v->referrers.getItemCount() > 0) {
        int const n = v->referrers.getItemCount();
        int const reader = v->referrers[n - 1];
        clearExpression(reader);
        // If the clear did not shorten the list, the reader is not registered or no longer reads
        // this variable, so its entry is dropped and the loop still ends.
        if (v->referrers.getItemCount() == n)
            v->referrers.erase(n - 1); // a stale entry
    }
}

void CExpressionSystem::processVariableReferrers(int index, bool remove)
{
    if (!isRegistered(index))
        return;
    const CExpression& e = record(index)->expression;
    for (int i = 0; i < e.count; ++i) {
        int const code = e[i];
        if (code == OpConstant) {
            // A constant's operand is skipped so that it is not taken for an opcode.
            ++i;
        } else if (code == OpVariable && i + 1 < e.count) {
            int const operand = e[++i];
            if (operand >= capacity)
                continue;
            auto& referrers = record(operand)->referrers;
            // Adding checks for an existing entry, so a variable read twice is listed once as a
            // reader.
            int const at = referrers.find(static_cast<unsigned short>(index));
            if (remove) {
                if (at >= 0)
                    referrers.erase(at);
            } else if (at < 0) {
                referrers.add(static_cast<unsigned short>(index));
            }
        }
    }
}

void CExpressionSystem::evaluateVariable(int index, int level)
{
    CVariable* v = record(index);
    int const count = v->expression.count;
    if (count == 0)
        return;
    // Runs on the member stack shared by every evaluation; a problem stops the run and leaves the
    // value as it was.
    const unsigned short* e = v->expression.elements.data;
    float* s = stack;
    int depth = 0;
    const char* problem = nullptr;
    for (int i = 0; i < count && !problem; ++i) {
        int const code = e[i];
        switch (code) {
        case OpConstant:
        case OpVariable: {
            if (depth >= StackSize) {
                problem = "overflows";
                break;
            }
            if (i + 1 >= count) {
                problem = "underflows";
                break;
            }
            int const operand = e[++i];
            // An unknown constant or variable index pushes 0.
            if (code == OpConstant)
                s[depth++] = operand < constants.getItemCount() ? constants[operand] : 0.0f;
            else
                s[depth++] = operand < capacity ? record(operand)->value : 0.0f;
            break;
        }
        case OpHalf:
        case OpFloor:
        case OpNearest:
            if (depth < 1) {
                problem = "underflows";
                break;
            }
            if (code == OpHalf)
                s[depth - 1] *= 0.5f;
            else if (code == OpFloor)
                s[depth - 1] = std::floor(s[depth - 1]);
            else
                s[depth - 1] = roundHalfAway(s[depth - 1]);
            break;
        case OpDivide:
        case OpMax:
        case OpMin:
        case OpSubtract:
        case OpMultiply:
        case OpAdd: {
            if (depth < 2) {
                problem = "underflows";
                break;
            }
            // a is the deeper operand: pushing a and then b gives a - b or a / b.
            float const a = s[depth - 2];
            float const b = s[depth - 1];
            float r;
            switch (code) {
            case OpDivide:
                r = a / b;
                break;
            case OpMax:
                r = a > b ? a : b;
                break;
            case OpMin:
                r = a < b ? a : b;
                break;
            case OpSubtract:
                r = a - b;
                break;
            case OpMultiply:
                r = a * b;
                break;
            default:
                r = a + b;
                break;
            }
            --depth;
            s[depth - 1] = r;
            break;
        }
        case OpGuardedDivide:
        case OpLimit: {
            if (depth < 3) {
                problem = "underflows";
                break;
            }
            float const a = s[depth - 3];
            float const b = s[depth - 2];
            float const c = s[depth - 1];
            float r;
            if (code == OpGuardedDivide) {
                // Guarded divide gives c when b is within Threshold of zero; limit raises a to at
                // least b, then caps it at c, so c wins when b > c.
                r = std::fabs(b) <= Threshold ? c : a / b;
            } else {
                r = a > b ? a : b;
                r = r < c ? r : c;
            }
            depth -= 2;
            s[depth - 1] = r;
            break;
        }
        case OpMaxOfN: {
            if (depth < 1) {
                problem = "underflows";
                break;
            }
            // The count sits on top with n values below it; the result replaces all n + 1 entries,
            // and values all below -1e20 give -1e20.
            int const n = countOf(s[depth - 1]);
            if (n == 0) {
                s[depth - 1] = 0;
                break;
            }
            if (depth - 1 < n) {
                problem = "underflows";
                break;
            }
            float m = -1e20f;
            for (int k = depth - 1 - n; k < depth - 1; ++k)
                if (s[k] > m)
                    m = s[k];
            depth -= n;
            s[depth - 1] = m;
            break;
        }
        default:
            break;
        }
    }
    if (problem) {
        CConsole::logLine(CString::EmptyString, "Expression of variable %i %s the evaluation stack", index, problem);
        return;
    }
    // A stack left with other than one value stores nothing and logs nothing.
    if (depth != 1)
        return;
    // The stack is free again before the nested evaluations start.
    setVariableValue(index, s[0], level + 1);
}

void CExpressionSystem::setVariableValue(int index, float value, int level)
{
    CVariable* v = record(index);
    // Changes within Threshold are dropped and not passed on, which ends propagation once values
    // settle.
    if (std::fabs(value - v->value) <= Threshold)
        return;
    // Only the outermost change (changeNesting 0) refills the evaluation budget, so a whole
    // cascade shares it.
    if (changeNesting == 0) {
        evaluationsLeft = MaxEvaluations;
        isBudgetLogged = false;
    }
    // Either limit is reported once for the change that ran into it.
    if (level > MaxLevel) {
        if (!isBudgetLogged)
            CConsole::logLine(CString::EmptyString, "Too many recursions (level %i)", level);
        isBudgetLogged = true;
        return;
    }
    v->value = value;
    ++changeNesting;
    for (int i = 0; i < v->referrers.getItemCount(); ++i) {
        if (evaluationsLeft <= 0) {
            // The depth limit bounds a ring's depth, not its work.
            if (!isBudgetLogged)
                CConsole::logLine(CString::EmptyString, "Too many recursions (level %i)", level);
            isBudgetLogged = true;
            break;
        }
        --evaluationsLeft;
        // Each reader re-runs its expression at this level, and evaluateVariable sets its result
        // at level + 1: a chain a, b, c started by setting a at level 0 sets c at level 2.
        evaluateVariable(v->referrers[i], level);
    }
    --changeNesting;
    // The owner is queued whether the change came from outside or through propagation.
    queue(UpdateList, v->owner);
}

float CExpressionSystem::getValue(int index) const
{
    return isRegistered(index) ? record(index)->value : 0.0f;
}

bool CExpressionSystem::hasExpression(int index) const
{
    return isRegistered(index) && record(index)->expression.count > 0;
}

int CExpressionSystem::getReferrerCount(int index) const
{
    return isRegistered(index) ? record(index)->referrers.getItemCount() : 0;
}

int CExpressionSystem::getReferrer(int index, int i) const
{
    return record(index)->referrers[i];
}

void* CExpressionSystem::getOwner(int index) const
{
    return isRegistered(index) ? record(index)->owner : nullptr;
}

int CExpressionSystem::registerConstant(double value)
{
    float const f = static_cast<float>(value);
    // Values within Threshold of an existing constant share its index; the search is linear.
    for (int i = 0; i < constants.getItemCount(); ++i)
        if (std::fabs(constants[i] - f) <= Threshold)
            return i;
    constants.add(f);
    return constants.getItemCount() - 1;
}

// --- work lists ---

namespace {

size_t slotOf(const void* object, int mask)
{
    auto bits = reinterpret_cast<uintptr_t>(object);
    // Folds high pointer bits down, multiplies by a 64-bit odd constant and takes the bits from 32
    // upwards, masked to the table size, which is a power of two.
    bits ^= bits >> 17;
    bits *= uintptr_t(0x9E3779B97F4A7C15ull);
    return size_t(bits >> 32) & size_t(mask);
}

} // namespace

bool CExpressionSystem::CObjectList::contains(const void* object) const
{
    // Below IndexFrom entries there is no index, and the list is searched linearly.
    if (index.getItemCount() == 0)
        return find(object) >= 0;
    int const mask = index.getItemCount() - 1;
    // Linear probing from the object's slot; an empty slot ends the search, and keeping the table
    // at most half full guarantees one exists.
    for (size_t s = slotOf(object, mask);; s = (s + 1) & size_t(mask)) {
        void* entry = index[int(s)];
        if (entry == object)
            return true;
        if (!entry)
            return false;
    }
}

void CExpressionSystem::CObjectList::insertIndex(void* object)
{
    int const mask = index.getItemCount() - 1;
    size_t s = slotOf(object, mask);
    while (index[int(s)])
        s = (s + 1) & size_t(mask);
    index[int(s)] = object;
}

void CExpressionSystem::CObjectList::rebuildIndex()
{
    int const n = getItemCount();
    // Small lists drop their index.
    if (n < IndexFrom) {
        index.setItemCount(0);
        return;
    }
    // At most half full, a power of two.
    int size = 64;
    // For example, 40 entries need at least 82 slots, giving 128.
    while (size < 2 * n + 2)
        size *= 2;
    index.setItemCount(0);
    index.setItemCount(size);
    for (int i = 0; i < size; ++i)
        index[i] = nullptr;
    // Blanked entries are null and are left out.
    for (int i = 0; i < n; ++i)
        if ((*this)[i])
            insertIndex((*this)[i]);
}

void CExpressionSystem::CObjectList::addUnique(void* object)
{
    int const n = getItemCount();
    // Runs of changes by one owner are common: look at the newest entry first.
    if (n > 0 && (*this)[n - 1] == object)
        return;
    if (contains(object))
        return;
    add(object);
    if (getItemCount() < IndexFrom)
        return;
    // When the list first reaches IndexFrom its index is empty, so this rebuilds it with the new
    // object included; after that a rebuild runs only when the table would pass half full.
    if (2 * getItemCount() + 2 > index.getItemCount())
        rebuildIndex();
    else
        insertIndex(object);
}

void CExpressionSystem::CObjectList::remove(const void* object)
{
    int const at = find(object);
    if (at < 0)
        return;
    erase(at);
    // Linear probing cannot drop one slot without breaking the chains after it, so the index is
    // rebuilt.
    rebuildIndex();
}

void CExpressionSystem::CObjectList::blank(const void* object)
{
    // Entries are nulled, not erased, so the remaining ones keep their positions.
    for (int i = 0; i < getItemCount(); ++i)
        if ((*this)[i] == object)
            (*this)[i] = nullptr;
    rebuildIndex();
}

void CExpressionSystem::queue(EList list, void* object)
{
    if (!object)
        return;
    CObjectList*& l = lists[list];
    if (!l)
        l = new CObjectList;
    l->addUnique(object);
    // Wakers are told of every queue, even when the object was already listed.
    for (int i = 0; i < wakers.getItemCount(); ++i)
        wakers[i]->objectQueued();
}

void CExpressionSystem::addWaker(CQueueWaker* waker)
{
    if (waker && wakers.find(waker) < 0)
        wakers.add(waker);
}

void CExpressionSystem::removeWaker(CQueueWaker* waker)
{
    int const index = wakers.find(waker);
    if (index >= 0)
        wakers.erase(index);
}

bool CExpressionSystem::isQueued(EList list, const void* object) const
{
    return lists[list] && lists[list]->contains(object);
}

CExpressionSystem::CObjectList* CExpressionSystem::takeList(EList list)
{
    CObjectList* l = lists[list];
    // The caller gets the list, which stays in takenLists until it is released so that
    // removeObject can still blank objects in it; the next queue starts a new list.
    lists[list] = nullptr;
    if (l)
        takenLists.add(l);
    return l;
}

void CExpressionSystem::releaseTakenList(CObjectList* list)
{
    if (!list)
        return;
    int const at = takenLists.find(list);
    if (at >= 0)
        takenLists.erase(at);
    // The list is deleted even when it was not in takenLists.
    delete list;
}

void CExpressionSystem::removeObject(const void* object)
{
    for (CObjectList* l : lists)
        if (l && l->contains(object))
            l->remove(object);
    // Taken lists are blanked rather than shortened.
    for (int t = 0; t < takenLists.getItemCount(); ++t)
        if (takenLists[t]->contains(object))
            takenLists[t]->blank(object);
}

} // namespace ziq
