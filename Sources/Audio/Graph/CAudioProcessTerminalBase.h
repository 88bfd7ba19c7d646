#pragma once
// A leaf of the process graph that does its work through modules: one module
// per input channel, or one for the whole port ("is-terminal-whole"). The
// terminal keeps the modules in step with the input configuration and the
// parameters: a changed parameter updates the modules of the groups it
// concerns in place or, for smooth updates, swaps in a fresh module and
// cross-fades from the old one over "xfade-length" seconds. Retired modules
// are kept as spares and reused, so the steady state allocates nothing.
// Everything runs on the thread that pulls the graph; no lock.
#include <cstdint>

#include "Audio/Processes/CAudioModule.h"
#include "Audio/Graph/CAudioProcessBase.h"
#include "Core/Containers/CArray.h"
#include "Core/Memory/CBuffer.h"
#include "Core/Memory/CPtrKeeper.h"

namespace ziq {

class CAudioParamStorageP;

class CAudioProcessTerminalBase : public CAudioProcessBase {
public:
    static constexpr int MaxModuleBlocks = 32;
    static constexpr double MinXfadeLength = 0.0001; // seconds

    // One fade curve: y runs 0.5 cos(pi k / N) by a two-term recursion.
    struct CFadeOsc {
        double y = 0.0;
        double yPrev = 0.0;
        double coef = 0.0;
    };

    // One module position.
    class CModule {
    public:
        CPtrKeeper<CAudioModule*> module;    // runs and publishes
        CPtrKeeper<CAudioModule*> oldModule; // being faded out, while isFading
        bool isFading = false;
        bool isFadeDone = false;                        // set by the fade's timer
        bool isUpdatePending = false;                   // parameters changed during the fade
        int32_t fadeDelay = 0;                          // samples before the mix starts
        int32_t fadeRemaining = 0;                      // samples of the mix still to go
        CArray<CFadeOsc, 2 * sizeof(CFadeOsc)> fadeOsc; // one per output
    };

    // A slot of the process that modules use.
    struct ModuleParam {
        int32_t index = 0;
        int32_t changedGroups = 0; // bit g: group g changed (process base writes it)
        bool isSmoothUpdate = false;
        bool useAllGroups = false;
        CAudioParamStorageP* storage = nullptr;
    };

    CAudioProcessTerminalBase();
    // Deletes every module, spares included.
    ~CAudioProcessTerminalBase() override;

    // Builds the module parameter table from the definition's slot bindings
    // and reads "xfade-length".
    long init() override;
    void clear() override;
    void update() override;
    // A new module of the hosted kind, in its constructed state.
    virtual CAudioModule* allocateModule() const = 0;

    // Makes, retires and reconfigures modules for the input configuration.
    void updateModules();
    // Swaps a fresh module carrying the current parameters into the
    // position; true when a cross-fade started, false when the fresh module
    // took over at once.
    bool startCrossfade(CModule& entry);
    // Mixes the block's outputs of a fading position's two modules into the
    // current module's outputs. It never makes a block: where the mix has
    // none to go to, the fade ends and the current module's output stands.
    void processCrossfade(CModule& entry);
    // For modules that read a second port: in input port `port`, the
    // channelBlocks slots matching the blocks the ref slots refer to (null
    // where none matches, all null without such a port).
    void findBlockPtrs(const CAudioBlock*** out, const CAudioBlock*** ref, int count, int port);
    void updateProcessSeq();
    // For a module's regParam0: storage gets the copy of the slot with that
    // allocation index; without one it is left as it is and logged.
    void regModuleParam(int index, CAudioParamStorageP*& storage);

    // The block loop's last steps: hands each module output block to the
    // downlinks (by reference), then empties the modules' descriptors.
    void publishModuleBlocks();
    // Before the modules run: while a fade runs, lends the mixes' blocks of
    // the run's size class to the block manager (see reserveMixBlocks).
    void lendMixBlocks();
    // Runs processCrossfade on every fading position, in the order the fades
    // started, then takes the lent blocks back.
    void processCrossfades();

    // What every block reads comes first, together.
    int32_t processSeqCount = 0;
    int32_t moduleBlockCount = 0;
    // The mixes' blocks: mixClasses size classes from the first, mixPerClass
    // each, class by class; those of class lentClass are out on loan.
    int32_t lentClass = -1;
    CBuffer<CAudioModule*, 48> processSeq; // null-terminated, not owning
    CArray<CModule*, 32> fadingModules;    // not owning
    // The module positions' output descriptors, module by module.
    CAudioBlock* moduleBlocks[MaxModuleBlocks] = {};

    bool isOutputConfigDirty = false;
    bool isBlockListDirty = false;
    bool isProcessSeqDirty = false;
    CStructArray<CModule, 32> modules;
    CInitArray<CPtrKeeper<CAudioModule*>, 32> spareModules;
    int32_t xfadeSamples = 1;
    CArray<dspblk, 16 * sizeof(dspblk)> mixBlocks;
    int32_t mixClasses = 0;
    int32_t mixPerClass = 0;
    // Classes whose spare blocks for the run in force are listed, and how
    // many each got: a later set-up adds only what is missing.
    uint64_t spareClasses = 0;
    int32_t sparePerClass = 0;
    double xfadeLength = MinXfadeLength;
    int32_t maxParamIndex = -1;
    CArray<ModuleParam, 4 * sizeof(ModuleParam)> moduleParams;

protected:
    // A spare module, or a new one (makeModule).
    CAudioModule* takeModule();
    // A new module given its owner, context, block manager, stack index and
    // flag table and bound (regParam0).
    CAudioModule* makeModule();
    // Whether a parameter change can swap modules with a cross-fade.
    bool canCrossfade() const;
    // Makes now what cross-fades on every position at once need: a spare
    // module each, room in the lists, a timer record each and blocks for
    // the mixes, so no parameter change takes memory on the audio thread.
    void reserveForCrossfades();
    // The mixes' blocks are the terminal's own, for every size class a run
    // can take (up to the core's run limit for the host's declared block
    // length, or the run in force when longer). While a fade runs, the run's class of them goes onto the
    // manager's list for the modules and the mix to take, and as many come
    // back when the mix is done: other processes, and the core's passes that
    // stock the graph at every run length, never use them up.
    void reserveMixBlocks();
    void releaseMixBlocks();
    // Takes only listed blocks back, never makes one: a slot left empty
    // lends nothing until a later take-back fills it.
    void takeBackMixBlocks();
    // The block each output's mix goes to: the module's own where it alone
    // holds it, else a listed one. False, with nothing taken, when the list
    // has too few.
    bool takeMixTargets(const CAudioModule& m, dspblk* targets);
    // Puts a module aside for reuse; null is ignored.
    void retireModule(CAudioModule* module);
    // Ends a position's fade at once: the outgoing module becomes a spare.
    // A change that waited for the fade is applied to the current module.
    void endCrossfade(CModule& entry, bool applyPending);
    void endAllCrossfades(bool applyPending);
    void rebuildModuleBlocks();
    void publishOutputConfig();

private:
    void updateAfterConfigChange();
    void updateAfterParamChange();
    // The module a position's update concerns for a slot.
    bool isConcerned(const ModuleParam& p, const CAudioModule& m) const;
    void setAllParamFlags(CAudioModule& m, bool value) const;
    // Marks every parameter changed and the configuration new, runs the
    // module's update() and clears the marks.
    void updateAllParams(CAudioModule& m) const;
};

} // namespace ziq
