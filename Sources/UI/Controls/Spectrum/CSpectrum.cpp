/*
 * Turns spectrum records into one drawable curve for a view. A live view registers with the
 * visualisation exchange under "viz-name". onData copies each matching record into a channel slot
 * of the single builder, chosen by the channel's letter in ".audio-channel-list" (exportSlot -1)
 * or by the record's channel number (exportSlot 0 or more). A timer switches off slots that stop
 * receiving data, and freezing drops records and defers clears through isClearPending. Changes
 * only set isGraphDirty or isAreaChanged and queue a redraw; prepareDraw rebuilds geometry and
 * then the curve, and draw strokes it.
 */
#include "UI/Controls/Spectrum/CSpectrum.h"

#include <cmath>

#include "Audio/Graph/CAudioBlock.h"
#include "Core/App/CConsole.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/App/CSystem.h"
#include "Core/Objects/CObjectHandlers.h"
#include "Other/Interface/CVizExchange.h"
#include "UI/Controls/Buttons/CButton.h"
#include "UI/Graphics/CColorSwatch.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Params/CMinMax.h"
#include "UI/Params/CParamGroupSelector.h"
#include "UI/Params/CUIParam.h"
#include "UI/Params/CValueList.h"
#include "UI/Params/CParamEvents.h"
#include "UI/Windows/CWindowEvents.h"
#include "UI/Controls/CControlEvents.h"
#include "Core/Threads/CTimerEvents.h"

namespace ziq {

// onData caps export-slot channels at MaxChannelSlots, and this check fails the build if that cap
// and a port's channel count ever differ.
static_assert(CSpectrum::MaxChannelSlots == CAudioBlock::ChannelsPerPort, "a slot per channel of a port");

namespace {

// Half away from zero; the value must fit an int.
int spectrumRound(double v)
{
    // Adds or subtracts 0.5 and truncates: 2.5 gives 3, -2.5 gives -3 and 2.4 gives 2.
    return static_cast<int>(v >= 0.0 ? v + 0.5 : v - 0.5);
}

void spectrumCopyRecord(CAudioVizDataSpectrum const& from, CAudioVizDataSpectrum& to)
{
    // Overwrites each of these fields of the slot's record, so a slot holds only the latest record
    // for its channel.
    to.channel = from.channel;
    to.group = from.group;
    to.index = from.index;
    to.time = from.time;
    to.exportSlot = from.exportSlot;
    to.bins = from.bins;
    to.real1 = from.real1;
    to.int1 = from.int1;
    to.int2 = from.int2;
    to.real2 = from.real2;
}

// The letter naming a channel in ".audio-channel-list".
CString spectrumChannelLetter(int channel)
{
    CString letter;
    // Channel 0 gives "A" and channel 2 gives "C"; onData compares this letter with the list
    // entries.
    letter += static_cast<char>('A' + channel);
    return letter;
}

} // namespace

CSpectrum::CSpectrum() = default;

CSpectrum::~CSpectrum()
{
    vizExchangeTarget.reset();
    builders.clear();
    groupSelectorTarget.reset();
    minMaxFreqTarget.reset();
    minMaxTarget.reset();
    colorSwatchTarget.reset();
    groupNameTarget.reset();
    channelNamesTarget.reset();
    channelListTarget.reset();
}

CObject* CSpectrum::create()
{
    return new CSpectrum;
}

void CSpectrum::registerHandlers(CObjectHandlers& handlers)
{
    // Base handlers come first. The events registered here are the ones the listen calls in init
    // and initChilds forward; for example, a channel list's ValuesChanged arrives as
    // AudioChannelListUpdate.
    CView::registerHandlers(handlers);
    handlers.regAttribute("color-index", &_attrColorIndex);
    handlers.regAttribute("gain-shift", &_attrGainShift);
    handlers.regEvent(CControlEvents::AudioChannelListUpdate, &_onAudioChannelListUpdate);
    handlers.regEvent(CControlEvents::AudioChannelNamesUpdate, &_onAudioChannelNamesUpdate);
    handlers.regEvent(CControlEvents::AudioGroupNameUpdate, &_onAudioGroupNameUpdate);
    handlers.regEvent(CControlEvents::Freeze, &_onFreeze);
    handlers.regEvent(CParamEvents::GroupChange, &_onGroupChange);
    handlers.regEvent(CParamEvents::MinMaxUpdate, &_onMinMaxUpdate);
    handlers.regEvent(CControlEvents::MinMaxFreqUpdate, &_onMinMaxFreqUpdate);
    handlers.regEvent(CWindowEvents::UpdateTimer, &_onUpdateTimer);
}

template <class T>
T* CSpectrum::resolve(CTarget<T*>& target, char const* what)
{
    // Returns null whenever the reference is unresolved. missingLogged is keyed by `what`, so each
    // missing reference is logged only the first time it is looked up.
    T* found = target.get();
    if (!found) {
        CString const key(what);
        if (!missingLogged.findNode(key)) {
            missingLogged[key] = true;
            CConsole::logLine(getFullName(), "Spectrum view: reference not found: %s (%s)",
                              target.getObjectName().convertToASCII().c_str(), what);
        }
    }
    return found;
}

// --- set-up ---

long CSpectrum::init()
{
    if (long err = CView::init())
        return ZIQ_PASS_OBJECT_ERROR(err);
    // isAreaChanged and isGraphDirty start true so the first prepareDraw computes both the
    // geometry and the curve.
    isClearPending = false;
    isFilledDisplay = false;
    isFrozen = false;
    isStatic = getBoolAttribute("is-static");
    isStaticFilledDisplay = false;
    isAreaChanged = true;
    isGraphDirty = true;
    builders.clear();
    // This is the one builder; getBuilder and every handler work on index 0.
    builders.add() = new CSpectrumBuilder;

    colorSwatchTarget.bindByAttr(this, "color-swatch", CString(), nullptr);
    groupSelectorTarget.bindByAttr(this, "group-selector", CString(), nullptr);
    // The selector's GroupChange is forwarded under the same event and reaches onGroupChange.
    groupSelectorTarget.listen(CParamEvents::GroupChange, CParamEvents::GroupChange);

    vizName = getStringAttribute("viz-name");
    // A live view needs a visual object name and a static view must not have one; either mismatch
    // fails init.
    if (!isStatic && vizName.isEmpty())
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CSpectrum_init_NoVizName Visual object name is not defined.");
    if (isStatic && !vizName.isEmpty())
        return createErrorCode(
            0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
            "@ziqstr_CSpectrum_init_StaticVizName Visual object name is defined for static spectrum.");
    // exportSlot decides how onData assigns slots, and export-group is passed to the exchange
    // together with it.
    exportSlot = getIntAttribute("export-slot");
    int const exportGroup = getIntAttribute("export-group");

    if (!isStatic) {
        vizExchangeTarget.bind(this, "ui.viz-exchange", CString(), nullptr, CString());
        // When the exchange is not found, the miss is logged once and the view receives no data.
        if (CVizExchange* exchange = resolve(vizExchangeTarget, "ui.viz-exchange"))
            exchange->registerVizListener(this, vizName, exportSlot, exportGroup, -1);
        inactiveTimeout = getDoubleAttribute("inactive-timeout");
        // Expiry exists only with a timeout above MinInactiveTimeout. The timer's Tick is
        // forwarded as UpdateTimer to onUpdateTimer.
        if (inactiveTimeout > MinInactiveTimeout) {
            CAttributeMap attributes;
            attributes["interval"] = inactiveTimeout;
            if (long err = createChild<CObject>(updateTimer, getStringAttribute("timer-tag"), "update-timer", true,
                                                &attributes, nullptr))
                return ZIQ_PASS_OBJECT_ERROR(err);
            listenObject(updateTimer->getFullName(), CTimerEvents::Tick, CWindowEvents::UpdateTimer);
        }
    }

    CString const slopeBridge = getStringAttribute("slope-bridge");
    // The slope and smoothing parameters are created only when a bridge is named. Their child
    // names match the names registerParam looks for.
    if (!slopeBridge.isEmpty()) {
        CAttributeMap attributes;
        attributes["bridge"] = slopeBridge;
        attributes["group-selector"] = getStringAttribute("group-selector-base");
        CObject* child = nullptr;
        if (long err = createChild<CObject>(child, getStringAttribute("ui-param-tag"), "ui-param-slope", true,
                                            &attributes, nullptr))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    CString const smoothingBridge = getStringAttribute("smoothing-bridge");
    if (!smoothingBridge.isEmpty()) {
        CAttributeMap attributes;
        attributes["bridge"] = smoothingBridge;
        attributes["group-selector"] = getStringAttribute("group-selector-base");
        CObject* child = nullptr;
        if (long err = createChild<CObject>(child, "ui:ui-param", "ui-param-smoothing", true, &attributes, nullptr))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    return 0;
}

long CSpectrum::initChilds()
{
    if (long err = CView::initChilds())
        return ZIQ_PASS_OBJECT_ERROR(err);
    // The colour is looked up once here, and again only on "color-index" changes.
    spectrumColor = findSpectrumColor();
    channelListTarget.bind(this, ".audio-channel-list", CString(), nullptr, CString());
    // Each list's ValuesChanged is forwarded under its own event. The three handlers below also
    // run once directly, so slots and names reflect the current values before any change arrives.
    channelListTarget.listen(CParamEvents::ValuesChanged, CControlEvents::AudioChannelListUpdate);
    channelNamesTarget.bind(this, ".audio-channel-names", CString(), nullptr, CString());
    channelNamesTarget.listen(CParamEvents::ValuesChanged, CControlEvents::AudioChannelNamesUpdate);
    groupNameTarget.bind(this, ".audio-group-name", CString(), nullptr, CString());
    groupNameTarget.listen(CParamEvents::ValuesChanged, CControlEvents::AudioGroupNameUpdate);
    minMaxTarget.bindByAttr(this, "min-max", CString(), nullptr);
    minMaxTarget.listen(CParamEvents::MinMaxUpdate, CParamEvents::MinMaxUpdate);
    minMaxFreqTarget.bindByAttr(this, "min-max-freq", CString(), nullptr);
    minMaxFreqTarget.listen(CParamEvents::MinMaxUpdate, CControlEvents::MinMaxFreqUpdate);
    if (long err = onAudioChannelListUpdate())
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = onAudioChannelNamesUpdate())
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = onAudioGroupNameUpdate())
        return ZIQ_PASS_OBJECT_ERROR(err);
    // Sizes the slots from the channel list, then builds the first curve directly.
    onClear();
    updateGraph();
    return 0;
}

void CSpectrum::setFreezeButton(CButton* button)
{
    // The raw pointer is kept beside a target bound by the button's full name. getFreezeButton
    // drops the pointer once that name no longer resolves to the same object.
    freezeButton = button;
    if (button)
        freezeButtonTarget.bind(this, button->getFullName(), CString(), nullptr, CString());
    else
        freezeButtonTarget.reset();
}

CButton* CSpectrum::getFreezeButton()
{
    // A button released before the view is forgotten, never written to.
    if (freezeButton && freezeButtonTarget.get() != freezeButton)
        setFreezeButton(nullptr);
    return freezeButton;
}

void CSpectrum::performRelease()
{
    // The freeze button is switched off with its error only echoed, so release always goes on to
    // unregister under the same name the view registered with.
    if (CButton* button = getFreezeButton()) {
        long err = button->setAttribute("is-active", 0, true);
        CSystem::echoErrorCodeInfo(err);
        setFreezeButton(nullptr);
    }
    if (CVizExchange* exchange = vizExchangeTarget.get())
        exchange->unregisterVizListener(this, vizName);
    CView::performRelease();
}

// --- UI parameters ---

void CSpectrum::registerParam(CUIParam* param)
{
    if (!param)
        return;
    // Parameters are told apart only by "name". Any other name is ignored, and a later parameter
    // with the same name replaces the earlier one.
    CString const& name = param->getStringAttribute("name");
    if (name == "ui-param-filled-display")
        filledDisplayParam = param;
    else if (name == "ui-param-static-filled-display")
        staticFilledDisplayParam = param;
    else if (name == "ui-param-slope")
        slopeParam = param;
    else if (name == "ui-param-smoothing")
        smoothingParam = param;
}

long CSpectrum::updateParamState(CUIParam* param, int, int)
{
    CSpectrumBuilder* builder = getBuilder();
    if (!param || !builder)
        return 0;
    // Only the first real value counts. The flags switch at 0.5, so 0.4 is off and 0.6 is on; each
    // branch redraws only when its stored value changes.
    double const value = param->getRealValue(0, -1)[0];
    if (param == filledDisplayParam) {
        bool const filled = value > 0.5;
        if (filled != isFilledDisplay) {
            isFilledDisplay = filled;
            queueRedraw();
        }
    } else if (param == staticFilledDisplayParam) {
        if (!isStatic)
            return 0;
        bool const filled = value > 0.5;
        if (filled != isStaticFilledDisplay) {
            isStaticFilledDisplay = filled;
            queueRedraw();
        }
    } else if (param == slopeParam) {
        // Differences up to SameValue count as no change, so reading the same slope again causes
        // no rebuild.
        if (std::fabs(builder->slope - value) > SameValue) {
            builder->slope = value;
            builder->tableMinFreq = -1.0;
            isGraphDirty = true;
            queueRedraw();
        }
    } else if (param == smoothingParam) {
        // Held to the builder's rows: a wild value would read past them.
        int const old = builder->smoothing;
        builder->setSmoothing(value);
        if (builder->smoothing != old) {
            isGraphDirty = true;
            queueRedraw();
        }
    }
    return 0;
}

// --- colour and gain ---

CString const& CSpectrum::getColorName()
{
    // Resolves the swatch, logging once if it is missing, and returns its colour name for the
    // current "color-index".
    CColorSwatch* swatch = resolve(colorSwatchTarget, "color-swatch");
    if (!swatch)
        return CString::EmptyString;
    return swatch->getColor(getIntAttribute("color-index"));
}

CColor const* CSpectrum::findSpectrumColor()
{
    // Returns null when there is no colour table or no name; prepareDraw then reports nothing to
    // draw.
    CString const name = getColorName();
    if (!viewColors || name.isEmpty())
        return nullptr;
    return viewColors->findColor(name);
}

long CSpectrum::attrColorIndex(CAttribute&)
{
    // The new value is not used directly, because findSpectrumColor reads "color-index" again
    // through getColorName.
    spectrumColor = findSpectrumColor();
    queueRedraw();
    return 0;
}

long CSpectrum::attrGainShift(CAttribute& value)
{
    if (CSpectrumBuilder* builder = getBuilder()) {
        double const gain = value.getDouble(0.0);
        // Infinite or NaN gains become 0.0, so the builder never gets a non-finite shift. Without
        // a builder, only the redraw happens.
        builder->gain = std::isfinite(gain) ? gain : 0.0;
    }
    isGraphDirty = true;
    queueRedraw();
    return 0;
}

long CSpectrum::onMinMaxUpdate()
{
    // initSpecBuilder reads the ranges at the next prepareDraw, so both range handlers only mark
    // the curve dirty.
    updateSpectrum();
    return 0;
}

long CSpectrum::onMinMaxFreqUpdate()
{
    updateSpectrum();
    return 0;
}

// --- live data ---

int CSpectrum::getChannelCount() const
{
    CSpectrumBuilder const* builder = getBuilder();
    return builder ? builder->channelSpectra.getItemCount() : 0;
}

void CSpectrum::setChannelCount(int count)
{
    CSpectrumBuilder* builder = getBuilder();
    if (!builder)
        return;
    // Negative counts become 0. The early return needs all three arrays at the count, so arrays of
    // different sizes are resized together.
    if (count < 0)
        count = 0;
    int const old = builder->channelSpectra.getItemCount();
    if (count == old && builder->channelEnabled.getItemCount() == count && channelDataTimes.getItemCount() == count)
        return;
    builder->channelSpectra.setItemCount(count);
    builder->channelEnabled.setItemCount(count);
    channelDataTimes.setItemCount(count);
    // Only new slots are reset, and shrinking drops the slots past the count. Going from 2 to 4
    // leaves slots 0 and 1 as they were and makes slots 2 and 3 empty and off.
    for (int i = old; i < count; ++i) {
        builder->channelSpectra[i].setBinCount(0);
        builder->channelEnabled[i] = false;
        channelDataTimes[i] = 0.0;
    }
}

void CSpectrum::onData(CString const& name, CAudioVizData* data)
{
    // Records are dropped for static or frozen views, for other visual names, for data that is not
    // a spectrum and for negative channels.
    if (isStatic || isFrozen || !data || name != vizName)
        return;
    auto* record = dynamic_cast<CAudioVizDataSpectrum*>(data);
    CSpectrumBuilder* builder = getBuilder();
    if (!record || !builder || record->channel < 0)
        return;
    int slot = -1;
    // In group mode the record must belong to the selected group, and its slot is the position of
    // its channel letter in the list. With the list "B","D", channel 3 ("D") lands in slot 1 and
    // channel 0 ("A") is dropped. The slots are resized to the list on every accepted record.
    if (exportSlot == -1) {
        CParamGroupSelector* selector = resolve(groupSelectorTarget, "group-selector");
        if (!selector || record->group != selector->getGroupIndex())
            return;
        CValueList* list = resolve(channelListTarget, ".audio-channel-list");
        if (!list)
            return;
        CStructArray<CString, 32> const& letters = list->getValues(false);
        setChannelCount(letters.getItemCount());
        CString const letter = spectrumChannelLetter(record->channel);
        for (int i = 0; i < letters.getItemCount(); ++i) {
            if (letters[i] == letter) {
                slot = i;
                break;
            }
        }
    } else if (exportSlot >= 0) {
        // In slot mode the channel number is the slot, and slots grow on demand: channel 5 with 2
        // slots makes 6, with slots 2 to 4 empty and off.
        if (record->exportSlot != exportSlot)
            return;
        // Slots grow only up to the channels a record can name: the index
        // is 32-bit, a port's channels stop long before.
        if (record->channel >= MaxChannelSlots)
            return;
        if (record->channel >= getChannelCount())
            setChannelCount(record->channel + 1);
        slot = record->channel;
    }
    // An exportSlot below -1 leaves slot at -1, so such a view never stores data.
    if (slot < 0 || slot >= getChannelCount())
        return;
    // onUpdateTimer compares this time stamp with inactiveTimeout.
    channelDataTimes[slot] = getTime();
    spectrumCopyRecord(*record, builder->channelSpectra[slot]);
    builder->channelEnabled[slot] = true;
    isGraphDirty = true;
    queueRedraw();
}

void CSpectrum::onClear()
{
    // Static views keep their stored spectrum. A frozen view only records the clear, and onFreeze
    // or setIsFrozen runs it when the view is unfrozen.
    if (isStatic)
        return;
    if (isFrozen) {
        isClearPending = true;
        return;
    }
    CSpectrumBuilder* builder = getBuilder();
    if (!builder)
        return;
    // Group mode resizes the slots to the list here, without logging a missing list. Slots are
    // then switched off but keep their data until overwritten.
    if (exportSlot == -1) {
        CValueList* list = channelListTarget.get();
        setChannelCount(list ? list->getValues(false).getItemCount() : 0);
    }
    for (int i = 0; i < builder->channelEnabled.getItemCount(); ++i)
        builder->channelEnabled[i] = false;
    isGraphDirty = true;
    queueRedraw();
}

long CSpectrum::onAudioChannelListUpdate()
{
    onClear();
    return 0;
}

long CSpectrum::onAudioChannelNamesUpdate()
{
    if (isStatic)
        return 0;
    if (CValueList* list = channelNamesTarget.get()) {
        CString joined;
        // Joins the values with commas: "L","R" gives "L,R".
        joined.join(list->getValues(false), ',');
        channelNames = joined;
    }
    return 0;
}

long CSpectrum::onAudioGroupNameUpdate()
{
    if (isStatic)
        return 0;
    if (CValueList* list = groupNameTarget.get()) {
        CStructArray<CString, 32> const& values = list->getValues(false);
        // Only the first value is the group name; an empty list keeps the previous one.
        if (values.getItemCount() > 0)
            groupName = values[0];
    }
    return 0;
}

long CSpectrum::onUpdateTimer()
{
    // Nothing expires for static or frozen views, without a timeout, or while the exchange is
    // missing or not active. In those cases slots keep their last data.
    if (isStatic || isFrozen || inactiveTimeout < MinInactiveTimeout)
        return 0;
    CVizExchange* exchange = vizExchangeTarget.get();
    if (!exchange || !exchange->active)
        return 0;
    CSpectrumBuilder* builder = getBuilder();
    if (!builder)
        return 0;
    double const now = getTime();
    int disabled = 0, remaining = 0;
    int const n = getChannelCount();
    for (int i = 0; i < n; ++i) {
        if (!builder->channelEnabled[i])
            continue;
        // A slot expires when its last record is older than the timeout: with timeout 0.5, a
        // record at 9.4 and now at 10.0, the age is 0.6, so the slot is switched off.
        if (now - channelDataTimes[i] > inactiveTimeout) {
            builder->channelEnabled[i] = false;
            ++disabled;
        } else {
            ++remaining;
        }
    }
    if (disabled == 0)
        return 0;
    // With channels left, only a rebuild is needed. When the last one expired, onClear runs, which
    // in group mode also resizes the slots to the list.
    if (remaining > 0) {
        isGraphDirty = true;
        queueRedraw();
    } else {
        onClear();
    }
    return 0;
}

long CSpectrum::onFreeze(CAttributeMap& args)
{
    CString path;
    if (auto* node = args.findNode(CControlEventKeys::Source))
        path = node->value.getString();
    cptr<CButton*> button;
    if (long err = findObjectChecked(button, path)) {
        // Only an object of another class there forgets the button; a path
        // that finds nothing keeps it.
        if (findObject(path))
            setFreezeButton(nullptr);
        return ZIQ_PASS_OBJECT_ERROR(err);
    }
    setFreezeButton(button.get());
    bool running = false;
    // A missing State counts as not running, so the view freezes.
    if (auto* node = args.findNode(CControlEventKeys::State))
        running = node->value.getBool(false);
    isFrozen = !running;
    // Unfreezing runs a clear that arrived while the view was frozen.
    if (!isFrozen && isClearPending) {
        isClearPending = false;
        onClear();
    }
    return 0;
}

void CSpectrum::setIsFrozen(bool frozen)
{
    isFrozen = frozen;
    if (!isFrozen && isClearPending) {
        isClearPending = false;
        onClear();
    }
}

long CSpectrum::onGroupChange()
{
    // A failure to switch the button off returns before the view is touched. Otherwise the view
    // unfreezes and clears at once, so a pending clear is dropped rather than run twice.
    if (CButton* button = getFreezeButton()) {
        if (long err = button->setAttribute("is-active", 0, true))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    isFrozen = false;
    isClearPending = false;
    onClear();
    return 0;
}

bool CSpectrum::isSpectrumSumAvailable() const
{
    CSpectrumBuilder const* builder = getBuilder();
    if (!builder)
        return false;
    // The sum counts only with at least one slot on and a positive int1; a sum left over from
    // cleared slots does not count.
    bool anyOn = false;
    for (int i = 0; i < builder->channelEnabled.getItemCount(); ++i)
        anyOn = anyOn || builder->channelEnabled[i];
    return anyOn && builder->sum && builder->sum->int1 > 0;
}

// --- curve ---

void CSpectrum::updateSpectrum()
{
    isGraphDirty = true;
    queueRedraw();
}

void CSpectrum::updateArea()
{
    // Areas under MinArea in either direction skip the rebuild, and so does a null viewArea.
    if (viewArea && viewArea->totalRect.width >= MinArea && viewArea->totalRect.height >= MinArea)
        updateSpectrum();
}

void CSpectrum::updateGraph()
{
    for (int i = 0; i < builders.getItemCount(); ++i) {
        CSpectrumBuilder* builder = builders[i].get();
        initSpecBuilder(*builder);
        // Without its ranges the view draws nothing.
        if (!minMaxTarget.get() || !minMaxFreqTarget.get()) {
            builder->curve.reset(0);
            continue;
        }
        builder->buildSpectrum(true, true);
    }
}

void CSpectrum::initSpecBuilder(CSpectrumBuilder& builder)
{
    CRectangle total, clip;
    if (viewArea) {
        total = viewArea->totalRect;
        clip = viewArea->clipRect;
    }
    CMinMax* freq = resolve(minMaxFreqTarget, "min-max-freq");
    CMinMax* levels = resolve(minMaxTarget, "min-max");
    // A total narrower than one unit gives an empty frequency range and zero width. Without a
    // frequency range, the frequency fields keep their previous values.
    if (total.width < 1.0) {
        builder.minFreq = 0.0;
        builder.maxFreq = 0.0;
        builder.width = 0;
    } else if (freq) {
        // Maps a fraction of the total width to a frequency: clamp it to 0..1, warp it by 1/scale
        // power, then interpolate linearly or logarithmically. A log scale from 20 to 20000 Hz at
        // 0.5 gives 20 × 1000^0.5 ≈ 632 Hz; a linear scale from 0 to 1000 with power 2 at 0.25
        // warps to 0.5, giving 500 Hz.
        auto toFreq = [freq](double p) {
            p = p < 0.0 ? 0.0 : (p > 1.0 ? 1.0 : p);
            double const lo = freq->getMin(), hi = freq->getMax();
            // A log scale with a bound at or below zero returns lo instead of computing log(hi /
            // lo).
            if (freq->getIsLog() && (lo <= 0.0 || hi <= 0.0))
                return lo;
            double const power = freq->getScalePower();
            if (std::fabs(power - 1.0) > SameValue)
                p = std::pow(p, 1.0 / power);
            if (freq->getIsLog())
                return lo * std::exp(p * std::log(hi / lo));
            return lo + (hi - lo) * p;
        };
        // Only the clipped part is built: total x 0 width 1000 with clip x 250 width 500 gives
        // fractions 0.25 and 0.75 for minFreq and maxFreq, and width becomes 500.
        builder.minFreq = toFreq((clip.x - total.x) / total.width);
        builder.maxFreq = toFreq((clip.x - total.x + clip.width) / total.width);
        builder.width = spectrumRound(clip.width);
    }
    if (levels) {
        builder.minDB = levels->getMin();
        builder.maxDB = levels->getMax();
    }
    builder.originX = clip.x;
    builder.topY = total.y;
    // bottomY is the last row inside the area: y 10 with height 100 gives 109.
    builder.bottomY = total.y - 1.0 + total.height;
}

long CSpectrum::handleViewAreaUpdate(CRectangle const& total, CRectangle const& clip)
{
    if (long err = CView::handleViewAreaUpdate(total, clip))
        return ZIQ_PASS_OBJECT_ERROR(err);
    // Geometry is recomputed at the next prepareDraw.
    isAreaChanged = true;
    return 0;
}

bool CSpectrum::prepareDraw()
{
    // The area comes first because updateArea marks the curve dirty, so the same pass rebuilds
    // with the new geometry. Returns false, so nothing is drawn, when there is no builder, no
    // colour or no curve point.
    if (isAreaChanged) {
        isAreaChanged = false;
        updateArea();
    }
    if (isGraphDirty) {
        isGraphDirty = false;
        updateGraph();
    }
    CSpectrumBuilder const* builder = getBuilder();
    return builder && spectrumColor && builder->curve.getSize() > 0;
}

void CSpectrum::draw(CSector const& sector) const
{
    CSpectrumBuilder const* builder = getBuilder();
    if (!builder || !spectrumColor)
        return;
    int const count = builder->curve.getSize();
    if (count <= 0)
        return;
    // The fill is drawn first so the line is stroked over it; static and live views each use their
    // own fill flag.
    if (isStatic ? isStaticFilledDisplay : isFilledDisplay)
        drawPolyLineFast(sector, builder->curve, count, FillWeight, spectrumColor, 255, true, true);
    drawPolyLineFast(sector, builder->curve, count, LineWeight, spectrumColor, 255, true, false);
}

// --- entry points ---

long CSpectrum::_attrColorIndex(CObject* object, CAttribute& value)
{
    // The attribute, freeze and group-change entry points wrap a failure in an error code for this
    // source; the others return the handler's result unchanged.
    if (long err = static_cast<CSpectrum*>(object)->attrColorIndex(value))
        return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, CString());
    return 0;
}

long CSpectrum::_attrGainShift(CObject* object, CAttribute& value)
{
    if (long err = static_cast<CSpectrum*>(object)->attrGainShift(value))
        return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, CString());
    return 0;
}

long CSpectrum::_onAudioChannelListUpdate(CObject* object)
{
    return static_cast<CSpectrum*>(object)->onAudioChannelListUpdate();
}

long CSpectrum::_onAudioChannelNamesUpdate(CObject* object)
{
    return static_cast<CSpectrum*>(object)->onAudioChannelNamesUpdate();
}

long CSpectrum::_onAudioGroupNameUpdate(CObject* object)
{
    return static_cast<CSpectrum*>(object)->onAudioGroupNameUpdate();
}

long CSpectrum::_onFreeze(CObject* object, CAttributeMap& args)
{
    if (long err = static_cast<CSpectrum*>(object)->onFreeze(args))
        return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, CString());
    return 0;
}

long CSpectrum::_onGroupChange(CObject* object)
{
    if (long err = static_cast<CSpectrum*>(object)->onGroupChange())
        return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, CString());
    return 0;
}

long CSpectrum::_onMinMaxUpdate(CObject* object)
{
    return static_cast<CSpectrum*>(object)->onMinMaxUpdate();
}

long CSpectrum::_onMinMaxFreqUpdate(CObject* object)
{
    return static_cast<CSpectrum*>(object)->onMinMaxFreqUpdate();
}

long CSpectrum::_onUpdateTimer(CObject* object)
{
    return static_cast<CSpectrum*>(object)->onUpdateTimer();
}

} // namespace ziq
