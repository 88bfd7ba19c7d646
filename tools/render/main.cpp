// quendralux-render: WAVE files through the product's reverb. Built twice:
// quendralux-render renders through the bundle and hands "--engine
// framework" to quendralux-render-framework beside it (QUENDRALUX_RENDER_FRAMEWORK),
// which also links the framework and builds the product's instance itself.
// A render through the bundle so never relocates, starts or pages in a
// second copy of the framework in the tool.
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <pthread.h>
#include <set>
#include <string>
#include <system_error>
#include <unistd.h>

#include "CRenderJob.h"
#include "CRenderOptions.h"
#include "CSettingsFolder.h"
#include "CVST3Engine.h"
#include "Core/App/CAppData.h"
#if QUENDRALUX_RENDER_FRAMEWORK
#include "CQuendraluxEngine.h"
#include "Core/App/CApplication.h"
#include "Core/Objects/CObject.h"
#else
#include "Core/Memory/CMemoryBlockPoolAllocator.h"
#endif
#include "Core/Basics/ZiqSanitizers.h"

// The sanitizers check leaks and teardown at exit: their builds run every
// exit-time destructor.
#if defined(ZIQ_UNDER_SANITIZER)
#define RENDER_TOOL_RUNS_EXIT_DESTRUCTORS 1
#endif

#if defined(ZIQ_UNDER_ASAN)
// The leak checker cannot walk the thread-local storage of a module loaded at
// run time (the plug-in module); leaks are still checked without it. The
// list of suppressions it used would end the tool's own messages.
extern "C" const char* __lsan_default_options()
{
    return "use_tls=0:print_suppressions=0";
}
#endif

namespace {

#if QUENDRALUX_RENDER_FRAMEWORK
const char* const ToolName = "quendralux-render-framework";
constexpr bool IsFrameworkTool = true;
#else
const char* const ToolName = "quendralux-render";
constexpr bool IsFrameworkTool = false;
#endif

// The signal that asked the render to stop; the job reads it between blocks
// and removes its unfinished output.
volatile std::sig_atomic_t stopSignal = 0;

// The first signal is the one the program ends by; later ones, of any of
// the kinds, only repeat the request, so none can end the program before
// the unfinished output is removed.
void requestStop(int signal)
{
    if (stopSignal == 0)
        stopSignal = signal;
}

void catchStopSignals()
{
    struct sigaction action = {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&action.sa_mask, signal);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
    // A reader that goes away ends the render with a write error and a
    // message, not by the signal.
    std::signal(SIGPIPE, SIG_IGN);
}

// The plug-in keeps a damaged stored default preset aside as it starts
// ("default-preset.damaged-<time>" beside it) and says so in its editor
// only: the files that appear while it starts are told here.
std::set<std::string> keptAsideDefaults()
{
    std::set<std::string> found;
    const std::string prefix = std::string("default-preset.damaged-");
    for (ziq::CAppData* store :
         {static_cast<ziq::CAppData*>(&ziq::AppDataLocal), static_cast<ziq::CAppData*>(&ziq::AppDataGlobal)}) {
        store->assignBaseFolder();
        const auto folder = store->getUserFolder().convertToUTF8();
        std::error_code ignored;
        for (std::filesystem::directory_iterator it(reinterpret_cast<const char*>(folder.getData()), ignored), end;
             !ignored && it != end; it.increment(ignored)) {
            if (it->path().filename().string().rfind(prefix, 0) == 0)
                found.insert(it->path().string());
        }
    }
    return found;
}

void warnKeptAside(const std::set<std::string>& before)
{
    for (const std::string& path : keptAsideDefaults())
        if (!before.count(path))
            std::fprintf(stderr,
                         "%s: warning: the stored default preset could not be read; it is kept aside as '%s', and "
                         "the factory program is used in its place\n",
                         ToolName, path.c_str());
}

int fail(const std::string& message)
{
    std::fprintf(stderr, "%s: %s\n", ToolName, message.c_str());
    return 1;
}

void printHelp(const ziq::CRenderEngine& engine)
{
    std::fputs(ziq::CRenderOptions::usage(ToolName).c_str(), stdout);
    const std::vector<std::string> programs = engine.listPrograms();
    if (!programs.empty()) {
        std::puts("\nfactory programs (--program N):");
        for (size_t k = 0; k < programs.size(); ++k)
            std::printf("  %2zu  %s\n", k, programs[k].c_str());
    }
    std::puts("\nparameters (--param NAME=VALUE):");
    for (const auto& param : engine.listParams())
        std::printf("  %-18s %s, %s\n", param.name.c_str(), param.label.c_str(), param.range.c_str());
}

// Help or a render through one engine; empty on success, else the message.
std::string runWith(const ziq::CRenderOptions& options, ziq::CRenderEngine& engine)
{
    if (options.wantsHelp) {
        printHelp(engine);
        return {};
    }
    if (options.wantsVersion) {
        std::printf("%s (Quendralux %s)\n", ToolName, QUENDRALUX_VERSION);
        return {};
    }
    // Said here, in the one process that renders.
    if (const std::string seed = ziq::CRenderOptions::noiseSeedWarning(); !seed.empty())
        std::fprintf(stderr, "%s: warning: %s\n", ToolName, seed.c_str());
    ziq::CRenderJob job;
    job.stopRequest = &stopSignal;
    // A progress line is for a person at a terminal, never for a log.
    std::string message = job.run(options, engine, !options.quiet && isatty(STDERR_FILENO) ? stderr : nullptr);
    if (message.empty()) {
        for (const auto& warning : job.warnings)
            std::fprintf(stderr, "%s: warning: %s\n", ToolName, warning.c_str());
    }
    return message;
}

#if QUENDRALUX_RENDER_FRAMEWORK
// The product's instance built by the framework in this process, as the
// module builds it inside.
std::string runFramework(const ziq::CRenderOptions& options, char**)
{
    ziq::CApplication app;
    if (long err = app.init(ziq::CApplication::Creators, ziq::CApplication::Resources))
        return "cannot start the product (code " + std::to_string(err) + ")";
    ziq::Application = &app;
    std::string message;
    {
        ziq::CQuendraluxEngine engine;
        const std::set<std::string> before = options.userSettings ? keptAsideDefaults() : std::set<std::string>();
        message = engine.build();
        if (options.userSettings)
            warnKeptAside(before);
        if (message.empty())
            message = runWith(options, engine);
    }
    ziq::CObject::SharedObject.reset(nullptr);
    ziq::Application = nullptr;
    return message;
}
#else
// The tool that links the framework, in this process's place with the same
// arguments; returns only when it cannot be started.
std::string runFramework(const ziq::CRenderOptions&, char** argv)
{
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return std::string("cannot find the render tool's own folder: ") + std::strerror(errno);
    std::string path(self, size_t(length));
    path.erase(path.rfind('/') + 1);
    path += "quendralux-render-framework";
    execv(path.c_str(), argv);
    return "cannot start '" + path + "': " + std::strerror(errno);
}
#endif

} // namespace

int main(int argc, char** argv)
{
#if !QUENDRALUX_RENDER_FRAMEWORK
    // The framework in this tool only reads options and WAVE files: a few
    // kilobytes, not worth a huge page cleared whole.
    ziq::CMemoryBlockPoolAllocator::Arena.useSmallSpans();
#endif
    catchStopSignals();
    ziq::CRenderOptions options;
    const std::string problem = options.parse(argc, argv);
    if (!problem.empty() && !options.wantsHelp && !options.wantsVersion)
        return fail(problem + "\n" + ziq::CRenderOptions::usage(ToolName));

    // The process that loads the plug-in sees the factory settings unless
    // asked otherwise; the one that hands over to the framework's tool
    // leaves that to it.
    ziq::CSettingsFolder settings;
    std::string message;
    if (!options.userSettings && (IsFrameworkTool || options.engine != "framework"))
        message = settings.useEmpty(ToolName);
    if (!message.empty()) {
        // No render with settings other than those asked for.
    } else if (options.engine == "framework") {
        message = runFramework(options, argv);
    } else {
        // The engine leaves the module on every path, before a signal ends
        // the program below.
        ziq::CVST3Engine engine;
        const std::set<std::string> before = options.userSettings ? keptAsideDefaults() : std::set<std::string>();
        message = engine.open(options.modulePath.empty() ? QUENDRALUX_DEFAULT_MODULE : options.modulePath);
        if (options.userSettings)
            warnKeptAside(before);
        if (message.empty())
            message = runWith(options, engine);
    }
    const int status = message.empty() ? 0 : fail(message);
    settings.remove();
#ifndef RENDER_TOOL_RUNS_EXIT_DESTRUCTORS
    // The output is in place and the effect closed: the exit-time
    // destructors left (the module's static objects stay until the process
    // ends) would only give memory back to a process that is ending.
    if (stopSignal == 0) {
        std::fflush(nullptr);
        _exit(status);
    }
#endif
    // Ended by the signal, as the shell that sent it expects: sent to the
    // process with the default action, and unblocked here in case a thread
    // of the module left it blocked.
    if (stopSignal != 0) {
        const int signal = stopSignal;
        std::signal(signal, SIG_DFL);
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, signal);
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        kill(getpid(), signal);
        // Taken by this thread or another one within moments.
        for (int wait = 0; wait < 100; ++wait)
            usleep(10000);
    }
    return status;
}
