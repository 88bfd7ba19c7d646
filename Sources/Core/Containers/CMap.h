#pragma once
// Ordered map on a red-black tree. The map object is its own sentinel: every
// missing child points at it, so a map is never moved or copied bytewise.
// Nodes are pool blocks holding key and value; a node keeps its address (and
// its key and value) from insertion to erasure, whatever else is erased.
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "Core/Containers/cptr.h"
#include "Core/Memory/CMemoryBlockPoolAllocator.h"

namespace ziq {

class CString;

// Balancing on bare links, shared by every instance.
class CMapFuncClass {
public:
    struct CNode {
        CNode* left;
        CNode* right;
        CNode* parent; // null for the root
        int32_t color; // Red or Black
    };
    static constexpr int32_t Black = 0;
    static constexpr int32_t Red = 1;

    CMapFuncClass()
    {
        initNIL();
        root = &nil;
    }
    CMapFuncClass(const CMapFuncClass&) = delete;
    CMapFuncClass& operator=(const CMapFuncClass&) = delete;

    int getItemCount() const { return itemCount; }
    bool isEmpty() const { return itemCount == 0; }

    // The tree's links, for code that walks it by hand.
    CNode* getRootNode() const { return root; }
    bool isNil(const CNode* n) const { return n == &nil; }

    void initNIL();
    // After a red leaf x was linked.
    void insertFixup(CNode* x);
    // After a black node was removed; x took its place.
    void deleteFixup(CNode* x);
    // Unlinks z and rebalances. z is neither destroyed nor freed and the count
    // is left alone. With two children, z's successor node takes z's place
    // (links and colour), so no node changes its key or value.
    void deleteNode(CNode* z);

    // In-order neighbours of a node; null past either end.
    CNode* successor(const CNode* x) const;
    CNode* predecessor(const CNode* x) const;
    // Leftmost and rightmost nodes; null for an empty map.
    CNode* firstNode() const { return root == &nil ? nullptr : minimum(root); }
    CNode* lastNode() const { return root == &nil ? nullptr : maximum(root); }

protected:
    CNode nil; // first member: the sentinel sits at the map's own address
    CNode* root;
    int32_t itemCount = 0;

    CNode* minimum(CNode* x) const
    {
        while (x->left != &nil)
            x = x->left;
        return x;
    }
    CNode* maximum(CNode* x) const
    {
        while (x->right != &nil)
            x = x->right;
        return x;
    }
    void rotateLeft(CNode* x);
    void rotateRight(CNode* x);
};

// Key order: integers and enumerations as signed numbers, doubles numerically
// (NaN after every number, so it cannot break the order), pointers and cptr by
// unsigned address, texts by character code whatever their width, a text
// before its own extensions.
template <class K, class Str>
struct CMapKeyOrder {
    template <class U>
    static int compare(const U& a, const K& b)
    {
        if constexpr (std::is_same_v<K, Str>) {
            return compareText(a, b);
        } else if constexpr (std::is_floating_point_v<K>) {
            double x = a, y = b;
            if (x < y)
                return -1;
            if (y < x)
                return 1;
            bool xNaN = x != x, yNaN = y != y;
            return xNaN == yNaN ? 0 : (xNaN ? 1 : -1);
        } else if constexpr (std::is_pointer_v<K> || isCptr<K>::value) {
            // Converted first: a derived object's address can differ from
            // that of the base the key stores.
            using P = typename keyPointer<K>::type;
            P const pa = a;
            P const pb = b;
            uintptr_t x = reinterpret_cast<uintptr_t>(pa), y = reinterpret_cast<uintptr_t>(pb);
            return x < y ? -1 : (y < x ? 1 : 0);
        } else if constexpr (std::is_integral_v<K> || std::is_enum_v<K>) {
            K x = static_cast<K>(a);
            return x < b ? -1 : (b < x ? 1 : 0);
        } else {
            return a < b ? -1 : (b < a ? 1 : 0);
        }
    }

private:
    template <class T>
    struct isCptr : std::false_type {
    };
    template <class T>
    struct isCptr<cptr<T>> : std::true_type {
    };

    // The plain pointer type a pointer or cptr key stores.
    template <class T>
    struct keyPointer {
        using type = T;
    };
    template <class T>
    struct keyPointer<cptr<T>> {
        using type = T;
    };

    template <class S>
    static uint32_t unitAt(const S& s, int i)
    {
        return s.isWide() ? s.getData32()[i] : s.getData8()[i];
    }

    // Compared up to the terminating zero, as unsigned codes.
    template <class U>
    static int compareText(const U& a, const Str& b)
    {
        if constexpr (std::is_convertible_v<const U&, const char*> && !std::is_base_of_v<Str, U>) {
            const char* text = a; // an 8-bit C string, compared directly
            if (!text)
                text = "";
            if (!b.isWide())
                return sign(std::strcmp(text, reinterpret_cast<const char*>(b.getData8())));
            const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
            const uint32_t* w = b.getData32();
            for (int i = 0;; ++i) {
                uint32_t x = p[i], y = w[i];
                if (x != y)
                    return x < y ? -1 : 1;
                if (x == 0)
                    return 0;
            }
        } else {
            if (!a.isWide() && !b.isWide())
                return sign(std::strcmp(reinterpret_cast<const char*>(a.getData8()),
                                        reinterpret_cast<const char*>(b.getData8())));
            for (int i = 0;; ++i) {
                uint32_t x = unitAt(a, i), y = unitAt(b, i);
                if (x != y)
                    return x < y ? -1 : 1;
                if (x == 0)
                    return 0;
            }
        }
    }

    static int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }
};

// Node allocation failure is the allocator's business (it logs and aborts), so
// no allocation result is tested here.
template <class K, class V, class Alloc, class Str>
class CMapBase : public CMapFuncClass {
public:
    struct CNodeData : CNode {
        K key;
        V value; // destroyed before the key

        // A new node's value is value-initialised: scalars start at 0.
        template <class U>
        explicit CNodeData(const U& k) : key(k), value()
        {
        }
        CNodeData(const K& k, const V& v) : key(k), value(v) {}
    };

    class iterator {
    public:
        CNodeData* node = nullptr; // null at the end
        CMapBase* owner = nullptr;

        iterator() = default;
        iterator(CNodeData* n, CMapBase* o) : node(n), owner(o) {}

        // Next larger key; after the largest, the end.
        iterator& operator++()
        {
            if (node)
                node = asData(owner->successor(node));
            return *this;
        }
        // Next smaller key; before the smallest, the end; from the end, the
        // largest key.
        iterator& operator--()
        {
            node = asData(node ? owner->predecessor(node) : owner->lastNode());
            return *this;
        }

        CNodeData& operator*() const { return *node; }
        CNodeData* operator->() const { return node; }
        bool operator==(const iterator& o) const { return node == o.node; }
    };

    CMapBase() : endIter(nullptr, this) {}

    // Copies node for node, keeping the exact shape and colours.
    CMapBase(const CMapBase& other) : endIter(nullptr, this) { copyTree(other); }

    CMapBase& operator=(const CMapBase& other)
    {
        if (&other != this) {
            clear();
            copyTree(other);
        }
        return *this;
    }

    ~CMapBase()
    {
        if (root != &nil)
            freeAllChilds(root);
    }

    // The node of key, inserted with a value-initialised value when absent. An
    // existing node is returned untouched.
    template <class U>
    CNodeData* insertNode(const U& key)
    {
        return insertNode(key, nullptr);
    }

    // As above, but a missing key takes `spare` (a node unlinked from a map
    // of this type, value kept) instead of a new block; the spare is used
    // only when the returned node is the spare.
    template <class U>
    CNodeData* insertNode(const U& key, CNodeData* spare)
    {
        CNode* parent = nullptr;
        CNode* x = root;
        int c = 0;
        while (x != &nil) {
            c = Order::compare(key, asData(x)->key);
            if (c == 0)
                return asData(x);
            parent = x;
            x = c < 0 ? x->left : x->right;
        }
        CNodeData* n = spare;
        if (n)
            n->key = key;
        else
            n = ::new (Alloc::allocmem(sizeof(CNodeData))) CNodeData(key);
        n->parent = parent;
        n->left = n->right = &nil;
        n->color = Red;
        if (!parent)
            root = n;
        else if (c > 0)
            parent->right = n;
        else
            parent->left = n;
        if (n == root)
            n->color = Black;
        else
            insertFixup(n);
        ++itemCount;
        return n;
    }

    template <class U>
    V& operator[](const U& key)
    {
        return insertNode(key)->value;
    }

    template <class U>
    CNodeData* findNode(const U& key) const
    {
        CNode* x = root;
        while (x != &nil) {
            int c = Order::compare(key, asData(x)->key);
            if (c == 0)
                return asData(x);
            x = c < 0 ? x->left : x->right;
        }
        return nullptr;
    }

    template <class U>
    iterator find(const U& key) const
    {
        return iterator(findNode(key), self());
    }

    // The entry with the largest key not above key, or the end.
    template <class U>
    iterator findFloor(const U& key) const
    {
        CNode* x = root;
        CNode* best = nullptr;
        while (x != &nil) {
            int c = Order::compare(key, asData(x)->key);
            if (c == 0)
                return iterator(asData(x), self());
            if (c < 0) {
                x = x->left;
            } else {
                best = x;
                x = x->right;
            }
        }
        return iterator(asData(best), self());
    }

    iterator begin() const { return iterator(asData(firstNode()), self()); }
    iterator& end() { return endIter; }
    const iterator& end() const { return endIter; }
    // The entry with the largest key, or the end; -- from here runs backwards.
    iterator last() const { return iterator(asData(lastNode()), self()); }

    template <class U>
    void erase(const U& key)
    {
        if (CNodeData* n = findNode(key))
            eraseNode(n);
    }

    // Erases the entry and returns the one after it. Other entries keep their
    // nodes, so iterators on them stay valid.
    iterator erase(iterator it)
    {
        if (!it.node)
            return endIter;
        iterator next(asData(successor(it.node)), this);
        eraseNode(it.node);
        return next;
    }

    // Unlinks, destroys (value, then key) and frees a node of this map.
    void eraseNode(CNodeData* n)
    {
        deleteNode(n);
        n->~CNodeData();
        Alloc::freemem(n);
        --itemCount;
    }

    // Unlinks a node of this map without destroying it: key and value stay,
    // and the caller owns the node (insertNode with a spare, or freeNode).
    void unlinkNode(CNodeData* n)
    {
        deleteNode(n);
        --itemCount;
    }

    // Destroys and frees a node no map holds.
    static void freeNode(CNodeData* n)
    {
        n->~CNodeData();
        Alloc::freemem(n);
    }

    // Frees every node; the map is empty and usable afterwards.
    void clear()
    {
        if (root == &nil)
            return;
        // Detach first: a value's destructor then sees a consistent empty map.
        CNode* old = root;
        root = &nil;
        itemCount = 0;
        freeAllChilds(old);
    }

    // Post-order release of the subtree at node, node included: each node's
    // value, then key, then block.
    void freeAllChilds(CNode* node)
    {
        if (node->left != &nil)
            freeAllChilds(node->left);
        if (node->right != &nil)
            freeAllChilds(node->right);
        CNodeData* n = asData(node);
        n->~CNodeData();
        Alloc::freemem(n);
    }

    static void* operator new(std::size_t bytes) { return Alloc::allocmem(bytes); }
    static void* operator new(std::size_t, void* where) { return where; }
    static void operator delete(void* p) { Alloc::freemem(p); }
    static void operator delete(void*, void*) {}

protected:
    using Order = CMapKeyOrder<K, Str>;

    iterator endIter;

    static CNodeData* asData(CNode* n) { return static_cast<CNodeData*>(n); }
    CMapBase* self() const { return const_cast<CMapBase*>(this); }

    void copyTree(const CMapBase& other)
    {
        if (other.root == &other.nil)
            return;
        root = copyNode(other.root, nullptr, &other.nil);
        itemCount = other.itemCount;
    }

    // Pre-order copy: key, then value, then the left and right subtrees.
    CNode* copyNode(const CNode* src, CNode* parent, const CNode* srcNil)
    {
        const CNodeData* s = static_cast<const CNodeData*>(src);
        CNodeData* n = ::new (Alloc::allocmem(sizeof(CNodeData))) CNodeData(s->key, s->value);
        n->parent = parent;
        n->color = s->color;
        n->left = n->right = &nil;
        if (s->left != srcNil)
            n->left = copyNode(s->left, n, srcNil);
        if (s->right != srcNil)
            n->right = copyNode(s->right, n, srcNil);
        return n;
    }
};

template <class K, class V>
class CMap : public CMapBase<K, V, CZiqMemAllocator, CString> {
};

} // namespace ziq
