#include "Platform/X11/CPlatX11Target.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <X11/Xutil.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Platform/X11/CPlatX11Display.h"
// Last: Xlib's names stand for the pointers from here on.
#include "Platform/X11/CPlatX11Api.h"

namespace ziq {

namespace {

// Set by the error handler while a shared segment is being attached: a
// server on another machine refuses it.
bool attachFailed = false;

int onAttachError(Display*, XErrorEvent*)
{
    attachFailed = true;
    return 0;
}

bool isHostLSBFirst()
{
    uint16_t probe = 1;
    uint8_t first;
    std::memcpy(&first, &probe, 1);
    return first == 1;
}

} // namespace

CPlatX11Target::CPlatX11Target(Display* display, Window window, bool sharedMemory)
    : display(display), window(window), sharedAllowed(sharedMemory)
{
    XWindowAttributes attributes;
    if (!display || !XGetWindowAttributes(display, window, &attributes))
        return;
    visual = attributes.visual;
    depth = attributes.depth;
    auto channelOf = [](unsigned long mask) {
        Channel c;
        if (!mask)
            return c;
        while (!(mask & 1)) {
            mask >>= 1;
            ++c.shift;
        }
        while (mask & 1) {
            mask >>= 1;
            ++c.bits;
        }
        return c;
    };
    red = channelOf(visual->red_mask);
    green = channelOf(visual->green_mask);
    blue = channelOf(visual->blue_mask);
    usable = red.bits && green.bits && blue.bits;
    if (usable)
        gc = XCreateGC(display, window, 0, nullptr);
}

CPlatX11Target::~CPlatX11Target()
{
    releaseStaging();
    // Also on a lost connection: the GC is client memory there, and Xlib
    // drops the request of a broken connection unsent.
    if (gc)
        XFreeGC(display, gc);
}

void CPlatX11Target::releaseStaging()
{
    if (!staging)
        return;
    if (shared) {
        // The server of a lost connection holds nothing any more.
        if (!CPlatX11Display::isLost(display)) {
            XShmDetach(display, &segment);
            XSync(display, False);
        }
        staging->data = nullptr;
        XDestroyImage(staging);
        shmdt(segment.shmaddr);
        segment = {};
        shared = false;
    } else {
        XDestroyImage(staging); // frees the malloc'ed data too
    }
    staging = nullptr;
}

bool CPlatX11Target::createShared(int width, int height)
{
    if (!XShmQueryExtension(display))
        return false;
    XImage* image = XShmCreateImage(display, visual, unsigned(depth), ZPixmap, nullptr, &segment, unsigned(width),
                                    unsigned(height));
    if (!image)
        return false;
    segment.shmid = shmget(IPC_PRIVATE, size_t(image->bytes_per_line) * size_t(height), IPC_CREAT | 0600);
    if (segment.shmid < 0) {
        XDestroyImage(image);
        segment = {};
        return false;
    }
    segment.shmaddr = image->data = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
    segment.readOnly = False;
    bool attached = false;
    if (segment.shmaddr != reinterpret_cast<char*>(-1)) {
        XSync(display, False);
        attachFailed = false;
        XErrorHandler previous = XSetErrorHandler(onAttachError);
        attached = XShmAttach(display, &segment);
        XSync(display, False);
        XSetErrorHandler(previous);
        attached = attached && !attachFailed;
    }
    // Marked for removal now: the segment then goes with the last detach,
    // also when this process ends without one.
    shmctl(segment.shmid, IPC_RMID, nullptr);
    if (!attached) {
        if (segment.shmaddr != reinterpret_cast<char*>(-1))
            shmdt(segment.shmaddr);
        image->data = nullptr;
        XDestroyImage(image);
        segment = {};
        return false;
    }
    staging = image;
    shared = true;
    return true;
}

bool CPlatX11Target::createPlain(int width, int height)
{
    // 32-bit units suit every depth up to 32 bits per pixel.
    XImage* image =
        XCreateImage(display, visual, unsigned(depth), ZPixmap, 0, nullptr, unsigned(width), unsigned(height), 32, 0);
    if (!image)
        return false;
    image->data = static_cast<char*>(std::malloc(size_t(image->bytes_per_line) * size_t(height)));
    if (!image->data) {
        XDestroyImage(image);
        return false;
    }
    staging = image;
    return true;
}

bool CPlatX11Target::ensureStaging(int width, int height)
{
    if (staging && staging->width >= width && staging->height >= height)
        return true;
    if (staging) {
        // Grown to the larger of old and new, so that images of two sizes
        // do not replace it at every blit.
        if (staging->width > width)
            width = staging->width;
        if (staging->height > height)
            height = staging->height;
        releaseStaging();
    }
    return (sharedAllowed && createShared(width, height)) || createPlain(width, height);
}

void CPlatX11Target::convert(CPlatImage const& image)
{
    auto place = [](uint32_t value, Channel const& c) {
        return c.bits >= 8 ? value << (c.shift + c.bits - 8) : (value >> (8 - c.bits)) << c.shift;
    };
    bool direct = staging->bits_per_pixel == 32;
    bool swap = (staging->byte_order == LSBFirst) != isHostLSBFirst();
    for (int y = 0; y < image.getHeight(); ++y) {
        uint8_t const* src = image.getPixels() + size_t(y) * image.getBytesPerRow();
        char* row = staging->data + size_t(y) * staging->bytes_per_line;
        for (int x = 0; x < image.getWidth(); ++x, src += 4) {
            uint32_t pixel = place(src[0], red) | place(src[1], green) | place(src[2], blue);
            if (direct) {
                if (swap)
                    pixel = __builtin_bswap32(pixel);
                std::memcpy(row + x * 4, &pixel, 4);
            } else {
                XPutPixel(staging, x, y, pixel);
            }
        }
    }
}

void CPlatX11Target::blit(CPlatImage const& image, int x, int y)
{
    if (!usable || CPlatX11Display::isLost(display) || !ensureStaging(image.getWidth(), image.getHeight()))
        return;
    convert(image);
    unsigned w = unsigned(image.getWidth()), h = unsigned(image.getHeight());
    if (shared) {
        XShmPutImage(display, window, gc, staging, 0, 0, x, y, w, h, False);
        // The server reads the segment later: the next conversion must wait.
        XSync(display, False);
    } else {
        XPutImage(display, window, gc, staging, 0, 0, x, y, w, h);
        XFlush(display);
    }
}

} // namespace ziq
