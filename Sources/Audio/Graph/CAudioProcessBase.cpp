/*
 * Links processes to each other. Each input port keeps data objects that hold its channel blocks,
 * one per downlink feeding it or per route that forwards another process's input into it;
 * downlinks and routes create and destroy these objects in the receiving port. Flat
 * null-terminated lists of the data objects, routes and delay lines are rebuilt whenever these
 * change. A process without its own outputs forwards every downlink to its child outputs, or
 * routes its input port 0 to the consumer while it has none. publishOutputBlock hands each block
 * to every output that wants it, with one reference per place.
 */
#include "Audio/Graph/CAudioProcessBase.h"

#include "Audio/Params/CAudioParamFilter.h"
#include "Audio/Graph/CAudioProcessPortDataDelayer.h"
#include "Core/App/CErrorCodeInfo.h"

namespace ziq {

CAudioProcessBase::CInputPort::CInputPort()
{
    // Channel -1 matches no real channel number, so findDataPtr finds nothing in an unset slot.
    for (CAudioBlock& c : channels)
        c.channel = -1;
}

CAudioProcessBase::CInputPort::~CInputPort()
{
    // Storing an empty block drops the reference each channel holds.
    for (CAudioBlock& c : channels)
        CAudioProcessPortData::storeData(c, dspblk());
}

int CAudioProcessBase::CInputPort::findDataObj(const CAudioProcessPortData* data) const
{
    for (int i = 0; i < dataObjs.getItemCount(); ++i)
        if (&dataObjs[i] == data)
            return i;
    return -1;
}

CAudioProcessBase::CAudioProcessBase()
{
    // Port 0 exists from the start as the main input.
    mainInput = getInputPort(0);
    ++mainInput->changeCount;
}

CAudioProcessBase::~CAudioProcessBase()
{
    releaseParamSlots();
    // The data objects take their delay lines with them; the flat lists only
    // point into them.
    inputPorts.clear();
}

long CAudioProcessBase::init()
{
    return 0;
}

void CAudioProcessBase::clear()
{
    // The list is null-terminated, and the size bound also covers a list that has not been built
    // yet.
    for (int i = 0; i < delayers.getSize() && delayers[i]; ++i)
        delayers[i]->delay.clear();
}

void CAudioProcessBase::update() {}

void CAudioProcessBase::process() {}

void CAudioProcessBase::regParam0() {}

void CAudioProcessBase::processChain(CAudioProcessBase* const* chain, int count)
{
    for (int i = 0; i < count; ++i)
        chain[i]->process();
}

const CString& CAudioProcessBase::getName() const
{
    // Without a name set, the full name stands in.
    return name ? *name : getFullName();
}

CAudioProcessBase::CInputPort* CAudioProcessBase::findInputPort(int number) const
{
    // Ports are matched by number, not by position; the result is null when no port has that
    // number.
    for (int i = 0; i < inputPorts.getItemCount(); ++i)
        if (inputPorts[i].number == number)
            return const_cast<CInputPort*>(&inputPorts[i]);
    return nullptr;
}

CAudioProcessBase::CInputPort* CAudioProcessBase::getInputPort(int number)
{
    if (CInputPort* p = findInputPort(number))
        return p;
    CInputPort& p = inputPorts.add();
    p.number = number;
    return &p;
}

void CAudioProcessBase::findDataPtr(const CAudioBlock**& out, int port, int channel, int channelGroup)
{
    // out points at the port's block slot for that channel and stays null when the port or the
    // channel is missing; only the first channelCount channels are searched.
    out = nullptr;
    CInputPort* p = findInputPort(port);
    if (!p)
        return;
    for (int k = 0; k < p->channelCount; ++k) {
        const CAudioBlock& c = p->channels[k];
        if (c.channel == channel && c.channelGroup == channelGroup) {
            out = &p->channelBlocks[k];
            return;
        }
    }
}

void CAudioProcessBase::updatePortDataObjsList()
{
    int n = 0;
    for (int i = 0; i < inputPorts.getItemCount(); ++i)
        n += inputPorts[i].dataObjs.getItemCount();
    // The list gets one slot more than the count, for the null terminator.
    portDataObjs.reset(n + 1);
    int k = 0;
    for (int i = 0; i < inputPorts.getItemCount(); ++i) {
        CInputPort& p = inputPorts[i];
        for (int j = 0; j < p.dataObjs.getItemCount(); ++j)
            portDataObjs[k++] = &p.dataObjs[j];
    }
    portDataObjs[k] = nullptr;
    // Until the next pull rebuilds them, no list may name lines of a data
    // object that went.
    updateDelayerList();
}

void CAudioProcessBase::updateInputRouteDataObjs()
{
    int n = 0;
    for (int i = 0; i < inputPorts.getItemCount(); ++i)
        n += inputPorts[i].routes.getItemCount();
    routeDataObjs.reset(n + 1);
    int k = 0;
    for (int i = 0; i < inputPorts.getItemCount(); ++i) {
        CInputPort& p = inputPorts[i];
        for (int j = 0; j < p.routes.getItemCount(); ++j)
            routeDataObjs[k++] = {p.routes[j].data, p.channelBlocks, p.channelCount};
    }
    // A default entry ends the list, and hasRoutes is true only when some route exists.
    routeDataObjs[k] = CInputRouteDataObj();
    hasRoutes = k > 0;
}

void CAudioProcessBase::updateDelayerList()
{
    int n = 0;
    for (int i = 0; i < inputPorts.getItemCount(); ++i)
        for (int j = 0; j < inputPorts[i].dataObjs.getItemCount(); ++j)
            n += inputPorts[i].dataObjs[j].delayers.getItemCount();
    delayers.reset(n + 1);
    int k = 0;
    for (int i = 0; i < inputPorts.getItemCount(); ++i)
        for (int j = 0; j < inputPorts[i].dataObjs.getItemCount(); ++j) {
            CAudioProcessPortData& d = inputPorts[i].dataObjs[j];
            for (int m = 0; m < d.delayers.getItemCount(); ++m)
                delayers[k++] = d.delayers[m].get();
        }
    delayers[k] = nullptr;
    hasDelayers = k > 0;
}

void CAudioProcessBase::destroyDataObj(CInputPort& port, int index)
{
    // Erasing shifts the later data objects, so the flat lists are rebuilt and the owner's change
    // count rises.
    port.dataObjs.erase(index);
    ++inputChangeCount;
    updatePortDataObjsList();
}

void CAudioProcessBase::addInputRoute(int port, CAudioProcessBase* process, int processPort)
{
    CInputPort* p = getInputPort(port);
    CInputPort* q = process->getInputPort(processPort);
    // The route's data object lives in the target's port. It is set up with portId 0 and with this
    // port's channel layout and rate, and it reports changes through the target's counter.
    CAudioProcessPortData& d = q->dataObjs.add();
    d.portId = 0;
    d.hasProducer = true;
    d.changeCounter = &process->inputChangeCount;
    process->updatePortDataObjsList();
    CInputRoute route;
    route.process = process;
    route.port = processPort;
    route.data = &d;
    // The route keeps the data object's address for removeInputRoute and for the flat route list.
    p->routes.add(route);
    d.initConfig(inputSampleRate, p->channels, p->channelCount);
    updateInputRouteDataObjs();
}

void CAudioProcessBase::removeInputRoute(int port, CAudioProcessBase* process, int processPort)
{
    CInputPort* p = findInputPort(port);
    if (!p)
        return;
    int r = 0;
    // Only the first route to that process and port is removed.
    while (r < p->routes.getItemCount() && !(p->routes[r].process == process && p->routes[r].port == processPort))
        ++r;
    if (r == p->routes.getItemCount())
        return;
    if (CInputPort* q = process->findInputPort(processPort)) {
        int index = q->findDataObj(p->routes[r].data);
        if (index >= 0)
            process->destroyDataObj(*q, index);
    }
    p->routes.erase(r);
    // The count rises only when a port other than the main input is left with neither data objects
    // nor routes.
    if (p->number != 0 && p->dataObjs.isEmpty() && p->routes.isEmpty())
        ++inputChangeCount;
    updateInputRouteDataObjs();
}

int CAudioProcessBase::getDownlinkRoom() const
{
    // Example: with MaxDownlinks - outputCount at 3 and a child output with room 1, the result is
    // 1, since every downlink is forwarded to each child.
    int room = MaxDownlinks - outputCount;
    if (!hasOwnOutputs)
        for (int i = 0; i < childOutputs.getItemCount(); ++i) {
            int childRoom = childOutputs[i]->getDownlinkRoom();
            if (childRoom < room)
                room = childRoom;
        }
    return room;
}

long CAudioProcessBase::attachDownlink(CAudioProcessBase* process, int dstPort, int srcPort)
{
    if (getDownlinkRoom() < 1)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getName(),
                               "@ziqstr_CAudioProcessBase_attachDownlink_Limit The process cannot take another "
                               "downlink: at most %1 are allowed.",
                               CString::itos(MaxDownlinks));
    // outputs is kept parallel to downlinks, so the new link's slot is the one after the last.
    const int position = downlinks.getItemCount();
    COutProcess link;
    link.process = process;
    link.dstPort = dstPort;
    link.srcPort = srcPort;
    downlinks.add(link);
    outputCount = downlinks.getItemCount();
    lastOutputIndex = outputCount - 1;
    outputs[position] = nullptr;
    if (!hasOwnOutputs) {
        // The room was checked above for every child output, so none refuses.
        if (!childOutputs.isEmpty()) {
            for (int i = 0; i < childOutputs.getItemCount(); ++i)
                childOutputs[i]->attachDownlink(process, dstPort, srcPort);
        } else {
            // With no child outputs, the consumer is fed from this process's input port 0 instead.
            addInputRoute(0, process, dstPort);
        }
        return 0;
    }
    // The consumer's data object is keyed by the source port and set up with the current output
    // layout and rate.
    CAudioProcessPortData& d = process->getInputPort(dstPort)->dataObjs.add();
    d.portId = srcPort;
    d.hasProducer = true;
    d.changeCounter = &process->inputChangeCount;
    process->updatePortDataObjsList();
    outputs[position] = &d;
    d.initConfig(outputSampleRate, outputBlocks, outputBlockCount);
    return 0;
}

void CAudioProcessBase::detachDownlink(CAudioProcessBase* process, int dstPort, int srcPort)
{
    COutProcess link;
    link.process = process;
    link.dstPort = dstPort;
    link.srcPort = srcPort;
    // A link matches only when the process and both ports are equal.
    const int position = downlinks.find(link);
    if (position < 0)
        return;
    downlinks.erase(position);
    outputCount = downlinks.getItemCount();
    lastOutputIndex = outputCount - 1;
    CAudioProcessPortData* data = outputs[position];
    // Later slots move down by one, so outputs stays aligned with downlinks after the erase.
    for (int j = position; j < MaxDownlinks - 1; ++j)
        outputs[j] = outputs[j + 1];
    outputs[MaxDownlinks - 1] = nullptr;
    if (!hasOwnOutputs) {
        if (!childOutputs.isEmpty()) {
            for (int i = 0; i < childOutputs.getItemCount(); ++i)
                childOutputs[i]->detachDownlink(process, dstPort, srcPort);
        } else {
            removeInputRoute(0, process, dstPort);
        }
        return;
    }
    if (CInputPort* q = process->findInputPort(dstPort)) {
        int index = q->findDataObj(data);
        if (index >= 0)
            process->destroyDataObj(*q, index);
    }
}

long CAudioProcessBase::attachChildOutput(CAudioProcessBase* child)
{
    // The child must take every current downlink, since each one is forwarded to it.
    if (child->getDownlinkRoom() < outputCount)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getName(),
                               "@ziqstr_CAudioProcessBase_attachChildOutput_Limit The child process '%1' cannot "
                               "take the %2 downlinks of its container: at most %3 are allowed.",
                               child->getName(), CString::itos(outputCount), CString::itos(MaxDownlinks));
    childOutputs.add(child);
    const bool first = childOutputs.getItemCount() == 1;
    for (int i = 0; i < downlinks.getItemCount(); ++i) {
        const COutProcess d = downlinks[i];
        // The first child replaces the input routes made while there were no children; later
        // children are attached alongside it.
        if (first)
            removeInputRoute(0, d.process, d.dstPort);
        child->attachDownlink(d.process, d.dstPort, d.srcPort);
    }
    return 0;
}

void CAudioProcessBase::detachChildOutput(CAudioProcessBase* child)
{
    const int index = childOutputs.find(child);
    if (index < 0)
        return;
    for (int i = 0; i < downlinks.getItemCount(); ++i) {
        const COutProcess d = downlinks[i];
        child->detachDownlink(d.process, d.dstPort, d.srcPort);
    }
    childOutputs.erase(index);
    // Once the last child is gone, the input is routed to every consumer again.
    if (childOutputs.isEmpty())
        for (int i = 0; i < downlinks.getItemCount(); ++i)
            addInputRoute(0, downlinks[i].process, downlinks[i].dstPort);
}

void CAudioProcessBase::disconnect()
{
    // Each detach erases one link, so the loop ends; the child outputs are still known here, so
    // the links forwarded to them are removed as well.
    while (!downlinks.isEmpty()) {
        const COutProcess d = downlinks[0];
        detachDownlink(d.process, d.dstPort, d.srcPort);
    }
    childOutputs.clear();
    for (int i = 0; i < inputPorts.getItemCount(); ++i) {
        CInputPort& p = inputPorts[i];
        // Each route's data object in the target is destroyed; data objects that others made in
        // this process's own ports are not touched here.
        for (int r = 0; r < p.routes.getItemCount(); ++r) {
            const CInputRoute& route = p.routes[r];
            if (CInputPort* q = route.process->findInputPort(route.port)) {
                int index = q->findDataObj(route.data);
                if (index >= 0)
                    route.process->destroyDataObj(*q, index);
            }
        }
        p.routes.clear();
    }
    routeDataObjs.clear();
    hasRoutes = false;
}

void CAudioProcessBase::setOutputConfig(double rate, const CAudioBlock* config, int count)
{
    // count is clamped to 0..MaxOutputBlocks, and passing outputBlocks itself as config skips the
    // copy.
    if (count < 0)
        count = 0;
    if (count > MaxOutputBlocks)
        count = MaxOutputBlocks;
    if (config != outputBlocks)
        for (int i = 0; i < count; ++i)
            outputBlocks[i] = config[i];
    outputBlockCount = count;
    outputSampleRate = rate;
    // The data object of every existing output takes the new layout and rate.
    for (int j = 0; j < outputCount && j < MaxDownlinks; ++j)
        if (outputs[j])
            outputs[j]->initConfig(outputSampleRate, outputBlocks, outputBlockCount);
}

void CAudioProcessBase::publishOutputBlock(int blockId, dspblk block, bool computed)
{
    // Each target is stored as the next one is found, so the last is known:
    // a computed block's own reference goes there instead of being counted
    // up for it and dropped at the end.
    CAudioBlock* pending = nullptr;
    for (int j = 0; j < outputCount && j < MaxDownlinks; ++j) {
        CAudioProcessPortData* d = outputs[j];
        if (!d)
            continue;
        // Every output gets the block length, whether or not it wants this block.
        d->sampleCount = blockLength;
        if (CAudioBlock* target = d->getBlockById(blockId)) {
            if (pending) {
                block.addRef();
                CAudioProcessPortData::storeData(*pending, block);
            }
            pending = target;
        }
    }
    // Example: three outputs want a computed block that holds one reference. The first two stores
    // each add one and the last takes the original, leaving three references, one per place. A
    // block that is not computed gets one reference added per store, so the caller keeps its own.
    if (pending) {
        if (!computed)
            block.addRef();
        CAudioProcessPortData::storeData(*pending, block);
    } else if (computed) {
        // A computed block that no output wants is released here.
        block.release();
    }
}

} // namespace ziq
