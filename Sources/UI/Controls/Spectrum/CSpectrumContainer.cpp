/*
 * Builds the container's child spectrum views and keeps them up to date. init reads the
 * container's attributes, sizes the import and static entry arrays, and binds the viz exchange,
 * colour swatch and label lists; initChilds then makes the first views. registerParam matches UI
 * parameters by name. updateParamState turns each change into entry fields, and rebuildSpectrums
 * or the static update then turns those fields into views. Every entry goes through
 * rebuildSingleSpectrum, which drops views whose slot changed or whose entry is off, makes missing
 * ones through createSpectrum, and pushes colour, visibility and gain onto whatever views exist.
 */
#include "UI/Controls/Spectrum/CSpectrumContainer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Core/App/CConsole.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/Objects/CObjectCreate.h"
#include "Core/Objects/CObjectHandlers.h"
#include "Other/Interface/CVizExchange.h"
#include "UI/Controls/Spectrum/CSpectrum.h"
#include "UI/Graphics/CColorSwatch.h"
#include "UI/Lists/CDynListAudioExportSlots.h"
#include "UI/Params/CUIParam.h"
#include "UI/Views/CViewEvents.h"
#include "UI/Lists/CListEvents.h"
#include "UI/Controls/CControlEvents.h"
#include "Other/Interface/CInterfaceEvents.h"

// Set-up, parameter routing and the views of the spectrum container; its
// labels, snapshots and reference curves are in CSpectrumContainerStatic.

namespace ziq {

CSpectrumContainer::CSpectrumContainer() = default;

// Bindings and entry arrays are dropped in this order before the base destructor runs; entries
// only point at their views, which belong to the object tree.
CSpectrumContainer::~CSpectrumContainer()
{
    // References stop listening before the view part goes.
    vizExchangeTarget.reset();
    staticEntries.clear();
    staticListTarget.reset();
    importListTarget.reset();
    importEntries.clear();
    colorSwatchTarget.reset();
}

CObject* CSpectrumContainer::create()
{
    return new CSpectrumContainer;
}

// Adds freeze, the two list-ready notices and slot-name changes to the view's own handlers; each
// static trampoline below casts the object back and calls the matching member.
void CSpectrumContainer::registerHandlers(CObjectHandlers& handlers)
{
    CView::registerHandlers(handlers);
    handlers.regEvent(CControlEvents::Freeze, &_onFreeze);
    handlers.regEvent(CControlEvents::SpecImportListReady, &_onSpecImportListReady);
    handlers.regEvent(CControlEvents::SpecStaticListReady, &_onSpecStaticListReady);
    handlers.regEvent(CListEvents::UpdateSlotNames, &_onUpdateSlotNames);
}

long CSpectrumContainer::_onFreeze(CObject* object, CAttributeMap& args)
{
    return static_cast<CSpectrumContainer*>(object)->onFreeze(args);
}

long CSpectrumContainer::_onSpecImportListReady(CObject* object)
{
    return static_cast<CSpectrumContainer*>(object)->onSpecImportListReady();
}

long CSpectrumContainer::_onSpecStaticListReady(CObject* object)
{
    return static_cast<CSpectrumContainer*>(object)->onSpecStaticListReady();
}

long CSpectrumContainer::_onUpdateSlotNames(CObject* object)
{
    return static_cast<CSpectrumContainer*>(object)->onUpdateSlotNames();
}

// Rounds half away from zero: 2.5 gives 3, -2.5 gives -3, 1e12 gives INT_MAX and NaN gives 0. The
// range checks run in double before the cast, because casting an out-of-range double to int is
// undefined.
int CSpectrumContainer::roundToInt(double value)
{
    if (std::isnan(value))
        return 0;
    double const rounded = std::trunc(value >= 0.0 ? value + 0.5 : value - 0.5);
    if (rounded >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (rounded <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(rounded);
}

// Only ever grows the array; a smaller count leaves it as it is. Asking for 100 keeps 64, and only
// the first such request is logged, through isImportCeilingLogged.
void CSpectrumContainer::growImportEntries(int count)
{
    if (count > MaxImportEntries) {
        if (!isImportCeilingLogged) {
            isImportCeilingLogged = true;
            CConsole::logLine(getFullName(), "Spectrum container: %d import entries asked for, %d kept.", count,
                              MaxImportEntries);
        }
        count = MaxImportEntries;
    }
    if (count > importEntries.getItemCount())
        importEntries.setItemCount(count);
}

// --- set-up ---

long CSpectrumContainer::init()
{
    if (long err = CView::init())
        return ZIQ_PASS_OBJECT_ERROR(err);
    colorSwatchTarget.bindRequired(this, CString(), CString(), nullptr, "color-swatch");

    // A negative count leaves the import entries empty until the slot parameter sizes them.
    importSlotCount = getIntAttribute("import-slot-count");
    if (importSlotCount >= 0)
        growImportEntries(importSlotCount);
    isExtractImportColorFromSlotName = getBoolAttribute("is-extract-import-color-from-slot-name");
    isAlwaysShowImportSpectrums = getBoolAttribute("is-always-show-import-spectrums");
    useUnderlay = getBoolAttribute("use-underlay");

    vizExchangeTarget.bindRequired(this, "ui.viz-exchange", CString(), nullptr, CString());
    vizExchangeTarget.listen(CInterfaceEvents::ExportSlotNamesChanged, CListEvents::UpdateSlotNames);

    // The main entry is always on; the underlay entry switches on only when a group selector is
    // given, and then shares the main extra viz name.
    mainEntry.isEnabled = true;
    mainEntry.extraVizName = getStringAttribute("viz-name-extra");
    CString const& underlaySelector = getStringAttribute("group-selector-extra");
    if (!underlaySelector.isEmpty()) {
        underlayEntry.groupSelector = underlaySelector;
        underlayEntry.isEnabled = true;
        underlayEntry.extraVizName = mainEntry.extraVizName;
    }

    // A count of zero or less makes no static entries, so the static parameters then have nothing
    // to act on; static entries are marked so their views get no extra view and no viz name.
    int staticCount = getIntAttribute("static-spectrum-count-max");
    if (staticCount > MaxStaticEntries) {
        CConsole::logLine(getFullName(), "Spectrum container: %d static entries asked for, %d kept.", staticCount,
                          MaxStaticEntries);
        staticCount = MaxStaticEntries;
    }
    if (staticCount > 0) {
        staticEntries.setItemCount(staticCount);
        for (int i = 0; i < staticCount; ++i)
            staticEntries[i].isStatic = true;
    }

    // A list made after the container tells it is there by "view-ready".
    importListTarget.bind(this, CString(), CString(), nullptr, "export-specimport-list");
    // When the list is named but not yet made, the container waits for its view-ready event, which
    // arrives as SpecImportListReady and fills the labels then.
    if (!importListTarget.get() && !importListTarget.getObjectName().isEmpty())
        listenObject(importListTarget.getTargetFullName(), CViewEvents::ViewReady, CControlEvents::SpecImportListReady);
    staticListTarget.bind(this, CString(), CString(), nullptr, "export-specstatic-list");
    if (!staticListTarget.get() && !staticListTarget.getObjectName().isEmpty())
        listenObject(staticListTarget.getTargetFullName(), CViewEvents::ViewReady, CControlEvents::SpecStaticListReady);
    return 0;
}

long CSpectrumContainer::initChilds()
{
    // In place of the view's own step: no scroll bars and no "view-ready";
    // the layers below it still run.
    if (long err = CViewBase::initChilds())
        return ZIQ_PASS_OBJECT_ERROR(err);
    // Views are made only once the lower layers have set up the children, and the first rebuild
    // uses the entries init prepared.
    if (long err = rebuildSpectrums())
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

// --- UI parameters ---

void CSpectrumContainer::registerParam(CUIParam* param)
{
    // Each parameter is kept by its name attribute; an unknown name is ignored, and a later
    // parameter with the same name replaces the earlier one.
    if (!param)
        return;
    CString const& name = param->getStringAttribute("name");
    if (name == "ui-param-import-slots")
        importSlotsParam = param;
    else if (name == "ui-param-import-color")
        importColorParam = param;
    else if (name == "ui-param-spec-underlay-group")
        underlayGroupParam = param;
    else if (name == "ui-param-show-import-spectrums")
        showImportSpectrumsParam = param;
    else if (name == "ui-param-static-color")
        staticColorParam = param;
    else if (name == "ui-param-static-data")
        staticDataParam = param;
    else if (name == "ui-param-static-enable")
        staticEnableParam = param;
    else if (name == "ui-param-static-name")
        staticNameParam = param;
    else if (name == "ui-param-static-shift")
        staticShiftParam = param;
}

long CSpectrumContainer::updateParamState(CUIParam* param, int, int)
{
    if (!param)
        return 0;
    // Colour elements map as 0 main entry, 1 underlay, 2 and on import entries. n covers every
    // present import entry plus any further elements: with 3 import entries and 7 elements, n is
    // 7, and elements 5 and 6 grow the array to 4 and then 5 entries.
    if (param == importColorParam) {
        int const n = std::max(importEntries.getItemCount() + 2, param->getElementCount(-1));
        for (int i = 0; i < n; ++i) {
            int const c = roundToInt(param->getRealValue(i, -1)[0]);
            if (i == 0) {
                mainEntry.colorIndex = c;
            } else if (i == 1) {
                // Without underlay the element itself is the underlay colour; with it, the colour
                // is read from this parameter with the underlay group minus one as the second
                // index, and a group of 0 or less gives colour 0.
                if (!useUnderlay) {
                    underlayEntry.colorIndex = c;
                    continue;
                }
                if (!underlayGroupParam)
                    return createErrorCode(
                        0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                        "@ziqstr_CSpectrumContainer_updateParamState_NoUnderlayGroup Unable to find underlay group UI "
                        "parameter.");
                int const group = roundToInt(underlayGroupParam->getRealValue(0, -1)[0]);
                underlayEntry.colorIndex = group - 1 < 0 ? 0 : roundToInt(param->getRealValue(0, group - 1)[0]);
            } else if (!isExtractImportColorFromSlotName) {
                if (i - 2 >= importEntries.getItemCount())
                    growImportEntries(i - 1);
                if (i - 2 < importEntries.getItemCount())
                    importEntries[i - 2].colorIndex = c;
            }
        }
        // Labels are rebuilt before the views, and both use the colour indexes just set.
        if (long err = updateImportSpectrums())
            return ZIQ_PASS_OBJECT_ERROR(err);
        if (long err = rebuildSpectrums())
            return ZIQ_PASS_OBJECT_ERROR(err);
        return 0;
    }
    // Every import entry is switched off first and comes back on only through a slot value of 1 or
    // more; its extra viz name is reset to the main one.
    if (param == importSlotsParam) {
        for (int i = 0; i < importEntries.getItemCount(); ++i) {
            importEntries[i].isEnabled = false;
            importEntries[i].extraVizName = mainEntry.extraVizName;
        }
        int const n = std::max(importEntries.getItemCount(), param->getElementCount(-1));
        growImportEntries(n);
        int const kept = std::min(n, importEntries.getItemCount());
        for (int i = 0; i < kept; ++i) {
            CSpectrumStruct& entry = importEntries[i];
            int const slot = roundToInt(param->getRealValue(i, -1)[0]);
            // Slot values count from 1, so 3 gives export slot 2, and 0 gives -1 and leaves the
            // entry off. INT_MIN, which roundToInt gives for huge negative values, is kept as it
            // is because subtracting 1 would overflow.
            entry.exportSlot = slot == std::numeric_limits<int>::min() ? slot : slot - 1;
            entry.isEnabled = entry.exportSlot >= 0;
            if (isExtractImportColorFromSlotName) {
                CString title;
                int colorIndex = -1;
                // A slot without a colour leaves colorIndex at -1, and the entry keeps its
                // previous colour.
                CDynListAudioExportSlots::getColorNameFromSlot(vizExchangeTarget.get(), entry.exportSlot, title,
                                                               colorIndex);
                if (colorIndex >= 0)
                    entry.colorIndex = colorIndex;
            }
        }
        // Running the colour branch applies colours and rebuilds labels and views; with no colour
        // parameter registered this returns at once and nothing is rebuilt.
        if (long err = updateParamState(importColorParam, 0, 0))
            return ZIQ_PASS_OBJECT_ERROR(err);
        return 0;
    }
    // The underlay colour depends on the group, so a group change re-reads all colours.
    if (param == underlayGroupParam) {
        if (long err = updateParamState(importColorParam, 0, 0))
            return ZIQ_PASS_OBJECT_ERROR(err);
        return 0;
    }
    if (param == staticColorParam || param == staticDataParam || param == staticEnableParam ||
        param == staticNameParam || param == staticShiftParam) {
        if (long err = updateStaticSpectrums())
            return ZIQ_PASS_OBJECT_ERROR(err);
        return 0;
    }
    if (param == showImportSpectrumsParam) {
        if (long err = updateImportSpectrums())
            return ZIQ_PASS_OBJECT_ERROR(err);
        if (long err = rebuildSpectrums())
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    return 0;
}

long CSpectrumContainer::onSpecImportListReady()
{
    if (long err = updateImportSpectrums())
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CSpectrumContainer::onSpecStaticListReady()
{
    if (long err = updateStaticSpectrums())
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

// Renamed export slots can bring new colours, so the slot parameter is re-read as though it had
// changed; this event arrives through the viz exchange listener set in init.
long CSpectrumContainer::onUpdateSlotNames()
{
    if (long err = updateParamState(importSlotsParam, 0, 0))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

// --- views ---

long CSpectrumContainer::rebuildSpectrums()
{
    // Underlay first, then main, then each import entry; the first failure stops the rest. Static
    // entries are rebuilt by updateStaticSpectrums, not here.
    if (long err = rebuildSingleSpectrum(underlayEntry))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = rebuildSingleSpectrum(mainEntry))
        return ZIQ_PASS_OBJECT_ERROR(err);
    for (int i = 0; i < importEntries.getItemCount(); ++i) {
        if (long err = rebuildSingleSpectrum(importEntries[i]))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    return 0;
}

long CSpectrumContainer::applyViewSettings(CSpectrum* view, CSpectrumStruct const& entry)
{
    if (long err = view->setAttribute("is-hidden", entry.isVisible ? 0 : 1, true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = view->setAttribute("color-index", static_cast<int>(entry.colorIndex), true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = view->setAttribute("gain-shift", entry.gainShift, true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CSpectrumContainer::rebuildSingleSpectrum(CSpectrumStruct& entry)
{
    // A changed export slot or a disabled entry drops both views. builtExportSlot starts at 0 and
    // exportSlot at -1, so the main entry's first call also passes here, with nothing yet to
    // release.
    if (entry.builtExportSlot != entry.exportSlot || !entry.isEnabled) {
        if (entry.spectrum.get()) {
            entry.spectrum->releaseBridged();
            entry.spectrum = nullptr;
        }
        if (entry.extraSpectrum.get()) {
            entry.extraSpectrum->releaseBridged();
            entry.extraSpectrum = nullptr;
        }
        if (!entry.isEnabled)
            return 0;
    }
    // The extra view is made only for non-static entries with an extra viz name, and only
    // alongside a new main view; builtExportSlot records the slot both were made for.
    if (!entry.spectrum.get()) {
        if (long err = createSpectrum(entry.spectrum, entry.groupSelector, CString(), entry.colorIndex,
                                      entry.exportSlot, -1, entry.isStatic, entry.gainShift, entry.isVisible))
            return ZIQ_PASS_OBJECT_ERROR(err);
        if (!entry.extraVizName.isEmpty() && !entry.isStatic) {
            if (long err =
                    createSpectrum(entry.extraSpectrum, entry.groupSelector, entry.extraVizName, entry.colorIndex,
                                   entry.exportSlot, -1, false, entry.gainShift, entry.isVisible))
                return ZIQ_PASS_OBJECT_ERROR(err);
        }
        entry.builtExportSlot = entry.exportSlot;
    }
    // Settings go to existing views on every call, so colour, visibility and gain changes need no
    // new views.
    if (CSpectrum* view = entry.spectrum.get()) {
        if (long err = applyViewSettings(view, entry))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    if (CSpectrum* view = entry.extraSpectrum.get()) {
        if (long err = applyViewSettings(view, entry))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    return 0;
}

long CSpectrumContainer::createSpectrum(cptr<CSpectrum*>& view, CString const& groupSelector, CString const& vizName,
                                        int colorIndex, int exportSlot, int exportGroup, bool isStatic,
                                        double gainShift, bool isVisible)
{
    // Every shown caller passes -1 as exportGroup.
    CAttributeMap attributes;
    attributes["is-hidden"] = isVisible ? 0 : 1;
    attributes["color-index"] = colorIndex;
    attributes["export-slot"] = exportSlot;
    attributes["export-group"] = exportGroup;
    attributes["gain-shift"] = gainShift;
    // Views of this instance's own channels lie above imported ones.
    attributes["z-index"] = exportSlot >= 0 ? "1 ^" : "100 ^";
    if (!groupSelector.isEmpty())
        attributes["group-selector"] = groupSelector;
    if (!vizName.isEmpty()) {
        attributes["draw-opacity"] = ExtraViewOpacity;
        attributes["viz-name"] = vizName;
    }
    // A static view gets no viz name even when one was passed, though an opacity set above stays.
    if (isStatic) {
        attributes["is-static"] = 1;
        attributes["viz-name"] = CString();
    }
    if (long err =
            createChild<CSpectrum>(view, getStringAttribute("spectrum-tag"), "spectrum", true, &attributes, nullptr))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

} // namespace ziq
