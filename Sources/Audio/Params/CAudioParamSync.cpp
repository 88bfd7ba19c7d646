/*
 * An outermost context locks the parameter when it is made. On close it unlocks, then passes the
 * automation values queued during the change to the host. A nested context locks nothing and only
 * points at the outermost one, where every queued value goes.
 */
#include "Audio/Params/CAudioParamSync.h"

namespace ziq {

CAudioParamSync::CAudioParamSync(CSyncObject& lock, CAudioParamSync* caller) : heldLock(&lock)
{
    if (caller) {
        // Points at the top context even through several levels of nesting.
        outer = &caller->getOutermost();
        return;
    }
    lock.lock();
    isLocked = true;
}

void CAudioParamSync::queueAutomationValue(CAudioExtParamHostBridge* target, int index, double value)
{
    if (!target)
        return;
    CAudioParamSync& top = getOutermost();
    if (!top.automationItems)
        top.automationItems.reset(new CAutomationItems);
    CAutomationItems& items = *top.automationItems;
    for (int i = 0; i < items.getItemCount(); ++i) {
        if (items[i].target == target && items[i].index == index) {
            items[i].value = value;
            return;
        }
    }
    items.add(CAutomationItem{target, index, value});
}

void CAudioParamSync::close()
{
    if (isLocked) {
        isLocked = false;
        heldLock->unlock();
    }
    // Taken out first: a host callback may open contexts of its own.
    CPtrKeeper<CAutomationItems*> items;
    // Taking the list out leaves none behind, so a second close, such as the destructor's after an
    // explicit one, sends nothing again.
    items.takeOver(automationItems);
    if (!items || outer)
        return;
    for (int i = 0; i < items->getItemCount(); ++i) {
        CAutomationItem const& item = (*items)[i];
        item.target->setAutomationValue(item.index, item.value);
    }
}

} // namespace ziq
