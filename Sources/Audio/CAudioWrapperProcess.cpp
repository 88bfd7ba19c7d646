#include <cmath>
#include <cstring>
#include <limits>

#include "Audio/CAudioEditorLink.h"
#include "Audio/CAudioWrapper.h"
#include "Audio/DSP/CDSPBlockManager.h"
#include "Audio/Graph/CAudioProcessBase.h"
#include "Audio/Params/CAudioEvent.h"
#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Processes/CModOutput.h"
#include "Audio/Visualization/CAudioVizCollector.h"
#include "Platform/CPlatMainLoop.h"
#include "Core/Basics/ZiqAvx2Clone.h"

namespace ziq {

namespace {

// Host samples are not trusted: NaN and infinity enter as silence. A
// comparison rather than a class test, so the copy loops run in vectors.
inline double finiteOrZero(double x)
{
    return std::fabs(x) <= std::numeric_limits<double>::max() ? x : 0.0;
}

// Separate host buffers, the common case; also built for AVX2 and taken
// where the processor has it.
ZIQ_AVX2_CLONE void readSeparate(double* to, double const* from, int length)
{
    for (int k = 0; k < length; ++k)
        to[k] = finiteOrZero(from[k]);
}

ZIQ_AVX2_CLONE void readSeparate(double* to, float const* from, int length)
{
    for (int k = 0; k < length; ++k)
        to[k] = finiteOrZero(double(from[k]));
}

template <class T>
void readChannel(double* to, void* buffer, int channel, int channels, bool interleaved, int done, int length)
{
    T const* from = static_cast<T const*>(buffer);
    if (interleaved) {
        from += size_t(done) * size_t(channels) + size_t(channel);
        for (int k = 0; k < length; ++k, from += channels)
            to[k] = finiteOrZero(double(*from));
    } else {
        readSeparate(to, from + done, length);
    }
}

ZIQ_AVX2_CLONE void writeSeparate(float* to, double const* from, int length)
{
    for (int k = 0; k < length; ++k)
        to[k] = float(from[k]);
}

template <class T>
void writeChannel(void* buffer, double const* from, int channel, int channels, bool interleaved, int at, int length)
{
    T* to = static_cast<T*>(buffer);
    if (interleaved) {
        to += size_t(at) * size_t(channels) + size_t(channel);
        for (int k = 0; k < length; ++k, to += channels)
            *to = T(from ? from[k] : 0.0);
    } else if (from && sizeof(T) == sizeof(double)) {
        std::memcpy(to + at, from, sizeof(double) * size_t(length));
    } else if (from) {
        if constexpr (sizeof(T) == sizeof(float))
            writeSeparate(to + at, from, length);
    } else {
        for (int k = 0; k < length; ++k)
            to[at + k] = T(from ? from[k] : 0.0);
    }
}

} // namespace

bool CAudioWrapper::isMainThreadOutsideBlock()
{
    return CPlatMainLoop::instance().isMainThread() && !CAudioEventList::isInsideBlock();
}

int ExtEventsSortFnAscend(void const* a, void const* b)
{
    int32_t const x = static_cast<CAudioWrapper::CExtEvent const*>(a)->sampleOffset;
    int32_t const y = static_cast<CAudioWrapper::CExtEvent const*>(b)->sampleOffset;
    return x < y ? -1 : (y < x ? 1 : 0);
}

bool CAudioWrapper::addExtEvent(CExtEvent const& event)
{
    if (extEventCount >= extEvents.getSize())
        return false;
    CExtEvent& queued = extEvents[extEventCount++];
    queued = event;
    // An event before the block is due at its start.
    if (queued.sampleOffset < 0)
        queued.sampleOffset = 0;
    return true;
}

void CAudioWrapper::setHostChannelCounts(int mainInputs, int sidechainInputs, int outputs)
{
    // The routing and the port data take no more than these.
    auto within = [](int value, int limit) { return value < 0 ? 0 : (value > limit ? limit : value); };
    sidechainInputs = within(sidechainInputs, MaxSidechainChannels);
    mainInputs = within(mainInputs, MaxOutputChannels);
    outputs = within(outputs, MaxOutputChannels);
    // Only this call writes the counts: unchanged, they need no lock, and
    // the lock is taken only when the host's layout changes.
    if (mainInputs + sidechainInputs == inputChannelCount && sidechainInputs == sidechainChannelCount &&
        outputs == outputChannelCount)
        return;
    CSyncKeeperSpin hold(audioEnv ? &audioEnv->spinLock : nullptr);
    if (mainInputs + sidechainInputs != inputChannelCount || sidechainInputs != sidechainChannelCount ||
        outputs != outputChannelCount)
        isIOConfigChanged = true;
    inputChannelCount = mainInputs + sidechainInputs;
    sidechainChannelCount = sidechainInputs;
    outputChannelCount = outputs;
    if (modOutputTyped)
        modOutputTyped->hostChannelCount = outputs;
}

void CAudioWrapper::setSampleFormats(bool is64, bool interleaved)
{
    isInput64 = isOutput64 = isSidechain64 = is64;
    isInputInterleaved = isOutputInterleaved = isSidechainInterleaved = interleaved;
    if (modOutputTyped) {
        modOutputTyped->isSample64 = is64;
        modOutputTyped->isInterleaved = interleaved;
    }
}

int CAudioWrapper::prepareExtEvents()
{
    // Stable: points of one parameter at one offset keep the host's order.
    for (int i = 1; i < extEventCount; ++i) {
        CExtEvent const moving = extEvents[i];
        int j = i;
        while (j > 0 && ExtEventsSortFnAscend(&extEvents[j - 1], &moving) > 0) {
            extEvents[j] = extEvents[j - 1];
            --j;
        }
        extEvents[j] = moving;
    }
    extEventIndex = 0;
    blockPos = 0;
    return 0;
}

bool CAudioWrapper::dispatchExtEvent(CExtEvent const& event)
{
    if (event.type == CExtEvent::TypeMIDI) {
        handleExtEventMIDI(event);
    } else if (event.type == CExtEvent::TypeAutomation) {
        // A host block takes the lock-free path on whichever thread it runs:
        // the write path's locks are shared with the user-interface thread.
        if (!isMainThreadOutsideBlock())
            return handOverAutomation(event);
        handleExtEventAutomation(event);
    }
    return true;
}

bool CAudioWrapper::handleExtEvents(int& length)
{
    bool applied = false;
    while (extEventIndex < extEventCount) {
        CExtEvent const& event = extEvents[extEventIndex];
        if (event.sampleOffset != blockPos) {
            int const gap = event.sampleOffset - blockPos;
            if (gap < length)
                length = gap;
            break;
        }
        ++extEventIndex;
        if (!dispatchExtEvent(event)) {
            // Behind the processed ones: the slot is free.
            CExtEvent kept = event;
            kept.sampleOffset = 0;
            extEvents[deferredEventCount++] = kept;
            continue;
        }
        applied = true;
    }
    return applied;
}

void CAudioWrapper::readInputChannels(void** buffers, int channels, bool is64, bool interleaved, int firstPortChannel,
                                      int done, int length)
{
    for (int c = 0; c < channels && firstPortChannel + c < CAudioProcessPortData::MaxBlocks; ++c) {
        // Always the longest run's size: one free list serves every run
        // length.
        dspblk block = blockManager->allocateBlock(audioEnv->maxRunLength.load(std::memory_order_relaxed));
        double* to = block.getData();
        void* buffer = buffers ? buffers[interleaved ? 0 : c] : nullptr;
        if (!buffer)
            std::memset(to, 0, sizeof(double) * size_t(length));
        else if (is64)
            readChannel<double>(to, buffer, c, channels, interleaved, done, length);
        else
            readChannel<float>(to, buffer, c, channels, interleaved, done, length);
        CAudioProcessPortData::storeData(inputPortData->blocks[firstPortChannel + c], block);
    }
}

void CAudioWrapper::releaseOutputBlocks()
{
    modOutput->releaseInputData();
}

void CAudioWrapper::writeOutputChannels(void** outputs, int done, int length)
{
    int const channels =
        modOutputTyped->hostChannelCount < MaxOutputChannels ? modOutputTyped->hostChannelCount : MaxOutputChannels;
    bool const is64 = modOutputTyped->isSample64;
    bool const interleaved = modOutputTyped->isInterleaved;
    int fill[MaxOutputChannels] = {};
    modOutput->acquireInputData();
    CAudioProcessBase::CInputPort const* port = modOutput->mainInput;
    int const available = modOutput->blockLength;
    for (int c = 0; port && c < port->channelCount && c < channels; ++c) {
        CAudioBlock const* block = port->channelBlocks[c];
        double const* samples = block ? block->data.getData() : nullptr;
        if (!samples)
            continue;
        int m = length - fill[c];
        if (available < m)
            m = available;
        if (m <= 0)
            continue;
        void* buffer = outputs ? outputs[interleaved ? 0 : c] : nullptr;
        if (buffer) {
            if (is64)
                writeChannel<double>(buffer, samples, c, channels, interleaved, done + fill[c], m);
            else
                writeChannel<float>(buffer, samples, c, channels, interleaved, done + fill[c], m);
        }
        fill[c] += m;
    }
    releaseOutputBlocks();
    for (int c = 0; c < channels; ++c) {
        void* buffer = outputs ? outputs[interleaved ? 0 : c] : nullptr;
        if (!buffer || fill[c] >= length)
            continue;
        if (is64)
            writeChannel<double>(buffer, nullptr, c, channels, interleaved, done + fill[c], length - fill[c]);
        else
            writeChannel<float>(buffer, nullptr, c, channels, interleaved, done + fill[c], length - fill[c]);
    }
}

void CAudioWrapper::processSubBlock(void** inputs, void** outputs, int done, int length)
{
    int const mainChannels = inputChannelCount - sidechainChannelCount;
    readInputChannels(inputs, mainChannels, isInput64, isInputInterleaved, 0, done, length);
    if (sidechainChannelCount > 0)
        readInputChannels(sidechainBuffers, sidechainChannelCount, isSidechain64, isSidechainInterleaved, mainChannels,
                          done, length);
    inputPortData->sampleCount = length;
    // Every block the graph takes was just copied in, non-finite samples
    // already taken as 0: the graph needs no second pass over them.
    inputPortData->isCheckedInput = inputChannelCount >= inputPortData->getKeptBlockCount();
    modMain->process();
    inputPortData->isCheckedInput = false;
    writeOutputChannels(outputs, done, length);
}

void CAudioWrapper::performProcess(void** inputs, void** outputs, int count)
{
    updateIOConfig();
    int32_t const latency = audioEnv->latency;
    vizCollector->updateAttachments();
    // Points the host placed past the block's end still take effect, on its
    // last sample.
    if (count > 0)
        for (int i = 0; i < extEventCount; ++i)
            if (extEvents[i].sampleOffset >= count)
                extEvents[i].sampleOffset = count - 1;
    prepareExtEvents();
    // Blocks are stocked for runs up to this only: a host block longer than
    // the host declared is cut into as many more runs.
    int const maxRun = audioEnv->maxRunLength.load(std::memory_order_relaxed);
    bool first = true;
    int done = 0;
    for (int remaining = count; remaining > 0;) {
        int length = remaining < maxRun ? remaining : maxRun;
        bool const applied = handleExtEvents(length);
        if (applied || first)
            processEnv.paramCollector->distributeEvents();
        first = false;

        processSubBlock(inputs, outputs, done, length);
        remaining -= length;
        blockPos += length;
        done += length;
        audioEnv->songTime += double(length) / audioEnv->sampleRate;
    }
    if (audioEnv->latency != latency) {
        if (isMainThreadOutsideBlock())
            setLatencyChange();
        else
            isLatencyChangePending.store(true, std::memory_order_release);
    }
    finishExtEvents();
}

void CAudioWrapper::setLatencyChange()
{
    isLatencyRead = false;
    writeSingleValue(hostLatencyChangeParam, 1.0, hostLatencyChangeParam);
    if (isHostNotifyEnabled)
        reportLatencyChange(audioEnv->latency);
}

void CAudioWrapper::reportLatencyChange(int samples)
{
    (void)samples;
}

void CAudioWrapper::markLatencyChange()
{
    if (isLatencyRead)
        return;
    isLatencyRead = true;
    writeSingleValue(hostLatencyChangeParam, 0.0, hostLatencyChangeParam);
}

void CAudioWrapper::reserveBlocks()
{
    // Every block the input of one sub-block can take, made now and parked
    // on the free list, so that the first host blocks find them there.
    dspblk held[MaxOutputChannels + MaxSidechainChannels];
    for (dspblk& block : held)
        block = blockManager->allocateBlock(audioEnv->maxRunLength.load(std::memory_order_relaxed));
    for (dspblk& block : held)
        block.release();
}

namespace {

// Samples of one block size class: the runs of the first set-up.
int constexpr RunClassSamples = CDSPBlockManager::ClassBytes / int(sizeof(double));
// Samples of the passes at every class up to the longest run.
int constexpr PrimedSamples = (CAudioEnv::MaxSubBlock / RunClassSamples + 1) * CAudioEnv::MaxSubBlock / 2;

} // namespace

void CAudioWrapper::primeSubBlockLengths()
{
    // Longest first: a pass at one length also leaves blocks of the shorter
    // classes that the graph takes along the way.
    // Stocking is not playing: the song position stays where it was.
    double const songTime = audioEnv->songTime;
    int const limit = audioEnv->maxRunLength.load();
    int primed = 0;
    for (int length = limit; length > 0; length -= RunClassSamples) {
        runSilentPass(length);
        primed += length;
    }
    // As many samples whatever the limit: what runs on through the passes
    // (the noise generators) meets the first host block as it always did.
    while (primed < PrimedSamples) {
        int const length = PrimedSamples - primed < limit ? PrimedSamples - primed : limit;
        runSilentPass(length);
        primed += length;
    }
    audioEnv->songTime = songTime;
    // Nothing of the passes sounds later.
    modMain->clear();
    modOutput->clear();
}

void CAudioWrapper::startProcessing()
{
    {
        CSyncKeeperSpin hold(&audioEnv->spinLock);
        if (audioEnv->isProcessing)
            return;
        audioEnv->isProcessing = true;
    }
    // The first set-up, before any host has spoken, stocks the shortest
    // runs only: a host's own start stocks up to the maximum it declares.
    audioEnv->maxRunLength = audioEnv->isProvisionalSetUp ? RunClassSamples : hostRunLength;
    reserveBlocks();
    interfaceBase->startViz(CAudioEditorLink::AllEditors);
    if (!isVizAlwaysActive)
        interfaceBase->clearClient();
    primeGraph();
}

void CAudioWrapper::primeGraph()
{
    audioEnv->isSettingUp = true;
    processSingleSample();
    primeSubBlockLengths();
    audioEnv->isSettingUp = false;
    // The mirrors take what the set-up handed out now, so that a write once
    // blocks run finds them ready and the hand-over takes no memory.
    if (processEnv.paramCollector)
        processEnv.paramCollector->catchUpMirrors();
}

void CAudioWrapper::finishProcessing()
{
    {
        CSyncKeeperSpin hold(&audioEnv->spinLock);
        if (!audioEnv->isProcessing)
            return;
        audioEnv->isProcessing = false;
    }
    processSingleSample();
    modMain->clear();
    modOutput->clear();
    if (!isVizAlwaysActive)
        interfaceBase->stopViz(CAudioEditorLink::AllEditors);
    vizCollector->clear();
    if (isVizAlwaysActive)
        interfaceBase->clearClient();
}

void CAudioWrapper::updateSampleRate(double rate)
{
    if (!(rate > 0) || !std::isfinite(rate))
        return;
    {
        CSyncKeeperSpin hold(&audioEnv->spinLock);
        if (audioEnv->sampleRate == rate)
            return;
        audioEnv->sampleRate = rate;
        isIOConfigChanged = true;
    }
    interfaceBase->updateSampleRate(CAudioEditorLink::AllEditors);
}

void CAudioWrapper::setHostMaxBlockLength(int frames)
{
    hostRunLength = CAudioEnv::runLengthFor(frames);
}

void CAudioWrapper::updateHostBPM(double bpm)
{
    if (!useHostBPM || bpm == hostBPM || !std::isfinite(bpm))
        return;
    hostBPM = bpm;
    writeSingleValue(hostBPMParam, bpm, hostBPMParam);
}

void CAudioWrapper::updateIsHostRecording(bool recording)
{
    if (!useHostRecording || recording == isHostRecording)
        return;
    isHostRecording = recording;
    writeSingleValue(hostRecParam, recording ? 1.0 : 0.0, hostRecParam);
}

void CAudioWrapper::enableBypass()
{
    if (!bypassEnableParam)
        return;
    CSyncKeeper hold(bypassEnableParam->sync);
    writeSingleValue(bypassEnableParam, 1.0, bypassEnableParam);
    bypassEnableParam->isWriteBlocked = true;
}

void CAudioWrapper::disableBypass()
{
    if (!bypassEnableParam)
        return;
    CSyncKeeper hold(bypassEnableParam->sync);
    bypassEnableParam->isWriteBlocked = false;
    writeSingleValue(bypassEnableParam, 0.0, bypassEnableParam);
}

} // namespace ziq
