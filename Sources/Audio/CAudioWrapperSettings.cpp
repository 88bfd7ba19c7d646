/*
 * Keeps settings-backed global parameters, the host's offline and oversampling state, and the
 * editor window size in step with the audio parameters. A CGlobalParam mirrors one app-data string
 * in both directions. Its own bridge writes parameter changes to the store as text, and its data
 * bridge sends store changes back through updateParam. Each bridge skips events sent by the owner,
 * so a write is not echoed back. The size parameter stores unscaled units, which are multiplied by
 * the UI scale to get pixels.
 */
#include "Audio/CAudioWrapper.h"
#include "Audio/Converters/CAudioParamConverter.h"
#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Params/CAudioParamChangeData.h"
#include "Core/App/CAppData.h"
#include "Core/App/CLocalSettings.h"
#include "Core/Objects/CObject.h"

namespace ziq {

namespace {

int roundPixels(double value)
{
    return int(value < 0 ? value - 0.5 : value + 0.5);
}

double uiScale()
{
    // A scale of zero or less counts as 1.
    return LocalSettings.uiScale > 0 ? LocalSettings.uiScale : 1.0;
}

} // namespace

// --- global parameters ---

CAudioWrapper::CGlobalParam::~CGlobalParam()
{
    // Both bridges read the members below.
    dataBridge.setBridgeBase(nullptr, nullptr);
    setBridgeBase(nullptr, nullptr);
}

void CAudioWrapper::CGlobalParam::attach(CAudioParamCollector* collector, CString const& paramName, CAppData* store,
                                         CString const& item)
{
    // defaultText must be set before the updateParam call below, which falls back to it when the
    // store has no item.
    appData = store;
    itemName = item;
    param = collector->getParam(paramName);
    CSyncKeeper hold(param->sync);
    if (param->isDefined())
        if (CAudioParamConverter const* converter = param->info.getConverter(0))
            if (double const* def = param->storage.getDefElement(0))
                defaultText = converter->convertRealToString(param->info, 0, def[0], &param->storage.data,
                                                             CAudioParamConverter::FormNormal);
    setBridgeBase(collector, param);
    updateParam(this);
    dataBridge.setOwner(this);
    dataBridge.setBridgeBase(appData, &itemName);
}

void CAudioWrapper::CGlobalParam::updateParam(void* origin)
{
    CString const text = appData->getString(itemName, defaultText);
    CSyncKeeper hold(param->sync);
    if (!param->isDefined() || param->info.dataType != CAudioParamInfo::DataReal)
        return;
    CAudioParamConverter const* converter = param->info.getConverter(0);
    // Empty text or a failed conversion leaves the parameter unchanged.
    bool readable = text.getLength() > 0;
    double const value = converter && readable ? converter->convertStringToReal(param->info, 0, text, &readable) : 0.0;
    if (!readable)
        return;
    writeSingleValue(param, value, origin);
}

void CAudioWrapper::CGlobalParam::onEvent(CBridgeEventData const* data)
{
    if (!data || data->sender == this || !param)
        return;
    CString text;
    {
        CSyncKeeper hold(param->sync);
        if (!param->isDefined() || param->storage.getElementCount(0) < 1)
            return;
        CAudioParamConverter const* converter = param->info.getConverter(0);
        if (!converter)
            return;
        text = converter->convertRealToString(param->info, 0, param->storage.getElementValue(0, 0, 0.0),
                                              &param->storage.data, CAudioParamConverter::FormNormal);
        // The store is written with this as sender, so this object's data bridge skips the event
        // instead of writing the value back.
        appData->setString(itemName, text, this);
    }
}

void CAudioWrapper::CGlobalParam::CDataBridge::onEvent(CBridgeEventData const* data)
{
    if (!owner || (data && data->sender == owner))
        return;
    owner->updateParam(owner);
}

// --- host modes ---

void CAudioWrapper::updateHostOversamplingMode(bool offline)
{
    if (audioEnv)
        audioEnv->isOffline.store(offline);
    if (offline != isHostOffline) {
        isHostOffline = offline;
        writeSingleValue(hostOfflineParam, offline ? 1.0 : 0.0, hostOfflineParam);
    }
    int mode = 0;
    if (offline) {
        double const rate = audioEnv ? audioEnv->sampleRate : CAudioEnv::DefaultSampleRate;
        mode = oversamplingLevel;
        // The offline mode is oversamplingLevel shifted by the sample rate and clamped to 0..3.
        // Level 2 gives 3 at 48 kHz, 2 at 96 kHz and 1 at 192 kHz.
        if (rate < 72000)
            mode += 1;
        else if (rate >= 144000)
            mode -= 1;
        mode = mode < 0 ? 0 : (mode > 3 ? 3 : mode);
    } else {
        // Realtime uses the automatic realtime mode minus one, without clamping.
        mode = autoOversamplingRtMode - 1;
    }
    // The parameter is written only on change, with the parameter itself as origin.
    if (mode == hostOversamplingMode)
        return;
    hostOversamplingMode = mode;
    writeSingleValue(hostOversamplingModeParam, double(mode), hostOversamplingModeParam);
}

// --- editor window ---

bool CAudioWrapper::getMinWindowSize(int& width, int& height) const
{
    if (!projectObject)
        return false;
    int const w = projectObject->getIntAttribute("min-window-width");
    int const h = projectObject->getIntAttribute("min-window-height");
    if (w < 1 || h < 1)
        return false;
    // The attributes are unscaled: 800 at scale 1.5 gives 1200 pixels.
    width = roundPixels(w * uiScale());
    height = roundPixels(h * uiScale());
    return true;
}

void CAudioWrapper::setWindowSizeParam(int width, int height)
{
    if (!useWindowResizing || !mainWindowSizeParam)
        return;
    CAudioParam* param = mainWindowSizeParam;
    CAudioParamSync context(param->sync, nullptr);
    if (!param->isDefined() || param->info.dataType != CAudioParamInfo::DataReal || param->info.elementSize != 1)
        return;
    // Pixels are divided by the scale, so 1200 pixels at scale 1.5 are stored as 800, the inverse
    // of updateWindowSize.
    double const values[2] = {double(roundPixels(width / uiScale())), double(roundPixels(height / uiScale()))};
    param->setElements(CAudioParam::makeChange(0, 0, 2, true, this, param->getLayout(), values, &param->storage.data),
                       &context, CAudioParamDist{});
}

int CAudioWrapper::updateWindowSize()
{
    if (!useWindowResizing || !mainWindowSizeParam)
        return 0;
    CAudioParam* param = mainWindowSizeParam;
    CSyncKeeper hold(param->sync);
    if (!param->isDefined())
        return 0;
    int const elements = param->storage.getElementCount(0);
    int const defaults = param->storage.getDefElementCount();
    auto defaultOf = [&](int i) {
        double const* def = param->storage.getDefElement(i < defaults ? i : 0);
        return def ? def[0] : 0.0;
    };
    // Missing elements fall back to defaults, and a missing second default uses the first one.
    double const w = elements > 0 ? param->storage.getElementValue(0, 0, 0.0) : defaultOf(0);
    double const h = elements > 1 ? param->storage.getElementValue(0, 1, 0.0) : defaultOf(1);
    int const width = roundPixels(w * uiScale());
    int const height = roundPixels(h * uiScale());
    // Returns 1 when the size is unchanged or host notification is off. Returns 0 when the
    // parameter is absent or undefined, or when the host refuses the size.
    if (width == windowWidth && height == windowHeight)
        return 1;
    windowWidth = width;
    windowHeight = height;
    if (!isHostNotifyEnabled)
        return 1;
    return setHostWindowSize(width, height) ? 1 : 0;
}

CAudioWrapper::CWinSizeParamListener::~CWinSizeParamListener()
{
    setBridgeBase(nullptr, nullptr);
}

void CAudioWrapper::CWinSizeParamListener::onEvent(CBridgeEventData const* data)
{
    (void)data;
    // The payload is unused; any event rereads the whole size.
    if (owner)
        owner->updateWindowSize();
}

void CAudioWrapper::CProgramChangeBridge::onEvent(CBridgeEventData const* data)
{
    // Skips its own events and does nothing while host notification is off.
    if (!owner || (data && data->sender == owner) || !owner->isHostNotifyEnabled)
        return;
    owner->updateProgramDisplay();
}

} // namespace ziq
