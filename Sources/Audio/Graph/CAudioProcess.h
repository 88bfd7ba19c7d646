#pragma once
// The composite process: children made from the child definitions of an
// "audio:process-def", linked by an automatic chain through them in
// document order and by explicit process links, both filtered by the
// current link states and bypass states. A child gets its process object
// while some connected link touches it; the active children run in an
// order where every child follows the children that feed it. Link-state
// and bypass-state changes arrive as parameter events and re-link the
// composite within the block. No lock: one thread works on a graph.
#include <cstdint>

#include "Audio/Graph/CAudioProcessBase.h"
#include "Core/Containers/CArray.h"
#include "Core/Containers/CMap.h"
#include "Core/Memory/CPtrKeeper.h"
#include "Core/Text/CString.h"

namespace ziq {

class CAudioProcessBypassState;
class CAudioProcessBypassStateDef;
class CAudioProcessDef;
class CAudioProcessLinkDef;
class CAudioProcessLinkState;
class CAudioProcessLinkStateDef;

class CAudioProcess : public CAudioProcessBase {
public:
    // Tag of the child definitions that are link junctions only.
    static constexpr char const* NodeTag = "audio:modNode";

    // The composite's record of one child.
    class CProcessDef {
    public:
        // One link into the child's inputs (or into the composite's output).
        struct CSrcLink {
            CProcessDef* src = nullptr; // null: the composite's input
            int32_t srcPort = 0;
            int32_t dstPort = 0;
            int32_t refCount = 0;     // times the current computation produced it
            int32_t prevRefCount = 0; // the same after the previous computation
        };

        CString name;          // the composite's name, ".", the child's name
        bool isEnabled = true; // false once removed
        bool isNode = false;
        CAudioProcessDefBase const* def = nullptr; // not owned
        CPtrKeeper<CAudioProcessBase*> process;    // empty while inactive
        CArray<CSrcLink> srcLinks;
        int32_t index = 0; // scratch of the link and run-order computations
        // Creation number: keys the active set, so that children that do not
        // feed each other run in document order.
        int32_t order = 0;
        // The process object's init failed: it stays connected but never runs.
        bool isInitFailed = false;
        // A node on the path of the current node walk: links among nodes
        // that run in a circle end there.
        bool isInWalk = false;

        static void* operator new(std::size_t bytes) { return CZiqMemAllocator::allocmem(bytes); }
        static void operator delete(void* p) { CZiqMemAllocator::freemem(p); }
    };
    using CSrcLink = CProcessDef::CSrcLink;

    // An entry of the active set: the record (null: the composite's output)
    // and how many connected links touch it.
    struct CActiveProcess {
        CProcessDef* record = nullptr;
        int32_t useCount = 0;
    };
    // Key of the composite's output in the active set; records count from 0.
    static constexpr int32_t OutputKey = -1;

    CArray<CAudioProcessBase*> runList; // first: every block reads it
    CArray<CSrcLink> outputLinks;
    CMap<CString, CPtrKeeper<CProcessDef*>> processes; // by the child's own name
    CArray<CProcessDef*> processList;                  // creation order, not owning
    CInitArray<CPtrKeeper<CAudioProcessLinkState*>> linkStates;
    CInitArray<CPtrKeeper<CAudioProcessBypassState*>> bypassStates;
    CMap<int32_t, CAudioProcessBypassState*> bypassStateMap; // by id, not owning
    int32_t removedCount = 0;
    bool linksDirty = true;
    CMap<int32_t, CActiveProcess> activeProcesses; // by the records' creation number

    CAudioProcess();
    ~CAudioProcess() override;

    long init() override;
    void clear() override;
    // Applies queued link-state and bypass-state changes, then re-links when
    // the links are dirty.
    void update() override;
    void process() override;
    void disconnect() override;

    long addProcess(CAudioProcessDefBase const* def, CString const& name);
    CProcessDef* removeProcess(CString const& name);
    // The enabled, not bypassed child of that name, or null.
    CProcessDef* findProcess(CString const& name) const;
    void addLinkState(CAudioProcessLinkStateDef const* def);
    void addBypassState(CAudioProcessBypassStateDef const* def);
    bool isProcessBypassed(CAudioProcessDefBase const* def) const;
    bool isProcessLinkBypassed(CAudioProcessLinkDef const* link) const;

    // A link computation is clearLinkRefs, createLinks, cleanupLinks.
    void clearLinkRefs();
    void createLinks();
    // dst null: the composite's output; src null: its input.
    void createLink(CProcessDef* src, int srcPort, CProcessDef* dst, int dstPort);
    void createNodeLinks(CProcessDef* node, CProcessDef* dst, int dstPort);
    bool isDefLinkValid(CProcessDef* record);
    void cleanupLinks();

    void updateLinks();
    void updateProcessLinks(CProcessDef* record, CArray<CSrcLink>& links);
    void addActiveProcess(CProcessDef* record);
    void removeActiveProcess(CProcessDef* record);

    CAudioProcessDef const* getProcessDef() const;

private:
    // The next pull runs the event step, and with it the re-link.
    void markLinksDirty();
    void computeRunOrder();
    // Drops the removed records from every list and deletes them.
    void purgeRemovedProcesses();
    void createAutoLinks();
    void createExplicitLinks();
    int32_t nextOrder = 0;
};

} // namespace ziq
