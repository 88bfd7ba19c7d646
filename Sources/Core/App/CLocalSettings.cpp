/*
 * Reads the stored UI scale at load and turns it into a usable value, holding out-of-range numbers
 * to the limits and logging each text it cannot use as it stands.
 */
#include "Core/App/CLocalSettings.h"

#include <cmath>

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
    auto bytes = text.convertToUTF8();
    char const* const stored = reinterpret_cast<char const*>(bytes.getData());
    // For example, "5" gives 3.0 and "0.2" gives 0.5, both logged; "-1" or an infinite value falls
    // through to 1.0.
    if (ok && scale > 0.0 && std::isfinite(scale)) {
        double const held = scale < MinUIScale ? MinUIScale : MaxUIScale;
        CConsole::logLine(CString::EmptyString, "Stored ui-scale '%s' is outside %.1f to %.1f; using %.1f", stored,
                          MinUIScale, MaxUIScale, held);
        return held;
    }
    // An empty text that does not parse returns 1.0 without a log line; any other failure is
    // logged.
    if (ok || !text.isEmpty())
        CConsole::logLine(CString::EmptyString, "Stored ui-scale '%s' is no usable scale; using 1.0", stored);
    return 1.0;
}

} // namespace ziq
