#pragma once
// Command line of the render tool.
#include <string>
#include <utility>
#include <vector>

namespace ziq {

struct CRenderOptions {
    static constexpr int DefaultBlock = 512;
    static constexpr int MaxBlock = 8192;
    static constexpr double MaxTailSeconds = 3600.0;

    std::string inputPath;
    std::string outputPath;
    int program = 0;
    bool hasProgram = false;                                 // else a restored state keeps its own
    std::vector<std::pair<std::string, std::string>> params; // name, value text, in order given
    bool hasTail = false;                                    // else: until the output is quiet
    double tailSeconds = 0.0;
    int block = DefaultBlock;
    bool wantsHelp = false;
    bool wantsVersion = false;
    bool quiet = false;        // no progress line
    bool userSettings = false; // the user's stored default preset and settings, not the factory ones
    std::string stateIn, stateOut;
    std::string modulePath; // empty: the bundle in the build tree
    // "framework" renders through the framework's own instance, to compare
    // the module's output with.
    std::string engine = "module";

    // An option the parser takes: its name as the usage gives it, a short
    // form or null, and the flag it sets; without one a value follows it
    // (or comes after '=').
    struct OptionName {
        const char* name;
        const char* alias;
        bool CRenderOptions::*flag;
    };
    // Every option parse() takes.
    static const std::vector<OptionName>& optionNames();

    // Empty on success, else what was wrong. "--help" or "--version"
    // anywhere only sets its flag; the paths are then not required. "-" is
    // standard input or output; "--" ends the options.
    std::string parse(int argc, const char* const* argv);

    // The usage text, as the tool named `tool` prints it.
    static std::string usage(const std::string& tool);
    // What to say when ZIQ_NOISE_SEED is set but holds no seed (the noise
    // and the dither are then seeded from the clock); empty when it is
    // unset, empty or a seed.
    static std::string noiseSeedWarning();
    // A file name's extension in lower case; empty without one (a device or
    // a pipe such as /dev/stdout).
    static std::string extensionOf(const std::string& path);
};

} // namespace ziq
