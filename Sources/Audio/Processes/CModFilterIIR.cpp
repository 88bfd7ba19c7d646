#include "Audio/Processes/CModFilterIIR.h"

#include "Audio/Params/CAudioParamAllocDef.h"
#include "Audio/Graph/CAudioProcessPortData.h"
#include "Core/CConsole.h"
#include "Core/CObjectCreate.h"
#include "Core/CSystem.h"

namespace ziq {

namespace {

// Slots of the definition that are no generator parameter.
bool isGeneratorParam(const CString& name)
{
    return !(name == "count" || name == "index" || name == "points");
}

} // namespace

void CModFilterIIRModule::regParam0()
{
    bindParam(SlotType, band.typeStorage, typeChanged);
}

long CModFilterIIRModule::init()
{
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
        if (err)
            CSystem::echoErrorCodeInfo(err);
        band.genArray = array.get();
    }
    if (!band.genArray) {
        const CString text = def ? def->getStringAttribute("gen-array") : CString();
        CConsole::logLine(processName, "The 'gen-array' '%s' not found.", text.convertToASCII().c_str());
    }
    if (!def)
        return 0;
    // Ascending slot order: the map is ordered by index.
    for (const auto& node : def->paramAllocs) {
        const CAudioParamAllocDef* alloc = node.value;
        if (!alloc || !isGeneratorParam(*alloc->paramName))
            continue;
        CAudioParamStorageP* storage = nullptr;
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
    if (outputCount < 1)
        return;
    CAudioProcessPortData::storeData(outputs[0], band.process(getInputData(0), blockLength));
}

void CModFilterIIRModule::processPair(CModFilterIIRModule& a, CModFilterIIRModule& b)
{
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
    if (blockLength > 0) {
        // The modules read only the terminal's inputs, never each other.
        int i = 0;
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
        processCrossfades();
        publishModuleBlocks();
    }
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
