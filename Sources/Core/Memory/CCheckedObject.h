#pragma once
// Root base of the framework's classes: objects made with `new` live in the
// block pools.
#include <cstddef>

namespace ziq {

class CCheckedObject {
public:
    CCheckedObject() = default;
    virtual ~CCheckedObject();

    // Never null, also for an empty class.
    static void* operator new(std::size_t size);
    static void operator delete(void* p);

    // Declaring the operators above hides the global placement form.
    static void* operator new(std::size_t, void* where) noexcept { return where; }
    static void operator delete(void*, void*) noexcept {}
};

} // namespace ziq
