/*
 * Three X-macro lists name every X function the backend calls, grouped by the library that exports
 * it. Each list is expanded twice: once into a typed pointer field of CPlatX11Api, and once in the
 * loader into a dlsym lookup, so a name added to a list gets both. The one CPlatX11Api instance
 * comes from get(). The object-like macros at the end turn each Xlib name in later code into a
 * read of that instance's pointer, so the first X call anywhere performs the load.
 */
#pragma once
// Xlib, MIT-SHM and XFixes reached through pointers that are looked up when
// the first X call is made: the module does not list the X libraries among
// its dependencies, so a host that only processes audio never maps, binds or
// pages them in; the first editor loads them. Each X11 source includes this
// header after all its other includes: from here on Xlib's names stand for
// the pointers, as an OpenGL loader's do.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xfixes.h>

// The functions used, by the library that holds them.
#define ZIQ_X11_LIBX11(F) \
    F(XChangeProperty) \
    F(XCheckIfEvent) \
    F(XCheckTypedWindowEvent) \
    F(XCloseDisplay) \
    F(XConvertSelection) \
    F(XCreateGC) \
    F(XCreateImage) \
    F(XCreateSimpleWindow) \
    F(XCreateWindow) \
    F(XDeleteProperty) \
    F(XDestroyWindow) \
    F(XDisplayName) \
    F(XEventsQueued) \
    F(XFlush) \
    F(XFree) \
    F(XFreeGC) \
    F(XGetAtomNames) \
    F(XGetImage) \
    F(XGetInputFocus) \
    F(XGetSelectionOwner) \
    F(XGetWindowAttributes) \
    F(XGetWindowProperty) \
    F(XInternAtom) \
    F(XInternAtoms) \
    F(XKeysymToKeycode) \
    F(XKeysymToString) \
    F(XLookupString) \
    F(XMapRaised) \
    F(XMapWindow) \
    F(XMaxRequestSize) \
    F(XMoveResizeWindow) \
    F(XNextEvent) \
    F(XOpenDisplay) \
    F(XPending) \
    F(XPutImage) \
    F(XQueryPointer) \
    F(XQueryTree) \
    F(XRaiseWindow) \
    F(XResizeWindow) \
    F(XSelectInput) \
    F(XSendEvent) \
    F(XSetErrorHandler) \
    F(XSetIOErrorExitHandler) \
    F(XSetIOErrorHandler) \
    F(XSetInputFocus) \
    F(XSetSelectionOwner) \
    F(XStoreName) \
    F(XStringToKeysym) \
    F(XSync) \
    F(XTranslateCoordinates) \
    F(XUnmapWindow) \
    F(XWarpPointer)

// Each entry must be the exported symbol's exact name. The loader passes the stringized name to
// dlsym on the handle of the library its list belongs to, so a name put in the wrong list is not
// found. Any name not found leaves the whole set unloaded.
#define ZIQ_X11_LIBXEXT(F) \
    F(XShmAttach) \
    F(XShmCreateImage) \
    F(XShmDetach) \
    F(XShmPutImage) \
    F(XShmQueryExtension)

// A function added to any of these lists also needs its own redirecting #define at the end of this
// header. Otherwise later code still names the real declaration instead of the loaded pointer.
#define ZIQ_X11_LIBXFIXES(F) \
    F(XFixesHideCursor) \
    F(XFixesQueryExtension) \
    F(XFixesQueryVersion) \
    F(XFixesShowCursor)

namespace ziq {

// Holds one pointer per listed function plus the load result. load() fills an instance by value,
// and get() keeps that copy as a function-local static.
class CPlatX11Api {
public:
// decltype(&::name) gives each pointer the exact signature declared by the Xlib headers, so calls
// through it are type-checked as direct calls would be. This expansion must come before the
// redirecting macros are defined. After them, ::name would expand to the macro's expression and
// refer back to this class.
#define ZIQ_X11_POINTER(name) decltype(&::name) name##Fn = nullptr;
    // The same lists drive the lookups in load(), so fields and lookups cannot drift apart.
    ZIQ_X11_LIBX11(ZIQ_X11_POINTER)
    ZIQ_X11_LIBXEXT(ZIQ_X11_POINTER)
    ZIQ_X11_LIBXFIXES(ZIQ_X11_POINTER)
#undef ZIQ_X11_POINTER

    // Loaded once, on the first call from any thread. Without the libraries
    // (or one of their functions) no display opens: XOpenDisplay gives null.
    static CPlatX11Api const& get();
    // True only when every listed function was found in its library. When false, XOpenDisplay and
    // XDisplayName point to local functions, and other pointers may be null. Callers therefore
    // reach X only after a display has opened.
    bool isLoaded() const
    {
        return loaded;
    }

private:
    // Opens the three libraries and looks each name up in its own one. Lookups go on after a
    // failure, so every function that exists is still filled in.
    static CPlatX11Api load();

    // Written once by load(); the instance get() returns is const.
    bool loaded = false;
};

} // namespace ziq

// Each redirect expands to get() and a member read, so every call passes the static's
// initialisation check. The parentheses let the pointer be called with the original argument list.
// Xlib's macros that only read the Display structure, such as NextRequest, ConnectionNumber and
// DefaultRootWindow, need no entry here.
#define XChangeProperty (::ziq::CPlatX11Api::get().XChangePropertyFn)
#define XCheckIfEvent (::ziq::CPlatX11Api::get().XCheckIfEventFn)
#define XCheckTypedWindowEvent (::ziq::CPlatX11Api::get().XCheckTypedWindowEventFn)
#define XCloseDisplay (::ziq::CPlatX11Api::get().XCloseDisplayFn)
#define XConvertSelection (::ziq::CPlatX11Api::get().XConvertSelectionFn)
#define XCreateGC (::ziq::CPlatX11Api::get().XCreateGCFn)
#define XCreateImage (::ziq::CPlatX11Api::get().XCreateImageFn)
#define XCreateSimpleWindow (::ziq::CPlatX11Api::get().XCreateSimpleWindowFn)
#define XCreateWindow (::ziq::CPlatX11Api::get().XCreateWindowFn)
#define XDeleteProperty (::ziq::CPlatX11Api::get().XDeletePropertyFn)
#define XDestroyWindow (::ziq::CPlatX11Api::get().XDestroyWindowFn)
// After a failed load this reaches a local function rather than Xlib.
#define XDisplayName (::ziq::CPlatX11Api::get().XDisplayNameFn)
#define XEventsQueued (::ziq::CPlatX11Api::get().XEventsQueuedFn)
#define XFlush (::ziq::CPlatX11Api::get().XFlushFn)
#define XFree (::ziq::CPlatX11Api::get().XFreeFn)
#define XFreeGC (::ziq::CPlatX11Api::get().XFreeGCFn)
#define XGetAtomNames (::ziq::CPlatX11Api::get().XGetAtomNamesFn)
#define XGetImage (::ziq::CPlatX11Api::get().XGetImageFn)
#define XGetInputFocus (::ziq::CPlatX11Api::get().XGetInputFocusFn)
#define XGetSelectionOwner (::ziq::CPlatX11Api::get().XGetSelectionOwnerFn)
#define XGetWindowAttributes (::ziq::CPlatX11Api::get().XGetWindowAttributesFn)
#define XGetWindowProperty (::ziq::CPlatX11Api::get().XGetWindowPropertyFn)
#define XInternAtom (::ziq::CPlatX11Api::get().XInternAtomFn)
#define XInternAtoms (::ziq::CPlatX11Api::get().XInternAtomsFn)
#define XKeysymToKeycode (::ziq::CPlatX11Api::get().XKeysymToKeycodeFn)
#define XKeysymToString (::ziq::CPlatX11Api::get().XKeysymToStringFn)
#define XLookupString (::ziq::CPlatX11Api::get().XLookupStringFn)
#define XMapRaised (::ziq::CPlatX11Api::get().XMapRaisedFn)
#define XMapWindow (::ziq::CPlatX11Api::get().XMapWindowFn)
#define XMaxRequestSize (::ziq::CPlatX11Api::get().XMaxRequestSizeFn)
#define XMoveResizeWindow (::ziq::CPlatX11Api::get().XMoveResizeWindowFn)
#define XNextEvent (::ziq::CPlatX11Api::get().XNextEventFn)
// After a failed load this reaches a local function that returns null, which is how callers learn
// there is no X server to use.
#define XOpenDisplay (::ziq::CPlatX11Api::get().XOpenDisplayFn)
#define XPending (::ziq::CPlatX11Api::get().XPendingFn)
#define XPutImage (::ziq::CPlatX11Api::get().XPutImageFn)
#define XQueryPointer (::ziq::CPlatX11Api::get().XQueryPointerFn)
#define XQueryTree (::ziq::CPlatX11Api::get().XQueryTreeFn)
#define XRaiseWindow (::ziq::CPlatX11Api::get().XRaiseWindowFn)
#define XResizeWindow (::ziq::CPlatX11Api::get().XResizeWindowFn)
#define XSelectInput (::ziq::CPlatX11Api::get().XSelectInputFn)
#define XSendEvent (::ziq::CPlatX11Api::get().XSendEventFn)
#define XSetErrorHandler (::ziq::CPlatX11Api::get().XSetErrorHandlerFn)
#define XSetIOErrorExitHandler (::ziq::CPlatX11Api::get().XSetIOErrorExitHandlerFn)
#define XSetIOErrorHandler (::ziq::CPlatX11Api::get().XSetIOErrorHandlerFn)
#define XSetInputFocus (::ziq::CPlatX11Api::get().XSetInputFocusFn)
#define XSetSelectionOwner (::ziq::CPlatX11Api::get().XSetSelectionOwnerFn)
#define XStoreName (::ziq::CPlatX11Api::get().XStoreNameFn)
#define XStringToKeysym (::ziq::CPlatX11Api::get().XStringToKeysymFn)
#define XSync (::ziq::CPlatX11Api::get().XSyncFn)
#define XTranslateCoordinates (::ziq::CPlatX11Api::get().XTranslateCoordinatesFn)
#define XUnmapWindow (::ziq::CPlatX11Api::get().XUnmapWindowFn)
#define XWarpPointer (::ziq::CPlatX11Api::get().XWarpPointerFn)
#define XShmAttach (::ziq::CPlatX11Api::get().XShmAttachFn)
#define XShmCreateImage (::ziq::CPlatX11Api::get().XShmCreateImageFn)
#define XShmDetach (::ziq::CPlatX11Api::get().XShmDetachFn)
#define XShmPutImage (::ziq::CPlatX11Api::get().XShmPutImageFn)
#define XShmQueryExtension (::ziq::CPlatX11Api::get().XShmQueryExtensionFn)
#define XFixesHideCursor (::ziq::CPlatX11Api::get().XFixesHideCursorFn)
#define XFixesQueryExtension (::ziq::CPlatX11Api::get().XFixesQueryExtensionFn)
#define XFixesQueryVersion (::ziq::CPlatX11Api::get().XFixesQueryVersionFn)
#define XFixesShowCursor (::ziq::CPlatX11Api::get().XFixesShowCursorFn)
