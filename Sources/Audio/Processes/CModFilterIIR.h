#pragma once
// The IIR filter kind ("audio:modFilterIIR", the equaliser's bands): each
// channel runs a cascade of biquad stages designed by the generator its band
// type picks from the definition's "gen-array"; every other slot of the
// definition is a generator parameter, handed over by name.
#include "Audio/Filters/CAudioFilterBand.h"
#include "Audio/Processes/CAudioModule.h"
#include "Audio/Graph/CAudioProcessDefBase.h"
#include "Audio/Graph/CAudioProcessTerminal.h"

namespace ziq {

class CModFilterIIRModule : public CAudioModule {
public:
    enum : int { SlotType = 0 };

    bool typeChanged = false;   // the terminal's flag of slot 0
    bool isInitPending = true;  // init binds once; a reused spare keeps its bindings
    bool paramsChanged = false; // the one flag of every generator slot
    CAudioFilterBand band;      // owns the stages; band.typeStorage is slot 0

    // Binds slot 0, the band type.
    void regParam0() override;
    // Resolves "gen-array" and binds every other slot as a generator
    // parameter (not "count", "index" or "points").
    long init() override;
    void update() override;
    void clear() override;
    // The block step.
    void process();
    // The block step of two modules (two channels) at once, each output as
    // its own process() gives it.
    static void processPair(CModFilterIIRModule& a, CModFilterIIRModule& b);

    void calcFilter() { band.calcFilter(); }
    void collectCoeffs(CQDLAXBlockRef& out, const CAudioFilterStackItem& item) { band.collectCoeffs(out, item); }
};

// Runs its modules two at a time, so a stereo band's channels share one
// kernel pass; otherwise the terminal's block as it stands.
class CModFilterIIR : public CAudioProcessTerminal<CModFilterIIRModule> {
public:
    ~CModFilterIIR() override;
    void process() override;
    const void* getChainKind() const override;
    // Consecutive equaliser levels: when no level but the first has anything
    // to do in its pull (no events, no fades, no new configuration) and each
    // feeds only the next, the first level's inputs run through every band
    // of the chain at once and the last level publishes the outcome; the
    // levels in between publish nothing. Otherwise level after level.
    void processChain(CAudioProcessBase* const* chain, int count) override;

private:
    // The block step between the pull and the release.
    void runModules();
    // Whether `next` takes this level's one output as its only input.
    bool feedsOnly(const CModFilterIIR& next) const;
    // Whether the pull of this level (not the first) would only take its
    // block: nothing to update, fade, delay or mix.
    bool isPullIdle() const;
};

class CModFilterIIRDef : public CAudioProcessDefBase {
public:
    static constexpr char const* Tag = "audio:modFilterIIR";
    CAudioProcessBase* createProcessObject() const override;
};

CObject* CModFilterIIR_create();
void CModFilterIIR_registerHandlers(CObjectHandlers& handlers);

} // namespace ziq
