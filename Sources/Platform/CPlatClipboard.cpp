/*
 * Serves every clipboard call through one router that looks up, at each call, the backend last
 * attached, falling back to an in-process store. The attached pointer is atomic, stored with
 * release and loaded with acquire, so a backend attached on one thread is seen fully built on
 * another. The store holds items as lists of typed flavour entries behind one mutex.
 */
#include "Platform/CPlatClipboard.h"

#include <atomic>
#include <mutex>

namespace ziq {

namespace {

class CInProcessClipboard final : public CPlatClipboard {
public:
    void synchronize() override {}

    int getItemCount() override
    {
        std::lock_guard<std::mutex> lock(mutex);
        return static_cast<int>(items.size());
    }

    bool getFlavors(int item, std::vector<Flavor>& flavors) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Cleared before the range check, so a refused item also leaves the output empty.
        flavors.clear();
        if (item < 0 || item >= static_cast<int>(items.size()))
            return false;
        for (Entry const& e : items[item])
            flavors.push_back(e.flavor);
        return true;
    }

    bool copyFlavorData(int item, std::string const& type, std::vector<unsigned char>& data) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        data.clear();
        if (item < 0 || item >= static_cast<int>(items.size()))
            return false;
        for (Entry const& e : items[item]) {
            // putFlavor keeps types unique within an item, so the first match is the only one.
            if (e.flavor.type == type) {
                data = e.bytes;
                return true;
            }
        }
        return false;
    }

    bool clear() override
    {
        std::lock_guard<std::mutex> lock(mutex);
        items.clear();
        return true;
    }

    bool putFlavor(int item, Flavor const& flavor, unsigned char const* data, size_t size) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        // An index equal to the count opens a new item; one past it would leave a gap and is
        // refused. Null data passes only with size zero, which stores an empty flavour.
        if (item < 0 || item > static_cast<int>(items.size()) || (data == nullptr && size != 0))
            return false;
        if (item == static_cast<int>(items.size()))
            items.emplace_back();
        std::vector<unsigned char> bytes(data, data + size);
        for (Entry& e : items[item]) {
            if (e.flavor.type == flavor.type) {
                // Replacing keeps the entry's place in the offered order and swaps in the new
                // bytes.
                e.flavor.kind = flavor.kind;
                e.bytes.swap(bytes);
                return true;
            }
        }
        items[item].push_back(Entry{flavor, std::move(bytes)});
        return true;
    }

private:
    struct Entry {
        Flavor flavor;
        std::vector<unsigned char> bytes;
    };

    std::mutex mutex;
    std::vector<std::vector<Entry>> items;
};

std::atomic<CPlatClipboard*> AttachedBackend{nullptr};

// Sends every call to the attached backend, or to the store.
class CClipboardRouter final : public CPlatClipboard {
public:
    void synchronize() override { target()->synchronize(); }
    int getItemCount() override { return target()->getItemCount(); }
    bool getFlavors(int item, std::vector<Flavor>& flavors) override { return target()->getFlavors(item, flavors); }
    bool copyFlavorData(int item, std::string const& type, std::vector<unsigned char>& data) override
    {
        return target()->copyFlavorData(item, type, data);
    }
    bool clear() override { return target()->clear(); }
    bool takeReadTimedOut() override { return target()->takeReadTimedOut(); }
    bool putFlavor(int item, Flavor const& flavor, unsigned char const* data, size_t size) override
    {
        return target()->putFlavor(item, flavor, data, size);
    }

private:
    // Loaded afresh on each call, so an attach or detach takes effect at the next call, while a
    // call already under way keeps the object it loaded.
    static CPlatClipboard* target()
    {
        CPlatClipboard* backend = AttachedBackend.load(std::memory_order_acquire);
        return backend ? backend : &CPlatClipboard::inProcessStore();
    }
};

} // namespace

CPlatClipboard* CPlatClipboard::open()
{
    // Function-local static: built on the first call, and the same pointer for every caller after.
    static CClipboardRouter router;
    return &router;
}

CPlatClipboard* CPlatClipboard::getBackend()
{
    return AttachedBackend.load(std::memory_order_acquire);
}

void CPlatClipboard::attachBackend(CPlatClipboard* backend)
{
    AttachedBackend.store(backend, std::memory_order_release);
}

CPlatClipboard& CPlatClipboard::inProcessStore()
{
    static CInProcessClipboard store;
    return store;
}

} // namespace ziq
