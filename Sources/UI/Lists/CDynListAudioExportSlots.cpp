/*
 * Builds the list of visualisation export slots from the range of the slot parameter, naming slots
 * through the exchange and adding colour markers through the swatch. init binds both objects and
 * declares slot 0, whose parameter must be attached and active before generateList lists anything.
 * A rename reported by the exchange reaches onUpdateSlotNames, which asks consumers to regenerate.
 * Missing objects are looked up lazily and logged once per absence by resolveLogged.
 */
#include "UI/Lists/CDynListAudioExportSlots.h"

#include <cstdint>

#include "Core/App/CConsole.h"
#include "Core/App/CErrorCodeInfo.h"
#include "UI/Params/CParamGroupSelector.h"
#include "UI/Params/CUIParam.h"
#include "UI/Lists/CListEvents.h"
#include "Other/Interface/CInterfaceEvents.h"

namespace ziq {

CDynListAudioExportSlots::~CDynListAudioExportSlots()
{
    colorSwatch.reset();
    vizExchange.reset();
}

CObject* CDynListAudioExportSlots::create()
{
    return new CDynListAudioExportSlots;
}

void CDynListAudioExportSlots::registerHandlers(CObjectHandlers& handlers)
{
    CObject::registerHandlers(handlers);
    handlers.regEvent(CListEvents::UpdateSlotNames, &_onUpdateSlotNames);
}

long CDynListAudioExportSlots::_onUpdateSlotNames(CObject* object)
{
    if (long code = static_cast<CDynListAudioExportSlots*>(object)->onUpdateSlotNames())
        return ZIQ_PASS_ERROR(code);
    return 0;
}

long CDynListAudioExportSlots::init()
{
    if (long code = CDynListAudio::init())
        return ZIQ_PASS_OBJECT_ERROR(code);
    // Not bound as required: a missing object would be logged at every
    // generation; resolveLogged says it once.
    colorSwatch.bindByAttr(this, "color-swatch", CString(), nullptr);
    isImport = getBoolAttribute("is-import");
    vizExchange.bind(this, ExchangePath, CString(), nullptr, CString());
    vizExchange.listen(CInterfaceEvents::ExportSlotNamesChanged, CListEvents::UpdateSlotNames);
    // Slot 0 needs both activity and attachment: without the parameter initChilds fails, and while
    // it is inactive the list stays empty.
    registerParamSlot(0, SlotParamName, true, true);
    return 0;
}

long CDynListAudioExportSlots::onUpdateSlotNames()
{
    if (long code = notifyDynListChange())
        return ZIQ_PASS_OBJECT_ERROR(code);
    return 0;
}

// A successful lookup clears the flag, so an object that goes missing again is logged again.
template <class T>
T* CDynListAudioExportSlots::resolveLogged(CTarget<T*>& target, bool& logged, char const* attrName)
{
    T* found = target.get();
    if (found) {
        logged = false;
        return found;
    }
    if (!logged) {
        CConsole::logLine(CString::EmptyString, "Target object not found: %s (attr: %s)",
                          target.getObjectName().convertToASCII().c_str(), attrName);
        CConsole::logLine(CString::EmptyString, "Owner: %s", getFullName().convertToASCII().c_str());
    }
    logged = true;
    return nullptr;
}

void CDynListAudioExportSlots::generateList(int listId, CStructArray<CString, 32>& items)
{
    auto const* slot = slots.findNode(0);
    if (!isAllActive || !slot || !slot->value.isActive || !slot->value.param)
        return;
    CUIParam* param = slot->value.param;
    // With a range of 0 to 3, the export form gives "---", then the items of slots 0, 1 and 2.
    int64_t const low = roundHalfAway(param->getMinValue(0));
    int64_t high = roundHalfAway(param->getMaxValue(0));
    if (low > high)
        return;
    // A range of the whole int would make billions of items.
    if (high - low >= MaxValueCount)
        high = low + MaxValueCount - 1;

    CVizExchange* exchange = nullptr;
    // The exchange is resolved at most once per generation, and only when a positive value occurs,
    // so a range without one never logs its absence.
    bool exchangeLooked = false;
    int item = -1;
    for (int64_t v = low; v <= high; ++v) {
        if (v == 0) {
            // The item index advances only for listed values. In the import form, unnamed slots
            // are skipped, so indexes and values part; the records keep the real value.
            touchItem(listId, ++item).value = 0;
            items.add(CString("---"));
            continue;
        }
        CString name;
        if (v > 0) {
            if (!exchangeLooked) {
                exchange = resolveLogged(vizExchange, isExchangeMissingLogged, "");
                exchangeLooked = true;
            }
            if (exchange)
                name = exchange->getExportSlotName(int(v - 1));
        }
        if (isImport && name.isEmpty())
            continue;
        CListItem& record = touchItem(listId, ++item);
        record.value = int(v);
        // Unnamed slots, and every slot in the export form while the flag is set, show as their
        // plain number.
        if (name.isEmpty() || (!isImport && getGenerationFlag())) {
            items.add(CString::itos(v));
            continue;
        }
        if (!isImport)
            record.isDisabled = true;
        CString title;
        int colorIndex = -1;
        getColorNameFromSlot(exchange, int(v - 1), title, colorIndex);
        // The swatch is looked up only for a valid colour number, so names without one never log a
        // missing swatch.
        CColorSwatch* swatch =
            colorIndex >= 0 ? resolveLogged(colorSwatch, isSwatchMissingLogged, "color-swatch") : nullptr;
        if (swatch)
            items.add(title + " [IMG=is.button#Color:" + swatch->getColor(colorIndex) + "]");
        else
            items.add(title);
    }
}

// For example, "Bass|color=3" gives the title "Bass" and 3. "Bass|color=x" gives -1 and keeps the
// whole text. The suffix is searched after the last bar only.
void CDynListAudioExportSlots::getColorNameFromSlot(CVizExchange* vizExchange, int slot, CString& title,
                                                    int& colorIndex)
{
    colorIndex = -1;
    title = vizExchange ? vizExchange->getExportSlotName(slot) : CString();
    int const bar = title.rfind(CString("|"));
    if (bar < 0)
        return;
    CString const suffix = title.substr(bar + 1);
    if (!suffix.doPatternMatch(CString("color=*")))
        return;
    bool ok = false;
    // Skips the six characters of "color=".
    int const number = suffix.substr(6).getInt(-1, &ok);
    colorIndex = ok ? number : -1;
    if (colorIndex >= 0)
        title = title.substr(0, bar);
}

} // namespace ziq
