#pragma once
// String parameters: the real value is the id of a string item in the
// parameter's data list. Typed texts are stored by the parameter's string
// write path, never converted here.
#include "Audio/Converters/CAudioParamConverter.h"

namespace ziq {

class CAudioParamConverterText : public CAudioParamConverter {
public:
    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers) { CAudioParamConverter::registerHandlers(handlers); }

    // Always 0 with success.
    double convertStringToReal(CAudioParamInfo const& info, int component, CString const& text,
                               bool* success) const override;
    double convertStringToRealInit(CAudioParamInfo const& info, int component, CString const& text,
                                   bool* success) const override;
    // The item's string; empty without a string item of that id.
    CString convertRealToString(CAudioParamInfo const& info, int component, double real, CAudioParamData const* data,
                                int form) const override;
};

} // namespace ziq
