#pragma once
// Bandwidths: a square-law automation travel that gives small bandwidths
// more of a control's range, two decimals in the texts.
#include "Audio/Converters/CAudioParamConverter.h"

namespace ziq {

class CAudioParamConverterBW : public CAudioParamConverter {
public:
    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers) { CAudioParamConverter::registerHandlers(handlers); }

    double convertStringToReal(CAudioParamInfo const& info, int component, CString const& text,
                               bool* success) const override;
    // Unreadable limit texts give 0.001.
    double convertStringToRealInit(CAudioParamInfo const& info, int component, CString const& text,
                                   bool* success) const override;
    // Three decimals in form 3, two otherwise.
    CString convertRealToString(CAudioParamInfo const& info, int component, double real, CAudioParamData const* data,
                                int form) const override;
    double convertAutomationToReal(CAudioParamInfo const& info, int component, double automation) const override;
    double convertRealToAutomation(CAudioParamInfo const& info, int component, double real) const override;
};

} // namespace ziq
