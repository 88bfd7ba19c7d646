/*
 * Fills the static entries from five UI parameters and keeps the label lists of shown import and
 * static spectra in step. It also serves the main entry's views for level readings and snapshots.
 * A snapshot stores either the live summed spectrum or a computed reference curve into one element
 * of the static data parameter, then switches that element on through the enable parameter.
 * parseGainShift turns typed shift text into decibels and answers 0 for anything malformed, and
 * freeze requests go whole to the views of the chosen entries.
 */
#include <cmath>

#include "Audio/Visualization/CSpectrumData.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/Objects/CAttributeReader.h"
#include "Core/Objects/CObjectCreate.h"
#include "Other/Interface/CVizExchange.h"
#include "UI/Controls/Spectrum/CSpectrum.h"
#include "UI/Controls/Spectrum/CSpectrumContainer.h"
#include "UI/Graphics/CColorSwatch.h"
#include "UI/Lists/CDynListAudioExportSlots.h"
#include "UI/Params/CUIParam.h"
#include "UI/Controls/CControlEvents.h"

// The spectrum container's static entries and label lists, its snapshots
// and reference curves, and the freeze requests it hands on.

namespace ziq {

namespace {

bool spectrumContainerIsDigit(CString const& s, int pos)
{
    return pos < s.getLength() && s[pos] >= '0' && s[pos] <= '9';
}

bool spectrumContainerIsOneOf(CString const& s, int pos, char a, char b)
{
    return pos < s.getLength() && (s[pos] == static_cast<unsigned char>(a) || s[pos] == static_cast<unsigned char>(b));
}

// Decimal digits from pos on, summed in a double (a long run grows large,
// never wraps); their count in `count`.
double spectrumContainerDigits(CString const& s, int& pos, int& count)
{
    // Each digit is weighted by 10: "042" gives 42 with a count of 3, and a non-digit or the end
    // stops the run.
    double value = 0.0;
    count = 0;
    while (spectrumContainerIsDigit(s, pos)) {
        value = value * 10.0 + static_cast<double>(s[pos] - '0');
        ++pos;
        ++count;
    }
    return value;
}

} // namespace

// "-3.5" gives -3.5, "2,5e1" gives 25 and ".5" gives 0.5, while "5.", "1e", "3dB" and the empty
// text give 0. A dot or comma needs digits after it; without one, the whole part needs at least
// one digit.
double CSpectrumContainer::parseGainShift(CString const& s)
{
    int pos = 0;
    bool negative = false;
    if (spectrumContainerIsOneOf(s, pos, '-', '+')) {
        negative = s[pos] == '-';
        ++pos;
    }
    int wholeCount = 0;
    double const whole = spectrumContainerDigits(s, pos, wholeCount);
    double fraction = 0.0;
    if (spectrumContainerIsOneOf(s, pos, '.', ',')) {
        ++pos;
        int fractionCount = 0;
        double const digits = spectrumContainerDigits(s, pos, fractionCount);
        if (fractionCount == 0)
            return 0.0;
        fraction = digits * std::pow(10.0, -fractionCount);
    } else if (wholeCount == 0) {
        return 0.0;
    }
    double exponent = 0.0;
    if (spectrumContainerIsOneOf(s, pos, 'e', 'E')) {
        ++pos;
        bool negativeExponent = false;
        if (spectrumContainerIsOneOf(s, pos, '-', '+')) {
            negativeExponent = s[pos] == '-';
            ++pos;
        }
        int exponentCount = 0;
        exponent = spectrumContainerDigits(s, pos, exponentCount);
        if (exponentCount == 0)
            return 0.0;
        if (negativeExponent)
            exponent = -exponent;
    }
    // Any trailing character, such as a unit, rejects the whole text.
    if (pos != s.getLength())
        return 0.0;
    // "1e400" overflows to infinity here and is then turned into 0.
    double const value = (whole + fraction) * std::pow(10.0, exponent);
    // A shift the builder cannot use is no shift.
    if (!std::isfinite(value))
        return 0.0;
    return negative ? -value : value;
}

bool CSpectrumContainer::makeReferenceSpectrum(int kind, CAudioVizDataSpectrum& out)
{
    if (kind < 0 || kind >= ReferenceKinds)
        return false;
    // Bin k lies at 22050 * k / 2048 Hz, so 2049 bins run from 0 to 22050 Hz.
    int const bins = ReferenceFFTSize / 2 + 1;
    out.setBinCount(bins);
    out.real1 = ReferenceSampleRate;
    out.int1 = ReferenceFFTSize;
    out.int2 = 2;
    out.real2 = ReferenceDuration;
    double const slopes[3] = {0.0, -3.0, -6.0};
    for (int k = 1; k < bins; ++k) {
        double const f = ReferenceSampleRate * 0.5 * k / (bins - 1);
        double const f2 = f * f;
        double level = 0.0;
        if (kind < 3) {
            // The slope kinds fall by 0, 3 or 6 dB an octave around -45 dB at 1 kHz; kind 1 at 2
            // kHz gives -48 dB.
            level = slopes[kind] * std::log2(f / 1000.0) + ReferenceLevel;
        } else if (kind == 3) {
            // The standard A-weighting response; the added 2.0 dB (0.17 for B, 0.06 for C) brings
            // each curve near 0 dB at 1 kHz before the reference level is added.
            double const ra = 148840000.0 * f2 * f2 /
                              ((f2 + 424.36) * std::sqrt((f2 + 11599.29) * (f2 + 544496.41)) * (f2 + 148840000.0));
            level = 20.0 * std::log10(ra) + 2.0 + ReferenceLevel;
        } else if (kind == 4) {
            double const rb = 148840000.0 * f2 * f / ((f2 + 424.36) * std::sqrt(f2 + 25122.25) * (f2 + 148840000.0));
            level = 20.0 * std::log10(rb) + 0.17 + ReferenceLevel;
        } else {
            double const rc = 148840000.0 * f2 / ((f2 + 424.36) * (f2 + 148840000.0));
            level = 20.0 * std::log10(rc) + 0.06 + ReferenceLevel;
        }
        out.bins[k] = level;
    }
    // Bin 0 sits at 0 Hz, where the logarithms give no finite level, so it copies bin 1.
    out.bins[0] = out.bins[1];
    return true;
}

// --- labels ---

long CSpectrumContainer::updateImportSpectrums()
{
    // Without the list or either import parameter, the labels are left as they are.
    CObject* list = importListTarget.get();
    if (!list || !importSlotsParam || !importColorParam)
        return 0;
    // All labels are released first, last to first, so when imports are hidden no new labels
    // follow.
    for (int i = list->getChildCount() - 1; i >= 0; --i)
        list->getChild(i)->releaseBridged();
    bool show = isAlwaysShowImportSpectrums;
    if (showImportSpectrumsParam && showImportSpectrumsParam->getRealValue(0, -1)[0] > 0.5)
        show = true;
    if (!show)
        return 0;
    // Looked up once, and only when a label needs it: without it the labels
    // go without colour (the reference logs the miss).
    CColorSwatch* swatch = nullptr;
    bool isSwatchLooked = false;
    CString const& labelTag = getStringAttribute("export-label-tag");
    for (int i = 0; i < importEntries.getItemCount(); ++i) {
        CSpectrumStruct const& entry = importEntries[i];
        // Only enabled, visible import entries get a label, in entry order.
        if (!entry.isEnabled || !entry.isVisible)
            continue;
        CString title;
        int colorIndex = -1;
        CDynListAudioExportSlots::getColorNameFromSlot(vizExchangeTarget.get(), entry.exportSlot, title, colorIndex);
        if (!isSwatchLooked) {
            swatch = colorSwatchTarget.get();
            isSwatchLooked = true;
        }
        // With no swatch, the label's colour is an empty name.
        CString const colorName = swatch ? swatch->getColor(colorIndex) : CString();
        CAttributeMap attributes;
        attributes["color"] = colorName;
        CObject* label = nullptr;
        if (long err = list->createChild<CObject>(label, labelTag, "label", true, &attributes, nullptr))
            return ZIQ_PASS_OBJECT_ERROR(err);
        // Slot names come from other instances: stored as they are.
        if (long err = label->setAttributeLiteral("title", title, true))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    return 0;
}

long CSpectrumContainer::updateStaticSpectrums()
{
    // All five static parameters must be registered; otherwise nothing changes.
    if (!staticColorParam || !staticDataParam || !staticEnableParam || !staticNameParam || !staticShiftParam)
        return 0;
    CStructArray<CString, 32> titles;
    CStructArray<CString, 32> colorNames;
    CObject* list = staticListTarget.get();
    for (int i = 0; i < staticEntries.getItemCount(); ++i) {
        CSpectrumStruct& entry = staticEntries[i];
        // Every static entry is enabled, and the enable parameter only decides visibility, so
        // hidden entries keep their views.
        entry.isEnabled = true;
        entry.isVisible = staticEnableParam->getRealValue(i, -1)[0] > 0.5;
        entry.colorIndex = roundToInt(staticColorParam->getRealValue(i, -1)[0]);
        CString shiftText;
        staticShiftParam->getStringValue(i, shiftText, -1, -1, 0);
        entry.gainShift = parseGainShift(shiftText);
        if (long err = rebuildSingleSpectrum(entry))
            return ZIQ_PASS_OBJECT_ERROR(err);
        CSpectrum* view = entry.spectrum.get();
        if (!view)
            continue;
        if (long err = view->readFromUIParam(staticDataParam, i))
            return ZIQ_PASS_OBJECT_ERROR(err);
        CSpectrumBuilder const* builder = view->getBuilder();
        // A view counts as filled when its builder has a first channel and that channel is on.
        // Only visible, filled entries get a label, and titles and colorNames grow together, so
        // index k matches in both.
        bool const isFilled = builder && builder->channelEnabled.getItemCount() > 0 && builder->channelEnabled[0];
        if (list && entry.isVisible && isFilled) {
            CString& title = titles.add();
            staticNameParam->getStringValue(i, title, -1, -1, 0);
            colorNames.add(view->getColorName());
        }
    }
    if (!list)
        return 0;
    // Surplus labels are removed from the front and missing ones added at the end; then each label
    // gets its title and colour in order, so label k describes the k-th labelled entry.
    while (list->getChildCount() > titles.getItemCount())
        list->getChild(0)->release();
    CString const& labelTag = getStringAttribute("export-label-tag");
    while (list->getChildCount() < titles.getItemCount()) {
        CObject* label = nullptr;
        if (long err = list->createChild<CObject>(label, labelTag, "label", true, nullptr, nullptr))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    for (int k = 0; k < titles.getItemCount(); ++k) {
        CObject* label = list->getChild(k);
        // Names typed by the user or read from a preset: stored as they are.
        if (long err = label->setAttributeLiteral("title", titles[k], true))
            return ZIQ_PASS_OBJECT_ERROR(err);
        if (long err = label->setAttributeLiteral("color", colorNames[k], true))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    return 0;
}

// --- live views ---

long CSpectrumContainer::clearAllSpectrums()
{
    // Only the main and underlay entries are cleared; import and static views keep their data.
    for (CSpectrumStruct* entry : {&mainEntry, &underlayEntry}) {
        if (!entry->isEnabled)
            continue;
        if (CSpectrum* view = entry->spectrum.get())
            view->onClear();
        if (CSpectrum* view = entry->extraSpectrum.get())
            view->onClear();
    }
    return 0;
}

CSpectrum* CSpectrumContainer::getStaticSpectrum(int index)
{
    if (index < 0 || index >= staticEntries.getItemCount())
        return nullptr;
    return staticEntries[index].spectrum.get();
}

CSpectrum* CSpectrumContainer::snapshotView(bool useExtraView) const
{
    return useExtraView ? mainEntry.extraSpectrum.get() : mainEntry.spectrum.get();
}

CSpectrumBuilder const* CSpectrumContainer::getLevelCurve(int record, int view)
{
    CSpectrumStruct const* entry = nullptr;
    // The underlay entry answers RecordExtra only while useUnderlay is set. Any other record, a
    // view other than 0 or 1, or a view with no sum yet gives null.
    if (record == RecordMain)
        entry = &mainEntry;
    else if (record == RecordExtra && useUnderlay)
        entry = &underlayEntry;
    if (!entry || (view != 0 && view != 1))
        return nullptr;
    CSpectrum* spectrum = view == 0 ? entry->spectrum.get() : entry->extraSpectrum.get();
    if (!spectrum || !spectrum->isSpectrumSumAvailable())
        return nullptr;
    return spectrum->getBuilder();
}

bool CSpectrumContainer::isReadyToTakeSnapshot(bool useExtraView)
{
    CSpectrum* view = snapshotView(useExtraView);
    return view && view->isSpectrumSumAvailable();
}

long CSpectrumContainer::switchStaticOn(int index)
{
    // Without an enable parameter the data is still stored, but its switch is not touched.
    if (staticEnableParam) {
        CSubDouble on;
        on[0] = 1.0;
        staticEnableParam->setRealValue(index, on, -1);
    }
    return 0;
}

// With no view, no data parameter or no sum, this returns 0 as success.
long CSpectrumContainer::takeSnapshot(int index, bool useExtraView)
{
    CSpectrum* view = snapshotView(useExtraView);
    if (!view || !staticDataParam)
        return 0;
    // Nothing to store: the element keeps its data and its switch.
    if (!view->hasSumToStore())
        return 0;
    if (long err = view->storeToUIParam(staticDataParam, index))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return switchStaticOn(index);
}

long CSpectrumContainer::predefSnapshot(int index, int kind)
{
    if (!staticDataParam)
        return 0;
    // An unknown kind leaves the element untouched and reports success.
    CAudioVizDataSpectrum record;
    if (!makeReferenceSpectrum(kind, record))
        return 0;
    CSpectrumData data;
    // The curve is packed into raw bytes through CSpectrumData and written to element `index` of
    // the data parameter.
    data.set(record, "1", "C", false);
    CAudioRawData bytes;
    if (long err = data.storeSet(bytes))
        return ZIQ_PASS_OBJECT_ERROR(err);
    staticDataParam->setRawDataValue(index, 0, bytes);
    return switchStaticOn(index);
}

// --- freezing ---

long CSpectrumContainer::freezeEntry(CSpectrumStruct& entry, CAttributeMap& args)
{
    // Both views of the entry get the same args, and the first failure stops the rest.
    if (CSpectrum* view = entry.spectrum.get()) {
        if (long err = view->runEvent(CControlEvents::Freeze, args))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    if (CSpectrum* view = entry.extraSpectrum.get()) {
        if (long err = view->runEvent(CControlEvents::Freeze, args))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    return 0;
}

long CSpectrumContainer::onFreeze(CAttributeMap& args)
{
    // A missing index reads as 0, the first import entry. -1 freezes main and underlay together,
    // and an index past the import entries does nothing.
    int const index = CAttributeReader::integer(args, CControlEventKeys::Index, 0);
    if (index == -1) {
        if (long err = freezeEntry(mainEntry, args))
            return ZIQ_PASS_OBJECT_ERROR(err);
        if (long err = freezeEntry(underlayEntry, args))
            return ZIQ_PASS_OBJECT_ERROR(err);
        return 0;
    }
    if (index >= 0 && index < importEntries.getItemCount()) {
        if (long err = freezeEntry(importEntries[index], args))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    return 0;
}

} // namespace ziq
