#include "Platform/X11/CPlatX11Api.h"

#include <dlfcn.h>

namespace ziq {

namespace {

// Kept open for the rest of the process: the pointers must stay valid, and
// a later editor finds them loaded.
void* openLibrary(char const* name)
{
    return dlopen(name, RTLD_LAZY | RTLD_LOCAL);
}

template <class Function>
bool lookUp(void* library, char const* name, Function& function)
{
    function = library ? reinterpret_cast<Function>(dlsym(library, name)) : nullptr;
    return function != nullptr;
}

Display* openNoDisplay(char const*)
{
    return nullptr;
}

char* nameNoDisplay(char const*)
{
    static char empty[] = "";
    return empty;
}

} // namespace

CPlatX11Api CPlatX11Api::load()
{
    CPlatX11Api api;
    void* x11 = openLibrary("libX11.so.6");
    void* xext = openLibrary("libXext.so.6");
    void* xfixes = openLibrary("libXfixes.so.3");
    bool found = true;
#define ZIQ_X11_FROM_X11(name) found = lookUp(x11, #name, api.name##Fn) && found;
#define ZIQ_X11_FROM_XEXT(name) found = lookUp(xext, #name, api.name##Fn) && found;
#define ZIQ_X11_FROM_XFIXES(name) found = lookUp(xfixes, #name, api.name##Fn) && found;
    ZIQ_X11_LIBX11(ZIQ_X11_FROM_X11)
    ZIQ_X11_LIBXEXT(ZIQ_X11_FROM_XEXT)
    ZIQ_X11_LIBXFIXES(ZIQ_X11_FROM_XFIXES)
#undef ZIQ_X11_FROM_X11
#undef ZIQ_X11_FROM_XEXT
#undef ZIQ_X11_FROM_XFIXES
    if (!found) {
        // Nothing else is reached without a display.
        api.XOpenDisplayFn = &openNoDisplay;
        api.XDisplayNameFn = &nameNoDisplay;
    }
    api.loaded = found;
    return api;
}

CPlatX11Api const& CPlatX11Api::get()
{
    static CPlatX11Api const api = load();
    return api;
}

} // namespace ziq
