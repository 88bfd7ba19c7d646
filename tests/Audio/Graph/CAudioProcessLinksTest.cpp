// The composite's link computation against a plain transcription of its
// rules, on random composites: children and nodes in and out of the
// automatic chain, explicit links between any of them on ports 0 and 1,
// children removed between two computations. The transcription follows
// every node walk as written; the random links keep the nodes free of
// circles, where the two differ on purpose.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "Audio/CompositeTestSupport.h"

namespace ziqtest {
namespace {

using ziq::CAudioProcess;
using Record = CAudioProcess::CProcessDef;

// The rules as written, on lists of their own kept across computations.
class LinkTranscription {
public:
    // ref counts how often the current computation asked for the link, and prev keeps the previous
    // computation's count. Links at zero stay in their list, so the list order carries over
    // between computations, and they are compared as x0 entries.
    struct Link {
        Record const* src; // null: the composite's input
        int srcPort, dstPort, ref, prev;
    };
    std::map<Record const*, std::vector<Link>> lists; // null key: the output

    // Follows the composite's order of clearLinkRefs, createLinks and cleanupLinks: every count is
    // reset, the automatic chain is counted before the explicit links, and cleanup runs last on
    // the finished counts.
    void compute(CAudioProcess const& c)
    {
        for (auto& [key, links] : lists)
            for (Link& l : links) {
                l.prev = l.ref;
                l.ref = 0;
            }
        autoChain(c);
        explicitLinks(c);
        cleanup(c);
    }

private:
    // A link is keyed by source, source port and destination port within the destination's list. A
    // repeat only raises ref, and a new link is appended with ref 1, so list order is the order of
    // first request.
    void count(Record const* src, int srcPort, Record const* dst, int dstPort)
    {
        auto& links = lists[dst];
        for (Link& l : links)
            if (l.src == src && l.srcPort == srcPort && l.dstPort == dstPort) {
                ++l.ref;
                return;
            }
        links.push_back({src, srcPort, dstPort, 1, 0});
    }

    // Passes a node's live inputs on to dst. Non-node sources arrive from their port 0 whatever
    // port fed the node, nodes are followed recursively, and the composite input is dropped when
    // dst is the output. The recursion relies on the nodes forming no circle.
    void nodeLinks(Record const* node, Record const* dst, int dstPort)
    {
        // Walks a copy, since count appends to lists while the walk goes on.
        std::vector<Link> const links = lists[node];
        for (Link const& l : links) {
            if (l.ref == 0)
                continue;
            if (!l.src) {
                if (dst)
                    count(nullptr, 0, dst, dstPort);
            } else if (!l.src->isNode) {
                count(l.src, 0, dst, dstPort);
            } else {
                nodeLinks(l.src, dst, dstPort);
            }
        }
    }

    // Only enabled, in-order, unbypassed records join the chain, in processList order. Nodes get
    // their inputs first, so a record behind a node can take the node's live sources instead. With
    // the chain A, N, B, where N is a node, N counts A and then B counts A directly, never N.
    void autoChain(CAudioProcess const& c)
    {
        if (!c.getProcessDef()->isAutoLinks)
            return;
        std::vector<Record const*> chain;
        for (int i = 0; i < c.processList.getItemCount(); ++i) {
            Record const* r = c.processList[i];
            if (r->isEnabled && !r->def->isOutOfOrder && !c.isProcessBypassed(r->def))
                chain.push_back(r);
        }
        size_t const n = chain.size();
        if (n == 0)
            return;
        if (chain[0]->isNode)
            count(nullptr, 0, chain[0], 0);
        for (size_t k = 1; k < n; ++k)
            if (chain[k]->isNode)
                count(chain[k - 1], 0, chain[k], 0);
        if (!chain[0]->isNode)
            count(nullptr, 0, chain[0], 0);
        for (size_t k = 1; k < n; ++k) {
            if (chain[k]->isNode)
                continue;
            if (!chain[k - 1]->isNode) {
                count(chain[k - 1], 0, chain[k], 0);
                continue;
            }
            std::vector<Link> const links = lists[chain[k - 1]];
            for (Link const& l : links) {
                if (l.ref == 0)
                    continue;
                if (!l.src)
                    count(nullptr, 0, chain[k], 0);
                else if (!l.src->isNode)
                    count(l.src, 0, chain[k], 0);
                else
                    nodeLinks(l.src, chain[k], 0);
            }
        }
        // The output takes the last record, or the live sources behind a final node.
        if (!chain[n - 1]->isNode)
            count(chain[n - 1], 0, nullptr, 0);
        else
            nodeLinks(chain[n - 1], nullptr, 0);
    }

    Record const* find(CAudioProcess const& c, ziq::CString const& name) { return c.findProcess(name); }

    // Only links of state -1 are used. Pass 0 feeds nodes and pass 1 the rest, so a node used as a
    // source already holds its inputs. Links naming an unknown process are skipped, and so are
    // direct input-to-output links.
    void explicitLinks(CAudioProcess const& c)
    {
        auto const& byState = c.getProcessDef()->linksByState;
        auto it = byState.find(-1);
        if (it == byState.end())
            return;
        auto const& links = it->value;
        for (int pass = 0; pass < 2; ++pass)
            for (int i = 0; i < links.getItemCount(); ++i) {
                auto const* L = links[i];
                bool const fromInput = L->srcName == "*";
                bool const toOutput = L->dstName == "*";
                Record const* src = fromInput ? nullptr : find(c, L->srcName);
                Record const* dst = toOutput ? nullptr : find(c, L->dstName);
                if ((!fromInput && !src) || (!toOutput && !dst))
                    continue;
                if (pass == 0) {
                    if (dst && dst->isNode)
                        count(src, L->srcPort, dst, L->dstPort);
                    continue;
                }
                if (dst && dst->isNode)
                    continue;
                if (fromInput && toOutput)
                    continue;
                // A node source is expanded into its inputs on the link's destination port; its
                // own source port plays no part.
                if (fromInput || !src->isNode)
                    count(src, L->srcPort, dst, L->dstPort);
                else
                    nodeLinks(src, dst, L->dstPort);
            }
    }

    // The first link into port 0 that is still counted, in list order.
    Link const* firstMain(Record const* r)
    {
        for (Link const& l : lists[r])
            if (l.dstPort == 0 && l.ref >= 1)
                return &l;
        return nullptr;
    }

    // Following first links; a record met twice never reaches the input.
    bool valid(Record const* r)
    {
        std::set<Record const*> seen;
        while (seen.insert(r).second) {
            Link const* l = firstMain(r);
            if (!l)
                return false;
            if (!l->src)
                return true;
            r = l->src;
        }
        return false;
    }

    // Records are visited in processList order. A record's counts are cleared unless its first
    // main link comes from the input or from a record that chains back to it. A record cleared
    // earlier in the walk no longer serves as a source for the records checked after it. The
    // output list is not touched.
    void cleanup(CAudioProcess const& c)
    {
        for (int i = 0; i < c.processList.getItemCount(); ++i) {
            Record const* r = c.processList[i];
            if (!r->isEnabled)
                continue;
            Link const* l = firstMain(r);
            if (l && (!l->src || valid(l->src)))
                continue;
            for (Link& x : lists[r])
                x.ref = 0;
        }
    }
};

class CAudioProcessLinksTest : public CompositeFixture {
protected:
    // Adds a child under parent, sets each attribute, and expects the attribute calls, init and
    // initAttrs to report nothing.
    ziq::CObject* build(ziq::CObject* parent, char const* name, char const* tag,
                        std::vector<std::pair<std::string, std::string>> const& attrs)
    {
        ziq::CObject* o = add(parent, name, tag);
        for (auto const& [key, value] : attrs)
            EXPECT_EQ(o->setAttribute(key.c_str(), value.c_str(), false), 0);
        EXPECT_EQ(firstLine(o->init()), "");
        EXPECT_EQ(firstLine(o->initAttrs()), "");
        return o;
    }
};

// Renders a link as source/port>dstPort xref, with '*' for the composite input. prev is left out,
// so only the current counts are compared.
std::string describe(LinkTranscription::Link const& l)
{
    return (l.src ? narrow(l.src->name) : std::string("*")) + "/" + std::to_string(l.srcPort) + ">" +
           std::to_string(l.dstPort) + " x" + std::to_string(l.ref);
}

std::vector<std::string> describe(ziq::CArray<CAudioProcess::CSrcLink> const& links)
{
    std::vector<std::string> out;
    for (int i = 0; i < links.getItemCount(); ++i) {
        auto const& l = links[i];
        out.push_back(describe({l.src, l.srcPort, l.dstPort, l.refCount, 0}));
    }
    return out;
}

TEST_F(CAudioProcessLinksTest, RandomCompositesAgreeWithTheRulesAsWritten)
{
    // A fixed seed, so every run builds the same 400 composites.
    std::mt19937 rng(20261214);
    auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; };
    auto pick = [&](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(rng)); };
    ziq::CObject* root = TreeFixture::build(makeRoot(), "rnd", "core:object");
    ziq::CString const name("plugin.rnd");
    int nonEmpty = 0;
    for (int round = 0; round < 400; ++round) {
        std::string const defName = "def" + std::to_string(round);
        ziq::CObject* def = build(root, defName.c_str(), ziq::CAudioProcessDef::Tag,
                                  {{"is-auto-links", chance(0.6) ? "true" : "false"}, {"bypass-state-id", "-1"}});
        // Each composite has one to seven children, about a third of them nodes and some out of
        // order.
        int const n = 1 + pick(7);
        std::vector<bool> isNode;
        for (int i = 0; i < n; ++i) {
            isNode.push_back(chance(0.35));
            std::string const child = "c" + std::to_string(i);
            ziq::CObject* o = build(def, child.c_str(), isNode.back() ? ziq::CAudioProcess::NodeTag : TestProcDef::Tag,
                                    {{"bypass-state-id", "-1"}, {"is-outoforder", chance(0.15) ? "true" : "false"}});
            EXPECT_EQ(firstLine(o->initChilds()), "");
        }
        int const links = pick(9);
        for (int k = 0; k < links; ++k) {
            int const s = pick(n + 1) - 1; // -1: the input
            int const d = pick(n + 1) - 1; // -1: the output
            // Nodes feed only nodes after them: no circles among nodes.
            if (s >= 0 && d >= 0 && isNode[size_t(s)] && isNode[size_t(d)] && s >= d)
                continue;
            // Ports are drawn from 0 and 1 on both ends, and '*' stands for the input or the
            // output.
            std::string const src = (s < 0 ? "*" : "c" + std::to_string(s)) + "/" + std::to_string(pick(2));
            std::string const dst = (d < 0 ? "*" : "c" + std::to_string(d)) + "/" + std::to_string(pick(2));
            ziq::CObject* o = build(def, ("l" + std::to_string(k)).c_str(), ziq::CAudioProcessLinkDef::Tag,
                                    {{"src", src}, {"dst", dst}});
            EXPECT_EQ(firstLine(o->initChilds()), "");
        }
        ASSERT_EQ(firstLine(def->initChilds()), "");

        CAudioProcess c;
        // c keeps a pointer to name, which is declared outside the loop and so outlives every
        // composite.
        c.name = &name;
        c.def = dynamic_cast<ziq::CAudioProcessDef*>(def);
        ASSERT_EQ(firstLine(c.init()), "");
        LinkTranscription t;
        // Three computations on the same composite and the same transcription, so counts and list
        // order carried over from the previous pass are checked too. From the second pass on, a
        // random child may be removed, possibly one already gone.
        for (int pass = 0; pass < 3; ++pass) {
            if (pass > 0 && chance(0.5))
                c.removeProcess(ziq::CString(("c" + std::to_string(pick(n))).c_str()));
            c.clearLinkRefs();
            c.createLinks();
            c.cleanupLinks();
            t.compute(c);
            SCOPED_TRACE("round " + std::to_string(round) + " pass " + std::to_string(pass));
            std::vector<std::string> expected;
            for (auto const& l : t.lists[nullptr])
                expected.push_back(describe(l));
            EXPECT_EQ(describe(c.outputLinks), expected) << "output";
            for (int i = 0; i < c.processList.getItemCount(); ++i) {
                Record const* r = c.processList[i];
                expected.clear();
                for (auto const& l : t.lists[r])
                    expected.push_back(describe(l));
                EXPECT_EQ(describe(r->srcLinks), expected) << narrow(r->name);
            }
            if (!c.outputLinks.isEmpty())
                ++nonEmpty;
        }
        // Stops at the first failing round, so repeats don't bury its output.
        if (HasFailure())
            break;
    }
    // The rounds reach the output often enough to mean something.
    EXPECT_GT(nonEmpty, 300);
}

} // namespace
} // namespace ziqtest
