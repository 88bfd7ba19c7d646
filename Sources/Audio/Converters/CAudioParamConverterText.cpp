/*
 * Maps string parameters: any typed text converts to the real value 0 with success in both parse
 * paths, and a real value is shown as the string item in the parameter's data that its id names.
 */
#include "Audio/Converters/CAudioParamConverterText.h"

#include "Audio/Params/CAudioParamData.h"
#include "Audio/Params/CAudioParamInfo.h"

namespace ziq {

CObject* CAudioParamConverterText::create()
{
    return new CAudioParamConverterText;
}

double CAudioParamConverterText::convertStringToReal(CAudioParamInfo const&, int, CString const&, bool* success) const
{
    if (success)
        *success = true;
    return 0.0;
}

double CAudioParamConverterText::convertStringToRealInit(CAudioParamInfo const& info, int component,
                                                         CString const& text, bool* success) const
{
    // The qualified call keeps the init path on this class's behaviour even if a subclass
    // overrides convertStringToReal.
    return CAudioParamConverterText::convertStringToReal(info, component, text, success);
}

CString CAudioParamConverterText::convertRealToString(CAudioParamInfo const&, int, double real,
                                                      CAudioParamData const* data, int) const
{
    // Without data there is no item list to look in, so the text is empty.
    if (!data)
        return CString();
    return data->getString(CAudioParamData::idOfValue(real));
}

} // namespace ziq
