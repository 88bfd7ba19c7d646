#pragma once
// Frequencies in hertz: exponential automation travel (equal steps are equal
// ratios) and short texts that switch to a kilohertz form ending in "k".
#include "Audio/Converters/CAudioParamConverter.h"

namespace ziq {

class CAudioParamConverterFreq : public CAudioParamConverterLog {
public:
    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers) { CAudioParamConverterLog::registerHandlers(handlers); }

    // A number, optionally followed directly by 'k' or 'K' for kilohertz.
    double convertStringToReal(CAudioParamInfo const& info, int component, CString const& text,
                               bool* success) const override;
    double convertStringToRealInit(CAudioParamInfo const& info, int component, CString const& text,
                                   bool* success) const override;
    CString convertRealToString(CAudioParamInfo const& info, int component, double real, CAudioParamData const* data,
                                int form) const override;

    // The text of a frequency in a text form; also used without a parameter.
    static CString convertRealToStringS(double frequency, int form);
};

} // namespace ziq
