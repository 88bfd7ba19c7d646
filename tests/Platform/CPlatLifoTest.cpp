#include "Platform/CPlatLifo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

using ziq::CPlatLifo;

namespace {

constinit CPlatLifo StaticLifo; // must need no dynamic initialisation

// The first word is the list's link while queued and a stamp while held. A
// stale pop may still read it after the node was handed out, so the holder
// writes it atomically too (relaxed: no order is needed, only no tearing).
struct alignas(16) Node {
    std::atomic<uint64_t> first{0};
    std::atomic<int> holders{0};
    uint64_t stamp = 0;
};

static_assert(offsetof(Node, first) == 0 && sizeof(std::atomic<uint64_t>) == 8);

template <int N>
bool CPlatLifoIsNode(void* p, Node (&nodes)[N])
{
    const uintptr_t a = reinterpret_cast<uintptr_t>(p), lo = reinterpret_cast<uintptr_t>(nodes);
    return a >= lo && a < lo + sizeof(nodes) && (a - lo) % sizeof(Node) == 0;
}

struct CPlatLifoFaults {
    std::atomic<long> doubleHandOuts{0}, strayPointers{0};
};

// Pops a node and marks it held; null when the list is empty or handed out
// something that is not a node (counted; a stale link swapped in does that).
template <int N>
Node* CPlatLifoTakeNode(CPlatLifo& lifo, Node (&nodes)[N], CPlatLifoFaults& faults)
{
    void* p = lifo.pop();
    if (!p)
        return nullptr;
    if (!CPlatLifoIsNode(p, nodes)) {
        ++faults.strayPointers;
        return nullptr;
    }
    Node* n = static_cast<Node*>(p);
    if (n->holders.fetch_add(1) != 0)
        ++faults.doubleHandOuts;
    return n;
}

// Empties the list: every node must be back exactly once, and nothing else.
template <int N>
void CPlatLifoExpectEachNodeOnce(CPlatLifo& lifo, Node (&nodes)[N])
{
    int seen[N] = {};
    int total = 0;
    while (void* p = lifo.pop()) {
        ASSERT_TRUE(CPlatLifoIsNode(p, nodes));
        ++seen[static_cast<Node*>(p) - nodes];
        ASSERT_LE(++total, N);
    }
    for (int i = 0; i < N; ++i)
        EXPECT_EQ(seen[i], 1) << "node " << i;
}

} // namespace

TEST(CPlatLifo, LastInFirstOutWithLinkInFirstWord)
{
    Node a, b, c;
    EXPECT_TRUE(StaticLifo.isEmpty());
    EXPECT_EQ(StaticLifo.pop(), nullptr);
    StaticLifo.push(&a);
    StaticLifo.push(&b);
    EXPECT_EQ(a.first.load(), 0u);
    EXPECT_EQ(b.first.load(), reinterpret_cast<uintptr_t>(&a));
    StaticLifo.push(&c);
    EXPECT_FALSE(StaticLifo.isEmpty());
    EXPECT_EQ(StaticLifo.pop(), &c);
    EXPECT_EQ(StaticLifo.pop(), &b);
    StaticLifo.push(&c);
    EXPECT_EQ(StaticLifo.pop(), &c);
    EXPECT_EQ(StaticLifo.pop(), &a);
    EXPECT_EQ(StaticLifo.pop(), nullptr);
    EXPECT_TRUE(StaticLifo.isEmpty());
}

// Few nodes shared by many threads make the same node return to the top
// over and over, the pattern that breaks an untagged list. Holders scribble
// over the link word, so a pop that swaps in a stale link yields a pointer
// outside the node array.
TEST(CPlatLifo, ConcurrentPushPopNeverHandsOutANodeTwice)
{
    constexpr int NodeCount = 8, Threads = 8, Rounds = 100000;
    static Node nodes[NodeCount];
    CPlatLifo lifo;
    for (auto& n : nodes)
        lifo.push(&n);

    CPlatLifoFaults faults;
    std::atomic<long> corrupted{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&, t] {
            Node* held[2];
            for (int i = 0; i < Rounds; ++i) {
                int count = 0;
                for (int k = 0; k < 2; ++k) {
                    Node* n = CPlatLifoTakeNode(lifo, nodes, faults);
                    if (!n)
                        break;
                    uint64_t stamp = (uint64_t(t) << 32) | uint32_t(i * 2 + k) | 1;
                    n->first.store(stamp, std::memory_order_relaxed);
                    n->stamp = stamp;
                    held[count++] = n;
                }
                for (int k = count - 1; k >= 0; --k) {
                    if (held[k]->first.load(std::memory_order_relaxed) != held[k]->stamp)
                        ++corrupted;
                    held[k]->holders.fetch_sub(1);
                    lifo.push(held[k]);
                }
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(faults.strayPointers.load(), 0);
    EXPECT_EQ(faults.doubleHandOuts.load(), 0);
    EXPECT_EQ(corrupted.load(), 0);

    CPlatLifoExpectEachNodeOnce(lifo, nodes);
}

TEST(CPlatLifo, ChainComesOutFirstToLastAboveTheOldTop)
{
    Node a, b, c, d;
    CPlatLifo lifo;
    lifo.push(&a);
    CPlatLifo::link(&b, &c);
    CPlatLifo::link(&c, &d);
    lifo.pushChain(&b, &d);
    EXPECT_EQ(d.first.load(), reinterpret_cast<uintptr_t>(&a));
    for (Node* want : {&b, &c, &d, &a})
        EXPECT_EQ(lifo.pop(), want);
    EXPECT_EQ(lifo.pop(), nullptr);

    // A chain of one is a push.
    lifo.pushChain(&c, &c);
    EXPECT_EQ(lifo.pop(), &c);
    EXPECT_TRUE(lifo.isEmpty());
}

// Threads take runs of nodes and give them back as chains or one by one in a
// random mix. A chain whose swap were not one tagged change (or whose last
// link were set before the top it joins was read) loses or repeats nodes.
TEST(CPlatLifo, ConcurrentChainsSinglesAndPopsKeepEveryNodeOnce)
{
    constexpr int NodeCount = 24, Threads = 6, Rounds = 40000, MaxRun = 6;
    static Node nodes[NodeCount];
    CPlatLifo lifo;
    for (auto& n : nodes)
        lifo.push(&n);

    CPlatLifoFaults faults;
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&, t] {
            uint32_t rng = 0x9e3779b9u * uint32_t(t + 1);
            auto next = [&rng] {
                rng ^= rng << 13;
                rng ^= rng >> 17;
                rng ^= rng << 5;
                return rng;
            };
            Node* held[MaxRun];
            for (int i = 0; i < Rounds; ++i) {
                const int want = 1 + int(next() % MaxRun);
                int count = 0;
                while (count < want) {
                    Node* n = CPlatLifoTakeNode(lifo, nodes, faults);
                    if (!n)
                        break;
                    n->first.store(uint64_t(t) << 32 | uint32_t(i) | 1, std::memory_order_relaxed);
                    held[count++] = n;
                }
                for (int k = 0; k < count; ++k)
                    held[k]->holders.fetch_sub(1);
                if (count == 0)
                    continue;
                if (next() & 1) {
                    for (int k = 0; k + 1 < count; ++k)
                        CPlatLifo::link(held[k], held[k + 1]);
                    lifo.pushChain(held[0], held[count - 1]);
                } else {
                    for (int k = 0; k < count; ++k)
                        lifo.push(held[k]);
                }
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(faults.strayPointers.load(), 0);
    EXPECT_EQ(faults.doubleHandOuts.load(), 0);

    CPlatLifoExpectEachNodeOnce(lifo, nodes);
}
