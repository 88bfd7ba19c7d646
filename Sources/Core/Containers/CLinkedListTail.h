#pragma once
// Singly linked list with head and tail whose records live in an item store
// (CPyramidalBuffer or CIncrementalBuffer). Records that leave the list go on
// a free chain and are reused before the store grows; they never move.
#include "Core/Memory/CFreeItemList.h"

namespace ziq {

template <class T, class Store = CPyramidalBuffer<T>, T* T::*Link = &T::next>
class CLinkedListTail : public CFreeItemList<T, Store, Link> {
public:
    T* head = nullptr;
    T* tail = nullptr;

    T* getHead() const { return head; }
    T* getTail() const { return tail; }
    bool isEmpty() const { return head == nullptr; }
    static T* getNext(const T* item) { return item->*Link; }

    // A record linked at the end; the caller fills it. Null when the store is
    // exhausted (the list is unchanged then).
    T* append()
    {
        T* item = this->take();
        if (!item)
            return nullptr;
        item->*Link = nullptr;
        if (tail)
            tail->*Link = item;
        else
            head = item;
        tail = item;
        return item;
    }

    // Unlinks item, whose predecessor is prev (null for the head), and puts it
    // on the free chain.
    void remove(T* prev, T* item)
    {
        T* next = item->*Link;
        if (prev)
            prev->*Link = next;
        else
            head = next;
        if (tail == item)
            tail = prev;
        this->giveBack(item);
    }

    // Moves every record to the free chain at once.
    void clear()
    {
        if (!head)
            return;
        tail->*Link = this->freeHead;
        this->freeHead = head;
        head = tail = nullptr;
    }
};

} // namespace ziq
