#pragma once
// Value converters: one object of the shared tree serves every parameter
// component that names it, converting between automation values (0..1), real
// values, texts and display values. Converters keep no per-parameter state;
// each call gets the description and the component index.
#include "Core/Objects/CObject.h"
#include "Core/Text/CString.h"

namespace ziq {

class CAudioParamInfo;
class CAudioParamData;

class CAudioParamConverter : public CObject {
public:
    // Text forms of convertRealToString.
    enum Form : int {
        FormNormal = 0,
        FormCompact = 1,
        FormHost = 2,
        FormFine = 3,
    };

    long initChilds() override;

    // A text typed by a user, sent by the host or given as a default; the
    // result lies within the component's limits. Unreadable text sets
    // *success false (when given) and yields the class's fallback.
    virtual double convertStringToReal(CAudioParamInfo const& info, int component, CString const& text,
                                       bool* success) const = 0;
    // The limit texts of a description being built: no range is used.
    virtual double convertStringToRealInit(CAudioParamInfo const& info, int component, CString const& text,
                                           bool* success) const = 0;
    // Never carries the unit (see getLabel()).
    virtual CString convertRealToString(CAudioParamInfo const& info, int component, double real,
                                        CAudioParamData const* data, int form) const = 0;
    virtual double convertAutomationToReal(CAudioParamInfo const& info, int component, double automation) const;
    virtual double convertRealToAutomation(CAudioParamInfo const& info, int component, double real) const;
    virtual double convertAutomationToDisplay(CAudioParamInfo const& info, int component, double automation) const;

    CString const& getLabel() const { return label; }
    bool isDiscrete() const { return discrete; }

    // Clamps to the component's limits, whichever way round they are.
    static double bringIntoRange(CAudioParamInfo const& info, int component, double value);

protected:
    // The component's limits; 0 for a component the description lacks.
    static double minOf(CAudioParamInfo const& info, int component);
    static double maxOf(CAudioParamInfo const& info, int component);
    // x rounded half away from zero, saturated to 32 bits (NaN gives 0).
    static int nearestInt(double x);
    // scaled rounded half away from zero, written as that number / 10^decimals
    // with exactly `decimals` digits after '.'; a zero never gets a '-'.
    // Magnitudes beyond 64 bits and non-finite values still get a text.
    static CString roundedText(double scaled, int decimals);

    CString label;
    bool discrete = false;
};

// Exponential mapping with an optional power curve and a unity threshold.
class CAudioParamConverterLog : public CAudioParamConverter {
public:
    long init() override;
    double convertAutomationToReal(CAudioParamInfo const& info, int component, double automation) const override;
    double convertRealToAutomation(CAudioParamInfo const& info, int component, double real) const override;

    double getScalePower() const { return scalePower; }
    double getScaleThreshold() const { return scaleThreshold; }

protected:
    double scalePower = 0;
    double scaleThreshold = 0;
};

// Linear mapping rounded to whole numbers on the way to real values.
class CAudioParamConverterRound : public CAudioParamConverter {
public:
    double convertAutomationToReal(CAudioParamInfo const& info, int component, double automation) const override;
};

} // namespace ziq
