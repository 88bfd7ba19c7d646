/*
 * Turns a set of parameters into a chain of filter stages and runs blocks of samples through that
 * chain, one band at a time or two bands side by side. update reads the type and every parameter
 * for one group and element, and calls calcFilter only when the type or a value has changed or a
 * reset is pending. calcFilter has the type's generator fill the stack with items and gives each
 * item a stage: a new stage gets fresh state through its init function, while an existing stage
 * keeps its state and gets its update function with the new coefficients. process and its paired
 * forms then pass a block through the stages in order, each stage writing a newly allocated block.
 */
#include "Audio/Filters/CAudioFilterBand.h"

#include <cstring>

#include "Audio/DSP/QDLAXBiquadKernels.h"
#include "Core/Text/CRange.h"

namespace ziq {

namespace {

// Stages one cascaded pass takes at most; longer chains run band by band.
constexpr int MaxChainStages = 64;

// True only for a stage that runs the common biquad, has a state block, and is reported steady;
// only such stages may join one cascaded pair call.
bool runsSteadyGeneral(const CAudioFilterBand::CFilterStage& stage)
{
    return stage.run == &QDLAXFunc_fltbiqcommon && stage.state && QDLAX_isBiquadSteady(stage.state.getData());
}

} // namespace

CAudioFilterBand::~CAudioFilterBand()
{
    stack.clear();
    stages.clear();
}

// The name maps to the index the storage is about to get. A repeated name therefore points at the
// later storage, while the earlier one stays in the list and is still read and compared.
void CAudioFilterBand::addParam(const CString& name, CAudioParamStorageP* storage)
{
    paramNames[name] = paramStorages.getItemCount();
    paramStorages.add(storage);
}

int32_t CAudioFilterBand::typeOfValue(double value)
{
    return CRange::roundHalfAway(value);
}

// Each element takes size numbers, so element 2 with elementSize 3 reads offset 6. An elementSize
// of zero or less counts as 1, and single-group or single-element storages always read index 0.
double CAudioFilterBand::readValue(const CAudioParamStorageP* storage, int group, int element, double fallback) const
{
    if (!storage || !storage->isInfoSet)
        return fallback;
    // The first number of the element, as every module reads its slots.
    const int size = storage->info.elementSize > 0 ? storage->info.elementSize : 1;
    return storage->getElementValue(storage->info.isSingleGroup ? 0 : group,
                                    (storage->info.isSingleElement ? 0 : element) * size, fallback);
}

// With no storages this returns true.
bool CAudioFilterBand::hasAllValues() const
{
    for (int i = 0; i < paramStorages.getItemCount(); ++i)
        if (!paramStorages[i] || !paramStorages[i]->isInfoSet)
            return false;
    return true;
}

// Only ever shrinks the stages: a count above the current size leaves them as they are.
void CAudioFilterBand::dropStagesFrom(int count)
{
    stages.setItemCount(count < stages.getItemCount() ? count : stages.getItemCount());
}

void CAudioFilterBand::dropDesign()
{
    stack.clear();
    dropStagesFrom(0);
}

// The rate is stored even when the update stops early; missing values or no generator list leave
// the present design running.
void CAudioFilterBand::update(double rate, int group, int element, bool firstUpdate)
{
    if (firstUpdate) {
        dropDesign();
        isResetPending = true;
    }
    sampleRate = rate;
    if (!hasAllValues() || !genArray)
        return;

    const int32_t type = typeOfValue(readValue(typeStorage, group, element, 0.0));
    const int count = paramStorages.getItemCount();
    bool redesign = false;
    // After a reset, every value is taken as it stands and the design is always rebuilt, with no
    // comparison.
    if (isResetPending) {
        isResetPending = false;
        currentType = type;
        currentGen = genArray->getFilterGenerator(type);
        paramValues.reset(count);
        paramValueCount = count;
        for (int i = 0; i < count; ++i)
            paramValues[i] = readValue(paramStorages[i], group, element, 0.0);
        redesign = true;
    } else {
        // A new type drops every stage, so the stages are built again through init instead of
        // updating state that belongs to the old design.
        if (type != currentType) {
            currentType = type;
            currentGen = genArray->getFilterGenerator(type);
            dropDesign();
            redesign = true;
        }
        for (int i = 0; i < count; ++i) {
            const double v = readValue(paramStorages[i], group, element, 0.0);
            // Written as a negated equality so that a NaN value, which never equals itself, forces
            // a redesign on every update.
            if (!(v == paramValues[i])) {
                paramValues[i] = v;
                redesign = true;
            }
        }
    }
    // Without a generator there are no stages, and process hands the input back unchanged.
    if (!currentGen) {
        dropDesign();
        return;
    }
    if (redesign)
        calcFilter();
}

void CAudioFilterBand::collectCoeffs(CQDLAXBlockRef& out, const CAudioFilterStackItem& item)
{
    out.reset();
    out.reset(blockManager->allocateBlock(item.getCoeffCount()));
    item.collectCoeffs(out.getData());
}

void CAudioFilterBand::loadStage(CFilterStage& stage, const CQDLAXBlockRef& coeffs, int count)
{
    // stateBytes is rounded up to whole doubles, so 12 bytes gives 2; the state block is replaced
    // by a new one before init is scheduled on it.
    stage.state.reset(blockManager->allocateBlock((stage.stateBytes + 7) / 8));
    context->scheduleFunctionVal1w1r(*stage.init, count, sampleRate, stage.state.get(), coeffs.get());
}

void CAudioFilterBand::calcFilter()
{
    stack.clear();
    if (!currentGen)
        return;
    const CAudioFilterGen::CParams params{&paramNames, paramValues.getData(), paramValueCount};
    currentGen->generate(stack, sampleRate, params, context);
    const int items = stack.getItemCount();
    // A single item without a descriptor drops the whole design, so that no partial chain runs.
    for (int i = 0; i < items; ++i)
        if (!stack[i].descr) {
            dropDesign();
            return;
        }
    // A stage per item, no more: what the design no longer has passes.
    dropStagesFrom(items);
    for (int i = 0; i < items; ++i) {
        const CAudioFilterStackItem& item = stack[i];
        CQDLAXBlockRef coeffs;
        collectCoeffs(coeffs, item);
        const int n = item.getCoeffCount();
        // After dropStagesFrom(items), there are at most as many stages as items, so i reaches the
        // stage count only where the chain grows. Stages that already exist keep their state and
        // the init and run functions of the item that made them.
        if (i == stages.getItemCount()) {
            CFilterStage& stage = stages.add();
            stage.init = item.descr->init;
            stage.update = item.descr->update;
            stage.run = item.descr->run;
            stage.stateBytes = item.descr->stateBytes;
            loadStage(stage, coeffs, n);
        } else {
            context->scheduleFunctionVal1w1r(*item.descr->update, n, sampleRate, stages[i].state.get(), coeffs.get());
        }
    }
}

// Re-initialises the state of the first min(stack, stages) stages from the current coefficients,
// leaving the design itself unchanged.
void CAudioFilterBand::clear()
{
    const int n = stack.getItemCount() < stages.getItemCount() ? stack.getItemCount() : stages.getItemCount();
    for (int i = 0; i < n; ++i) {
        CQDLAXBlockRef coeffs;
        collectCoeffs(coeffs, stack[i]);
        loadStage(stages[i], coeffs, stack[i].getCoeffCount());
    }
}

// The result always carries one reference for the caller. A null input becomes a zeroed block of n
// samples, and the caller's own block is never released here.
dspblk CAudioFilterBand::process(dspblk x, int n)
{
    const int count = stages.getItemCount();
    if (count == 0) {
        x.addRef();
        return x;
    }
    bool owned = false; // x is a block made here
    if (!x) {
        x = blockManager->allocateBlock(n);
        std::memset(x.getData(), 0, sizeof(double) * size_t(n > 0 ? n : 0));
        owned = true;
    }
    for (int i = 0; i < count; ++i) {
        dspblk y = blockManager->allocateBlock(n);
        context->scheduleFunctionVal1w2r(*stages[i].run, n, 0.0, y, stages[i].state.get(), x);
        // The intermediate block is let go only after the next stage has been scheduled to read
        // it.
        if (owned)
            x.release();
        x = y;
        owned = true;
    }
    return x;
}

void CAudioFilterBand::processPair(CAudioFilterBand& a, dspblk xa, dspblk& ya, CAudioFilterBand& b, dspblk xb,
                                   dspblk& yb, int n)
{
    const int count = a.stages.getItemCount();
    // Bands whose stage counts differ, or that lack a block manager, run separately.
    if (count == 0 || count != b.stages.getItemCount() || !a.blockManager || !b.blockManager) {
        ya = a.process(xa, n);
        yb = b.process(xb, n);
        return;
    }
    CAudioFilterBand* bands[2] = {&a, &b};
    dspblk x[2] = {xa, xb};
    bool owned[2] = {false, false}; // x[k] is a block made here
    for (int k = 0; k < 2; ++k) {
        if (!x[k]) {
            x[k] = bands[k]->blockManager->allocateBlock(n);
            std::memset(x[k].getData(), 0, sizeof(double) * size_t(n > 0 ? n : 0));
            owned[k] = true;
        }
    }
    for (int i = 0; i < count; ++i) {
        CFilterStage& sa = a.stages[i];
        CFilterStage& sb = b.stages[i];
        dspblk y[2] = {a.blockManager->allocateBlock(n), b.blockManager->allocateBlock(n)};
        // The paired kernel runs at once rather than being scheduled, and only when both stages
        // are steady common biquads.
        if (sa.run == &QDLAXFunc_fltbiqcommon && sb.run == &QDLAXFunc_fltbiqcommon && sa.state && sb.state &&
            QDLAX_isBiquadSteady(sa.state.getData()) && QDLAX_isBiquadSteady(sb.state.getData())) {
            QDLAX_fltbiqcommonPair(n, y[0].getData(), sa.state.getData(), x[0].getData(), y[1].getData(),
                                   sb.state.getData(), x[1].getData());
        } else {
            a.context->scheduleFunctionVal1w2r(*sa.run, n, 0.0, y[0], sa.state.get(), x[0]);
            b.context->scheduleFunctionVal1w2r(*sb.run, n, 0.0, y[1], sb.state.get(), x[1]);
        }
        for (int k = 0; k < 2; ++k) {
            if (owned[k])
                x[k].release();
            x[k] = y[k];
            owned[k] = true;
        }
    }
    ya = x[0];
    yb = x[1];
}

void CAudioFilterBand::processChainPair(CAudioFilterBand* const* a, CAudioFilterBand* const* b, int bands, dspblk xa,
                                        dspblk& ya, dspblk xb, dspblk& yb, int n)
{
    double* statesA[MaxChainStages];
    double* statesB[MaxChainStages];
    int count = 0;
    // Band 0's block managers supply the joint output blocks.
    bool joint = bands > 0 && a[0]->blockManager && b[0]->blockManager;
    for (int l = 0; joint && l < bands; ++l) {
        const int stagesHere = a[l]->stages.getItemCount();
        // Each band's two sides must have equal stage counts, and the flattened chain must fit in
        // MaxChainStages.
        if (stagesHere != b[l]->stages.getItemCount() || count + stagesHere > MaxChainStages) {
            joint = false;
            break;
        }
        for (int i = 0; i < stagesHere; ++i) {
            CFilterStage& sa = a[l]->stages[i];
            CFilterStage& sb = b[l]->stages[i];
            if (!runsSteadyGeneral(sa) || !runsSteadyGeneral(sb)) {
                joint = false;
                break;
            }
            statesA[count] = sa.state.getData();
            statesB[count] = sb.state.getData();
            ++count;
        }
    }
    if (joint && count == 0) {
        // Every band passes: the very blocks, as band by band.
        xa.addRef();
        xb.addRef();
        ya = xa;
        yb = xb;
        return;
    }
    if (joint) {
        // A missing input is silence, as each band takes it.
        dspblk outs[2] = {a[0]->blockManager->allocateBlock(n), b[0]->blockManager->allocateBlock(n)};
        dspblk ins[2] = {xa, xb};
        // For a missing input, the zeroed output block also serves as the cascade's input.
        for (int k = 0; k < 2; ++k)
            if (!ins[k])
                std::memset(outs[k].getData(), 0, sizeof(double) * size_t(n > 0 ? n : 0));
        QDLAX_fltbiqcommonCascadePair(n, count, statesA, statesB, outs[0].getData(),
                                      ins[0] ? ins[0].getData() : outs[0].getData(), outs[1].getData(),
                                      ins[1] ? ins[1].getData() : outs[1].getData());
        ya = outs[0];
        yb = outs[1];
        return;
    }
    // Band by band; each band's output holds one reference, its input is
    // let go once the next band has read it.
    dspblk x[2] = {xa, xb};
    bool owned = false;
    for (int l = 0; l < bands; ++l) {
        dspblk y[2];
        processPair(*a[l], x[0], y[0], *b[l], x[1], y[1], n);
        if (owned) {
            x[0].release();
            x[1].release();
        }
        x[0] = y[0];
        x[1] = y[1];
        owned = true;
    }
    // With no bands, the inputs are returned with an extra reference, as process does for a band
    // without stages.
    if (!owned) {
        x[0].addRef();
        x[1].addRef();
    }
    ya = x[0];
    yb = x[1];
}

} // namespace ziq
