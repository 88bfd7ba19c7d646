/*
 * Connects a text view to one element of a UI parameter. init creates the parameter child and the
 * optional controller child, and initChilds then applies "element". The parameter reaches the view
 * through registerParam and the activate, deactivate and update callbacks, which rewrite the title
 * from the parameter's text with its unit. Edits go the other way, through readTyped and
 * isSameValue, before a bracketed setStringValue. Mouse input goes to the controller when one
 * exists, and always on to the text view.
 */
#include "UI/Controls/Display/CReadOut.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Core/Objects/CAttributeReader.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/Objects/CObjectHandlers.h"
#include "UI/Controls/Controllers/CUIParamController.h"
#include "UI/Params/CParamBridge.h"
#include "Audio/Converters/CAudioParamConverter.h"
#include "Audio/Converters/CUnitText.h"
#include "UI/Params/CUIParam.h"
#include "UI/Views/CViewEvents.h"

namespace ziq {

CReadOut::~CReadOut() = default;

CObject* CReadOut::create()
{
    return new CReadOut;
}

void CReadOut::registerHandlers(CObjectHandlers& handlers)
{
    CTextView::registerHandlers(handlers);
    handlers.regAttribute("element", &_attrElement);
}

long CReadOut::init()
{
    if (long err = CTextView::init())
        return ZIQ_PASS_OBJECT_ERROR(err);
    // There is no element until initChilds applies the attribute.
    element = -1;
    CString const bridge = getStringAttribute("bridge");
    CString const groupSelector = getStringAttribute("group-selector");
    CString const sharedAttribute = getStringAttribute("shared-attribute");
    isSharedAttributeMode = !sharedAttribute.isEmpty();
    // With neither a bridge nor a shared attribute there is no parameter, and the view stays a
    // plain text view.
    if (bridge.isEmpty() && sharedAttribute.isEmpty())
        return 0;
    CAttributeMap attrs;
    attrs["bridge"] = bridge;
    attrs["group-selector"] = groupSelector;
    attrs["shared-attribute"] = sharedAttribute;
    CString const sharedName = getStringAttribute("shared-attribute-name");
    // Without a name, the child gets only the shared attribute and no shared-attribute-value.
    if (!sharedName.isEmpty())
        attrs["shared-attribute-value"] = CString("{*/") + sharedAttribute + CString(" ") + sharedName + CString("}");
    CObject* param = nullptr;
    // Given at creation, so that they win over the template's own values.
    if (long err = createChild(param, getStringAttribute("ui-param-tag"), "ui-param", false, &attrs, nullptr))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (!getBoolAttribute("needs-ui-param-controller"))
        return 0;
    CAttributeMap controllerAttrs;
    // The controller is handed the parameter's full name.
    controllerAttrs["ui-param"] = param->getFullName();
    CObject* controller = nullptr;
    if (long err = createChild(controller, getStringAttribute("ui-param-controller-tag"), "ui-param-controller", false,
                               &controllerAttrs, nullptr))
        return ZIQ_PASS_OBJECT_ERROR(err);
    // A controller child of another type leaves this null, and mouse input then goes only to the
    // text view.
    uiParamController = dynamic_cast<CUIParamController*>(controller);
    return 0;
}

long CReadOut::initChilds()
{
    if (long err = CTextView::initChilds())
        return ZIQ_PASS_OBJECT_ERROR(err);
    // handleElement does nothing until uiParam has been set through registerParam.
    if (long err = handleElement(getIntAttribute("element")))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CReadOut::handleElement(int value)
{
    // Without a parameter the value is dropped, not stored. A repeated value changes nothing.
    if (!uiParam || value == element)
        return 0;
    element = value;
    if (long err = checkActivity())
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = updateParamState(uiParam, 0, 0))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CReadOut::checkActivity()
{
    // The view is disabled when it has no element, or when the parameter reports itself inactive.
    bool const disabled = element < 0 || (uiParam && !uiParam->isActive());
    if (long err = setIsDisabled(disabled))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

void CReadOut::registerParam(CUIParam* param)
{
    uiParam = param;
}

void CReadOut::activateParam(CUIParam* param)
{
    // These callbacks can't return errors, so errors are logged and dropped. Only the readout's
    // own parameter counts.
    if (param && param == uiParam)
        logAndDrop(checkActivity());
}

void CReadOut::deactivateParam(CUIParam* param)
{
    if (param && param == uiParam)
        logAndDrop(checkActivity());
}

CString CReadOut::defaultValue() const
{
    return getStringAttribute("default-value");
}

CString CReadOut::readValueText()
{
    CString text;
    if (uiParam && element >= 0)
        uiParam->getStringValue(element, text, -1, -1, 0);
    return text;
}

CString CReadOut::unitLabel() const
{
    if (!uiParam || !getBoolAttribute("is-unit-shown"))
        return CString();
    CParamBridge const* bridge = uiParam->getBridge();
    // The unit is the label of converter 0, and only for a valid bridge.
    CAudioParamConverter const* converter = bridge && bridge->isValid() ? bridge->paramInfo.getConverter(0) : nullptr;
    return converter ? converter->getLabel() : CString();
}

CString CReadOut::withUnit(CString const& text) const
{
    CString const label = unitLabel();
    if (label.isEmpty() || text.isEmpty())
        return text;
    int const n = text.getLength();
    if (label == "ms") {
        // For example, 3000 ms gives "3.00 s" and 12500 ms gives "12.5 s". Text that doesn't read
        // as a number falls through to " ms".
        bool ok = false;
        double const ms = text.getDouble(0.0, &ok);
        // A second and more reads better in seconds.
        if (ok && std::fabs(ms) >= 1000.0)
            return CString::ftos(ms / 1000.0, std::fabs(ms) >= 10000.0 ? 1 : 2) + " s";
    }
    // "7.00k" in Hz becomes "7.00 kHz". The text is not empty here, so n - 1 is in range.
    if (label == "Hz" && (text[n - 1] == 'k' || text[n - 1] == 'K'))
        return text.substr(0, n - 1) + " kHz";
    return text + " " + label;
}

bool CReadOut::isSameValue(CString const& a, CString const& b) const
{
    if (a == b)
        return true;
    CParamBridge const* bridge = uiParam ? uiParam->getBridge() : nullptr;
    CAudioParamConverter const* converter = bridge && bridge->isValid() ? bridge->paramInfo.getConverter(0) : nullptr;
    // Apart from identical text, only real-valued parameters compare by number: "1.0" and "1.00"
    // match, and a text that fails to parse never matches.
    if (!converter || bridge->paramStorage.info.dataType != CAudioParamStorageInfo::DataReal)
        return false;
    bool readA = false, readB = false;
    double const x = converter->convertStringToReal(bridge->paramInfo, 0, a, &readA);
    double const y = converter->convertStringToReal(bridge->paramInfo, 0, b, &readB);
    return readA && readB && x == y;
}

bool CReadOut::readTyped(CString const& typed, CString const& shown, CString& out) const
{
    out = typed.trim();
    CString const label = unitLabel();
    double number = 0.0;
    CString unit;
    // With no unit label, or text that doesn't split as a number and unit, the trimmed text is
    // passed on as typed for the parameter to parse.
    if (label.isEmpty() || !CUnitText::split(out, true, number, unit))
        return true;
    // A bare number is in the unit shown for the value now: "2.5" over
    // "3.00 s" is seconds, over "750 ms" milliseconds.
    if (unit.isEmpty()) {
        double shownNumber = 0.0;
        CUnitText::split(shown, true, shownNumber, unit);
    }
    double const factor = CUnitText::factorOf(unit, label);
    // A factor of 0 marks a unit of another kind, which handleTextChange treats as no change.
    if (factor == 0.0)
        return false;
    // A number past what a double holds once in the parameter's unit is
    // past its limit too: held at the largest double, which the parameter
    // clamps like any value out of its range.
    double const largest = std::numeric_limits<double>::max();
    out = CString::ftos(std::clamp(number * factor, -largest, largest), 6);
    return true;
}

long CReadOut::updateParamState(CUIParam* param, int, int)
{
    // offset and count are ignored, and the whole element is read again. The title is set
    // literally, so parameter text is never read as an expression.
    valueText = CString();
    if (element != -1 && param)
        param->getStringValue(element, valueText, -1, -1, 0);
    if (valueText.isEmpty())
        valueText = defaultValue();
    if (long err = setAttributeLiteral("title", withUnit(valueText), true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CReadOut::attrElement(CAttribute& value)
{
    if (long err = handleElement(value.getInt(0)))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CReadOut::_attrElement(CObject* object, CAttribute& value)
{
    if (long err = static_cast<CReadOut*>(object)->attrElement(value))
        return ZIQ_PASS_ERROR(err);
    return 0;
}

long CReadOut::handleTextChange()
{
    CString typed;
    // Only the editor's first paragraph counts as the typed value.
    if (CTextEditor* e = editor.get()) {
        e->update();
        if (e->getParagraphCount() > 0)
            typed = e->getParagraph(0)->text.trim();
    }
    // Without a parameter, shared-attribute mode leaves the title to the text view; otherwise the
    // typed text becomes the title.
    if (!uiParam) {
        // Typed text is the user's: never read as an expression.
        if (!isSharedAttributeMode) {
            if (long err = setAttributeLiteral("title", typed, true))
                return ZIQ_PASS_OBJECT_ERROR(err);
        }
        if (long err = CTextView::handleTextChange())
            return ZIQ_PASS_OBJECT_ERROR(err);
        return 0;
    }
    CString old = readValueText().trim();
    if (old.isEmpty())
        old = defaultValue();
    CString const shown = withUnit(old);
    // The shown text left as it was is no change, whatever its unit; a unit
    // of another kind ("5 dB" for a time) changes nothing either.
    bool unchanged = typed == shown;
    // Empty typed text keeps the default value as its reading.
    CString read = defaultValue();
    if (!typed.isEmpty() && !readTyped(typed, shown, read))
        unchanged = true;
    // The field shows the current value again, whether or not a value is written below.
    if (long err = setAttributeLiteral("title", shown, true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    // An empty text has no value to give, and without an element there is
    // nothing to write: the parameter keeps its own.
    if (element >= 0 && !unchanged && !read.isEmpty() && !isSameValue(read, old)) {
        // The start, set and finish calls make the edit a single change.
        uiParam->startChange(false, -1, nullptr);
        uiParam->setStringValue(element, read, 0);
        uiParam->finishChange();
    }
    if (long err = CTextView::handleTextChange())
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CReadOut::onMousePress(CAttributeMap& params)
{
    // A press starts a linear drag of this element.
    if (uiParamController)
        uiParamController->startDrag(CUIParamController::ChangeModeLinear, element, 1, nullptr);
    if (long err = CTextView::onMousePress(params))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CReadOut::onMouseMove(CAttributeMap& params)
{
    // The shift flag is passed on to the controller's move.
    if (uiParamController)
        uiParamController->move(CAttributeReader::flag(params, CViewEventKeys::IsShift), false, true);
    if (long err = CTextView::onMouseMove(params))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CReadOut::onMouseRelease(CAttributeMap& params)
{
    if (uiParamController)
        uiParamController->finish();
    if (long err = CTextView::onMouseRelease(params))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CReadOut::onMouseWheel(CAttributeMap& params)
{
    if (uiParamController) {
        // A wheel event without a delta shifts by 0.
        auto* delta = params.findNode(CViewEventKeys::Delta);
        uiParamController->shift(delta ? delta->value.getDouble(0.0) : 0.0, element, 1,
                                 CAttributeReader::flag(params, CViewEventKeys::IsShift));
    }
    if (long err = CTextView::onMouseWheel(params))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

} // namespace ziq
