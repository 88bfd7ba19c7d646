#include "Platform/CPlatWindow.h"

#include <cstring>

#include "Platform/CPlatHeadlessWindow.h"

namespace ziq {

namespace {
CPlatWindowBackend* attached = nullptr;
} // namespace

void CPlatEventParams::put(char const* key, double value, bool isInt)
{
    for (int i = 0; i < count; ++i)
        if (std::strcmp(values[i].key, key) == 0) {
            values[i].value = value;
            values[i].isInt = isInt;
            return;
        }
    if (count < MaxValues)
        values[count++] = CValue{key, value, isInt};
}

double CPlatEventParams::find(char const* key, double def) const
{
    for (int i = 0; i < count; ++i)
        if (std::strcmp(values[i].key, key) == 0)
            return values[i].value;
    return def;
}

CPlatWindowBackend* CPlatWindowBackend::get()
{
    return attached ? attached : &CPlatHeadlessWindowBackend::instance();
}

void CPlatWindowBackend::attachBackend(CPlatWindowBackend* backend)
{
    attached = backend;
}

} // namespace ziq
