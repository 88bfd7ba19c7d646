/*
 * Keeps the event parameter list and the process-wide backend choice: get returns the attached
 * backend, or the headless singleton while none is attached, and getScreenOf picks a screen by
 * overlap area.
 */
#include "Platform/CPlatWindow.h"

#include <algorithm>
#include <cstring>

#include "Platform/CPlatHeadlessWindow.h"

namespace ziq {

namespace {
CPlatWindowBackend* attached = nullptr;
} // namespace

void CPlatEventParams::put(char const* key, double value, bool isInt)
{
    // Keys compare by content, so an equal string at another address replaces the value.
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

bool CPlatWindowBackend::getScreenOf(double x, double y, double width, double height, CPlatScreen& screen)
{
    int const count = getScreenCount();
    if (count <= 0)
        return false;
    // best starts at 0, so a rectangle touching no screen gets the main one.
    int best = 0;
    double bestArea = 0.0;
    for (int i = 0; i < count; ++i) {
        CPlatScreen const s = getScreen(i);
        double const w = std::min(x + width, s.x + s.width) - std::max(x, s.x);
        double const h = std::min(y + height, s.y + s.height) - std::max(y, s.y);
        // Written so that NaN counts as no overlap.
        if (w > 0.0 && h > 0.0 && w * h > bestArea) {
            bestArea = w * h;
            best = i;
        }
    }
    screen = getScreen(best);
    return true;
}

void CPlatWindowBackend::attachBackend(CPlatWindowBackend* backend)
{
    attached = backend;
}

} // namespace ziq
