// The bands of a multiband process and the crossover wiring of each port.
#include "Audio/Graph/CAudioProcessMB.h"

#include "Audio/Graph/CAudioProcessStack.h"

namespace ziq {

CAudioProcessBase* CAudioProcessMB::at(const CPortProcesses& list, int p)
{
    // An out-of-range index or an empty slot reads null, and feed, route and their undo helpers
    // ignore null.
    return p >= 0 && p < list.getItemCount() ? list[p].get() : nullptr;
}

CAudioProcessBase* CAudioProcessMB::makeInto(CPortProcesses& list, int p, const CAudioProcessDefBase* processDef,
                                             const CString& processName, int index)
{
    // The list grows with empty slots up to p. A process already in the slot is disconnected and
    // deleted before the new one is made.
    while (list.getItemCount() <= p)
        list.add();
    if (list[p]) {
        list[p]->disconnect();
        list[p].reset();
    }
    // When creation fails the slot stays empty and null is returned.
    createProcess(processDef, &processName, list[p], index);
    return list[p].get();
}

void CAudioProcessMB::deleteFrom(CPortProcesses& list, int p)
{
    if (CAudioProcessBase* q = at(list, p)) {
        q->disconnect();
        list[p].reset();
    }
}

void CAudioProcessMB::feed(CAudioProcessBase* from, CAudioProcessBase* to, int port)
{
    if (!from || !to)
        return;
    CAudioProcessStack::echoError(from->attachDownlink(to, port, 0));
}

void CAudioProcessMB::unfeed(CAudioProcessBase* from, CAudioProcessBase* to, int port)
{
    if (from && to)
        from->detachDownlink(to, port, 0);
}

void CAudioProcessMB::route(int port, CAudioProcessBase* to, int toPort)
{
    if (to)
        addInputRoute(port, to, toPort);
}

void CAudioProcessMB::unroute(int port, CAudioProcessBase* to, int toPort)
{
    if (to)
        removeInputRoute(port, to, toPort);
}

void CAudioProcessMB::addBandInputPort(CBand& band, int p, bool isLast)
{
    const int k = band.index;
    CAudioProcessBase* target = band.process.get();
    // This is band k-1's high-pass for the port, which carries the signal above that band's
    // crossover.
    CAudioProcessBase* prevHp = k > 0 && k - 1 < bands.getItemCount() ? at(bands[k - 1].hpProcesses, p) : nullptr;
    // A single band takes the input port straight, with no filters.
    if (isLast && k == 0) {
        route(p, target, p);
        return;
    }
    // With high-passes, the last band takes the previous band's high-pass output and has no
    // filters of its own.
    if (isLast && hpDef) {
        feed(prevHp, target, p);
        return;
    }
    CAudioProcessBase* lp = makeInto(band.lpProcesses, p, lpDef, lpName, k);
    // Without a high-pass definition, every band, the last included, low-passes the raw input.
    if (!hpDef) {
        route(p, lp, 0);
        feed(lp, target, p);
        return;
    }
    CAudioProcessBase* hp = makeInto(band.hpProcesses, p, hpDef, hpName, k);
    // Example with 3 bands and high-passes: input→lp0→band0, input→hp0; hp0→lp1→band1,
    // hp0→hp1→band2.
    if (k == 0) {
        route(p, lp, 0);
        route(p, hp, 0);
    } else {
        feed(prevHp, lp, 0);
        feed(prevHp, hp, 0);
    }
    if (preDef) {
        // The pre process sits between the band's low-pass and its band process.
        CAudioProcessBase* pre = makeInto(band.preProcesses, p, preDef, preName, k);
        feed(lp, pre, 0);
        feed(pre, target, p);
    } else {
        feed(lp, target, p);
    }
}

// Takes down whatever wiring the band has for the port. Which links exist
// follows from what was made, not from the band count, which may already
// have changed while bands are being removed.
void CAudioProcessMB::removeBandInputPort(CBand& band, int p)
{
    const int k = band.index;
    CAudioProcessBase* target = band.process.get();
    CAudioProcessBase* prevHp = k > 0 && k - 1 < bands.getItemCount() ? at(bands[k - 1].hpProcesses, p) : nullptr;
    CAudioProcessBase* lp = at(band.lpProcesses, p);
    CAudioProcessBase* hp = at(band.hpProcesses, p);
    CAudioProcessBase* pre = at(band.preProcesses, p);
    // Every link that any branch of addBandInputPort could make is taken down while the processes
    // still exist. Only then are the band's filters deleted.
    unroute(p, target, p);
    unfeed(prevHp, target, p);
    unroute(p, lp, 0);
    unroute(p, hp, 0);
    unfeed(prevHp, lp, 0);
    unfeed(prevHp, hp, 0);
    unfeed(lp, pre, 0);
    unfeed(pre, target, p);
    unfeed(lp, target, p);
    deleteFrom(band.preProcesses, p);
    deleteFrom(band.hpProcesses, p);
    deleteFrom(band.lpProcesses, p);
}

void CAudioProcessMB::updateBandInputPorts(CBand& band, bool isLast, const CArray<bool, 32>& used)
{
    // Both lists are compared up to the longer one; wired [t, t] against wanted [t] removes port
    // 1.
    const int n = used.getItemCount() > band.ports.getItemCount() ? used.getItemCount() : band.ports.getItemCount();
    for (int p = 0; p < n; ++p) {
        const bool wanted = p < used.getItemCount() && used[p];
        const bool current = p < band.ports.getItemCount() && band.ports[p];
        if (wanted == current)
            continue;
        while (band.ports.getItemCount() <= p)
            band.ports.add(false);
        band.ports[p] = wanted;
        if (wanted)
            addBandInputPort(band, p, isLast);
        else
            removeBandInputPort(band, p);
    }
    // Trailing false entries are trimmed, so the length is one past the highest wired port. Filter
    // lists are then cut or padded to that length, but empty lists, such as a single band's, stay
    // empty.
    while (!band.ports.isEmpty() && !band.ports[band.ports.getItemCount() - 1])
        band.ports.erase(band.ports.getItemCount() - 1);
    const int length = band.ports.getItemCount();
    for (CPortProcesses* list : {&band.lpProcesses, &band.preProcesses, &band.hpProcesses}) {
        if (list->isEmpty())
            continue;
        for (int p = list->getItemCount() - 1; p >= length; --p) {
            deleteFrom(*list, p);
            list->erase(p);
        }
        while (list->getItemCount() < length)
            list->add();
    }
}

void CAudioProcessMB::addBand(bool isLast)
{
    CBand& band = bands.add();
    // The index equals the band's position, and the band process is made with it so it binds
    // element k.
    band.index = bands.getItemCount() - 1;
    createProcess(def, &bandName, band.process, band.index);
    // The band's input wiring is made before its output is attached.
    updateBandInputPorts(band, isLast, usedPorts);
    if (band.process)
        CAudioProcessStack::echoError(attachChildOutput(band.process.get()));
}

void CAudioProcessMB::removeBand(int index)
{
    if (index < 0 || index >= bands.getItemCount())
        return;
    CBand& band = bands[index];
    CArray<bool, 32> none;
    // Wiring against an empty port list removes every port. The band itself is deleted when the
    // caller erases it.
    updateBandInputPorts(band, index == bands.getItemCount() - 1, none);
    if (CAudioProcessBase* p = band.process.get()) {
        detachChildOutput(p);
        p->disconnect();
    }
}

void CAudioProcessMB::updateBandCount(int count)
{
    const int current = bands.getItemCount();
    if (count == current)
        return;
    if (count > current) {
        // A last band is wired differently, so it is rebuilt when bands are added. For example,
        // 2→4 with high-passes removes band 1, adds bands 1 and 2 as inner bands and adds band 3
        // as the last.
        if (current == 1 || (hpDef && current >= 1)) {
            removeBand(current - 1);
            bands.erase(current - 1);
        }
        while (bands.getItemCount() < count)
            addBand(bands.getItemCount() == count - 1);
        return;
    }
    // When shrinking with high-passes, or down to one band, one more band is removed and re-added
    // as the last. For example, 4→2 with high-passes gives keep 1: bands 3, 2 and 1 are removed
    // and band 1 is re-added. Without high-passes, 4→2 just removes bands 3 and 2.
    const int keep = hpDef || count <= 1 ? count - 1 : count;
    for (int i = current - 1; i >= keep && i >= 0; --i) {
        removeBand(i);
        bands.erase(i);
    }
    if (hpDef || count == 1)
        addBand(true);
}

} // namespace ziq
