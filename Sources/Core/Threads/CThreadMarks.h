#pragma once
// A small fixed set of threads marked as being inside some scope (a host
// block, a host call), kept in atomics rather than in thread-local storage:
// a loaded module's thread-local block is allocated on a thread's first
// touch, and that thread may be a host's audio thread inside process().
// Marking, unmarking and asking neither lock nor allocate.
#include <atomic>
#include <thread>

namespace ziq {

template <int Slots>
class CThreadMarks {
public:
    static_assert(Slots > 0);

    // Marks the calling thread. The slot to give back to unmark, or -1 when
    // the thread was marked already (a nested scope) or every slot is taken.
    int mark()
    {
        std::thread::id const self = std::this_thread::get_id();
        if (find(self) >= 0)
            return -1;
        for (int i = 0; i < Slots; ++i) {
            std::thread::id none;
            if (ids[i].load(std::memory_order_relaxed) != none ||
                !ids[i].compare_exchange_strong(none, self, std::memory_order_acq_rel))
                continue;
            int span = used.load(std::memory_order_relaxed);
            while (span < i + 1 && !used.compare_exchange_weak(span, i + 1, std::memory_order_release)) {
            }
            return i;
        }
        return -1;
    }

    void unmark(int slot)
    {
        if (slot >= 0 && slot < Slots)
            ids[slot].store(std::thread::id(), std::memory_order_release);
    }

    bool isMarked() const { return find(std::this_thread::get_id()) >= 0; }

    // Marks the calling thread for its life; a nested one leaves the mark to
    // the outer one.
    class CScope {
    public:
        explicit CScope(CThreadMarks& marks) : set(marks), slot(marks.mark()) {}
        ~CScope() { set.unmark(slot); }
        CScope(CScope const&) = delete;
        CScope& operator=(CScope const&) = delete;

    private:
        CThreadMarks& set;
        int slot;
    };

private:
    int find(std::thread::id self) const
    {
        // A thread sees its own mark and the span it raised for it.
        int const span = used.load(std::memory_order_acquire);
        for (int i = 0; i < span; ++i)
            if (ids[i].load(std::memory_order_relaxed) == self)
                return i;
        return -1;
    }

    std::atomic<std::thread::id> ids[Slots]{};
    // Slots ever taken lie below this.
    std::atomic<int> used{0};
};

} // namespace ziq
