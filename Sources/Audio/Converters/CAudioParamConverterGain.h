#pragma once
// Gains: the real value is a linear factor, texts and display values are
// decibels, the automation travel is exponential (equal decibel steps).
#include "Audio/Converters/CAudioParamConverter.h"

namespace ziq {

class CAudioParamConverterGain : public CAudioParamConverterLog {
public:
    // Decibels per natural-log unit, 20 / ln 10; both directions use it.
    static constexpr double DbPerLog = 8.685889638065037;

    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers) { CAudioParamConverterLog::registerHandlers(handlers); }

    long init() override;
    double convertStringToReal(CAudioParamInfo const& info, int component, CString const& text,
                               bool* success) const override;
    double convertStringToRealInit(CAudioParamInfo const& info, int component, CString const& text,
                                   bool* success) const override;
    // A factor of 0 or below has no decibel value and reads "-inf".
    CString convertRealToString(CAudioParamInfo const& info, int component, double real, CAudioParamData const* data,
                                int form) const override;
    // Decibels; -inf for a factor of 0 or below.
    double convertAutomationToDisplay(CAudioParamInfo const& info, int component, double automation) const override;

    int getDecimals() const { return decimals; }

    static double toDecibels(double factor);

protected:
    int decimals = 0;
};

} // namespace ziq
