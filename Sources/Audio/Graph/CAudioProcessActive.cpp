// The composite's re-link: connecting and disconnecting the computed links,
// the active set whose use counts decide when a child's process object
// exists, and the run order.
#include "Audio/Graph/CAudioProcess.h"

#include "Audio/Graph/CAudioProcessDefBase.h"
#include "Core/App/CConsole.h"
#include "Core/App/CErrorCodeInfo.h"

namespace ziq {

void CAudioProcess::updateLinks()
{
    // The three steps set each link's refCount for the current link and bypass states; the diff
    // below compares it with prevRefCount to connect or disconnect.
    clearLinkRefs();
    createLinks();
    cleanupLinks();
    // Node records are link junctions only, so their own lists are not connected; the composite's
    // output is diffed last.
    for (auto it = processes.begin(); it != processes.end(); ++it) {
        CProcessDef* record = it->value.get();
        if (record && !record->isNode)
            updateProcessLinks(record, record->srcLinks);
    }
    updateProcessLinks(nullptr, outputLinks);
    // Removed records are purged only after every list has been diffed, so they still exist for
    // the disconnect steps.
    if (removedCount > 0)
        purgeRemovedProcesses();
    computeRunOrder();
}

void CAudioProcess::purgeRemovedProcesses()
{
    auto const isRemoved = [](CProcessDef const* record) { return record && !record->isEnabled; };
    // Node lists keep their unproduced entries; none may name a record that
    // is about to go.
    for (int i = 0; i < processList.getItemCount(); ++i) {
        CArray<CSrcLink>& links = processList[i]->srcLinks;
        for (int j = links.getItemCount() - 1; j >= 0; --j)
            if (isRemoved(links[j].src))
                links.erase(j);
    }
    // Walking backwards keeps the index valid while entries are erased from processList.
    for (int i = processList.getItemCount() - 1; i >= 0; --i) {
        if (!isRemoved(processList[i]))
            continue;
        activeProcesses.erase(processList[i]->order);
        processList.erase(i);
    }
    // The map owns the records, so it is emptied of them last, once no other list names them.
    for (auto it = processes.begin(); it != processes.end();)
        it = isRemoved(it->value.get()) ? processes.erase(it) : ++it;
    removedCount = 0;
}

void CAudioProcess::updateProcessLinks(CProcessDef* record, CArray<CSrcLink>& links)
{
    auto const destination = [&]() -> CAudioProcessBase* { return record ? record->process.get() : this; };
    auto const report = [](long err) {
        if (err) {
            logAndDrop(err);
        }
    };
    // A child whose process object could not be made has no connections;
    // its links are counted all the same, so that the use counts agree.
    int kept = 0;
    // Example: prevRefCount 1 and refCount 0 disconnects the link and drops two use counts;
    // refCount 2 and prevRefCount 0 keeps it and connects it once in the second pass; both 0 drops
    // it without any other step.
    for (int i = 0; i < links.getItemCount(); ++i) {
        CSrcLink const link = links[i];
        if (link.refCount >= 1) {
            links[kept++] = link;
            continue;
        }
        if (link.prevRefCount == 0)
            continue;
        CAudioProcessBase* dst = destination();
        // A link from the composite's input is a route from its input port; when it ends at the
        // composite's output no route exists, and only the use count changes.
        if (!link.src) {
            if (record && dst)
                removeInputRoute(link.srcPort, dst, link.dstPort);
        } else {
            CAudioProcessBase* src = link.src->process.get();
            if (src && !record)
                detachChildOutput(src);
            else if (src && dst)
                src->detachDownlink(dst, link.dstPort, link.srcPort);
            removeActiveProcess(link.src);
        }
        removeActiveProcess(record);
    }
    links.setItemCount(kept);

    for (int i = 0; i < links.getItemCount(); ++i) {
        CSrcLink const link = links[i];
        if (link.prevRefCount >= 1)
            continue;
        // The destination is counted first, so that its process object exists before destination()
        // reads it.
        addActiveProcess(record);
        CAudioProcessBase* dst = destination();
        if (!link.src) {
            if (record && dst)
                addInputRoute(link.srcPort, dst, link.dstPort);
            continue;
        }
        addActiveProcess(link.src);
        CAudioProcessBase* src = link.src->process.get();
        if (!src)
            continue;
        // At the output the child becomes a child output and takes over the composite's downlinks.
        if (!record)
            report(attachChildOutput(src));
        else if (dst)
            report(src->attachDownlink(dst, link.dstPort, link.srcPort));
    }
}

void CAudioProcess::addActiveProcess(CProcessDef* record)
{
    int32_t const key = record ? record->order : OutputKey;
    if (auto* node = activeProcesses.findNode(key)) {
        ++node->value.useCount;
        return;
    }
    // The first use of a child makes its process object; later uses only count.
    CActiveProcess& entry = activeProcesses.insertNode(key)->value;
    entry.record = record;
    entry.useCount = 1;
    if (!record)
        return;
    record->isInitFailed = false;
    long const err = record->def->createProcess(record->process, &record->name, env, groupIndex, stackIndex,
                                                blockManager, false, false);
    if (err) {
        // A failed init leaves the object in the record: it stays connected,
        // so that the use counts hold, but never runs.
        record->isInitFailed = bool(record->process);
        logAndDrop(err);
    }
}

void CAudioProcess::removeActiveProcess(CProcessDef* record)
{
    int32_t const key = record ? record->order : OutputKey;
    auto* node = activeProcesses.findNode(key);
    if (!node)
        return;
    if (node->value.useCount > 1) {
        --node->value.useCount;
        return;
    }
    activeProcesses.erase(key);
    // The last use disconnects and destroys the process object, so a child that becomes active
    // again gets a new one from createProcess.
    if (record && record->process) {
        record->process->disconnect();
        record->process.reset();
    }
    if (record)
        record->isInitFailed = false;
}

void CAudioProcess::computeRunOrder()
{
    // Entries are visited by creation number, and each pass places every entry whose sources are
    // all placed. Example: A (order 0) is fed by B (order 1); the first pass places B and the
    // second places A, so B runs first.
    runList.clear();
    int const n = activeProcesses.getItemCount();
    if (n == 0)
        return;
    CArray<CActiveProcess*> work;
    CArray<bool> placed;
    for (auto it = activeProcesses.begin(); it != activeProcesses.end(); ++it) {
        // index is scratch: a source outside the active set keeps a stale value, which isPlaced
        // rejects by checking that the entry at that index names it.
        if (it->value.record)
            it->value.record->index = work.getItemCount();
        work.add(&it->value);
        placed.add(false);
    }
    auto const isPlaced = [&](CProcessDef const* src) {
        if (!src)
            return true; // the composite's input
        int const i = src->index;
        return i >= 0 && i < n && work[i]->record == src && placed[i];
    };
    int placedCount = 0;
    for (bool progress = true; progress;) {
        progress = false;
        for (int i = 0; i < n; ++i) {
            if (placed[i])
                continue;
            CProcessDef* record = work[i]->record;
            CArray<CSrcLink> const& links = record ? record->srcLinks : outputLinks;
            bool ready = true;
            for (int j = 0; j < links.getItemCount() && ready; ++j)
                ready = isPlaced(links[j].src);
            if (!ready)
                continue;
            placed[i] = true;
            ++placedCount;
            progress = true;
            // The output entry and children whose init failed are placed but never run.
            if (record && record->process && !record->isInitFailed)
                runList.add(record->process.get());
        }
    }
    // Entries still unplaced feed each other in a circle or wait on an inactive source, and they
    // never run.
    if (placedCount < n)
        CConsole::logLine(getName(), "process seq err");
}

} // namespace ziq
