#pragma once
// The visualisation collector ("audio:viz-collector"): the audio-side hub of
// one instance's visualisation data. It keeps named sources, counts per
// source how many listeners want its data (the own editor, applied once per
// host block on the audio thread, and other instances through export slots),
// drives one "<source>-enable" parameter per source, keeps the records
// producers submit until the editor asks and writes them as the "viz-data"
// payload. Its bridge base announces changed export slot names.
#include <cstdint>

#include "Audio/Visualization/CAudioVizData.h"
#include "Audio/Visualization/CAudioVizSlotManager.h"
#include "Core/Containers/CArray.h"
#include "Core/Containers/CMap.h"
#include "Core/Containers/CPair.h"
#include "Core/Containers/cptr.h"
#include "Core/Memory/CPtrKeeper.h"
#include "Core/Objects/CBridgeBase.h"
#include "Core/Objects/CObject.h"
#include "Core/Text/CString.h"
#include "Core/Threads/CSyncObject.h"

namespace ziq {

class CAudioEnv;
class CAudioParam;
class CAudioParamCollector;
class CAudioParamDef;
class CAudioVizCollector;
class COutputStream;

// One visualisation source, held by value in its collector's map, so its
// address stays valid for the collector's lifetime.
class CAudioViz {
public:
    static constexpr int GroupCount = 8;

    CAudioVizCollector* owner = nullptr; // producers submit through it
    int32_t totalCount = 0;              // own editor plus export listeners; never below 0
    int32_t exportCount = 0;             // the part of the total from export slots
    int32_t groupExportCounts[GroupCount] = {};
    CString const* name = nullptr; // the collector's key

    CString const& getName() const { return name ? *name : CString::EmptyString; }
};

class CAudioVizCollector : public CObject, public CBridgeBase {
public:
    static constexpr char const* Tag = "audio:viz-collector";
    static constexpr int GroupCount = CAudioViz::GroupCount;
    // Records kept per source until a request takes them.
    static constexpr int MaxRecordsPerSource = 1024;
    static constexpr int ScratchBlockSize = 2048;

    using CVizDataList = CInitArray<CPtrKeeper<CAudioVizData*>, 32>;
    using CAttachList = CArray<CPair<CAudioViz*, int>, 32>;
    using CCollectedMap = CMap<CAudioViz*, CVizDataList>;
    using CSlotCounts = CArray<CPair<int, int>, 32>; // (slot index, count)
    using CListenMap = CMap<CString, CSlotCounts>;

    // Follows the export-slot parameter: the slots are evaluated again.
    class CExportSlotParamListener : public COwnedBridge<CAudioVizCollector> {
    public:
        explicit CExportSlotParamListener(CAudioVizCollector* collector) : COwnedBridge(collector) {}
        ~CExportSlotParamListener() override;
        void onEvent(CBridgeEventData const* data) override;
    };

    // Follows a parameter the slot names are built from.
    class CNameParamListener : public COwnedBridge<CAudioVizCollector> {
    public:
        explicit CNameParamListener(CAudioVizCollector* collector) : COwnedBridge(collector) {}
        ~CNameParamListener() override;
        void onEvent(CBridgeEventData const* data) override;
    };

    // The one slot manager of the process, made by the first collector that
    // exports, and the lock it is made and joined under.
    static CPtrKeeper<CAudioVizSlotManager*> GlobalVizSlotManager;
    static CSyncObject GlobalVizSlotManagerSync;

    // --- export state ---
    CAudioVizSlotManager* slotManager = nullptr; // null: no export slots
    CSyncObject exportReadSync;                  // last seen names counter, listen map
    int32_t lastNamesChangeCounter = -1;
    cptr<CAudioParamDef*> enableParamDef; // "audio.param-enable-viz"
    int32_t slotIndexes[GroupCount];      // -1: the group exports nothing
    CAudioVizSlot* acquiredSlots[GroupCount];
    int32_t acquiredSlotCount = 0;
    CSyncObject exportFlagSync;
    bool isExportFlag = true; // the slot indexes must be evaluated again
    int32_t instanceId = 0;

    // --- the instance's own data ---
    cptr<CAudioEnv*> env; // its song time stamps replies and exports
    cptr<CAudioParamCollector*> paramCollector;
    CSyncObject attachSync;
    CPtrKeeper<CAttachList*> pendingAttach; // one summed entry per source
    CSyncObject sourcesSync;
    CMap<CString, CAudioViz> sources;
    CSyncObject collectedSync;
    CPtrKeeper<CCollectedMap*> collected; // per source, oldest first

    // --- export subscriptions as a viewer ---
    CSyncObject pendingListenSync;
    CPtrKeeper<CListenMap*> pendingListen; // (slot, change) not yet merged
    CListenMap listenMap;                  // (slot, count) in force

    // --- export listeners and the parameters they follow ---
    CPtrKeeper<CExportSlotParamListener*> exportSlotListener;
    CAudioParam* exportSlotParam = nullptr;
    CAudioParam* groupNamesParam = nullptr;
    CAudioParam* instanceNameParam = nullptr;
    CAudioParam* exportColorParam = nullptr;
    CPtrKeeper<CNameParamListener*> groupNamesListener;
    CPtrKeeper<CNameParamListener*> instanceNameListener;
    CPtrKeeper<CNameParamListener*> exportColorListener;

    // Both bases are framework objects; new and delete go to the pools once.
    using CObject::operator new;
    using CObject::operator delete;

    CAudioVizCollector();
    ~CAudioVizCollector() override;

    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    long init() override;
    void releaseBridges() override;

    // --- sources and interest ---
    // The source of the name, made on its first request; never null.
    CAudioViz* getViz(CString const& name);
    // Queue +1 / -1 interest of the own editor for the next host block.
    void attachViz(CAudioViz* viz);
    void detachViz(CAudioViz* viz);
    // Audio thread, at the start of every host block: the export steps,
    // then the queued interest changes.
    void updateAttachments();
    // Changes the counts (group >= 0: through that group's export slot) and
    // switches the source's enable parameter when the total leaves or
    // reaches 0.
    void changeVizRefCount(CAudioViz* viz, int delta, int group);
    // Takes the record (owned from here): to an export slot, kept for the
    // own editor, or deleted when nobody wants it.
    void submitVizData(CAudioViz* viz, CAudioVizData* data);
    // Drops the collected records and the data of the acquired slots.
    void clear();
    // Records waiting for the source (for tests and diagnostics).
    int getCollectedCount(CAudioViz* viz);

    // --- the "viz-data" payload ---
    long requestVizData(COutputStream& stream);
    long storeVizDataItems(COutputStream& stream, CString const& name, CVizDataList const& items);
    long storeVizData(COutputStream& stream, CString const& name, CPtrKeeper<CAudioVizData*> const& data);

    // --- export slots ---
    // A subscription of the own editor to a source through a slot starts / ends.
    void attachExportViz(int slotIndex, CString const& name);
    void detachExportViz(int slotIndex, CString const& name);
    // Audio thread: acquires or releases slots after the export-slot parameter.
    void updateExportSlots();
    // Builds and publishes this instance's slot names.
    void updateExportSlotNames();
    // The "export-slot-names" payload (a count of 0 without a slot manager).
    long requestExportSlotNames(COutputStream& stream);

private:
    // Finds or makes the source under the sources lock.
    CAudioViz* findOrMakeViz(CString const& name);
    // One summed entry per source in the pending attach list.
    void queueInterest(CAudioViz* viz, int delta);
    // One summed (slot, change) pair per source name; indexes outside the
    // 48 slots are ignored.
    void queueListenChange(int slotIndex, CString const& name, int change);
    void setEnableParam(CAudioViz* viz, double value);
    // Slot index per group from the export-slot parameter, and the colour
    // number per group from the export-colour parameter.
    void computeSlotIndexes(int32_t (&indexes)[GroupCount], int32_t (&colors)[GroupCount]);
    void updateExportAttachments(double now);
    long readExportData(COutputStream& stream);
    void mergePendingListen();
    void deleteListeners();
    long joinSlotManager(CString const& exportSlotParamName);
};

} // namespace ziq
