#pragma once
// Counts the system allocations (malloc, calloc, realloc and what operator
// new takes through them) that one thread makes while its count is open.
// The host's own allocator functions stand in front of the C library's for
// the whole process, the loaded module included. Builds with the address
// sanitizer keep its allocator and count nothing.

namespace vst3host {

class HostAllocationCount {
public:
    // False where nothing can be counted (sanitizer builds).
    static bool available();

    // Opens the count on the calling thread.
    HostAllocationCount();
    ~HostAllocationCount();
    HostAllocationCount(HostAllocationCount const&) = delete;
    HostAllocationCount& operator=(HostAllocationCount const&) = delete;

    long allocations() const;
};

} // namespace vst3host
