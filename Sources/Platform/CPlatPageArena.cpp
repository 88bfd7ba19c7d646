#include "Platform/CPlatPageArena.h"

#include <sys/mman.h>

namespace ziq {

namespace {

// Link to the span before and the span's length, at its start.
struct CPlatPageArenaSpan {
    void* previous;
    size_t length;
};

constexpr size_t SpanHeader =
    (sizeof(CPlatPageArenaSpan) + CPlatPageArena::Alignment - 1) & ~(CPlatPageArena::Alignment - 1);

} // namespace

bool CPlatPageArena::mapSpan(size_t bytes) noexcept
{
    const size_t unit = smallSpans ? SmallSpanBytes : HugePageBytes;
    const size_t length = (bytes + SpanHeader + unit - 1) & ~(unit - 1);
    uintptr_t aligned;
    if (smallSpans) {
        void* raw = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED)
            return false;
        aligned = reinterpret_cast<uintptr_t>(raw);
    } else {
        // One huge page more than needed, so that an aligned run lies
        // inside; the ends beyond it go back at once.
        void* raw = mmap(nullptr, length + unit, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED)
            return false;
        const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
        aligned = (start + unit - 1) & ~uintptr_t(unit - 1);
        if (aligned > start)
            munmap(raw, aligned - start);
        const size_t tail = (start + length + unit) - (aligned + length);
        if (tail > 0)
            munmap(reinterpret_cast<void*>(aligned + length), tail);
#ifdef MADV_HUGEPAGE
        // Only a wish: without huge pages the span works as plain memory.
        madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
#endif
    }
    auto* span = reinterpret_cast<CPlatPageArenaSpan*>(aligned);
    span->previous = spans;
    span->length = length;
    spans = span;
    next = reinterpret_cast<uint8_t*>(aligned) + SpanHeader;
    end = reinterpret_cast<uint8_t*>(aligned) + length;
    mappedBytes += length;
    return true;
}

void* CPlatPageArena::take(size_t bytes) noexcept
{
    if (bytes > (SIZE_MAX >> 1))
        return nullptr;
    const size_t rounded = bytes == 0 ? Alignment : (bytes + Alignment - 1) & ~(Alignment - 1);
    lock.lock();
    if (size_t(end - next) < rounded && !mapSpan(rounded)) {
        lock.unlock();
        return nullptr;
    }
    void* piece = next;
    next += rounded;
    lock.unlock();
    return piece;
}

void CPlatPageArena::releaseAll() noexcept
{
    while (spans) {
        auto* span = static_cast<CPlatPageArenaSpan*>(spans);
        spans = span->previous;
        munmap(span, span->length);
    }
    next = nullptr;
    end = nullptr;
    mappedBytes = 0;
}

} // namespace ziq
