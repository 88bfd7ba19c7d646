#pragma once
// Pair of two values held in place, used as an array item.

namespace ziq {

template <class A, class B>
struct CPair {
    A first;
    B second;

    // Value-initialises both: pointers null, numbers 0, strings empty.
    CPair() : first(), second() {}
    CPair(const A& a, const B& b) : first(a), second(b) {}

    bool operator==(const CPair& o) const { return first == o.first && second == o.second; }
};

} // namespace ziq
