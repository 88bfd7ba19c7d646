#pragma once
// A value shared by handles: copies of a handle share one record, whose
// framework lock guards the value; the last handle to go frees it. The lock
// is recursive, and get and set hold it only for the access.
#include <atomic>
#include <cstdint>

#include "Core/Threads/CSyncObject.h"

namespace ziq {

template <class T>
class CRefCountVariable {
public:
    struct CRecord {
        CSyncObject mutex;
        T value{};
        std::atomic<int32_t> refCount{1};
    };

    CRefCountVariable() : record(new CRecord) {}
    explicit CRefCountVariable(T const& value) : record(new CRecord) { record->value = value; }
    CRefCountVariable(CRefCountVariable const& other) : record(other.record) { record->refCount.fetch_add(1); }
    CRefCountVariable& operator=(CRefCountVariable const& other)
    {
        if (other.record != record) {
            other.record->refCount.fetch_add(1);
            drop();
            record = other.record;
        }
        return *this;
    }
    ~CRefCountVariable() { drop(); }

    T get() const
    {
        CSyncKeeper keep(record->mutex);
        return record->value;
    }
    void set(T const& value)
    {
        CSyncKeeper keep(record->mutex);
        record->value = value;
    }
    // Reads without waiting: false while another thread holds the lock.
    bool tryGet(T& out) const
    {
        if (!record->mutex.tryLock())
            return false;
        out = record->value;
        record->mutex.unlock();
        return true;
    }
    int32_t getRefCount() const { return record->refCount.load(); }
    bool isSharedWith(CRefCountVariable const& other) const { return record == other.record; }

private:
    void drop()
    {
        if (record->refCount.fetch_sub(1) == 1)
            delete record;
    }

    CRecord* record;
};

} // namespace ziq
