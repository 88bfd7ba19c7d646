// The composite's link computation: every wanted link counted into the list
// of its destination, first the automatic chain, then the explicit links of
// the present states; then the links of children not fed from the input
// dropped.
#include "Audio/Graph/CAudioProcess.h"
#include "Audio/Graph/CAudioProcessDef.h"
#include "Audio/Graph/CAudioProcessLinkDef.h"
#include "Audio/Graph/CAudioProcessLinkState.h"

namespace ziq {

namespace {

// The first produced link into port 0, or null.
CAudioProcess::CSrcLink const* firstMainLink(CAudioProcess::CProcessDef const* record)
{
    for (int i = 0; i < record->srcLinks.getItemCount(); ++i) {
        CAudioProcess::CSrcLink const& link = record->srcLinks[i];
        // Links with a refCount of 0 were not produced in this computation, so they are passed
        // over.
        if (link.dstPort == 0 && link.refCount >= 1)
            return &link;
    }
    return nullptr;
}

} // namespace

void CAudioProcess::clearLinkRefs()
{
    // Links are never removed here, only zeroed. prevRefCount keeps the last computation's count
    // beside the new one.
    auto const restart = [](CArray<CSrcLink>& links) {
        for (int i = 0; i < links.getItemCount(); ++i) {
            links[i].prevRefCount = links[i].refCount;
            links[i].refCount = 0;
        }
    };
    for (auto it = processes.begin(); it != processes.end(); ++it)
        if (it->value)
            restart(it->value->srcLinks);
    restart(outputLinks);
}

void CAudioProcess::createLink(CProcessDef* src, int srcPort, CProcessDef* dst, int dstPort)
{
    // A null dst stands for the composite's output, and a null src for its input.
    CArray<CSrcLink>& links = dst ? dst->srcLinks : outputLinks;
    for (int i = 0; i < links.getItemCount(); ++i) {
        CSrcLink& link = links[i];
        // A link that already exists is counted again instead of being added twice; two present
        // states that both link a/0 to b/1 give one entry with refCount 2.
        if (link.src == src && link.srcPort == srcPort && link.dstPort == dstPort) {
            ++link.refCount;
            return;
        }
    }
    CSrcLink link;
    link.src = src;
    link.srcPort = srcPort;
    link.dstPort = dstPort;
    link.refCount = 1;
    link.prevRefCount = 0;
    links.add(link);
}

void CAudioProcess::createNodeLinks(CProcessDef* node, CProcessDef* dst, int dstPort)
{
    // What feeds a circle of nodes from outside is counted once per path.
    if (node->isInWalk)
        return;
    // The flag stops endless recursion when nodes feed each other: a node met again during the
    // same walk is skipped.
    node->isInWalk = true;
    // By index: dst is never a node, so this list does not grow meanwhile.
    for (int i = 0; i < node->srcLinks.getItemCount(); ++i) {
        CSrcLink const link = node->srcLinks[i];
        if (link.refCount == 0)
            continue;
        // This resolves a node through to its real sources. Each non-node source gets a direct
        // link to dst from port 0, and node sources are followed recursively, so dst is never
        // linked to a node.
        if (!link.src) {
            // The composite's input never goes straight to its output.
            if (dst)
                createLink(nullptr, 0, dst, dstPort);
        } else if (!link.src->isNode) {
            createLink(link.src, 0, dst, dstPort);
        } else {
            createNodeLinks(link.src, dst, dstPort);
        }
    }
    node->isInWalk = false;
}

void CAudioProcess::createLinks()
{
    createAutoLinks();
    createExplicitLinks();
}

void CAudioProcess::createAutoLinks()
{
    CAudioProcessDef const* processDef = getProcessDef();
    if (!processDef || !processDef->isAutoLinks)
        return;
    CArray<CProcessDef*> chain;
    for (int i = 0; i < processList.getItemCount(); ++i) {
        CProcessDef* record = processList[i];
        // The chain keeps the enabled, in-order, unbypassed children, and index records each one's
        // place in it.
        if (record->isEnabled && !record->def->isOutOfOrder && !isProcessBypassed(record->def)) {
            record->index = chain.getItemCount();
            chain.add(record);
        }
    }
    int const n = chain.getItemCount();
    if (n == 0)
        return;
    // Into nodes first, so that the children after a node find what feeds it.
    if (chain[0]->isNode)
        createLink(nullptr, 0, chain[0], 0);
    for (int k = 1; k < n; ++k)
        if (chain[k]->isNode)
            createLink(chain[k - 1], 0, chain[k], 0);
    // Example, chain A, N (a node), B: first A→N is made, then input→A. B's predecessor is a node,
    // so createNodeLinks(N, B) finds A and makes A→B; finally B→output.
    if (!chain[0]->isNode)
        createLink(nullptr, 0, chain[0], 0);
    for (int k = 1; k < n; ++k) {
        if (chain[k]->isNode)
            continue;
        if (!chain[k - 1]->isNode)
            createLink(chain[k - 1], 0, chain[k], 0);
        else
            createNodeLinks(chain[k - 1], chain[k], 0);
    }
    CProcessDef* last = chain[n - 1];
    if (!last->isNode)
        createLink(last, 0, nullptr, 0);
    else
        createNodeLinks(last, nullptr, 0);
}

void CAudioProcess::createExplicitLinks()
{
    CAudioProcessDef const* processDef = getProcessDef();
    if (!processDef)
        return;
    auto const isPresent = [this](int32_t stateId) {
        // Any state other than -1 is present while some link state currently has exactly that
        // value.
        if (stateId == -1)
            return true;
        for (int i = 0; i < linkStates.getItemCount(); ++i)
            if (linkStates[i]->state == stateId)
                return true;
        return false;
    };
    for (auto it = processDef->linksByState.begin(); it != processDef->linksByState.end(); ++it) {
        if (!isPresent(it->key))
            continue;
        CArray<CAudioProcessLinkDef const*> const& links = it->value;
        // Pass 0 makes only the links into nodes. Pass 1 makes the rest, resolving a node source
        // through every feed made so far, including those from pass 0. A direct input-to-output
        // link is never made.
        for (int pass = 0; pass < 2; ++pass) {
            for (int i = 0; i < links.getItemCount(); ++i) {
                CAudioProcessLinkDef const* link = links[i];
                if (isProcessLinkBypassed(link))
                    continue;
                bool const fromInput = link->isFromInput();
                bool const toOutput = link->isToOutput();
                CProcessDef* src = fromInput ? nullptr : findProcess(link->srcName);
                // Links that name a child not found are skipped without an error.
                if (!fromInput && !src)
                    continue;
                CProcessDef* dst = toOutput ? nullptr : findProcess(link->dstName);
                if (!toOutput && !dst)
                    continue;
                bool const intoNode = dst && dst->isNode;
                if (pass == 0) {
                    if (intoNode)
                        createLink(src, link->srcPort, dst, link->dstPort);
                } else if (!intoNode && !(fromInput && toOutput)) {
                    if (!src || !src->isNode)
                        createLink(src, link->srcPort, dst, link->dstPort);
                    else
                        createNodeLinks(src, dst, link->dstPort);
                }
            }
        }
    }
}

bool CAudioProcess::isDefLinkValid(CProcessDef* record)
{
    // A chain of first links longer than the number of children runs in a
    // circle and never reaches the input.
    for (int steps = 0; record && steps <= processList.getItemCount(); ++steps) {
        CSrcLink const* link = firstMainLink(record);
        if (!link)
            return false;
        if (!link->src)
            return true;
        record = link->src;
    }
    return false;
}

void CAudioProcess::cleanupLinks()
{
    for (int i = 0; i < processList.getItemCount(); ++i) {
        CProcessDef* record = processList[i];
        if (!record->isEnabled)
            continue;
        CSrcLink const* link = firstMainLink(record);
        // A child keeps its links when its first main link comes from the input, or from a child
        // whose chain reaches the input. Otherwise all its incoming counts are zeroed. Because
        // checks follow list order, a child zeroed here fails the checks of later children that
        // lead through it.
        if (link && (!link->src || isDefLinkValid(link->src)))
            continue;
        for (int j = 0; j < record->srcLinks.getItemCount(); ++j)
            record->srcLinks[j].refCount = 0;
    }
}

} // namespace ziq
