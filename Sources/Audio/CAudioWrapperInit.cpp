/*
 * Builds a CAudioWrapper from the object tree and runs the silent passes used while setting up.
 * init first resolves the root object, the plugin child created from the audio tag, and the
 * project object. It then checks the project attributes, finds the named service objects, creates
 * the main and output processes, binds the host and global parameters, and links the main process
 * to the output process. postInit must follow a successful init: it connects the editor link and
 * registries, then runs a provisional start and finish of processing. runSilentPass pushes
 * zero-filled input blocks through the graph without writing anything to host buffers.
 */
#include <algorithm>
#include <cmath>

#include "Audio/CAudioEditorLink.h"
#include "Audio/CAudioHostParam.h"
#include "Audio/CAudioWrapper.h"
#include "Audio/DSP/CQDLAXContext.h"
#include "Audio/Graph/CAudioProcessBase.h"
#include "Audio/Graph/CAudioProcessDefBase.h"
#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Params/CAudioParamUndo.h"
#include "Audio/Processes/CModOutput.h"
#include "Audio/Registry/CAudioParamRegistry.h"
#include "Audio/Visualization/CAudioVizCollector.h"
#include "Core/App/CAppData.h"
#include "Core/App/CApplication.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/App/CLocalSettings.h"
#include "Core/Objects/CObjectCreate.h"
#include "Platform/CPlatMainLoop.h"

namespace ziq {

namespace {

// Half away from zero.
int roundPixels(double value)
{
    // int() truncates toward zero, so adding ±0.5 first rounds halves outward: 2.5 gives 3 and
    // -2.5 gives -3.
    return int(value < 0 ? value - 0.5 : value + 0.5);
}

long fail(int line, char const* message, CString const& arg = CString::EmptyString)
{
    // Adds this source path and the caller's line to the error; arg goes with the message for its
    // '%1'.
    return createErrorCode(0, ZIQ_SOURCE_PATH, line, getFullName(), message, arg);
}

double uiScaleOrOne()
{
    // A zero or negative scale counts as 1, so window sizes are never scaled to 0 or below.
    return LocalSettings.uiScale > 0 ? LocalSettings.uiScale : 1.0;
}

} // namespace

// Returns 0, or an error if the attribute is not exactly four characters long.
long CAudioWrapper::acquirePluginCode()
{
    CString const text = projectObject->getStringAttribute("plugin-code");
    if (text.getLength() != 4)
        return fail(__LINE__,
                    "@ziqstr_CAudioWrapper_acquirePluginCode_PluginCodeError Invalid plug-in code in string '%1'.",
                    text);
    uint32_t code = 0;
    for (int i = 0; i < 4; ++i)
        code = code * 256u + uint32_t(text[i]);
    pluginCode = code;
    return 0;
}

long CAudioWrapper::parseVersion()
{
    CString const text = projectObject->getStringAttribute("app-version");
    CStructArray<CString, 32> parts;
    text.split(parts, '.', true);
    int const count = parts.getItemCount();
    if (count < 2 || count > 3)
        return fail(__LINE__,
                    "@ziqstr_CAudioWrapper_parseVersion_InvalidVersion Invalid version specification in string '%1'.",
                    text);
    // getInt(-1) turns a non-numeric part into -1, which the check below rejects.
    versionMajor = parts[0].getInt(-1);
    versionMinor = parts[1].getInt(-1);
    versionRevision = count == 3 ? parts[2].getInt(-1) : 0;
    if (versionMajor < 0 || versionMinor < 0 || versionRevision < 0)
        return fail(__LINE__,
                    "@ziqstr_CAudioWrapper_parseVersion_InvalidVersion Invalid version specification in string '%1'.",
                    text);
    return 0;
}

long CAudioWrapper::init()
{
    // A call after a failed one starts from nothing: the failed call's
    // tree, processes and global bindings would otherwise stay behind.
    releaseInstance();

    if (!Application)
        return fail(__LINE__, "@ziqstr_CAudioWrapper_init_NoApp No application object created.");
    if (long err = CApplication::initRootObject(rootObject, CString::EmptyString))
        return ZIQ_PASS_ERROR(err);

    cptr<CObject*> audio;
    if (long err = rootObject->findObjectChecked(audio, "shared::audio"))
        return ZIQ_PASS_ERROR(err);
    CString const tag = audio->getStringAttribute("plugin-tag");
    CObject* created = nullptr;
    // The child is created under the name "plugin" and looked up again by that name, so the
    // "plugin.*" paths below resolve inside it.
    if (long err = rootObject->createChild<CObject>(created, tag, CString("plugin"), true, nullptr, nullptr))
        return ZIQ_PASS_ERROR(err);
    cptr<CObject*> found;
    if (long err = rootObject->findObjectChecked(found, "plugin"))
        return ZIQ_PASS_ERROR(err);
    pluginObject = found.get();
    if (long err = rootObject->findObjectChecked(found, "shared::project"))
        return ZIQ_PASS_ERROR(err);
    projectObject = found.get();

    appName = projectObject->getStringAttribute("app-name");
    appVendor = projectObject->getStringAttribute("app-vendor");
    if (appName.getLength() == 0)
        return fail(__LINE__, "@ziqstr_CAudioWrapper_init_PluginNameEmpty Plug-in name is empty.");
    if (appVendor.getLength() == 0)
        return fail(__LINE__, "@ziqstr_CAudioWrapper_init_VendorNameEmpty Vendor name is empty.");
    intChannelCount = projectObject->getIntAttribute("plugin-intchannel-count");
    // Accepted values run from 1 to MaxOutputChannels inclusive.
    if (intChannelCount < 1 || intChannelCount > MaxOutputChannels)
        return fail(__LINE__,
                    "@ziqstr_CAudioWrapper_init_InvalidIntChannelCount Invalid 'plugin-intchannel-count' attribute "
                    "value.");
    groupCount = projectObject->getIntAttribute("plugin-group-count");
    if (groupCount < 1 || groupCount > 8)
        return fail(__LINE__,
                    "@ziqstr_CAudioWrapper_init_InvalidGroupCount Invalid 'plugin-group-count' attribute value.");
    // Both helpers read projectObject, so they must come after it is set.
    if (long err = acquirePluginCode())
        return ZIQ_PASS_ERROR(err);
    if (long err = parseVersion())
        return ZIQ_PASS_ERROR(err);
    CString const tail = projectObject->getStringAttribute("plugin-tail");
    // A missing or unparsable tail attribute gives 0.4 seconds.
    tailSeconds = tail.getLength() == 0 ? 0.4 : tail.getDouble(0.4);

    cptr<CAudioEnv*> env;
    if (long err = rootObject->findObjectChecked(env, "plugin.audio-env"))
        return ZIQ_PASS_ERROR(err);
    audioEnv = env.get();
    cptr<CAudioParamCollector*> collector;
    if (long err = rootObject->findObjectChecked(collector, "plugin.param-collector"))
        return ZIQ_PASS_ERROR(err);
    processEnv.paramCollector = collector.get();
    cptr<CAudioVizCollector*> viz;
    if (long err = rootObject->findObjectChecked(viz, "plugin.viz-collector"))
        return ZIQ_PASS_ERROR(err);
    vizCollector = viz.get();
    cptr<CAudioEditorLink*> base;
    if (long err = rootObject->findObjectChecked(base, "plugin.interface-base"))
        return ZIQ_PASS_ERROR(err);
    interfaceBase = base.get();
    // undoHistory stays null when the interface base is not a CAudioParamUndo; init does not fail
    // on that.
    undoHistory = dynamic_cast<CAudioParamUndo*>(base.get());
    cptr<CAudioHostParamList*> hostParams;
    if (long err = rootObject->findObjectChecked(hostParams, "plugin.ext-param-list"))
        return ZIQ_PASS_ERROR(err);
    extParamList = hostParams.get();
    // The table belongs to the editor protocol's area: only its presence
    // is checked here.
    if (long err = rootObject->findObjectChecked(found, "plugin.cctable"))
        return ZIQ_PASS_ERROR(err);
    ccTable = found.get();
    cptr<CAudioParamRegistry*> registry;
    if (long err = rootObject->findObjectChecked(registry, "plugin.param-registry"))
        return ZIQ_PASS_ERROR(err);
    paramRegistry = registry.get();

    processEnv.audioEnv = audioEnv;
    // qdlaxContext owns the DSP context. Its block manager 0 is shared by both processes and the
    // silent passes.
    qdlaxContext.reset(new CQDLAXContext);
    processEnv.dspContext = qdlaxContext.get();
    blockManager = qdlaxContext->getBlockManager(0);

    CAudioParamCollector* const params = processEnv.paramCollector;
    hostOversamplingModeParam = params->getParam(CString("plugin.modMain.host-oversampling-mode"));
    hostOfflineParam = params->getParam(CString("plugin.modMain.host-offline"));
    hostLatencyChangeParam = params->getParam(CString("plugin.modMain.host-latency-change"));
    bypassEnableParam = params->getParam(CString("plugin.modMain.bypass-enable"));

    autoOversamplingRtMode = projectObject->getIntAttribute("auto-oversampling-rtmode");
    isVizAlwaysActive = projectObject->getBoolAttribute("is-viz-always-active");
    useHostBPM = projectObject->getBoolAttribute("use-host-bpm");
    if (useHostBPM) {
        // With -1, any later tempo other than -1 differs from it, so updateHostBPM writes the
        // first tempo it receives.
        hostBPM = -1.0;
        hostBPMParam = params->getParam(CString("plugin.modMain.host-bpm"));
    }
    useHostRecording = projectObject->getBoolAttribute("use-host-recording");
    if (useHostRecording) {
        // Any first report of recording differs from this value, so updateIsHostRecording writes
        // it.
        isHostRecording = false;
        hostRecParam = params->getParam(CString("plugin.modMain.host-rec"));
    }

    cptr<CAudioProcessDefBase*> def;
    if (long err = rootObject->findObjectChecked(def, "shared::audio.modMain"))
        return ZIQ_PASS_ERROR(err);
    modMainName = CString("plugin.modMain");
    // processEnv must already hold the collector, the audio environment and the DSP context,
    // because the processes are created against it.
    if (long err = def->createProcess(modMain, &modMainName, &processEnv, 0, 0, blockManager, false, false))
        return ZIQ_PASS_ERROR(err);
    if (long err = rootObject->findObjectChecked(def, "shared::audio.modOutput"))
        return ZIQ_PASS_ERROR(err);
    modOutputName = CString("plugin.modOutput");
    if (long err = def->createProcess(modOutput, &modOutputName, &processEnv, 0, 0, blockManager, false, false))
        return ZIQ_PASS_ERROR(err);
    // setHostChannelCounts, setSampleFormats and writeOutputChannels go through this typed
    // pointer, so init fails rather than leave it null.
    modOutputTyped = dynamic_cast<CModOutput*>(modOutput.get());
    if (!modOutputTyped)
        return fail(__LINE__, "@ziqstr_CAudioWrapper_init_InvalidOutProcessType Output process object "
                              "'shared::audio.modOutput' is not of required 'CModOutput' type.");

    double const scale = uiScaleOrOne();
    // A width of 800 at scale 1.25 gives 1000; a width of 801 gives 1001.25, which rounds to 1001.
    windowWidth = roundPixels(projectObject->getIntAttribute("window-width") * scale);
    windowHeight = roundPixels(projectObject->getIntAttribute("window-height") * scale);
    useWindowResizing = projectObject->getBoolAttribute("use-window-resizing");
    if (useWindowResizing) {
        mainWindowSizeParam = params->getParam(CString("plugin.modMain.main-window-size"));
        updateWindowSize();
        winSizeListener.reset(new CWinSizeParamListener(this));
        winSizeListener->setBridgeBase(params, mainWindowSizeParam);
    }
    useSidechain = projectObject->getBoolAttribute("use-sidechain");
    if (useSidechain) {
        sidechainParam = params->getParam(CString("plugin.modMain.io-params.sidechain"));
        sidechainMuteParam = params->getParam(CString("plugin.modMain.io-params.sidechain-mute"));
    }
    useRouting = projectObject->getBoolAttribute("use-routing");
    // Mid-side is reset here so it can only be true when routing is on.
    useMidSide = false;
    if (useRouting) {
        useMidSide = projectObject->getBoolAttribute("use-mid-side");
        inChannelNamesParam = params->getParam(CString("plugin.modMain.io-params.in-channel-names"));
        groupNamesParam = params->getParam(CString("plugin.modMain.io-params.group-names"));
        inRoutingParam = params->getParam(CString("plugin.modMain.io-params.in-routing"));
        groupingParam = params->getParam(CString("plugin.modMain.io-params.grouping"));
        outRoutingParam = params->getParam(CString("plugin.modMain.io-params.out-routing"));
        if (useMidSide)
            msPairsParam = params->getParam(CString("plugin.modMain.io-params.ms-pairs"));
    }

    // The registry calls back into this wrapper for routing information.
    paramRegistry->routingInfoProvider = this;

    struct GlobalRow {
        char const* param;
        CAppData* store;
        char const* item;
    };
    // Each row pairs a modMain parameter with an item in either the local or the global app data.
    GlobalRow const globals[] = {
        {"plugin.modMain.lp-oversampling-enable", &AppDataLocal, "lp-oversampling-enable"},
        {"plugin.modMain.meter-rmstime", &AppDataLocal, "integration-time"},
        {"plugin.modMain.meter-releasetime", &AppDataLocal, "release-time"},
        {"plugin.modMain.meter-peaktime", &AppDataLocal, "peak-level-hold-time"},
        {"plugin.modMain.denorm-enable", &AppDataGlobal, "denorm-enable"},
    };
    for (GlobalRow const& row : globals)
        globalParams.add().attach(params, CString(row.param), row.store, CString(row.item));

    // A single data object on modMain's input port 0 receives every input block, from both the
    // silent passes and host processing.
    inputPortData = &modMain->getInputPort(0)->dataObjs.add();
    inputPortData->portId = 0;
    inputPortData->changeCounter = &modMain->inputChangeCount;
    // The port's list is refreshed after the data object is added.
    modMain->updatePortDataObjsList();
    // The output process becomes modMain's downlink; both ports are 0.
    if (long err = modMain->attachDownlink(modOutput.get(), 0, 0))
        return ZIQ_PASS_ERROR(err);

    for (int i = 0; i < extParamList->getHostParamCount(); ++i) {
        CAudioHostParam* hostParam = extParamList->getHostParam(i);
        hostParam->setHostIndex(i);
        hostParam->setHostBridge(this);
        if (CAudioParam* target = hostParam->getParam())
            extParamMap[target][(hostParam->getElementIndex() << 8) | hostParam->getGroup()] = i;
    }

    // The counts start at one input, one output and no sidechain. The flag is set so that the
    // first updateIOConfig configures the input port.
    inputChannelCount = 1;
    outputChannelCount = 1;
    sidechainChannelCount = 0;
    isIOConfigChanged = true;
    // The queue never grows on the audio thread.
    if (extEvents.getSize() != MaxExtEvents)
        extEvents.increaseCapacity(MaxExtEvents);
    extEventCount = 0;

    // If the stored level is missing the default "1" is used, and a non-numeric value reads as 1.
    oversamplingLevel = AppDataGlobal.getString(CString("oversampling-level"), CString("1")).getInt(1);
    updateHostOversamplingMode(false);
    return 0;
}

// postInit is called only after a successful init. While isProvisionalSetUp is true,
// startProcessing stocks only the shortest runs. Host notifications are enabled only at the end,
// so setLatencyChange during set-up does not report to the host.
void CAudioWrapper::postInit()
{
    interfaceBase->setDataProvider(this);
    programChangeBridge.setBridgeBase(paramRegistry, nullptr);
    processEnv.paramCollector->enableRegistries();
    makeAutomationSlots();
    audioEnv->isProvisionalSetUp = true;
    startProcessing();
    finishProcessing();
    audioEnv->isProvisionalSetUp = false;
    audioEnv->maxRunLength = hostRunLength;
    isHostNotifyEnabled = true;
}

void CAudioWrapper::updateIOConfig()
{
    // Tried only: while another thread holds the lock, the next block looks.
    if (!audioEnv->spinLock.tryLock())
        return;
    // The flag is read and cleared under the lock, so a change set during this call is left for
    // the next call.
    bool const changed = isIOConfigChanged;
    isIOConfigChanged = false;
    audioEnv->spinLock.unlock();
    if (!changed)
        return;
    // The audio thread builds no editor message: the main loop sends it.
    if (isMainThreadOutsideBlock())
        interfaceBase->updateIOChannelCounts(CAudioEditorLink::AllEditors);
    else
        isIOReportPending.store(true, std::memory_order_release);
    CAudioBlock config[CAudioProcessPortData::MaxBlocks];
    // Channels beyond MaxBlocks are not configured; each configured block gets its own channel
    // index, group 0 and latency 0.
    int const count =
        inputChannelCount < CAudioProcessPortData::MaxBlocks ? inputChannelCount : CAudioProcessPortData::MaxBlocks;
    for (int k = 0; k < count; ++k) {
        config[k].channel = k;
        config[k].channelGroup = 0;
        config[k].latency = 0;
    }
    inputPortData->initConfig(audioEnv->sampleRate, config, count);
}

void CAudioWrapper::processSingleSample()
{
    // A one-sample pass, run by primeGraph and finishProcessing.
    runSilentPass(1);
}

// Only events at offset 0 are dispatched; later ones are dropped when extEventCount is reset at
// the end. The latency is compared before and after, and a change calls setLatencyChange directly.
void CAudioWrapper::runSilentPass(int length)
{
    updateIOConfig();
    vizCollector->updateAttachments();

    prepareExtEvents();
    // prepareExtEvents sorts the queue by offset and resets extEventIndex, so every offset-0 event
    // comes first.
    while (extEventIndex < extEventCount && extEvents[extEventIndex].sampleOffset == 0)
        dispatchExtEvent(extEvents[extEventIndex++]);
    processEnv.paramCollector->distributeEvents();

    for (int k = 0; k < inputChannelCount && k < CAudioProcessPortData::MaxBlocks; ++k) {
        // Allocated at exactly the pass length, whereas readInputChannels always allocates at
        // maxRunLength.
        dspblk block = blockManager->allocateBlock(length);
        // A recycled block starts with its free-list link: the pass feeds
        // silence, never what the memory held.
        std::fill(block.getData(), block.getData() + length, 0.0);
        CAudioProcessPortData::storeData(inputPortData->blocks[k], block);
    }
    inputPortData->sampleCount = length;

    int32_t const latency = audioEnv->latency;
    modMain->process();
    // Acquiring and then releasing hands the output blocks back to the manager without writing
    // them anywhere.
    modOutput->acquireInputData();
    releaseOutputBlocks();
    // For example, 64 samples at 48000 Hz advance the song time by about 1.33 ms.
    audioEnv->songTime += double(length) / audioEnv->sampleRate;
    if (audioEnv->latency != latency)
        setLatencyChange();
    extEventCount = 0;
}

} // namespace ziq
