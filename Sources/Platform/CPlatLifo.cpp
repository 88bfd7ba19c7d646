#include "Platform/CPlatLifo.h"

// Built with -mcx16 so the 16-byte swap below is an inline lock cmpxchg16b.

namespace ziq {

namespace {

typedef unsigned __int128 Pair;
// A word-sized view of the head; may_alias keeps it legal next to the
// 16-byte swap.
typedef uint64_t __attribute__((__may_alias__)) Word;

inline Pair makePair(void* top, uint64_t tag)
{
    return (Pair(tag) << 64) | Pair(reinterpret_cast<uintptr_t>(top));
}

inline void* loadTop(Pair const* head)
{
    return reinterpret_cast<void*>(__atomic_load_n(reinterpret_cast<Word const*>(head), __ATOMIC_ACQUIRE));
}

inline uint64_t loadTag(Pair const* head)
{
    return __atomic_load_n(reinterpret_cast<Word const*>(head) + 1, __ATOMIC_ACQUIRE);
}

} // namespace

bool CPlatLifo::isEmpty() const noexcept
{
    return loadTop(&head) == nullptr;
}

namespace {

// Shared by both pushes; inlined so a single push costs no extra call.
__attribute__((always_inline)) inline void pushLinked(Pair* head, void* first, void* last)
{
    for (;;) {
        uint64_t tag = loadTag(head);
        void* top = loadTop(head);
        CPlatLifo::link(last, top);
        // The swap is a full barrier: the links and the blocks' content are
        // visible before the blocks are.
        if (__sync_bool_compare_and_swap(head, makePair(top, tag), makePair(first, tag + 1)))
            return;
    }
}

} // namespace

void CPlatLifo::push(void* block) noexcept
{
    pushLinked(&head, block, block);
}

void CPlatLifo::pushChain(void* first, void* last) noexcept
{
    pushLinked(&head, first, last);
}

void* CPlatLifo::pop() noexcept
{
    for (;;) {
        // Tag first: if the swap succeeds the head has not changed since this
        // read, so the top read after it is still the top and the link read
        // after that is still its link.
        uint64_t tag = loadTag(&head);
        void* top = loadTop(&head);
        if (!top)
            return nullptr;
        void* next = __atomic_load_n(static_cast<Link*>(top), __ATOMIC_RELAXED);
        if (__sync_bool_compare_and_swap(&head, makePair(top, tag), makePair(next, tag + 1)))
            return top;
    }
}

} // namespace ziq
