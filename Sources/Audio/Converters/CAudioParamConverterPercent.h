#pragma once
// Fractions shown as percentages: the real value 1 is "100.0".
#include "Audio/Converters/CAudioParamConverter.h"

namespace ziq {

class CAudioParamConverterPercent : public CAudioParamConverter {
public:
    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers) { CAudioParamConverter::registerHandlers(handlers); }

    // Typed percent: 50 gives 0.5.
    double convertStringToReal(CAudioParamInfo const& info, int component, CString const& text,
                               bool* success) const override;
    double convertStringToRealInit(CAudioParamInfo const& info, int component, CString const& text,
                                   bool* success) const override;
    // One decimal; whole percent in form 1.
    CString convertRealToString(CAudioParamInfo const& info, int component, double real, CAudioParamData const* data,
                                int form) const override;
    // The percentage.
    double convertAutomationToDisplay(CAudioParamInfo const& info, int component, double automation) const override;
};

} // namespace ziq
