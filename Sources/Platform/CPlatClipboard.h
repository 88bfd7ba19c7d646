#pragma once
// The clipboard as items, each offering its content in one or more flavours
// in the order its writer put them. A backend tells which flavours are plain
// text and in which encoding; readers pass over the rest (images, ...).
#include <cstddef>
#include <string>
#include <vector>

namespace ziq {

class CPlatClipboard {
public:
    enum Kind { KindOther, KindUTF16Text, KindUTF8Text, Kind8BitText };

    struct Flavor {
        std::string type;
        Kind kind = KindOther;
    };

    virtual ~CPlatClipboard() = default;

    // Brings this process's view up to date with the clipboard's owner.
    virtual void synchronize() = 0;
    // Number of items; -1 when the clipboard cannot be read.
    virtual int getItemCount() = 0;
    // Flavours of item 0 .. count - 1 in offered order; false when the item
    // cannot be had.
    virtual bool getFlavors(int item, std::vector<Flavor>& flavors) = 0;
    // The bytes of one flavour; false when they cannot be had.
    virtual bool copyFlavorData(int item, std::string const& type, std::vector<unsigned char>& data) = 0;
    // Removes every item.
    virtual bool clear() = 0;
    // True once after a read that another program did not finish in time
    // (the reader gave up on it); false otherwise.
    virtual bool takeReadTimedOut() { return false; }
    // Puts a flavour on an item, replacing one of the same type; the item
    // index getItemCount() starts a new item.
    virtual bool putFlavor(int item, Flavor const& flavor, unsigned char const* data, size_t size) = 0;

    // The process-wide clipboard; never null. It goes to the attached
    // backend while there is one, otherwise to the in-process store.
    static CPlatClipboard* open();
    // A backend that reaches the desktop's clipboard (while the editor holds
    // a display connection); null goes back to the in-process store. The
    // caller keeps the backend alive until it detaches it.
    static void attachBackend(CPlatClipboard* backend);
    // The attached backend; null while the in-process store serves.
    static CPlatClipboard* getBackend();
    // The store that serves when no backend is attached.
    static CPlatClipboard& inProcessStore();
};

} // namespace ziq
