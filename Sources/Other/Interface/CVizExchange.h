#pragma once
// "ui:viz-exchange": the editor's end of the visualisation path. Polls the
// audio side through the editor's interface client at its frame rate on a
// main-loop timer, holds records that are due later than the audio side's
// time, hands each record to the views subscribed to its name (filtered by
// export slot, channel group and channel) and tells a view that got no data
// for a while to clear itself. Everything runs on the editor's main thread.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "Core/Containers/CArray.h"
#include "Core/Containers/CMap.h"
#include "Core/Memory/CPtrKeeper.h"
#include "Core/Objects/CObject.h"
#include "Core/Objects/CTarget.h"
#include "Core/Text/CString.h"
#include "Other/Interface/CAudioInterfaceClient.h"
#include "Other/Interface/CAudioInterfaceVizProcessor.h"
#include "Other/Interface/CVizListener.h"

namespace ziq {

class CAudioVizData;

class CVizExchange : public CObject, public CAudioInterfaceVizProcessor {
public:
    static constexpr char const* Tag = "ui:viz-exchange";
    static constexpr double MinFPS = 1.0;
    static constexpr double MinTimeout = 0.01;
    static constexpr double DefaultTimeout = 0.5;
    // Records held for later at most; past it the ones due last give way.
    static constexpr int MaxHeldRecords = 4096;

    struct CListener {
        int32_t listenerId = 0;
        int32_t exportSlot = -1;
        int32_t group = -1;   // -1: any
        int32_t channel = -1; // -1: any
        int32_t idleTicks = 0;
        bool cleared = true;
    };

    struct CHoldDataItem {
        // Shared by every record of one reply's run: a long name is held once.
        std::shared_ptr<CString const> name;
        CPtrKeeper<CAudioVizData*> record;
    };

    using CNameListeners = CMap<CVizListener*, CListener>;

    bool active = false;
    CTarget<CAudioInterfaceClient*> interfaceClient;
    double frameRate = MinFPS;
    CMap<int, CString> exportSlotNames;
    CMap<CString, CNameListeners> listeners;
    int32_t idleLimit = 0;
    CMap<double, CStructArray<CHoldDataItem, 32>> holdQueue;
    int32_t heldCount = 0;    // records in holdQueue
    int32_t droppedCount = 0; // held records given up for lack of room

    CVizExchange() = default;
    ~CVizExchange() override = default;

    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    long init() override;
    void releaseBridges() override;

    // --- for views ---
    void registerVizListener(CVizListener* listener, CString const& name, int slot, int group, int channel);
    void unregisterVizListener(CVizListener* listener, CString const& name);
    // Ends every subscription on the audio side; the registrations stay.
    void unregisterAllListeners();
    CString getExportSlotName(int slot) const;

    // --- the timer ---
    virtual long onTimer();
    static long _onTimer(CObject* object);

    // --- from the interface client ---
    void startViz() override;
    void stopViz() override;
    void clearViz() override;
    long onVizData(CInputStream& stream) override;
    long onExportSlotNames(CInputStream& stream) override;
    double getVizFPS() const override { return frameRate; }

private:
    // Every registration as (name, listener), in map order: what a walk
    // visits, each looked up again before it is called.
    std::vector<std::pair<CString, CVizListener*>> snapshot() const;
    CListener* findListener(CString const& name, CVizListener* listener);
    // Hands a record to the matching registrations of its name.
    void deliver(CString const& name, CAudioVizData* record);
    // Delivers and drops the held records due at `now`.
    void releaseDue(double now);
    // Holds a record due later; when the queue is full the record due last
    // (possibly this one) is dropped.
    void hold(std::shared_ptr<CString const> const& name, CPtrKeeper<CAudioVizData*>& record);
};

} // namespace ziq
