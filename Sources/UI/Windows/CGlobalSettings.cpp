/*
 * Turns the attribute values of the global-settings object into the fields the controls read.
 * registerHandlers binds each attribute name to a static thunk, the thunk casts the object and
 * calls the virtual handler, and the handler converts the value and stores it. Each precision goes
 * through exp(x × scale + offset), so the range 0 to 1 maps onto a geometric range. The switches
 * and the level are stored unchanged.
 */
#include "UI/Windows/CGlobalSettings.h"

#include <cmath>

namespace ziq {

void CGlobalSettings::registerHandlers(CObjectHandlers& handlers)
{
    // Base attributes are registered first, and the eight below are added to them.
    CObject::registerHandlers(handlers);
    handlers.regAttribute("drag-precision", &_attrDragPrecision);
    handlers.regAttribute("mouse-wheel-precision", &_attrMouseWheelPrecision);
    handlers.regAttribute("oversampling-level", &_attrOversamplingLevel);
    handlers.regAttribute("radial-knob-mode", &_attrRadialKnobMode);
    handlers.regAttribute("shift-key-precision", &_attrShiftKeyPrecision);
    handlers.regAttribute("show-knob-labels", &_attrShowKnobLabels);
    handlers.regAttribute("show-virtual-keyboard", &_attrShowVirtualKeyboard);
    handlers.regAttribute("tablet-mode", &_attrTabletMode);
}

long CGlobalSettings::attrDragPrecision(CAttribute& value)
{
    // With x = 0 the factor is exp(DragOffset) = 0.05; with x = 1 it is exp(-6.9078), about 0.001,
    // which is 0.05 × 0.02.
    dragPrecision = std::exp(value.getDouble(0.0) * DragScale + DragOffset);
    return 0;
}

long CGlobalSettings::attrMouseWheelPrecision(CAttribute& value)
{
    // x = 0 gives 0.2, and x = 1 gives 0.2 × 0.025 = 0.005.
    mouseWheelPrecision = std::exp(value.getDouble(0.0) * WheelScale + WheelOffset);
    return 0;
}

long CGlobalSettings::attrOversamplingLevel(CAttribute& value)
{
    // Stored as given, with no range check.
    oversamplingLevel = value.getInt(0);
    return 0;
}

long CGlobalSettings::attrRadialKnobMode(CAttribute& value)
{
    isRadialKnobMode = value.getBool(false);
    return 0;
}

long CGlobalSettings::attrShiftKeyPrecision(CAttribute& value)
{
    // Inverted, so a larger preference gives a smaller factor: x = 0 gives 1 / 1.5, about 0.667,
    // and x = 1 gives 1 / 10 = 0.1.
    shiftKeyPrecision = 1.0 / std::exp(value.getDouble(0.0) * ShiftScale + ShiftOffset);
    return 0;
}

long CGlobalSettings::attrShowKnobLabels(CAttribute& value)
{
    isShowKnobLabels = value.getBool(false);
    return 0;
}

long CGlobalSettings::attrShowVirtualKeyboard(CAttribute& value)
{
    isShowVirtualKeyboard = value.getBool(false);
    return 0;
}

long CGlobalSettings::attrTabletMode(CAttribute& value)
{
    isTabletMode = value.getBool(false);
    return 0;
}

// The handlers never fail; the thunks pass a failure on all the same, as
// every thunk does.
#define ZIQ_GLOBAL_SETTINGS_THUNK(name) \
    long CGlobalSettings::_##name(CObject* object, CAttribute& value) \
    { \
        if (long err = static_cast<CGlobalSettings*>(object)->name(value)) \
            return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, CString()); \
        return 0; \
    }
// Each thunk casts without checking the type, so it must be reached only through the registration
// above, on a CGlobalSettings.
ZIQ_GLOBAL_SETTINGS_THUNK(attrDragPrecision)
ZIQ_GLOBAL_SETTINGS_THUNK(attrMouseWheelPrecision)
ZIQ_GLOBAL_SETTINGS_THUNK(attrOversamplingLevel)
ZIQ_GLOBAL_SETTINGS_THUNK(attrRadialKnobMode)
ZIQ_GLOBAL_SETTINGS_THUNK(attrShiftKeyPrecision)
ZIQ_GLOBAL_SETTINGS_THUNK(attrShowKnobLabels)
ZIQ_GLOBAL_SETTINGS_THUNK(attrShowVirtualKeyboard)
ZIQ_GLOBAL_SETTINGS_THUNK(attrTabletMode)
#undef ZIQ_GLOBAL_SETTINGS_THUNK

} // namespace ziq
