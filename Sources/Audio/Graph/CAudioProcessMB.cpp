/*
 * Runs a multiband process. init reads the frequency and count parameter names, the low-pass
 * definition (required), the optional pre and high-pass definitions, and the names given to child
 * processes. update applies parameter events; when they or the input configuration changed, it
 * recomputes the band count, rewires the bands and rebuilds processSeq. process, clear and
 * disconnect walk the null-terminated processSeq. Within each band it holds the low-passes, then
 * the pre processes, then the high-passes, then the band process, so each child that feeds another
 * in the band runs before it.
 */
#include "Audio/Graph/CAudioProcessMB.h"

#include "Audio/Params/CAudioEvent.h"
#include "Audio/Graph/CAudioProcessCount.h"
#include "Audio/Graph/CAudioProcessDefBase.h"
#include "Audio/Graph/CAudioProcessStack.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/Objects/CObjectCreate.h"

namespace ziq {

namespace {

// An optional filter definition: no error when it is missing or of
// another kind.
const CAudioProcessDefBase* findOptionalDef(const CAudioProcessDefBase& def, const char* attribute)
{
    const CString& path = def.getStringAttribute(CString(attribute));
    if (path.isEmpty())
        return nullptr;
    return dynamic_cast<const CAudioProcessDefBase*>(def.findObjectInternal(path));
}

} // namespace

CAudioProcessMB::CAudioProcessMB()
{
    // The outputs come from the band processes, which addBand attaches as child outputs.
    hasOwnOutputs = false;
    // A sequence holding a single null lets the process, clear and disconnect loops stop at once
    // before the first update.
    processSeq.reset(1);
    processSeq[0] = nullptr;
}

CAudioProcessMB::~CAudioProcessMB()
{
    // The sequence is emptied before the bands, so it never points at deleted processes.
    processSeq.clear();
    // Each band's processes go with it: band process, high-passes,
    // low-passes, pre processes.
    for (int i = bands.getItemCount() - 1; i >= 0; --i)
        bands.erase(i);
}

long CAudioProcessMB::init()
{
    // Both parameter names are required; a missing definition fails the same way.
    if (!def || !def->multibandFreqParam || def->multibandFreqParam->isEmpty())
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getName(),
                               "@ziqstr_CAudioProcessMB_init_NoMBFreqParamDefined No 'multiband-freq-param' "
                               "attribute defined.");
    if (!def->multibandCountParam || def->multibandCountParam->isEmpty())
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getName(),
                               "@ziqstr_CAudioProcessMB_init_NoMBCountParamDefined No 'multiband-count-param' "
                               "attribute defined.");
    attachParamByName(def->expandParamName(*def->multibandFreqParam, getName()), freqParam, false, true);
    attachParamByName(def->expandParamName(*def->multibandCountParam, getName()), countParam, false, false);
    processSeq.reset(1);
    processSeq[0] = nullptr;
    preDef = findOptionalDef(*def, "multiband-pre");
    cptr<const CAudioProcessDefBase*> lp;
    // The low-pass definition must exist; pre and high-pass definitions may be absent, which
    // changes the wiring in addBandInputPort.
    if (long err = def->findObjectByAttr(lp, CString("multiband-lp"), true))
        return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, getName());
    lpDef = lp.get();
    hpDef = findOptionalDef(*def, "multiband-hp");
    lpName = getName() + ".lp";
    hpName = getName() + ".hp";
    preName = getName() + ".pre";
    bandName = getName() + ".mod";
    return 0;
}

int CAudioProcessMB::countBands(int limit, const double* freqs, int count, int stride, double sampleRate)
{
    // Example: limit 3, freqs [200, 2000, 8000] at 48000 Hz: 200 gives 2 bands, 2000 gives 3, then
    // bands >= limit stops. [500, 300] gives 2, because 300 < 500. f != f stops at NaN.
    int bands = 1;
    double prev = 0.0;
    for (int i = 0; i < count && freqs; ++i) {
        const double f = freqs[i * stride];
        if (bands >= limit || f >= sampleRate / 2 || f < prev || f != f)
            break;
        prev = f;
        ++bands;
    }
    return bands;
}

int CAudioProcessMB::getBandCount() const
{
    const int limit = CAudioProcessCount::getCount(countParam, groupIndex);
    // Without a layout there is a single band, whatever the count parameter says.
    if (!freqParam.isInfoSet)
        return 1;
    const int g = freqParam.info.isSingleGroup ? 0 : groupIndex;
    const int stride = freqParam.info.elementSize;
    // The group's own values are used when set, else the definition's defaults.
    if (const double* values = freqParam.getGroupValues(g))
        return countBands(limit, values, freqParam.getElementCount(g), stride, inputSampleRate);
    return countBands(limit, freqParam.defElements.getData(), freqParam.getDefElementCount(), stride, inputSampleRate);
}

void CAudioProcessMB::update()
{
    bool changed = false;
    for (CAudioEventListItem* item = events.getFirst(); item; item = item->next) {
        CAudioEvent* e = item->event;
        if (!e || !e->param)
            continue;
        // Only events for the two parameters are applied; the rest are dropped when the list is
        // cleared.
        if (e->param == freqParam.param) {
            freqParam.setElements(e->change);
            changed = true;
        } else if (e->param == countParam.param) {
            countParam.setElements(e->change);
            changed = true;
        }
    }
    events.clear();
    // With nothing changed, the current bands and wiring are kept.
    if (!changed && !isInputConfigChanged)
        return;
    const int count = getBandCount();
    usedPorts.clear();
    // Each non-negative port number is marked in usedPorts, with gaps left false; ports 0 and 2
    // give [true, false, true].
    for (int i = 0; i < inputPorts.getItemCount(); ++i) {
        const int p = inputPorts[i].number;
        if (p < 0)
            continue;
        while (usedPorts.getItemCount() <= p)
            usedPorts.add(false);
        usedPorts[p] = true;
    }
    // Existing bands are rewired to the current ports first, keeping their current last-band role;
    // bands added by updateBandCount wire themselves.
    for (int b = 0; b < bands.getItemCount(); ++b)
        updateBandInputPorts(bands[b], b == bands.getItemCount() - 1, usedPorts);
    updateBandCount(count);
    updateProcessSeq();
}

void CAudioProcessMB::updateProcessSeq()
{
    int n = 0;
    for (int b = 0; b < bands.getItemCount(); ++b)
        n += 1 + bands[b].lpProcesses.getItemCount() + bands[b].preProcesses.getItemCount() +
             bands[b].hpProcesses.getItemCount();
    // n counts every possible slot; empty slots are skipped, so k stays at most n and the extra
    // slot holds the terminator.
    processSeq.reset(n + 1);
    int k = 0;
    for (int b = 0; b < bands.getItemCount(); ++b) {
        CBand& band = bands[b];
        for (const CPortProcesses* list : {&band.lpProcesses, &band.preProcesses, &band.hpProcesses})
            for (int p = 0; p < list->getItemCount(); ++p)
                if (CAudioProcessBase* q = at(*list, p))
                    processSeq[k++] = q;
        if (band.process)
            processSeq[k++] = band.process.get();
    }
    processSeq[k] = nullptr;
}

void CAudioProcessMB::process()
{
    acquireInputData();
    releaseInputData();
    for (CAudioProcessBase* const* p = processSeq.getData(); p && *p; ++p)
        (*p)->process();
}

void CAudioProcessMB::clear()
{
    CAudioProcessBase::clear();
    for (CAudioProcessBase* const* p = processSeq.getData(); p && *p; ++p)
        (*p)->clear();
}

void CAudioProcessMB::disconnect()
{
    for (CAudioProcessBase* const* p = processSeq.getData(); p && *p; ++p)
        (*p)->disconnect();
    CAudioProcessBase::disconnect();
}

bool CAudioProcessMB::createProcess(const CAudioProcessDefBase* processDef, const CString* processName,
                                    CProcessKeeper& out, int index)
{
    // A null definition, such as an absent optional filter, empties the slot without an error.
    if (!processDef) {
        out.reset();
        return false;
    }
    if (long err = processDef->createProcess(out, processName, env, groupIndex, index, blockManager, true, true)) {
        // A half-made process is not run: its place stays empty.
        CAudioProcessStack::echoError(err);
        out.reset();
        return false;
    }
    // This is true only when out holds a process.
    return bool(out);
}

} // namespace ziq
