#pragma once
// Owning pointers: CPtrKeeper deletes what it holds; CPtrKeeperRef shares an
// object that carries its own reference count.
#include <cstdint>

namespace ziq {

template <class P>
class CPtrKeeper;

// Held objects are made with new and go with delete, which runs a virtual
// destructor where there is one and hands the memory back through the class's
// own operator delete (the pools, for framework objects and containers).
// Bytewise movable, so keepers may live in a CInitArray.
template <class T>
class CPtrKeeper<T*> {
public:
    CPtrKeeper() = default;
    explicit CPtrKeeper(T* p) : ptr(p) {}
    CPtrKeeper(CPtrKeeper&& other) noexcept : ptr(other.ptr) { other.ptr = nullptr; }
    CPtrKeeper& operator=(CPtrKeeper&& other) noexcept
    {
        takeOver(other);
        return *this;
    }
    CPtrKeeper(const CPtrKeeper&) = delete; // two owners would delete twice
    CPtrKeeper& operator=(const CPtrKeeper&) = delete;
    ~CPtrKeeper() { destroy(ptr); }

    T* get() const { return ptr; }
    T* operator->() const { return ptr; }
    T& operator*() const { return *ptr; }
    explicit operator bool() const { return ptr != nullptr; }

    // Deletes the held object (if any) and holds p.
    void reset(T* p = nullptr)
    {
        if (p == ptr)
            return;
        T* old = ptr;
        ptr = p;
        destroy(old);
    }

    CPtrKeeper& operator=(T* p)
    {
        reset(p);
        return *this;
    }

    // Moves other's object here: other is emptied first, then the object held
    // here is deleted, then the taken one stored.
    void takeOver(CPtrKeeper& other)
    {
        if (&other == this)
            return;
        T* taken = other.ptr;
        other.ptr = nullptr;
        T* old = ptr;
        ptr = nullptr;
        destroy(old);
        ptr = taken;
    }

    // Gives the object up without deleting it.
    T* detach()
    {
        T* p = ptr;
        ptr = nullptr;
        return p;
    }

private:
    static void destroy(T* p)
    {
        static_assert(sizeof(T) > 0, "a keeper must see the held type complete");
        delete p;
    }

    T* ptr = nullptr;
};

// Counted owner of an object whose first member is `uint32_t refCount`, 1 when
// the object is made. Copies share the object; the last keeper to let go
// deletes it. The count is a plain integer: one thread at a time.
template <class P>
class CPtrKeeperRef;

template <class T>
class CPtrKeeperRef<T*> {
public:
    CPtrKeeperRef() = default;
    // Adopts the reference the object was made with.
    explicit CPtrKeeperRef(T* p) : ptr(p) {}
    CPtrKeeperRef(const CPtrKeeperRef& other) : ptr(other.ptr) { addRef(ptr); }
    CPtrKeeperRef& operator=(const CPtrKeeperRef& other)
    {
        if (other.ptr != ptr) {
            addRef(other.ptr);
            T* old = ptr;
            ptr = other.ptr;
            release(old);
        }
        return *this;
    }
    ~CPtrKeeperRef() { release(ptr); }

    T* get() const { return ptr; }
    T* operator->() const { return ptr; }
    T& operator*() const { return *ptr; }
    explicit operator bool() const { return ptr != nullptr; }

    // Lets go of the held object and adopts p's existing reference.
    void reset(T* p = nullptr)
    {
        if (p == ptr)
            return;
        T* old = ptr;
        ptr = p;
        release(old);
    }

private:
    static void addRef(T* p)
    {
        if (p)
            ++p->refCount;
    }
// g++ 12 flags the count test after inlining several releases of one object
// in a row as a read after the delete of a later release; it is not.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuse-after-free"
#endif
    static void release(T* p)
    {
        if (p && --p->refCount == 0)
            delete p;
    }
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic pop
#endif

    T* ptr = nullptr;
};

} // namespace ziq
