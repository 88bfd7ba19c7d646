#pragma once
// Float variables defined by postfix expressions over constants and other
// variables: a change propagates to every variable that reads it, and the
// owners of changed variables are queued for an area update. Also keeps the
// tree's four lists of pending layout work.
#include <cstdint>

#include "Core/Containers/CArray.h"
#include "Core/Memory/CBuffer.h"
#include "Core/Memory/CCheckedObject.h"

namespace ziq {

class CExpressionSystem : public CCheckedObject {
public:
    // Operator codes; codes 0 and 13 take the next element as their operand.
    enum ECode {
        OpConstant = 0,
        OpDivide = 1,
        OpGuardedDivide = 2,
        OpHalf = 3,
        OpFloor = 4,
        OpMax = 5,
        OpMaxOfN = 6,
        OpMin = 7,
        OpLimit = 8,
        OpSubtract = 9,
        OpMultiply = 10,
        OpAdd = 11,
        OpNearest = 12,
        OpVariable = 13,
    };

    static constexpr int PageSize = 512;
    static constexpr int MaxPages = 128;
    static constexpr int MaxVariables = PageSize * MaxPages; // operands are 16 bits
    static constexpr int StackSize = 256;
    static constexpr int MaxLevel = 200;
    // Evaluations one change may cause: variables that feed each other in
    // a ring would otherwise double the work at every level below MaxLevel.
    static constexpr int MaxEvaluations = 16 * MaxVariables;
    static constexpr float Threshold = 0.0001f;

    // An expression: 16-bit elements in postfix order.
    class CExpression {
    public:
        int32_t count = 0;
        CBuffer<unsigned short, 24> elements; // 12 inline

        CExpression() = default;
        CExpression(const CExpression& other) : count(other.count), elements(other.elements) {}
        CExpression& operator=(const CExpression& other)
        {
            if (&other != this) {
                elements.copy(other.elements);
                count = other.count;
            }
            return *this;
        }

        // Appends code cut to 16 bits.
        void addElement(int code);
        // Appends other's elements; other may be this expression.
        void addExpression(const CExpression& other);
        bool isEmpty() const { return count == 0; }
        // Forgets the elements; the storage stays.
        void clear() { count = 0; }
        // Forgets the elements and gives back pool storage.
        void release()
        {
            count = 0;
            elements.clear();
        }
        unsigned short operator[](int i) const { return elements.data[i]; }
    };

    // Objects waiting for layout work, each at most once, in order of
    // arrival. A long list keeps a hash index, so queueing stays cheap when a
    // whole window's areas are listed.
    class CObjectList : public CArray<void*, 32> {
    public:
        bool contains(const void* object) const;
        // Appends the object unless it is listed.
        void addUnique(void* object);
        // Takes the object out, keeping the order of the others.
        void remove(const void* object);
        // Replaces the object by null in place.
        void blank(const void* object);

    private:
        static constexpr int IndexFrom = 16;
        CArray<void*, 8> index; // open addressing; empty while the list is short
        void rebuildIndex();
        void insertIndex(void* object);
    };
    enum EList { RearrangeList = 0, UpdateList = 1, RecompactList = 2, RedrawList = 3, ListCount = 4 };

    CExpressionSystem();
    ~CExpressionSystem() override;
    CExpressionSystem(const CExpressionSystem&) = delete;
    CExpressionSystem& operator=(const CExpressionSystem&) = delete;

    // The new variable's index, its value 0 at `value`. Past MaxVariables the
    // request is refused: -1, and `value` reads a constant 0. Only the first
    // refusal is logged; the count tells callers.
    int registerVariable(void* owner, const float*& value);
    int getRefusedCount() const { return refusedCount; }
    void unregisterVariable(int index);
    // Defines the variable by a copy of expression and evaluates it. An
    // expression with an operand out of range or that would over- or
    // underflow the evaluation stack is refused with a log line; the
    // variable then keeps its definition and value.
    void assignExpression(int index, const CExpression& expression);
    void assignPermanentValue(int index, double value);
    // Drops the definition without evaluating: the value stays and follows nothing.
    void clearExpression(int index);
    // clearExpression on every variable that reads this one.
    void detachReaders(int index);

    // Index of a constant within 0.0001 of value, added when none is.
    int registerConstant(double value);
    float getConstant(int index) const { return constants[index]; }
    int getConstantCount() const { return constants.getItemCount(); }
    int getConstantCapacity() const { return constants.getCapacity(); }
    bool isConstantTableInline() const { return constants.store.isInline(); }

    float getValue(int index) const;
    bool isRegistered(int index) const;
    bool hasExpression(int index) const;
    int getReferrerCount(int index) const;
    int getReferrer(int index, int i) const;
    void* getOwner(int index) const;
    int getCapacity() const { return capacity; }
    int getPageCount() const { return pageCount; }

    // Told of every object queued on a work list: a window's renderer,
    // whose frames take the lists, wakes its frame timer.
    class CQueueWaker {
    public:
        virtual ~CQueueWaker() = default;
        virtual void objectQueued() = 0;
    };
    void addWaker(CQueueWaker* waker);
    void removeWaker(CQueueWaker* waker);

    // Layout work lists.
    void updateObject(void* object) { queue(UpdateList, object); }
    void recompactObject(void* object) { queue(RecompactList, object); }
    void rearrangeObject(void* object) { queue(RearrangeList, object); }
    void redrawObject(void* object) { queue(RedrawList, object); }
    void queue(EList list, void* object);
    // The list, or null when none exists.
    const CObjectList* getList(EList list) const { return lists[list]; }
    bool isQueued(EList list, const void* object) const;
    // Detaches the list: objects queued from now on start a new one. The
    // caller gives it back through releaseTakenList; until then an object
    // removed by removeObject is blanked (null) in it as well.
    CObjectList* takeList(EList list);
    void releaseTakenList(CObjectList* list);
    // Takes the object out of every list, also those being drained.
    void removeObject(const void* object);

    // Internal steps, public for the arrangement and for tests.
    void setVariableValue(int index, float value, int level);
    void evaluateVariable(int index, int level);
    void processVariableReferrers(int index, bool remove);

private:
    struct CVariable {
        CExpression expression;
        void* owner = nullptr;
        int32_t nextFree = -1;
        float value = 0;
        bool registered = false;
        CArray<unsigned short, 8> referrers; // 4 inline
    };

    CArray<float, 32> constants;
    int32_t freeHead = -1;
    CObjectList* lists[ListCount] = {};
    float stack[StackSize];
    int32_t capacity = 0;
    int32_t pageCount = 0;
    CVariable* pages[MaxPages] = {};
    CArray<CObjectList*, 32> takenLists;
    CArray<CQueueWaker*, 2 * sizeof(void*)> wakers;
    int32_t refusedCount = 0;
    bool isRefusalLogged = false;
    // Nesting of setVariableValue, what the outermost call may still
    // evaluate, and whether it reported a limit.
    int32_t changeNesting = 0;
    int32_t evaluationsLeft = 0;
    bool isBudgetLogged = false;

    CVariable* record(int index) const { return &pages[index / PageSize][index % PageSize]; }
    bool addPage();
    // Empty text when the expression can run; else why not.
    const char* checkExpression(const CExpression& expression) const;
};

} // namespace ziq
