#pragma once
// Memory handed out in pieces from large spans of address space that are
// never given back one by one, only all together (releaseAll). Each span is
// aligned to and sized in huge pages and asks the system for them, so that
// the first write anywhere in it brings in 2 MB at once: on machines whose
// page faults cost several microseconds (shadow page tables of a virtual
// machine), paging in a span costs about what one small page does. Where the
// system gives no huge pages, a span is plain memory paged in as it is
// written. A process that takes only a few kilobytes (a command-line tool
// around a module) asks for small spans instead: a huge page is cleared
// whole at its first write. Pieces are 64-byte aligned and their memory
// reads as zero until written.
#include <cstddef>
#include <cstdint>

#include "Platform/CPlatSpinLock.h"

namespace ziq {

class CPlatPageArena {
public:
    static constexpr size_t HugePageBytes = size_t(2) << 20;
    static constexpr size_t SmallSpanBytes = size_t(64) << 10;
    static constexpr size_t Alignment = 64;

    constexpr CPlatPageArena() noexcept = default;
    CPlatPageArena(CPlatPageArena const&) = delete;
    CPlatPageArena& operator=(CPlatPageArena const&) = delete;

    // A piece of at least bytes; null when the system has no address space
    // left. A piece that does not fit the rest of the current span starts a
    // new one (larger than one huge page when the piece is) and the rest is
    // left unused.
    void* take(size_t bytes) noexcept;

    // Unmaps every span. Not safe against a concurrent take; every piece
    // handed out is gone.
    void releaseAll() noexcept;

    // Spans mapped from now on are SmallSpanBytes of plain pages (a piece
    // longer than that still gets a span of its own size).
    void useSmallSpans() noexcept { smallSpans = true; }

    // Address space mapped for spans so far.
    size_t getMappedBytes() const noexcept { return mappedBytes; }

private:
    // Maps a span of at least bytes (huge-page aligned unless small) and
    // links it first.
    bool mapSpan(size_t bytes) noexcept;

    CPlatSpinLock lock;
    uint8_t* next = nullptr; // first free byte of the current span
    uint8_t* end = nullptr;
    void* spans = nullptr; // newest span; its first words: link, length
    size_t mappedBytes = 0;
    bool smallSpans = false;
};

} // namespace ziq
