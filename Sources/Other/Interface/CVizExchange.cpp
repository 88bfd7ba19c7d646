/*
 * Receives visualization data for the editor and passes it to registered views. At init it creates
 * a timer at the configured frame rate. Each tick asks the interface client for new data and
 * clears views that have gone idle. Incoming records carry a time: those already due are delivered
 * at once, and later ones wait in a time-keyed queue of limited size until a later batch's time
 * reaches them. Listeners are kept by data name, then by view. Callbacks run over snapshots, so a
 * view may unregister from inside one.
 */
#include "Other/Interface/CVizExchange.h"

#include <cmath>
#include <utility>

#include "Audio/Visualization/CAudioVizData.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/Objects/CObjectCreate.h"
#include "Core/Streams/CInputStream.h"
#include "Core/Threads/CTimerEvents.h"
#include "Other/Interface/CInterfaceEvents.h"

namespace ziq {

CObject* CVizExchange::create()
{
    return new CVizExchange;
}

void CVizExchange::registerHandlers(CObjectHandlers& handlers)
{
    CObject::registerHandlers(handlers);
    // The timer's Tick is relayed to this event in init.
    handlers.regEvent(CInterfaceEvents::OnTimer, &_onTimer);
}

long CVizExchange::_onTimer(CObject* object)
{
    if (long err = static_cast<CVizExchange*>(object)->onTimer())
        return ZIQ_PASS_ERROR(err);
    return 0;
}

long CVizExchange::init()
{
    if (long err = CObject::init())
        return ZIQ_PASS_OBJECT_ERROR(err);
    interfaceClient.bindRequired(this, CString(), CString(), nullptr, "interface-client");
    active = true;
    double const fps = getDoubleAttribute("viz-fps");
    // Clamps the rate to at least MinFPS; a NaN attribute fails the comparison and also gets
    // MinFPS.
    frameRate = fps > MinFPS ? fps : MinFPS;
    if (CAudioInterfaceClient* client = interfaceClient.get())
        client->vizProcessor = this;
    double timeout = getDoubleAttribute("inactive-timeout");
    // Written as a negation so that a NaN timeout also falls back to DefaultTimeout.
    if (!(timeout >= MinTimeout))
        timeout = DefaultTimeout;
    // 0.6 s at 30 fps is 18 ticks, though the product comes out a hair
    // above 18 in binary.
    idleLimit = static_cast<int32_t>(std::ceil(timeout * frameRate - 1e-9));

    CAttribute const* tagAttribute = findAttribute("timer-tag");
    CString const timerTag = tagAttribute ? tagAttribute->getString() : CString();
    CAttributeMap creation;
    // The child timer ticks at the clamped rate, which is the same rate idleLimit was computed
    // from.
    creation["fps"] = frameRate;
    CObject* timer = nullptr;
    if (long err = createChild<CObject>(timer, timerTag, CString("timer"), false, &creation, nullptr))
        return ZIQ_PASS_OBJECT_ERROR(err);
    listenObject(timer->getFullName(), CTimerEvents::Tick, CInterfaceEvents::OnTimer);
    if (CAudioInterfaceClient* client = interfaceClient.get())
        client->requestExportSlotNames();
    return 0;
}

void CVizExchange::releaseBridges()
{
    if (CAudioInterfaceClient* client = interfaceClient.get()) {
        // Only detaches itself if the client still points here. unregisterAllListeners then sends
        // an unlisten for each view but leaves the map as it is.
        if (client->vizProcessor == this)
            client->vizProcessor = nullptr;
        unregisterAllListeners();
    }
    CObject::releaseBridges();
}

void CVizExchange::registerVizListener(CVizListener* listener, CString const& name, int slot, int group, int channel)
{
    // A null view, or one already registered under this name, is ignored, so no second
    // subscription is made.
    if (!listener || findListener(name, listener))
        return;
    CAudioInterfaceClient* client = interfaceClient.get();
    // The id first: the subscription's answers may already come in.
    int const id = client ? client->listenViz(slot, name) : -1;
    CListener& entry = listeners[name][listener];
    entry.listenerId = id;
    entry.exportSlot = slot;
    entry.group = group;
    entry.channel = channel;
    entry.idleTicks = 0;
    // Starts out marked as cleared, so the idle countdown does not call onClear before the first
    // data arrives.
    entry.cleared = true;
}

void CVizExchange::unregisterVizListener(CVizListener* listener, CString const& name)
{
    auto* named = listeners.findNode(name);
    if (!named)
        return;
    auto* node = named->value.findNode(listener);
    if (!node)
        return;
    int const id = node->value.listenerId;
    named->value.eraseNode(node);
    if (named->value.isEmpty())
        listeners.eraseNode(named);
    if (CAudioInterfaceClient* client = interfaceClient.get())
        client->unlistenViz(id);
}

void CVizExchange::unregisterAllListeners()
{
    CAudioInterfaceClient* client = interfaceClient.get();
    if (!client)
        return;
    for (auto const& entry : snapshot())
        if (CListener* found = findListener(entry.first, entry.second))
            client->unlistenViz(found->listenerId);
}

CString CVizExchange::getExportSlotName(int slot) const
{
    auto* node = exportSlotNames.findNode(slot);
    return node ? node->value : CString();
}

std::vector<std::pair<CString, CVizListener*>> CVizExchange::snapshot() const
{
    std::vector<std::pair<CString, CVizListener*>> out;
    // Copies the names and view pointers so callers can call out to views that change the map
    // while the copy is walked.
    for (auto named = listeners.begin(); named != listeners.end(); ++named)
        for (auto it = named->value.begin(); it != named->value.end(); ++it)
            out.emplace_back(named->key, it->key);
    return out;
}

CVizExchange::CListener* CVizExchange::findListener(CString const& name, CVizListener* listener)
{
    auto* named = listeners.findNode(name);
    if (!named)
        return nullptr;
    auto* node = named->value.findNode(listener);
    return node ? &node->value : nullptr;
}

long CVizExchange::onTimer()
{
    if (active) {
        // A view may unregister from inside onClear.
        for (auto const& entry : snapshot()) {
            CListener* found = findListener(entry.first, entry.second);
            if (!found)
                continue;
            // idleTicks counts up to idleLimit and stops there. With idleLimit 18, ticks 1 to 18
            // raise it to 18, and on tick 19 without data onClear runs once. deliver resets both
            // fields.
            if (found->idleTicks != idleLimit) {
                ++found->idleTicks;
            } else if (!found->cleared) {
                found->cleared = true;
                entry.second->onClear();
            }
        }
    }
    if (CAudioInterfaceClient* client = interfaceClient.get())
        client->requestVizData();
    return 0;
}

void CVizExchange::startViz()
{
    active = true;
}

void CVizExchange::stopViz()
{
    active = false;
}

void CVizExchange::clearViz()
{
    // Held records are discarded without being delivered, and the count is reset to match.
    holdQueue.clear();
    heldCount = 0;
    for (auto const& entry : snapshot()) {
        CListener* found = findListener(entry.first, entry.second);
        if (!found)
            continue;
        found->cleared = true;
        entry.second->onClear();
    }
}

void CVizExchange::deliver(CString const& name, CAudioVizData* record)
{
    auto* named = listeners.findNode(name);
    if (!named)
        return;
    std::vector<CVizListener*> targets;
    // The views are copied first because onData may unregister views under this name.
    for (auto it = named->value.begin(); it != named->value.end(); ++it)
        targets.push_back(it->key);
    for (CVizListener* target : targets) {
        CListener* found = findListener(name, target);
        if (!found)
            continue;
        // The export slot must match exactly. The group is only compared when the record's slot is
        // negative, and a channel of -1 on either side matches any channel.
        bool const slotMatches = record->exportSlot == found->exportSlot;
        bool const groupMatches = found->group == -1 || found->group == record->group || record->exportSlot >= 0;
        bool const channelMatches = found->channel == -1 || found->channel == record->channel || record->channel == -1;
        if (!slotMatches || !groupMatches || !channelMatches)
            continue;
        found->idleTicks = 0;
        found->cleared = false;
        target->onData(name, record);
    }
}

void CVizExchange::releaseDue(double now)
{
    // Releases groups from the front of the queue and stops at the first key later than now. For
    // example, with now 2.0 and keys 1.5, 2.0 and 2.5, the first two groups are delivered and 2.5
    // stays.
    for (auto first = holdQueue.begin(); first != holdQueue.end() && !(first->key > now); first = holdQueue.begin()) {
        // Taken out first: a view may cause another reply to arrive.
        CStructArray<CHoldDataItem, 32> due;
        for (int i = 0; i < first->value.getItemCount(); ++i) {
            CHoldDataItem& item = due.add();
            item.name = std::move(first->value[i].name);
            item.record.reset(first->value[i].record.detach());
        }
        // The count drops for the whole group before any delivery, so a hold made during delivery
        // sees the correct total.
        heldCount -= first->value.getItemCount();
        holdQueue.erase(first);
        for (int i = 0; i < due.getItemCount(); ++i)
            deliver(*due[i].name, due[i].record.get());
    }
}

void CVizExchange::hold(std::shared_ptr<CString const> const& name, CPtrKeeper<CAudioVizData*>& record)
{
    // When the queue is full, a record that is not earlier than the last key is dropped. Otherwise
    // the newest item under the last key is evicted to make room. Either way one record counts as
    // dropped.
    if (heldCount >= MaxHeldRecords) {
        auto last = holdQueue.last();
        if (last == holdQueue.end() || !(record->time < last->key)) {
            ++droppedCount;
            return;
        }
        auto& items = last->value;
        items.erase(items.getItemCount() - 1);
        if (items.getItemCount() == 0)
            holdQueue.erase(last);
        --heldCount;
        ++droppedCount;
    }
    // Records with equal times share one key and keep their arrival order.
    CHoldDataItem& held = holdQueue[record->time].add();
    held.name = name;
    held.record.reset(record.detach());
    ++heldCount;
}

long CVizExchange::onVizData(CInputStream& stream)
{
    double now = 0.0;
    // The layout is a time, then groups. Each group is a record count, a name and that many
    // records, and a count of 0 ends the message.
    if (long err = stream.readDouble(now))
        return ZIQ_PASS_OBJECT_ERROR(err);
    // NaN would release everything held and be held against nothing.
    if (!std::isfinite(now))
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CVizExchange_onVizData_BadTime Visualisation data with a time that is not a "
                               "number refused.");
    // Held records that are now due are delivered before this batch's records.
    releaseDue(now);
    for (;;) {
        int count = 0;
        if (long err = stream.readInt32(count))
            return ZIQ_PASS_OBJECT_ERROR(err);
        if (count == 0)
            return 0;
        CString read;
        if (long err = stream.readString(read))
            return ZIQ_PASS_OBJECT_ERROR(err);
        // The name is shared by every record of the group that ends up held.
        auto const name = std::make_shared<CString const>(std::move(read));
        for (int i = 0; i < count; ++i) {
            CPtrKeeper<CAudioVizData*> record;
            if (long err = CAudioVizData::createAndLoad(stream, record))
                return ZIQ_PASS_OBJECT_ERROR(err);
            // A record that is never due (or always) is no record.
            if (!record || !std::isfinite(record->time))
                continue;
            // A record that is already due bypasses the queue.
            if (now >= record->time) {
                deliver(*name, record.get());
                continue;
            }
            hold(name, record);
        }
    }
}

long CVizExchange::onExportSlotNames(CInputStream& stream)
{
    int count = 0;
    if (long err = stream.readInt32(count))
        return ZIQ_PASS_OBJECT_ERROR(err);
    // The map is rebuilt from scratch. A repeated slot keeps its last name, and a read error
    // leaves the map partly filled and sends no event.
    exportSlotNames.clear();
    for (int i = 0; i < count; ++i) {
        int slot = 0;
        CString name;
        if (long err = stream.readInt32(slot))
            return ZIQ_PASS_OBJECT_ERROR(err);
        if (long err = stream.readString(name))
            return ZIQ_PASS_OBJECT_ERROR(err);
        exportSlotNames[slot] = name;
    }
    // Listeners are told only after every pair has been read.
    if (long err = sendEvent(CInterfaceEvents::ExportSlotNamesChanged, false))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

} // namespace ziq
