#pragma once
// Reading one value from an event's or a document's attribute map, with a
// default for a key the map does not hold. A misspelt key reads as its
// default, so debug builds log every key read and missing, once per key.
#include "Core/Objects/CAttribute.h"

namespace ziq {

class CAttributeReader {
public:
    // On in debug builds; tests switch it on in any build.
    static bool isMissingKeyLogged;

    static bool flag(CAttributeMap const& map, char const* key, bool def = false);
    static int integer(CAttributeMap const& map, char const* key, int def = 0);
    static double number(CAttributeMap const& map, char const* key, double def = 0.0);
    static CString text(CAttributeMap const& map, char const* key, CString const& def = CString::EmptyString);

    // Forgets which keys were logged.
    static void resetMissingKeys();

private:
    static CAttribute const* find(CAttributeMap const& map, char const* key);
};

} // namespace ziq
