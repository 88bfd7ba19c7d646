#include "Audio/Graph/CAudioProcessTerminalBase.h"

#include <cmath>

#include "Audio/CAudioEnv.h"
#include "Audio/Params/CAudioParamAllocDef.h"
#include "Audio/Params/CAudioParamStorageP.h"
#include "Audio/Graph/CAudioProcessDefBase.h"
#include "Core/App/CConsole.h"

namespace ziq {

namespace {

// Far beyond any usable fade, and safe to convert and to add a delay to.
constexpr double MaxXfadeSamples = double(1 << 28);

int32_t fadeSamplesFor(double seconds, double rate)
{
    const double n = std::floor(seconds * rate + 0.5); // halves away from zero
    // A fade needs at least one sample: the curve divides by its length.
    if (!(n >= 1.0))
        return 1;
    return n > MaxXfadeSamples ? int32_t(MaxXfadeSamples) : int32_t(n);
}

} // namespace

CAudioProcessTerminalBase::CAudioProcessTerminalBase() = default;

CAudioProcessTerminalBase::~CAudioProcessTerminalBase()
{
    // Pending timers point at positions; the base frees them without firing.
    fadingModules.clear();
    releaseMixBlocks();
    modules.clear();
    spareModules.clear();
}

long CAudioProcessTerminalBase::init()
{
    maxParamIndex = -1;
    moduleParams.clear();
    if (def) {
        // Sized once: the base keeps the addresses of the changed-groups words.
        moduleParams.setItemCount(def->paramAllocs.getItemCount());
        int i = 0;
        for (auto it = def->paramAllocs.begin(); it != def->paramAllocs.end(); ++it, ++i) {
            const CAudioParamAllocDef* alloc = it->value;
            ModuleParam& p = moduleParams[i];
            p = ModuleParam();
            p.index = it->key;
            if (alloc) {
                p.isSmoothUpdate = alloc->isSmoothUpdate;
                p.useAllGroups = alloc->useAllGroups;
            }
            if (p.index > maxParamIndex)
                maxParamIndex = p.index;
            if (alloc)
                allocateParam(alloc, p.storage, &p.changedGroups);
        }
        xfadeLength = def->getDoubleAttribute("xfade-length");
    }
    if (!(xfadeLength >= MinXfadeLength))
        xfadeLength = MinXfadeLength;
    processSeqCount = 0;
    isProcessSeqDirty = false;
    return 0;
}

void CAudioProcessTerminalBase::regModuleParam(int index, CAudioParamStorageP*& storage)
{
    for (int i = 0; i < moduleParams.getItemCount(); ++i)
        if (moduleParams[i].index == index) {
            storage = moduleParams[i].storage;
            return;
        }
    CConsole::logLine(name ? *name : CString::EmptyString, "regModuleParam error %i", index);
}

CAudioModule* CAudioProcessTerminalBase::takeModule()
{
    CAudioModule* m;
    const int n = spareModules.getItemCount();
    if (n > 0) {
        m = spareModules[n - 1].detach();
        spareModules.erase(n - 1);
    } else {
        m = makeModule();
    }
    setAllParamFlags(*m, false);
    m->isConfigChanged = false;
    m->isParamChanged = false;
    return m;
}

CAudioModule* CAudioProcessTerminalBase::makeModule()
{
    CAudioModule* m = allocateModule();
    m->owner = this;
    m->dspContext = dspContext;
    m->blockManager = blockManager;
    m->stackIndex = stackIndex;
    m->setParamFlagCount(maxParamIndex + 1);
    m->regParam0();
    return m;
}

bool CAudioProcessTerminalBase::canCrossfade() const
{
    if (def && def->isSmoothUpdate)
        return true;
    for (int j = 0; j < moduleParams.getItemCount(); ++j)
        if (moduleParams[j].isSmoothUpdate)
            return true;
    return false;
}

void CAudioProcessTerminalBase::reserveForCrossfades()
{
    if (!canCrossfade())
        return;
    const int positions = modules.getItemCount();
    while (spareModules.getItemCount() < positions)
        spareModules.add().reset(makeModule());
    // Every module may come to lie among the spares.
    spareModules.reserve(spareModules.getItemCount() + 2 * positions);
    fadingModules.reserve(positions);
    processSeq.updateCapacity(2 * positions + 1);
    reserveInternalEvents(positions);
    for (int i = 0; i < positions; ++i)
        modules[i].fadeOsc.reserve(modules[i].module->outputCount);
    reserveMixBlocks();
    // The run length in force keeps the spare blocks on the manager's list it
    // had before the mixes got their own: a filter chain's joint run after a
    // band's change can take a block more than the runs before it met. Once
    // for each class: the set-ups before and at the host's rate would
    // otherwise list them twice.
    if (blockManager && blockLength > 0) {
        const int c = CDSPBlockManager::sizeClassOf(blockLength);
        const uint64_t bit = c < 64 ? uint64_t(1) << c : 0;
        if (mixPerClass > sparePerClass) {
            // More per class now: every class stocked before gets the rest.
            for (int k = 0; k < 64; ++k)
                if (spareClasses & (uint64_t(1) << k))
                    blockManager->stockBlocks((k + 1) * (CDSPBlockManager::ClassBytes / int(sizeof(double))),
                                              mixPerClass - sparePerClass);
            sparePerClass = mixPerClass;
        }
        if (!bit || !(spareClasses & bit))
            blockManager->stockBlocks(blockLength, mixPerClass);
        spareClasses |= bit;
    }
}

namespace {

constexpr int ClassSamples = CDSPBlockManager::ClassBytes / int(sizeof(double));

} // namespace

void CAudioProcessTerminalBase::reserveMixBlocks()
{
    if (!blockManager)
        return;
    int perClass = 0;
    for (int i = 0; i < modules.getItemCount(); ++i)
        // The outgoing module's blocks and the mix's, beside the new ones.
        perClass += 2 * modules[i].module->outputCount + 1;
    // Runs never pass the core's limit for the host's declared maximum.
    const int limit = env && env->audioEnv ? int(env->audioEnv->maxRunLength) : CAudioEnv::MaxSubBlock;
    const int longest = blockLength > limit ? blockLength : limit;
    const int lastClass = CDSPBlockManager::sizeClassOf(longest);
    const int classes = (lastClass < CDSPBlockManager::ClassCount ? lastClass : CDSPBlockManager::ClassCount - 1) + 1;
    if (perClass <= mixPerClass && classes <= mixClasses)
        return;
    // With as many per class, the classes held keep their blocks and only
    // the new ones are stocked; released, they would lie unused on the list.
    const int heldClasses = perClass <= mixPerClass ? mixClasses : 0;
    if (heldClasses == 0)
        releaseMixBlocks();
    mixPerClass = perClass > mixPerClass ? perClass : mixPerClass;
    mixClasses = classes > mixClasses ? classes : mixClasses;
    mixBlocks.setItemCount(mixClasses * mixPerClass);
    for (int c = heldClasses; c < mixClasses; ++c) {
        // New blocks, not those the graph's own passes left on the list.
        const int length = (c + 1) * ClassSamples;
        blockManager->stockBlocks(length, mixPerClass);
        for (int k = 0; k < mixPerClass; ++k)
            mixBlocks[c * mixPerClass + k] = blockManager->allocateBlock(length);
    }
}

void CAudioProcessTerminalBase::releaseMixBlocks()
{
    for (int i = 0; i < mixBlocks.getItemCount(); ++i) {
        mixBlocks[i].release();
        mixBlocks[i] = dspblk();
    }
    mixBlocks.setItemCount(0);
    lentClass = -1;
}

void CAudioProcessTerminalBase::lendMixBlocks()
{
    if (fadingModules.isEmpty() || lentClass >= 0 || blockLength <= 0)
        return;
    const int c = CDSPBlockManager::sizeClassOf(blockLength);
    if (c >= mixClasses)
        return;
    for (int k = 0; k < mixPerClass; ++k) {
        dspblk& block = mixBlocks[c * mixPerClass + k];
        block.release();
        block = dspblk();
    }
    lentClass = c;
}

void CAudioProcessTerminalBase::takeBackMixBlocks()
{
    if (lentClass < 0)
        return;
    // What the fade took is back on the list by now, but only listed blocks
    // are taken: none is made on the audio thread. A slot left empty lends
    // nothing next time and is filled again by a later take-back.
    const int length = (lentClass + 1) * ClassSamples;
    for (int k = 0; k < mixPerClass; ++k)
        mixBlocks[lentClass * mixPerClass + k] = blockManager->takeFreeBlock(length);
    lentClass = -1;
}

void CAudioProcessTerminalBase::retireModule(CAudioModule* module)
{
    if (!module)
        return;
    module->releaseOutputs();
    spareModules.add().reset(module);
}

void CAudioProcessTerminalBase::setAllParamFlags(CAudioModule& m, bool value) const
{
    for (int i = 0; i < moduleParams.getItemCount(); ++i)
        m.setParamFlag(moduleParams[i].index, value);
}

void CAudioProcessTerminalBase::updateAllParams(CAudioModule& m) const
{
    setAllParamFlags(m, true);
    m.isConfigChanged = true;
    m.isParamChanged = true;
    m.update();
    setAllParamFlags(m, false);
    m.isConfigChanged = false;
    m.isParamChanged = false;
}

bool CAudioProcessTerminalBase::isConcerned(const ModuleParam& p, const CAudioModule& m) const
{
    if (p.useAllGroups)
        return true;
    const bool perGroup = p.storage && p.storage->isInfoSet && !p.storage->info.isSingleGroup;
    const int g = perGroup ? m.channelGroup : 0;
    return (uint32_t(p.changedGroups) >> (unsigned(g) & 31u)) & 1u;
}

namespace {

// Output descriptors of a module from the blocks its inputs refer to.
void setOutputsFromInputs(CAudioModule& m, int32_t latency)
{
    m.outputCount = m.inputCount;
    for (int i = 0; i < m.inputCount; ++i) {
        const CAudioBlock* b = m.inputs[i] ? *m.inputs[i] : nullptr;
        CAudioBlock& o = m.outputs[i];
        o.channel = b ? b->channel : (m.channel >= 0 ? m.channel : i);
        o.channelGroup = b ? b->channelGroup : m.channelGroup;
        o.latency = latency;
    }
}

} // namespace

void CAudioProcessTerminalBase::updateModules()
{
    CInputPort& port = *mainInput;
    int where[MaxChannels];
    int groupOf[MaxChannels] = {};
    for (int& w : where)
        w = -1;
    const int channelCount = port.channelCount < MaxChannels ? port.channelCount : MaxChannels;
    for (int k = 0; k < channelCount; ++k) {
        const int c = port.channels[k].channel;
        if (c >= 0 && c < MaxChannels) {
            where[c] = k;
            groupOf[c] = port.channels[k].channelGroup;
        }
    }

    CAudioModule* made[MaxChannels];
    int madeCount = 0;
    const bool whole = def && def->isTerminalWhole;
    if (!whole) {
        bool served[MaxChannels] = {};
        for (int i = 0; i < modules.getItemCount();) {
            CModule& e = modules[i];
            const int c = e.module->channel;
            if (c < 0 || c >= MaxChannels || where[c] < 0 || served[c]) {
                retireModule(e.module.detach());
                retireModule(e.oldModule.detach());
                modules.erase(i);
                isProcessSeqDirty = true;
                continue;
            }
            e.module->channelGroup = groupOf[c];
            served[c] = true;
            ++i;
        }
        for (int c = 0; c < MaxChannels; ++c) {
            if (where[c] < 0 || served[c])
                continue;
            CModule& e = modules.add();
            CAudioModule* m = takeModule();
            e.module.reset(m);
            m->channelGroup = groupOf[c];
            m->channel = c;
            made[madeCount++] = m;
            isProcessSeqDirty = true;
        }
        for (int i = 0; i < modules.getItemCount(); ++i) {
            CAudioModule& m = *modules[i].module;
            m.inputs[0] = &port.channelBlocks[where[m.channel]];
            m.inputCount = 1;
        }
    } else {
        if (modules.isEmpty()) {
            CModule& e = modules.add();
            CAudioModule* m = takeModule();
            e.module.reset(m);
            m->channelGroup = groupIndex;
            m->channel = -1;
            made[madeCount++] = m;
            isProcessSeqDirty = true;
        }
        CAudioModule& m = *modules[0].module;
        const int n = channelCount < CAudioModule::MaxInputs ? channelCount : CAudioModule::MaxInputs;
        for (int k = 0; k < n; ++k)
            m.inputs[k] = &port.channelBlocks[k];
        for (int k = n; k < CAudioModule::MaxInputs; ++k)
            m.inputs[k] = nullptr;
        m.inputCount = n;
    }

    for (int i = 0; i < modules.getItemCount(); ++i) {
        CAudioModule& m = *modules[i].module;
        m.sampleRate = inputSampleRate;
        m.latency = inputLatency;
        setOutputsFromInputs(m, inputLatency);
    }
    for (int i = 0; i < madeCount; ++i)
        made[i]->init();
}

bool CAudioProcessTerminalBase::startCrossfade(CModule& entry)
{
    retireModule(entry.oldModule.detach());
    CAudioModule* old = entry.module.detach();
    entry.oldModule.reset(old);
    CAudioModule* m = takeModule();
    entry.module.reset(m);
    isBlockListDirty = true;
    isProcessSeqDirty = true;

    m->inputCount = old->inputCount;
    m->channel = old->channel;
    m->channelGroup = old->channelGroup;
    for (int i = 0; i < CAudioModule::MaxInputs; ++i)
        m->inputs[i] = old->inputs[i];
    m->sampleRate = old->sampleRate;
    m->latency = old->latency;
    setOutputsFromInputs(*m, old->latency);

    m->init();
    updateAllParams(*m);

    bool compatible = m->outputCount == old->outputCount;
    for (int i = 0; compatible && i < m->outputCount; ++i) {
        const CAudioBlock& a = m->outputs[i];
        const CAudioBlock& b = old->outputs[i];
        if (a.channel != b.channel || a.channelGroup != b.channelGroup)
            compatible = false;
        else if (a.latency != b.latency)
            isOutputConfigDirty = true;
    }
    entry.fadeOsc.setItemCount(0);
    // Without a sample rate no audio time passes and the fade's timer would
    // never run out, parking every later change: the fresh module takes over.
    const bool hasRate = inputSampleRate > 0.0;
    if (!compatible || !hasRate) {
        retireModule(entry.oldModule.detach());
        entry.isFading = false;
        entry.isUpdatePending = false;
        // Other channels or groups: the downlinks must learn them.
        if (!compatible)
            isOutputConfigDirty = true;
        return false;
    }

    entry.isFading = true;
    entry.isFadeDone = false;
    entry.isUpdatePending = false;
    const int n = xfadeSamples > 0 ? xfadeSamples : 1;
    const double w = M_PI / double(n);
    CFadeOsc osc;
    osc.y = 0.5;
    osc.yPrev = 0.5 * std::sin(M_PI / 2.0 - w);
    osc.coef = 2.0 * std::cos(w);
    for (int i = 0; i < m->outputCount; ++i)
        entry.fadeOsc.add(osc);

    int32_t latest = 0;
    for (int i = 0; i < m->outputCount; ++i)
        if (m->outputs[i].latency > latest)
            latest = m->outputs[i].latency;
    entry.fadeDelay = latest > inputLatency ? latest - inputLatency : 0;
    entry.fadeRemaining = n;
    addInternalEvent(double(entry.fadeDelay + n) / inputSampleRate, &entry.isFadeDone);
    return true;
}

void CAudioProcessTerminalBase::processCrossfade(CModule& entry)
{
    CAudioModule* m = entry.module.get();
    CAudioModule* o = entry.oldModule.get();
    if (!m || !o)
        return;
    if (entry.fadeDelay <= 0 && entry.fadeRemaining <= 0) {
        // The mix is over: the current module's blocks stand as they are.
        o->releaseOutputs();
        return;
    }
    const int n = blockLength;
    const int preRoll = entry.fadeDelay < n ? (entry.fadeDelay > 0 ? entry.fadeDelay : 0) : n;
    const int mixed =
        entry.fadeRemaining < n - preRoll ? (entry.fadeRemaining > 0 ? entry.fadeRemaining : 0) : n - preRoll;
    dspblk targets[CAudioModule::MaxOutputs];
    if (!takeMixTargets(*m, targets)) {
        // No block for the mix and none may be made here: the fresh module
        // takes over at once, as a change without a fade would.
        o->releaseOutputs();
        entry.fadeDelay = 0;
        entry.fadeRemaining = 0;
        return;
    }
    for (int ch = 0; ch < m->outputCount; ++ch) {
        const dspblk fresh = targets[ch];
        double* out = fresh.getData();
        // A module that left no block contributes silence.
        const double* cur = m->outputs[ch].data.getData();
        const double* prev = ch < o->outputCount ? o->outputs[ch].data.getData() : nullptr;
        int s = 0;
        for (; s < preRoll; ++s)
            out[s] = prev ? prev[s] : 0.0;
        if (ch < entry.fadeOsc.getItemCount()) {
            CFadeOsc& f = entry.fadeOsc[ch];
            double y = f.y;
            double yPrev = f.yPrev;
            for (int k = 0; k < mixed; ++k, ++s) {
                out[s] = (0.5 - y) * (cur ? cur[s] : 0.0) + (0.5 + y) * (prev ? prev[s] : 0.0);
                const double next = f.coef * y - yPrev;
                yPrev = y;
                y = next;
            }
            f.y = y;
            f.yPrev = yPrev;
        }
        for (; s < n; ++s)
            out[s] = cur ? cur[s] : 0.0;
        if (fresh == m->outputs[ch].data)
            continue;
        m->outputs[ch].data.release();
        m->outputs[ch].data = fresh;
    }
    o->releaseOutputs();
    entry.fadeDelay -= preRoll;
    entry.fadeRemaining -= mixed;
}

bool CAudioProcessTerminalBase::takeMixTargets(const CAudioModule& m, dspblk* targets)
{
    for (int ch = 0; ch < m.outputCount; ++ch) {
        const dspblk cur = m.outputs[ch].data;
        // Sample by sample the mix reads a sample before it writes it: a
        // block the module alone holds takes the mix in place.
        if (cur && cur.getRefCount() == 1) {
            targets[ch] = cur;
            continue;
        }
        // A block held elsewhere too (an input handed on) stays as it is.
        targets[ch] = blockManager->takeFreeBlock(blockLength);
        if (targets[ch])
            continue;
        for (int k = 0; k < ch; ++k)
            if (!(targets[k] == m.outputs[k].data))
                targets[k].release();
        return false;
    }
    return true;
}

void CAudioProcessTerminalBase::processCrossfades()
{
    for (int i = 0; i < fadingModules.getItemCount(); ++i)
        processCrossfade(*fadingModules[i]);
    takeBackMixBlocks();
}

void CAudioProcessTerminalBase::publishModuleBlocks()
{
    for (int i = 0; i < moduleBlockCount; ++i) {
        CAudioBlock* b = moduleBlocks[i];
        const dspblk data = b->data;
        b->data = dspblk();
        if (data)
            publishOutputBlock(b->channel, data, true);
    }
}

void CAudioProcessTerminalBase::findBlockPtrs(const CAudioBlock*** out, const CAudioBlock*** ref, int count, int port)
{
    CInputPort* p = findInputPort(port);
    for (int i = 0; i < count; ++i)
        out[i] = nullptr;
    if (!p)
        return;
    const int channels = p->channelCount < MaxChannels ? p->channelCount : MaxChannels;
    for (int i = 0; i < count; ++i) {
        const CAudioBlock* r = ref[i] ? *ref[i] : nullptr;
        if (!r)
            continue;
        for (int k = 0; k < channels; ++k)
            if (p->channels[k].channel == r->channel && p->channels[k].channelGroup == r->channelGroup) {
                out[i] = &p->channelBlocks[k];
                break;
            }
        if (count == 1 && !out[0])
            for (int k = 0; k < channels; ++k)
                if (p->channels[k].channelGroup == r->channelGroup)
                    out[0] = &p->channelBlocks[k];
    }
}

void CAudioProcessTerminalBase::updateProcessSeq()
{
    isProcessSeqDirty = false;
    int n = 0;
    for (int i = 0; i < modules.getItemCount(); ++i)
        n += modules[i].isFading && modules[i].oldModule ? 2 : 1;
    processSeq.updateCapacity(n + 1);
    int k = 0;
    for (int i = 0; i < modules.getItemCount(); ++i) {
        CModule& e = modules[i];
        processSeq[k++] = e.module.get();
        if (e.isFading && e.oldModule)
            processSeq[k++] = e.oldModule.get();
    }
    processSeq[k] = nullptr;
    processSeqCount = k;
}

void CAudioProcessTerminalBase::rebuildModuleBlocks()
{
    int k = 0;
    for (int i = 0; i < modules.getItemCount(); ++i) {
        CAudioModule& m = *modules[i].module;
        for (int o = 0; o < m.outputCount && k < MaxModuleBlocks; ++o)
            moduleBlocks[k++] = &m.outputs[o];
    }
    for (int j = k; j < MaxModuleBlocks; ++j)
        moduleBlocks[j] = nullptr;
    moduleBlockCount = k;
}

void CAudioProcessTerminalBase::publishOutputConfig()
{
    rebuildModuleBlocks();
    CAudioBlock config[MaxModuleBlocks];
    for (int i = 0; i < moduleBlockCount; ++i) {
        config[i].channel = moduleBlocks[i]->channel;
        config[i].channelGroup = moduleBlocks[i]->channelGroup;
        config[i].latency = moduleBlocks[i]->latency;
    }
    setOutputConfig(inputSampleRate, config, moduleBlockCount);
}

void CAudioProcessTerminalBase::endCrossfade(CModule& entry, bool applyPending)
{
    entry.isFading = false;
    entry.fadeOsc.setItemCount(0);
    entry.fadeDelay = 0;
    entry.fadeRemaining = 0;
    retireModule(entry.oldModule.detach());
    isProcessSeqDirty = true;
    if (applyPending && entry.isUpdatePending && entry.module)
        updateAllParams(*entry.module);
    entry.isUpdatePending = false;
}

void CAudioProcessTerminalBase::endAllCrossfades(bool applyPending)
{
    for (int i = 0; i < fadingModules.getItemCount(); ++i)
        endCrossfade(*fadingModules[i], applyPending);
    fadingModules.clear();
}

void CAudioProcessTerminalBase::updateAfterConfigChange()
{
    // Every module is updated below, so a change that waited is applied too.
    endAllCrossfades(false);
    updateModules();
    isOutputConfigDirty = true;
    clearInternalEvents();
    xfadeSamples = fadeSamplesFor(xfadeLength, inputSampleRate);
    // No fade on a configuration change: every module reads every parameter.
    for (int i = 0; i < modules.getItemCount(); ++i)
        updateAllParams(*modules[i].module);
    reserveForCrossfades();
}

void CAudioProcessTerminalBase::updateAfterParamChange()
{
    bool smooth = def && def->isSmoothUpdate;
    bool changed = false;
    for (int j = 0; j < moduleParams.getItemCount(); ++j) {
        const ModuleParam& p = moduleParams[j];
        if (p.changedGroups == 0)
            continue;
        changed = true;
        for (int i = 0; i < modules.getItemCount(); ++i) {
            CAudioModule& m = *modules[i].module;
            if (!isConcerned(p, m))
                continue;
            m.setParamFlag(p.index, true);
            m.isParamChanged = true;
        }
        if (p.isSmoothUpdate)
            smooth = true;
    }
    if (changed) {
        for (int i = 0; i < modules.getItemCount(); ++i) {
            CModule& e = modules[i];
            CAudioModule& m = *e.module;
            if (!m.isParamChanged)
                continue;
            if (!smooth) {
                m.update();
            } else if (e.isFading) {
                // The new values wait for the running fade.
                e.isUpdatePending = true;
            } else if (startCrossfade(e)) {
                fadingModules.add(&e);
            }
        }
        for (int i = 0; i < modules.getItemCount(); ++i) {
            CModule& e = modules[i];
            for (CAudioModule* m : {e.module.get(), e.oldModule.get()})
                if (m) {
                    setAllParamFlags(*m, false);
                    m->isParamChanged = false;
                }
        }
    }
    for (int i = 0; i < fadingModules.getItemCount();) {
        CModule& e = *fadingModules[i];
        if (!e.isFadeDone) {
            ++i;
        } else if (!e.isUpdatePending) {
            endCrossfade(e, false);
            fadingModules.erase(i);
        } else if (startCrossfade(e)) {
            ++i;
        } else {
            fadingModules.erase(i);
        }
    }
}

void CAudioProcessTerminalBase::update()
{
    if (isInputConfigChanged)
        updateAfterConfigChange();
    else
        updateAfterParamChange();
    if (isOutputConfigDirty) {
        isOutputConfigDirty = false;
        isBlockListDirty = false;
        publishOutputConfig();
    } else if (isBlockListDirty) {
        isBlockListDirty = false;
        rebuildModuleBlocks();
    }
    if (isProcessSeqDirty)
        updateProcessSeq();
}

void CAudioProcessTerminalBase::clear()
{
    CAudioProcessBase::clear();
    // The core's set-up ends with a clear: a longer run limit than the
    // blocks were stocked for gets its classes now, off the audio thread.
    if (mixPerClass > 0 && env && env->audioEnv && env->audioEnv->isSettingUp)
        reserveMixBlocks();
    clearInternalEvents();
    for (int i = 0; i < modules.getItemCount(); ++i)
        modules[i].module->clear();
    // A change that waited for a fade is applied now rather than lost.
    endAllCrossfades(true);
    if (isProcessSeqDirty)
        updateProcessSeq();
}

} // namespace ziq
