/*
 * Reads a bypass condition from its attributes and tests it against the composite's copies of one
 * or two parameters. init() insists on a parameter name and reads each side's test through
 * readTest; update() files a change into the copy it belongs to, and isEnabled() reads both copies
 * for one element, applies the tests and then the inversion.
 */
#include "Audio/Graph/CAudioProcessBypassState.h"

#include <cmath>

#include "Audio/Params/CAudioParamChangeData.h"
#include "Audio/Graph/CAudioProcessLinkState.h"

namespace ziq {

CObject* CAudioProcessBypassStateDef::create()
{
    return new CAudioProcessBypassStateDef;
}

void CAudioProcessBypassStateDef::registerHandlers(CObjectHandlers& handlers)
{
    CObject::registerHandlers(handlers);
}

long CAudioProcessBypassStateDef::init()
{
    if (long err = CObject::init())
        return ZIQ_PASS_OBJECT_ERROR(err);
    id = getIntAttribute("id");
    paramName = &getStringAttribute("param");
    // The second parameter may be empty, meaning none, but the first may not.
    if (paramName->isEmpty())
        return createErrorCode(
            0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
            "@ziqstr_CAudioProcessBypassStateDef_init_InvalidParam Invalid parameter name specified.");
    if (long err = readTest(
            "range", "value", range, value,
            "@ziqstr_CAudioProcessBypassStateDef_init_InvalidRange Invalid 'range' attribute value '%1' specified."))
        return err;
    if (long err = readTest("and-range", "and-value", andRange, andValue,
                            "@ziqstr_CAudioProcessBypassStateDef_init_InvalidAndRange Invalid 'and-range' attribute "
                            "value '%1' specified."))
        return err;
    andParamName = &getStringAttribute("and-param");
    isInverted = getBoolAttribute("is-inverted");
    return 0;
}

long CAudioProcessBypassStateDef::readTest(char const* rangeName, char const* valueName, CRange& r, double& v,
                                           char const* message)
{
    CString const& text = getStringAttribute(rangeName);
    // Without range text the value is read; with it the value keeps its default, and a text that
    // does not parse returns an error quoting it.
    if (text.isEmpty()) {
        v = getDoubleAttribute(valueName);
        return 0;
    }
    if (!r.parseRangeStr(text))
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(), message, text);
    return 0;
}

void CAudioProcessBypassState::update(CAudioParamChangeData const& change, bool isAndParam)
{
    (isAndParam ? andParam : param).setElements(change);
}

bool CAudioProcessBypassState::isEnabled(int element) const
{
    // With the tolerance of 0.1, a copy reading 1.95 matches a value of 2.
    auto const near = [](double v, double target) {
        return std::fabs(v - target) <= CAudioProcessBypassStateDef::ValueTolerance;
    };
    double const v = readParamCopyValue(param, groupIndex, element, 0.0);
    bool holds;
    if (!def->hasAndParam()) {
        // A single parameter uses its range when set, else the value.
        holds = def->range.isSet ? def->range.containsValue(v) : near(v, def->value);
    } else {
        double const w = readParamCopyValue(andParam, groupIndex, element, 0.0);
        // Ranges count only when both sides have one; otherwise both sides
        // are compared by value (a side with a range against 0.0).
        if (def->range.isSet && def->andRange.isSet)
            holds = def->range.containsValue(v) && def->andRange.containsValue(w);
        else
            holds = near(v, def->value) && near(w, def->andValue);
    }
    // The inversion applies after both sides are combined.
    return def->isInverted ? !holds : holds;
}

} // namespace ziq
