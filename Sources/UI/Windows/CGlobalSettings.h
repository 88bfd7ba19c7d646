#pragma once
// "ui:global-settings" ("ui.global-settings"): the user's interface
// preferences as the controls consult them. The three precisions (0 to 1,
// not clamped) become movement factors on logarithmic curves, a larger
// preference giving a finer factor; the switches are stored as they come.
// A value that does not convert counts as 0 or false.
#include <cstdint>

#include "Core/Objects/CAttribute.h"
#include "Core/Objects/CObject.h"

namespace ziq {

class CGlobalSettings : public CObject {
public:
    static constexpr char const* Tag = "ui:global-settings";

    // Drag factor: 0.05 x 0.02^x.
    static constexpr double DragScale = -3.912023005428146;
    static constexpr double DragOffset = -2.995732273553991;
    // Wheel step factor: 0.2 x 0.025^x.
    static constexpr double WheelScale = -3.688879454113936;
    static constexpr double WheelOffset = -1.6094379124341005;
    // Fine-adjustment factor: 1 / (1.5 x (20/3)^x).
    static constexpr double ShiftScale = 1.8971199848858813;
    static constexpr double ShiftOffset = 0.4054651081081644;

    double dragPrecision = 0.0;
    bool isRadialKnobMode = false;
    bool isShowKnobLabels = true;
    bool isShowVirtualKeyboard = true;
    bool isTabletMode = false;
    double mouseWheelPrecision = 0.0;
    int32_t oversamplingLevel = 0;
    double shiftKeyPrecision = 0.0;

    static CObject* create() { return new CGlobalSettings; }
    static void registerHandlers(CObjectHandlers& handlers);

    virtual long attrDragPrecision(CAttribute& value);
    virtual long attrMouseWheelPrecision(CAttribute& value);
    virtual long attrOversamplingLevel(CAttribute& value);
    virtual long attrRadialKnobMode(CAttribute& value);
    virtual long attrShiftKeyPrecision(CAttribute& value);
    virtual long attrShowKnobLabels(CAttribute& value);
    virtual long attrShowVirtualKeyboard(CAttribute& value);
    virtual long attrTabletMode(CAttribute& value);

    static long _attrDragPrecision(CObject* object, CAttribute& value);
    static long _attrMouseWheelPrecision(CObject* object, CAttribute& value);
    static long _attrOversamplingLevel(CObject* object, CAttribute& value);
    static long _attrRadialKnobMode(CObject* object, CAttribute& value);
    static long _attrShiftKeyPrecision(CObject* object, CAttribute& value);
    static long _attrShowKnobLabels(CObject* object, CAttribute& value);
    static long _attrShowVirtualKeyboard(CObject* object, CAttribute& value);
    static long _attrTabletMode(CObject* object, CAttribute& value);
};

} // namespace ziq
