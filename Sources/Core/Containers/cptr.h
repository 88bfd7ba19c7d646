#pragma once
// Typed object pointer used as an array item or map key; owns nothing.
#include <cstdint>

namespace ziq {

template <class P>
class cptr;

template <class T>
class cptr<T*> {
public:
    cptr() = default;
    cptr(T* p) : ptr(p) {}

    cptr& operator=(T* p)
    {
        ptr = p;
        return *this;
    }

    T* get() const { return ptr; }
    operator T*() const { return ptr; }
    T* operator->() const { return ptr; }
    T& operator*() const { return *ptr; }

    // For out-parameters that receive a plain pointer.
    T*& ref() { return ptr; }

    // As a key: the unsigned address.
    uintptr_t address() const { return reinterpret_cast<uintptr_t>(ptr); }

    friend bool operator==(const cptr& a, const cptr& b) { return a.ptr == b.ptr; }
    friend bool operator==(const cptr& a, T* b) { return a.ptr == b; }

private:
    T* ptr = nullptr;
};

} // namespace ziq
