#include "Core/App/CLocalSettings.h"

#include "Core/App/CAppData.h"
#include "Core/App/CConsole.h"

namespace ziq {

// Process-wide settings; they move into the module's start-up order later.
CLocalSettings LocalSettings;

void CLocalSettings::init()
{
    init(AppDataLocal);
}

void CLocalSettings::init(CAppData& store)
{
    uiScale = readUIScale(store.getString("ui-scale", "1.0"));
}

double CLocalSettings::readUIScale(CString const& text)
{
    bool ok = false;
    double scale = text.getDouble(1.0, &ok);
    // NaN fails both comparisons and is refused with the rest.
    if (ok && scale >= MinUIScale && scale <= MaxUIScale)
        return scale;
    if (ok || !text.isEmpty()) {
        auto bytes = text.convertToUTF8();
        CConsole::logLine(CString::EmptyString, "Stored ui-scale '%s' is no usable scale; using 1.0",
                          reinterpret_cast<char const*>(bytes.getData()));
    }
    return 1.0;
}

} // namespace ziq
