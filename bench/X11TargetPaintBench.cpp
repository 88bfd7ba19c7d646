// Full-window paints through the X11 target at 798 x 215 (four fifths of the
// editor's 992 x 215) and 1596 x 430, through MIT-SHM and through plain
// XPutImage (arguments w/h/shm). A paint counts when the server has it: each
// one ends with a round trip. Counter "paints": paints a second. Runs on an
// Xvfb of its own, or on DISPLAY when Xvfb cannot be started.
#include <benchmark/benchmark.h>

#if ZIQ_HAVE_X11

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "Platform/CPlatImage.h"
#include "Platform/X11/CPlatX11Target.h"
#include "Platform/X11/X11ServerTestSupport.h"

namespace {

// One server and connection for every run of the program.
Display* X11TargetPaintDisplay(bool& ownServer)
{
    static ziqtest::X11Server server;
    static bool started = server.startXvfb(24, 1700, 500);
    static std::unique_ptr<Display, ziqtest::DisplayCloser> display(
        started ? XOpenDisplay(server.name.c_str()) : (std::getenv("DISPLAY") ? XOpenDisplay(nullptr) : nullptr));
    ownServer = started;
    return display.get();
}

void X11TargetPaint(benchmark::State& state)
{
    int const width = int(state.range(0));
    int const height = int(state.range(1));
    bool const sharedMemory = state.range(2) != 0;
    bool ownServer = false;
    Display* display = X11TargetPaintDisplay(ownServer);
    if (!display) {
        state.SkipWithError("no X display: Xvfb did not start and DISPLAY cannot be opened");
        return;
    }
    Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, unsigned(width), unsigned(height), 0, 0, 0);
    XMapWindow(display, window);
    XSync(display, False);
    {
        ziq::CPlatX11Target target(display, window, sharedMemory);
        std::unique_ptr<ziq::CPlatImage> image(ziq::CPlatImage::create(width, height));
        for (int y = 0; y < height; ++y) {
            uint8_t* p = image->getPixels() + size_t(y) * image->getBytesPerRow();
            for (int x = 0; x < width; ++x, p += 4) {
                p[0] = uint8_t(x);
                p[1] = uint8_t(y);
                p[2] = uint8_t(x ^ y);
                p[3] = 255;
            }
        }
        target.blit(*image, 0, 0); // builds the staging image
        XSync(display, False);
        if (!target.isUsable()) {
            state.SkipWithError("the screen's visual has no red, green and blue masks");
        } else if (target.isUsingSharedMemory() != sharedMemory) {
            state.SkipWithError("MIT-SHM is not offered by this display");
        } else {
            for (auto _ : state) {
                target.blit(*image, 0, 0);
                XSync(display, False);
            }
            state.counters["paints"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
            state.SetLabel(ownServer ? "Xvfb" : "DISPLAY");
        }
    }
    XDestroyWindow(display, window);
    XSync(display, False);
}

} // namespace

BENCHMARK(X11TargetPaint)
    ->ArgNames({"w", "h", "shm"})
    ->Args({798, 215, 1})
    ->Args({798, 215, 0})
    ->Args({1596, 430, 1})
    ->Args({1596, 430, 0})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

#else

namespace {

void X11TargetPaint(benchmark::State& state)
{
    state.SkipWithError("built without X11");
}

} // namespace

BENCHMARK(X11TargetPaint);

#endif
