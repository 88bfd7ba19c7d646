#pragma once
// Lock-free LIFO of raw memory blocks. A block on the list keeps the link to
// the next one in its first 8 bytes, so blocks must be at least 8 bytes long
// and 8-byte aligned.
//
// The head is a {top, tag} pair swapped as one 16-byte unit (cmpxchg16b).
// Every change bumps the tag, so a pop that read a stale top (popped and
// pushed again meanwhile: the ABA case) fails its swap and retries. A chain
// push is one change: its blocks appear together under one new tag. A pop may
// read the link of a block that another thread has just taken; that read
// must not fault, so blocks pushed here must stay mapped for as long as the
// list is in use. The value read is then discarded because the tag has
// moved on. The list reads and writes the link atomically (relaxed order);
// an owner that writes the first word of a block it has just taken does the
// same to stay free of data races. Pool users write their blocks plainly,
// so the ThreadSanitizer build hands the pools to the system heap.
#include <cstdint>

namespace ziq {

class CPlatLifo {
public:
    constexpr CPlatLifo() noexcept = default;
    CPlatLifo(CPlatLifo const&) = delete;
    CPlatLifo& operator=(CPlatLifo const&) = delete;

    void push(void* block) noexcept;
    // Pushes first -> ... -> last as one change, so first comes out next.
    // The caller links the chain with link(); last's link is set here.
    void pushChain(void* first, void* last) noexcept;
    void* pop() noexcept; // null when empty

    // Writes a block's link the way the list does (a stale pop may read it).
    static void link(void* block, void* next) noexcept
    {
        __atomic_store_n(static_cast<Link*>(block), next, __ATOMIC_RELAXED);
    }

    bool isEmpty() const noexcept;

    // Empties the list without touching the blocks; not safe against
    // concurrent push or pop.
    void reset() noexcept { head = 0; }

private:
    // A block's link; may_alias keeps it legal next to the owner's own typed
    // accesses.
    typedef void* __attribute__((__may_alias__)) Link;

    alignas(16) unsigned __int128 head = 0; // low word top, high word tag
};

static_assert(sizeof(CPlatLifo) == 16 && alignof(CPlatLifo) == 16);

} // namespace ziq
