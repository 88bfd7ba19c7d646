#pragma once
// A stacked definition run as copies: one set per channel group present on
// input port 0 (one copy for the group, or one per channel for a channel
// stack), each set a chain of levels whose length follows the stack
// parameter. Level L reads level L-1; the last level is the stack's output.
// Copies are told their group and level, so they bind the parameter group
// of their channels and the element of their level. Reshaped only inside
// the pull, on the thread that pulls the graph.
#include <cstdint>

#include "Audio/Params/CAudioParamStorageP.h"
#include "Audio/Graph/CAudioProcessBase.h"
#include "Core/Containers/CArray.h"
#include "Core/Memory/CBuffer.h"
#include "Core/Memory/CPtrKeeper.h"

namespace ziq {

class CAudioProcessStack : public CAudioProcessBase {
public:
    static constexpr int MaxStackSize = 256;
    static constexpr int MaxGroups = 32;

    // One copy.
    struct CSubProcess {
        // Level 0 only: per input of the group stack (same index), the data
        // object placed in the copy's input port of that number; null while
        // the input carries no channel of the group. The copy's port owns it.
        CArray<CAudioProcessPortData*, 32> portData;
        // Null when the copy could not be made or its init failed: the place
        // is kept so the shape stays, but nothing is fed or run there.
        CPtrKeeper<CAudioProcessBase*> process;
    };
    using CLevel = CStructArray<CSubProcess, 32>;

    // One input port of the stack as one group stack sees it.
    struct CGroupStackInput {
        int32_t port = 0;
        const CInputPort* inputPort = nullptr;
        bool isSeen = false;
        int32_t channels[MaxChannels] = {}; // in the order they were attached
        int32_t channelCount = 0;
    };

    // The copies serving one channel group.
    struct CGroupStack {
        int32_t group = 0;
        CArray<CGroupStackInput, 32> inputs; // in the order the ports were first seen
        int32_t slotOfChannel[MaxChannels] = {};
        int32_t channelRefTotal = 0;
        int32_t channelRefs[MaxChannels] = {}; // per channel, inputs listing it
        int32_t channelOfSlot[MaxChannels] = {};
        int32_t slotCount = 0;
        CStructArray<CLevel, 32> levels; // level 0 first; slotCount copies each
    };

    // Feeds one channel of a level-0 copy: the block the stack's input port
    // holds for the channel goes into the copy's data object.
    struct CPortSeqEntry {
        CAudioProcessPortData* target = nullptr;    // null ends the sequence
        const CAudioBlock* const* source = nullptr; // entry of the stack's channelBlocks
    };

    // What every block reads comes first.
    CBuffer<CAudioProcessBase*, 48, CZiqMemAllocator> processSeq; // run order, null-terminated
    CBuffer<CPortSeqEntry, 48, CZiqMemAllocator> portSeq;         // null target ends it
    // Per processSeq entry: how many entries from it on run as one chain
    // step (consecutive single-copy levels of one chain kind), 1 for a lone
    // entry; entries inside a chain are not visited.
    CBuffer<int32_t, 48, CZiqMemAllocator> chainSeq;
    // Chains run as one step; false runs every level on its own (the same
    // outcome, for comparisons).
    bool isLevelChainJoined = true;
    CAudioParamStorageP stackParam; // holds no parameter without "stack-param"
    CStructArray<CGroupStack, 32> groupStacks;

    CAudioProcessStack();
    ~CAudioProcessStack() override;

    long init() override;
    void clear() override;
    void update() override;
    void process() override;
    void disconnect() override;

    void updateGroupStacks();
    void updateStackInputs(CGroupStack& gs);
    void updateGroupStackInput(CGroupStack& gs, const CInputPort& port);
    void attachGroupStackChannel(CGroupStack& gs, int channel);
    void detachGroupStackChannel(CGroupStack& gs, int channel);
    void updateStackSize(CGroupStack& gs);
    void updatePortSeq();
    void removeGroupStackConnections(CGroupStack& gs);
    // Makes one copy of the stack's definition for a group and level. An
    // error is logged and discarded, and a copy whose init failed deleted:
    // false, and out empty, when no initialised copy came out.
    bool createProcess(CPtrKeeper<CAudioProcessBase*>& out, int group, int index);

    // Writes an error record to the log line by line and drops it; for the
    // containers, which report nothing while they reshape.
    static void echoError(long code);

    // Levels a group stack should have now (never below 0).
    int getStackSize(const CGroupStack& gs) const;
    bool isChannelStack() const;

private:
    // Makes the copy of one slot at the end of a level, chained after the
    // copy of that slot one level down and, at level 0, given its inputs;
    // isOutput makes it a child output.
    void addSlotCopy(CGroupStack& gs, int level, bool isOutput);
    // At level 0: a new data object in the copy's input port for each input
    // that carries channels and has none yet.
    void addInputData(CGroupStack& gs, CSubProcess& copy, int inputIndex);
    void removeInputData(CGroupStack& gs, CSubProcess& copy, int inputIndex);
    // Takes the copies of the last level out of the stack's output.
    void detachLastLevel(CGroupStack& gs, bool disconnectCopies);
    void attachLastLevel(CGroupStack& gs);
    // Deletes the levels from `from` upward, last level and last slot
    // first; their copies are disconnected first when asked.
    void deleteLevels(CGroupStack& gs, int from, bool disconnectFirst = true);
    void countChannelOut(CGroupStack& gs, int channel);
    void updateProcessSeq();
};

} // namespace ziq
