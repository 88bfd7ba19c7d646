#pragma once
// The framework's lock (a recursive mutex) and the scoped keepers of it and
// of a platform spin lock.
#include <pthread.h>

#include "Platform/CPlatSpinLock.h"

namespace ziq {

class CSyncObject {
public:
    CSyncObject();
    ~CSyncObject();
    CSyncObject(CSyncObject const&) = delete;
    CSyncObject& operator=(CSyncObject const&) = delete;

    // The holder may lock again; each lock needs its own unlock.
    void lock() { pthread_mutex_lock(&mutex); }
    void unlock() { pthread_mutex_unlock(&mutex); }
    bool tryLock() { return pthread_mutex_trylock(&mutex) == 0; }

    pthread_mutex_t mutex;
};

// Holds one level of a CSyncObject for its lifetime; a null lock holds nothing.
class CSyncKeeper {
public:
    explicit CSyncKeeper(CSyncObject& sync) : sync(&sync) { sync.lock(); }
    explicit CSyncKeeper(CSyncObject* sync) : sync(sync)
    {
        if (sync)
            sync->lock();
    }
    ~CSyncKeeper()
    {
        if (sync)
            sync->unlock();
    }
    CSyncKeeper(CSyncKeeper const&) = delete;
    CSyncKeeper& operator=(CSyncKeeper const&) = delete;

private:
    CSyncObject* sync;
};

// Holds a spin lock for its lifetime, for short hand-overs between threads;
// not recursive. A null lock holds nothing.
class CSyncKeeperSpin {
public:
    explicit CSyncKeeperSpin(CPlatSpinLock& lock) : spin(&lock) { lock.lock(); }
    explicit CSyncKeeperSpin(CPlatSpinLock* lock) : spin(lock)
    {
        if (lock)
            lock->lock();
    }
    ~CSyncKeeperSpin()
    {
        if (spin)
            spin->unlock();
    }
    CSyncKeeperSpin(CSyncKeeperSpin const&) = delete;
    CSyncKeeperSpin& operator=(CSyncKeeperSpin const&) = delete;

private:
    CPlatSpinLock* spin;
};

} // namespace ziq
