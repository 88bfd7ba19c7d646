#pragma once
// A window of an X display as an image target. Each blit converts the
// image's red, green, blue bytes into the visual's pixel layout in a
// staging XImage (shared memory with the server where MIT-SHM is offered)
// and puts that into the window.
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include "Platform/CPlatImage.h"

namespace ziq {

class CPlatX11Target : public CPlatImageTarget {
public:
    // The display stays the caller's and must outlive the target. Without
    // sharedMemory every blit goes through XPutImage (for comparing the two).
    CPlatX11Target(Display* display, Window window, bool sharedMemory = true);
    ~CPlatX11Target() override;
    CPlatX11Target(CPlatX11Target const&) = delete;
    CPlatX11Target& operator=(CPlatX11Target const&) = delete;

    // False for a window whose visual has no red, green and blue masks (a
    // palette visual): blits then show nothing.
    bool isUsable() const { return usable; }
    bool isUsingSharedMemory() const { return shared; }

    void blit(CPlatImage const& image, int x, int y) override;

private:
    struct Channel {
        int shift = 0; // of the channel's lowest bit
        int bits = 0;
    };

    // A staging image of at least the size; false when none can be had.
    bool ensureStaging(int width, int height);
    bool createShared(int width, int height);
    bool createPlain(int width, int height);
    void releaseStaging();
    void convert(CPlatImage const& image);

    Display* display;
    Window window;
    Visual* visual = nullptr;
    int depth = 0;
    GC gc = nullptr;
    bool usable = false;
    bool sharedAllowed = true;
    bool shared = false;
    Channel red, green, blue;
    XImage* staging = nullptr;
    XShmSegmentInfo segment{};
};

} // namespace ziq
