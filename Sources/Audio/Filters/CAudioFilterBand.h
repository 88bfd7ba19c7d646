#pragma once
// One equaliser band of one channel: the band type picks a generator from a
// generator array, the other parameters go to it by name, and its design
// becomes biquad stages that run block by block. Parameter changes fade the
// running stages to the new coefficients; a type change or a first update
// builds them anew. A band without stages passes its input through. The IIR
// filter module wraps one band per channel.
#include <cstdint>

#include "Audio/Filters/CAudioFilterGen.h"
#include "Audio/Filters/CAudioFilterGenArray.h"
#include "Audio/Filters/CAudioFilterStack.h"
#include "Audio/Params/CAudioParamStorageP.h"
#include "Audio/DSP/CDSPBlockManager.h"
#include "Audio/DSP/CQDLAXContext.h"
#include "Audio/DSP/CQDLAXFilterWorkspace.h"
#include "Core/Containers/CArray.h"
#include "Core/Memory/CBuffer.h"
#include "Core/Containers/CMap.h"
#include "Core/Text/CString.h"

namespace ziq {

class CAudioFilterBand {
public:
    // A running stage: its state block and the kernels it was made for.
    struct CFilterStage {
        CQDLAXBlockRef state;
        const CQDLAXFunction* init = nullptr;
        const CQDLAXFunction* update = nullptr;
        const CQDLAXFunction* run = nullptr;
        int32_t stateBytes = 0;
    };

    // Bound once by the owner; not owned.
    CAudioParamStorageP* typeStorage = nullptr;
    const CAudioFilterGenArray* genArray = nullptr;
    CQDLAXContext* context = nullptr;
    CDSPBlockManager* blockManager = nullptr;

    CMap<CString, int> paramNames; // generator parameter -> position in paramValues
    CArray<CAudioParamStorageP*, 32> paramStorages;
    bool isResetPending = true; // a full rebuild at the next complete read
    int32_t currentType = 0;
    const CAudioFilterGen* currentGen = nullptr;
    CBuffer<double, 48, CZiqMemAllocator> paramValues;
    int32_t paramValueCount = 0;
    CInitArray<CFilterStage, 32> stages;
    CAudioFilterStack stack;
    double sampleRate = 44100.0;

    CAudioFilterBand() = default;
    CAudioFilterBand(const CAudioFilterBand&) = delete;
    CAudioFilterBand& operator=(const CAudioFilterBand&) = delete;
    // The stack items, then the stages' state blocks, last first.
    ~CAudioFilterBand();

    // Appends a generator parameter read from storage (which may be null:
    // the band then never designs).
    void addParam(const CString& name, CAudioParamStorageP* storage);

    // Reads the parameters for a channel group and element and redesigns
    // when the type or a value changed. firstUpdate drops the design and
    // starts afresh (new module, new configuration or sample rate).
    void update(double rate, int group, int element, bool firstUpdate);
    // Runs the generator and loads or updates the stages. Stages the new
    // design no longer has are dropped, so a band the generator cannot
    // realise (for example above half the sample rate) passes through
    // instead of keeping a filter that no longer matches its settings.
    void calcFilter();
    // Restarts every stage with empty memory and the last design in force.
    void clear();
    // Releases the stack items and every stage.
    void dropDesign();

    // The band's output for n samples of x, with one reference for the
    // caller: x itself (one more reference) without stages. A null x is
    // taken as silence.
    dspblk process(dspblk x, int n);
    // Two bands (two channels of one band) at once, each output exactly what
    // process() gives it: stages that run the general kernel with no fade
    // going on either side run as one two-lane call.
    static void processPair(CAudioFilterBand& a, dspblk xa, dspblk& ya, CAudioFilterBand& b, dspblk xb, dspblk& yb,
                            int n);

    // Bands one after another (the levels of one channel's equaliser) for
    // two channels: a[0] feeds a[1] and so on, likewise b; ya and yb are
    // exactly what running the bands one by one gives. When every stage of
    // both chains runs the general kernel with no fade going, all of them
    // run in one cascaded two-lane pass; otherwise band after band as a pair.
    static void processChainPair(CAudioFilterBand* const* a, CAudioFilterBand* const* b, int bands, dspblk xa,
                                 dspblk& ya, dspblk xb, dspblk& yb, int n);

    // A block holding the item's numerator then denominator; out keeps its
    // one reference.
    void collectCoeffs(CQDLAXBlockRef& out, const CAudioFilterStackItem& item);

    // The band type of a stored value: halves away from zero.
    static int32_t typeOfValue(double value);

private:
    // Whether every generator parameter has values to read.
    bool hasAllValues() const;
    double readValue(const CAudioParamStorageP* storage, int group, int element, double fallback) const;
    void loadStage(CFilterStage& stage, const CQDLAXBlockRef& coeffs, int count);
    void dropStagesFrom(int count);
};

} // namespace ziq
