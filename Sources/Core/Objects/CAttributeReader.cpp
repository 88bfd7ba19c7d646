/*
 * Reads typed values by key from an attribute map, giving the caller's default when the key is
 * absent or its value has no such form. When isMissingKeyLogged is on (by default only without
 * NDEBUG), find logs each absent key once, using a process-wide set guarded by a lock;
 * resetMissingKeys empties the set so keys are reported again.
 */
#include "Core/Objects/CAttributeReader.h"

#include <set>
#include <string>

#include "Core/App/CConsole.h"
#include "Core/Threads/CSyncObject.h"

namespace ziq {

#ifdef NDEBUG
bool CAttributeReader::isMissingKeyLogged = false;
#else
bool CAttributeReader::isMissingKeyLogged = true;
#endif

namespace {

// Built on first use, so there is no dependence on the order of other files' statics.
CSyncObject& missingKeysSync()
{
    static CSyncObject sync;
    return sync;
}

std::set<std::string>& missingKeys()
{
    static std::set<std::string> keys;
    return keys;
}

} // namespace

CAttribute const* CAttributeReader::find(CAttributeMap const& map, char const* key)
{
    if (auto const* node = map.findNode(key))
        return &node->value;
    if (isMissingKeyLogged) {
        CSyncKeeper keep(missingKeysSync());
        // insert reports whether the key is new, so each key is logged once until the set is
        // reset.
        if (missingKeys().insert(key).second)
            CConsole::logLine(CString::EmptyString, "Attribute \"%s\" was read but not given; its default was used.",
                              key);
    }
    return nullptr;
}

bool CAttributeReader::flag(CAttributeMap const& map, char const* key, bool def)
{
    auto const* value = find(map, key);
    return value ? value->getBool(def) : def;
}

int CAttributeReader::integer(CAttributeMap const& map, char const* key, int def)
{
    auto const* value = find(map, key);
    return value ? value->getInt(def) : def;
}

double CAttributeReader::number(CAttributeMap const& map, char const* key, double def)
{
    auto const* value = find(map, key);
    return value ? value->getDouble(def) : def;
}

CString CAttributeReader::text(CAttributeMap const& map, char const* key, CString const& def)
{
    auto const* value = find(map, key);
    // The result is a copy, so it outlives later changes to the map's attribute.
    return value ? value->getString() : def;
}

void CAttributeReader::resetMissingKeys()
{
    CSyncKeeper keep(missingKeysSync());
    missingKeys().clear();
}

} // namespace ziq
