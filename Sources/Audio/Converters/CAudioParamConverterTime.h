#pragma once
// Times: the real value is in the real unit (seconds), texts and display
// values in the display unit (milliseconds): real = display x scale. The
// automation travel is a square law unless "is-exact" (linear) or "is-log"
// (exponential) say otherwise.
#include "Audio/Converters/CAudioParamConverter.h"

namespace ziq {

class CAudioParamConverterTime : public CAudioParamConverter {
public:
    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers) { CAudioParamConverter::registerHandlers(handlers); }

    long init() override;
    double convertStringToReal(CAudioParamInfo const& info, int component, CString const& text,
                               bool* success) const override;
    double convertStringToRealInit(CAudioParamInfo const& info, int component, CString const& text,
                                   bool* success) const override;
    // Decimals by size; form 1 switches to the thousandfold unit, marked "*".
    CString convertRealToString(CAudioParamInfo const& info, int component, double real, CAudioParamData const* data,
                                int form) const override;
    double convertAutomationToReal(CAudioParamInfo const& info, int component, double automation) const override;
    double convertRealToAutomation(CAudioParamInfo const& info, int component, double real) const override;
    // The time in the display unit.
    double convertAutomationToDisplay(CAudioParamInfo const& info, int component, double automation) const override;

    bool isLog() const { return logMapping; }
    double getScale() const { return scale; }
    bool isExact() const { return exact; }
    int getPrecise() const { return precise; }

protected:
    bool logMapping = false;
    double scale = 0;
    bool exact = false;
    int precise = 0;

private:
    // The exponential travel needs positive limits; without them the
    // converter keeps the travel it has without "is-log".
    bool usesLog(double lo, double hi) const { return logMapping && lo > 0 && hi > 0; }
};

} // namespace ziq
