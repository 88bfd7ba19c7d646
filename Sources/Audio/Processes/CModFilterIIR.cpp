/*
 * Runs IIR filter modules, one per channel, over the terminal's block. Each module binds slot 0 to
 * its band type in regParam0 and, only once, the definition's other slots as generator parameters
 * in init; update, clear and process forward to its band. The terminal runs its process sequence
 * two modules at a time through the band's pair kernel, with an odd last module run alone, between
 * acquiring and releasing its input. processChain checks whether a chain of such terminals can be
 * run in one pass per pair; if not, each level processes on its own.
 */
#include "Audio/Processes/CModFilterIIR.h"

#include "Audio/Params/CAudioParamAllocDef.h"
#include "Audio/Graph/CAudioProcessPortData.h"
#include "Core/App/CConsole.h"
#include "Core/App/CSystem.h"
#include "Core/Objects/CObjectCreate.h"

namespace ziq {

namespace {

// Slots of the definition that are no generator parameter.
bool isGeneratorParam(const CString& name)
{
    // Only these three names are excluded; any other name counts as a generator parameter.
    return !(name == "count" || name == "index" || name == "points");
}

} // namespace

void CModFilterIIRModule::regParam0()
{
    bindParam(SlotType, band.typeStorage, typeChanged);
}

long CModFilterIIRModule::init()
{
    // Later calls return 0 without binding again, so a reused module keeps the slots it bound
    // first.
    if (!isInitPending)
        return 0;
    isInitPending = false;
    band.context = dspContext;
    band.blockManager = blockManager;
    const CAudioProcessDefBase* def = owner ? owner->def : nullptr;
    const CString& processName = owner && owner->name ? *owner->name : CString::EmptyString;
    if (def) {
        cptr<const CAudioFilterGenArray*> array;
        long err = def->findObjectByAttr(array, "gen-array", false);
        // A lookup error is only echoed; init still goes on and returns 0.
        if (err)
            CSystem::echoErrorCodeInfo(err);
        band.genArray = array.get();
    }
    // A missing array is logged with the attribute's text, or an empty text without a definition,
    // and the generator slots are still bound.
    if (!band.genArray) {
        const CString text = def ? def->getStringAttribute("gen-array") : CString();
        CConsole::logLine(processName, "The 'gen-array' '%s' not found.", text.convertToASCII().c_str());
    }
    if (!def)
        return 0;
    // Ascending slot order: the map is ordered by index.
    for (const auto& node : def->paramAllocs) {
        const CAudioParamAllocDef* alloc = node.value;
        // Null allocations and the excluded names are skipped.
        if (!alloc || !isGeneratorParam(*alloc->paramName))
            continue;
        CAudioParamStorageP* storage = nullptr;
        // The storage pointer goes to bindParam by reference and is then handed to the band under
        // the slot's name.
        bindParam(alloc->index, storage, paramsChanged);
        band.addParam(*alloc->paramName, storage);
    }
    return 0;
}

void CModFilterIIRModule::update()
{
    band.update(sampleRate, channelGroup, stackIndex, isConfigChanged);
}

void CModFilterIIRModule::clear()
{
    band.clear();
}

void CModFilterIIRModule::process()
{
    // A module without an output produces nothing for the block.
    if (outputCount < 1)
        return;
    CAudioProcessPortData::storeData(outputs[0], band.process(getInputData(0), blockLength));
}

void CModFilterIIRModule::processPair(CModFilterIIRModule& a, CModFilterIIRModule& b)
{
    // runModules gives both modules the same block length, so a length mismatch can only come from
    // another caller; any failed condition falls back to two separate steps.
    if (a.outputCount < 1 || b.outputCount < 1 || a.blockLength != b.blockLength) {
        a.process();
        b.process();
        return;
    }
    dspblk ya;
    dspblk yb;
    CAudioFilterBand::processPair(a.band, a.getInputData(0), ya, b.band, b.getInputData(0), yb, a.blockLength);
    CAudioProcessPortData::storeData(a.outputs[0], ya);
    CAudioProcessPortData::storeData(b.outputs[0], yb);
}

CModFilterIIR::~CModFilterIIR() = default;

void CModFilterIIR::process()
{
    acquireInputData();
    runModules();
    releaseInputData();
}

void CModFilterIIR::runModules()
{
    // With no samples, no mix blocks are lent, nothing crossfades and nothing is published;
    // process still acquires and releases the input.
    if (blockLength <= 0)
        return;
    lendMixBlocks();
    // The modules read only the terminal's inputs, never each other.
    int i = 0;
    // Example: with 5 modules, the pairs (0,1) and (2,3) run here and module 4 runs alone below.
    for (; i + 1 < processSeqCount; i += 2) {
        auto* a = static_cast<CModFilterIIRModule*>(processSeq[i]);
        auto* b = static_cast<CModFilterIIRModule*>(processSeq[i + 1]);
        a->blockLength = blockLength;
        b->blockLength = blockLength;
        CModFilterIIRModule::processPair(*a, *b);
    }
    if (i < processSeqCount) {
        auto* m = static_cast<CModFilterIIRModule*>(processSeq[i]);
        m->blockLength = blockLength;
        m->process();
    }
    // Crossfades run only after every module has stored its output, and before the blocks are
    // published.
    processCrossfades();
    publishModuleBlocks();
}

const void* CModFilterIIR::getChainKind() const
{
    // Only the address is returned; a function-local static has one address, distinct from any
    // other object's, and its value is never read.
    static const char kind = 0;
    return &kind;
}

bool CModFilterIIR::feedsOnly(const CModFilterIIR& next) const
{
    // This level must own exactly one non-null output, and next must have at least two port slots:
    // the first holding that output and the second empty.
    return hasOwnOutputs && outputCount == 1 && outputs[0] && next.portDataObjs.getSize() >= 2 &&
           next.portDataObjs[0] == outputs[0] && !next.portDataObjs[1];
}

bool CModFilterIIR::isPullIdle() const
{
    return inputChangeCount == 0 && !hasEvents && fadingModules.isEmpty() && !mixList &&
           !(delayers.getSize() > 0 && delayers[0]);
}

void CModFilterIIR::processChain(CAudioProcessBase* const* chain, int count)
{
    // MaxLevels bounds the band arrays on the stack; a longer chain fails the joint test and runs
    // level by level.
    constexpr int MaxLevels = 64;
    auto level = [&](int l) { return static_cast<CModFilterIIR*>(chain[l]); };
    // The first level's pull may reconfigure the next one: it comes first.
    acquireInputData();
    // Modules run in pairs with the same channels on every level; every
    // module of the first level has a block to filter.
    bool joint = count > 1 && count <= MaxLevels && blockLength > 0 && fadingModules.isEmpty() &&
                 processSeqCount >= 2 && processSeqCount % 2 == 0;
    for (int i = 0; joint && i < processSeqCount; ++i)
        joint = processSeq[i]->outputCount >= 1 && processSeq[i]->getInputData(0);
    for (int l = 1; joint && l < count; ++l) {
        const CModFilterIIR& p = *level(l);
        // Each later level must also line up position by position with the first: the same channel
        // at each index, and an output to store into.
        joint = p.isPullIdle() && level(l - 1)->feedsOnly(p) && p.processSeqCount == processSeqCount;
        for (int i = 0; joint && i < processSeqCount; ++i)
            joint = p.processSeq[i]->channel == processSeq[i]->channel && p.processSeq[i]->outputCount >= 1;
    }
    // The fallback runs the first level as process() does, then each later level's own process()
    // in chain order.
    if (!joint) {
        runModules();
        releaseInputData();
        for (int l = 1; l < count; ++l)
            chain[l]->process();
        return;
    }
    CModFilterIIR& last = *level(count - 1);
    // Example: with 3 levels and 4 modules, two kernel calls each take three bands per side; only
    // the first level's inputs are read, and only the last level's outputs are stored.
    for (int i = 0; i < processSeqCount; i += 2) {
        CAudioFilterBand* bandsA[MaxLevels];
        CAudioFilterBand* bandsB[MaxLevels];
        for (int l = 0; l < count; ++l) {
            bandsA[l] = &static_cast<CModFilterIIRModule*>(level(l)->processSeq[i])->band;
            bandsB[l] = &static_cast<CModFilterIIRModule*>(level(l)->processSeq[i + 1])->band;
        }
        dspblk ya;
        dspblk yb;
        CAudioFilterBand::processChainPair(bandsA, bandsB, count, processSeq[i]->getInputData(0), ya,
                                           processSeq[i + 1]->getInputData(0), yb, blockLength);
        CAudioProcessPortData::storeData(last.processSeq[i]->outputs[0], ya);
        CAudioProcessPortData::storeData(last.processSeq[i + 1]->outputs[0], yb);
    }
    // The later levels did not pull, so they take the first level's block length here, before the
    // last one publishes.
    for (int l = 1; l < count; ++l)
        level(l)->blockLength = blockLength;
    last.publishModuleBlocks();
    // The first level's inputs are released only now, because the kernel read them for every
    // level.
    releaseInputData();
}

CAudioProcessBase* CModFilterIIRDef::createProcessObject() const
{
    return new CModFilterIIR();
}

CObject* CModFilterIIR_create()
{
    return new CModFilterIIRDef();
}

void CModFilterIIR_registerHandlers(CObjectHandlers& handlers)
{
    CObject::registerHandlers(handlers);
}

} // namespace ziq
