#pragma once
// Plain numbers with a fixed count of decimals ("decimals", 0 to 10).
#include "Audio/Converters/CAudioParamConverter.h"

namespace ziq {

class CAudioParamConverterReal : public CAudioParamConverter {
public:
    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers) { CAudioParamConverter::registerHandlers(handlers); }

    long init() override;
    double convertStringToReal(CAudioParamInfo const& info, int component, CString const& text,
                               bool* success) const override;
    double convertStringToRealInit(CAudioParamInfo const& info, int component, CString const& text,
                                   bool* success) const override;
    // Form 1: one decimal below 9.95 in magnitude, whole numbers above.
    CString convertRealToString(CAudioParamInfo const& info, int component, double real, CAudioParamData const* data,
                                int form) const override;

    int getDecimals() const { return decimals; }

protected:
    int decimals = 0;
};

} // namespace ziq
