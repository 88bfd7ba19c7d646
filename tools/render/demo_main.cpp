// Writes the render tool's demo input: quendralux-demo-signal OUT.wav
#include <cstdio>
#include <cstring>
#include <string>

#include "CDemoSignal.h"
#include "CRenderOptions.h"

namespace {

const char* const Usage = "usage: quendralux-demo-signal [--] OUT.wav\n"
                          "Writes 4 s of a synthesised stereo demo input (48 kHz, 24-bit WAVE) to OUT.wav.\n"
                          "  --help       this text\n"
                          "  --version    the tool's and the product's version\n"
                          "  --           the name that follows is a file, even if it starts with '-'\n"
                          "exit status: 0 written, 1 not written\n";

// The signal is WAVE: a name that promises another format is refused.
bool isWaveName(const std::string& path)
{
    // A name with no extension is accepted too, so "out" passes while "out.flac" is refused.
    const std::string extension = ziq::CRenderOptions::extensionOf(path);
    return extension.empty() || extension == "wav" || extension == "wave";
}

int fail(const std::string& message)
{
    // The message comes first, then the whole usage text; the returned 1 is main's exit status.
    std::fprintf(stderr, "quendralux-demo-signal: %s\n%s", message.c_str(), Usage);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    std::string output;
    int names = 0;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // Only the first "--" ends the options: after it every argument, even "--help" or "-x", is
        // taken as a file name.
        if (!optionsEnded && !std::strcmp(arg, "--")) {
            optionsEnded = true;
        } else if (!optionsEnded && (!std::strcmp(arg, "--help") || !std::strcmp(arg, "-h"))) {
            std::fputs(Usage, stdout);
            return 0;
        } else if (!optionsEnded && !std::strcmp(arg, "--version")) {
            std::printf("quendralux-demo-signal (Quendralux %s)\n", QUENDRALUX_VERSION);
            return 0;
        } else if (!optionsEnded && arg[0] == '-' && arg[1]) {
            return fail(std::string("unknown option '") + arg + "' (a file whose name starts with '-' goes after --)");
        } else {
            // Names are only counted here, so "a.wav b.wav --help" still prints the help; the
            // count is judged after the loop.
            output = arg;
            ++names;
        }
    }
    // Zero names and two or more both fail, each with its own message.
    if (names != 1)
        return fail(names == 0 ? "an output file is needed" : "one output file only");
    if (!isWaveName(output))
        return fail("'" + output + "' does not name a WAVE file: give it the extension .wav or .wave");
    // An empty string means the file was written.
    const std::string problem = ziq::CDemoSignal::write(output);
    if (!problem.empty()) {
        std::fprintf(stderr, "quendralux-demo-signal: %s\n", problem.c_str());
        return 1;
    }
    return 0;
}
