#pragma once
// A collector with its audio environment outside any object tree, and the
// audio side of a subscription as a process keeps it.
#include <vector>

#include "Audio/CAudioEnv.h"
#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "ParamStorageTestSupport.h"

namespace ziq::test {

// A write without undo: queued into `list` when given, else with the collector.
inline void writeChange(CAudioParam* p, CAudioParamChangeData const& change, CAudioEventList* list = nullptr,
                        bool immediate = false)
{
    p->setElements(change, nullptr, CAudioParamDist{nullptr, list, immediate});
}

struct HandOverRig {
    CAudioEnv env;
    CAudioParamCollector collector;

    HandOverRig() { collector.env = &env; }

    void setProcessing(bool on)
    {
        CSyncKeeperSpin hold(env.spinLock);
        env.isProcessing = on;
    }

    int pendingCount()
    {
        CSyncKeeperSpin hold(env.spinLock);
        return collector.pendingEvents ? collector.pendingEvents->getCount() : 0;
    }

    // A real parameter whose defaults (group 0 too) are `defaults`, defined
    // at once as the process definitions do.
    CAudioParam* defineReal(char const* name, std::vector<double> const& defaults, int elementSize = 1)
    {
        CAudioParam* p = collector.getParam(CString(name));
        writeChange(p, changeOf(layoutOf(elementSize, 0), CAudioParamStorage::DefaultsGroup, 0, defaults, true),
                    nullptr, true);
        return p;
    }
};

// What a process holds for one parameter it uses.
struct TestSubscriber {
    CAudioEventList list;
    CAudioParamStorage storage;
    bool changed = false;
    CAudioParamSubscriber* record = nullptr;

    void subscribe(CAudioParam* p, int group = -1, int element = -1)
    {
        record = p->registerSubscriber(&list, &storage, &changed, group, element);
    }

    std::vector<CAudioEvent*> events() const
    {
        std::vector<CAudioEvent*> out;
        for (auto* item = list.getFirst(); item; item = item->next)
            out.push_back(item->event);
        return out;
    }

    // Applies and releases the delivered events, as a pulled process does;
    // returns how many there were.
    int apply()
    {
        int n = 0;
        for (auto* item = list.getFirst(); item; item = item->next, ++n)
            storage.setElements(item->event->change);
        list.clear();
        changed = false;
        return n;
    }
};

} // namespace ziq::test
