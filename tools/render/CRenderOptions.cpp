/*
 * Parses the render tool's command line into CRenderOptions fields and builds the texts the tool
 * prints around it. parse() walks the arguments once. Switch options, found through the
 * optionNames() table, set their bool member through a member pointer. Value options take the rest
 * of the word after '=' or else the next argument. Every other word is collected as a file name,
 * and exactly two must remain. A value option from the table that is not named in parse()'s branch
 * chain falls to its last branch and is read as NAME=VALUE. usage() and noiseSeedWarning() only
 * build text, and extensionOf() returns a path's last suffix in lower case.
 */
#include "CRenderOptions.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Platform/CPlatSystem.h"

namespace ziq {
namespace {

// Its name is used both for the raw getenv read and for the environmentNumber lookup in
// noiseSeedWarning().
const char* const NoiseSeedVariable = "ZIQ_NOISE_SEED";

// Compares the whole word exactly and case-sensitively with each entry's name and its alias, so
// '--Quiet' or '--qu' is not found. The pointer returned refers to the function-local static
// table, which lives for the rest of the program.
const CRenderOptions::OptionName* findOption(const std::string& word)
{
    for (const auto& option : CRenderOptions::optionNames())
        if (word == option.name || (option.alias && word == option.alias))
            return &option;
    return nullptr;
}

// The digits must fill the whole text and the value must lie in [lo, hi]; out is written only on
// success. strtol skips leading spaces and takes a sign, so ' 7' and '+7' pass. '7x', '' and
// '3000000' (with hi 1000000) fail. errno is cleared first so that an ERANGE overflow is seen.
bool parseInt(const std::string& text, long lo, long hi, int& out)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (errno || *end || value < lo || value > hi)
        return false;
    out = static_cast<int>(value);
    return true;
}

// The whole text must be one decimal number (strtod also takes forms such as '1e2') from 0 to
// MaxTailSeconds. So '3600' passes, while '3600.5', '-1', 'inf' and 'nan' fail, the last two
// through the isfinite test.
bool parseSeconds(const std::string& text, double& out)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (*end || !std::isfinite(value) || value < 0.0 || value > CRenderOptions::MaxTailSeconds)
        return false;
    out = value;
    return true;
}

} // namespace

// The table is built on the first call and kept. Entries with a null flag take a value. The four
// with a flag are switches that parse() sets wherever they appear.
const std::vector<CRenderOptions::OptionName>& CRenderOptions::optionNames()
{
    static const std::vector<OptionName> names = {
        {"--program", nullptr, nullptr},
        {"--param", nullptr, nullptr},
        {"--tail", nullptr, nullptr},
        {"--block", nullptr, nullptr},
        {"--state-in", nullptr, nullptr},
        {"--state-out", nullptr, nullptr},
        {"--module", nullptr, nullptr},
        {"--engine", nullptr, nullptr},
        {"--user-settings", nullptr, &CRenderOptions::userSettings},
        {"--quiet", "-q", &CRenderOptions::quiet},
        {"--help", "-h", &CRenderOptions::wantsHelp},
        {"--version", nullptr, &CRenderOptions::wantsVersion},
    };
    return names;
}

// Returns empty when the variable is unset or empty, or when environmentNumber returns true for
// it; the local seed only receives that call's result. Any other text is quoted back as given.
std::string CRenderOptions::noiseSeedWarning()
{
    const char* text = std::getenv(NoiseSeedVariable);
    uint32_t seed = 0;
    if (!text || !*text || CPlatSystem::environmentNumber(NoiseSeedVariable, seed))
        return {};
    return std::string(NoiseSeedVariable) + " '" + text +
           "' ignored: it takes a whole number from 0 to 4294967295; the clock seeds the noise and the dither";
}

// Each continuation line starts with seven spaces, the length of 'usage: ', plus one space per
// character of the tool name. For a tool named 'render', the bracketed options therefore line up
// under those on the first line.
std::string CRenderOptions::usage(const std::string& tool)
{
    const std::string indent(tool.size(), ' ');
    return "usage: " + tool + " IN.wav OUT.wav [--program N] [--param NAME=VALUE ...]\n" + "       " + indent +
           " [--tail SECONDS] [--block N] [--state-in FILE]\n" + "       " + indent +
           " [--state-out FILE] [--module PATH] [--engine E]\n" + "       " + indent + " [--user-settings]\n" +
           "  --program N        program to start from (default 0, \"Default\": the factory\n"
           "                     programs below); after --state-in, the state's own\n"
           "                     program N, edits kept\n"
           "  --param NAME=VALUE set a parameter from its text, in the parameter's unit\n"
           "  --tail SECONDS     length of the tail after the input (default: until the\n"
           "                     output stays below -90 dBFS for 100 ms longer than the\n"
           "                     reverb's longest delay, at most the tail the plug-in\n"
           "                     reports to hosts, 40 s)\n"
           "  --block N          frames per processing block, 1 to 8192 (default 512)\n"
           "  --state-in FILE    restore the plug-in's state saved by --state-out before\n"
           "                     the program (only if --program is given) and parameters;\n"
           "                     the state holds its programs with their edits\n"
           "  --state-out FILE   save the plug-in's state after the render\n"
           "  --module PATH      the Quendralux.vst3 bundle to render through (default:\n"
           "                     the one built with this tool)\n"
           "  --engine E         module (default): render through the bundle; framework:\n"
           "                     through quendralux-render-framework, the product's\n"
           "                     instance built by the framework, to compare the two\n"
           "  --user-settings    use what the editor stored: the default preset (program\n"
           "                     0 and the start) and the settings, read from\n"
           "                     $XDG_CONFIG_HOME (default ~/.config), then from the\n"
           "                     computer-wide folder, /etc/xdg (or the first folder in\n"
           "                     $XDG_CONFIG_DIRS that holds them), each below\n"
           "                     Quarmel/Audio Plug-Ins/Quendralux; without it neither\n"
           "                     is read: the factory ones, so a command gives one file\n"
           "                     anywhere\n"
           "  --quiet            no progress line (it is shown only on a terminal)\n"
           "  --help             this text, the programs and the parameters\n"
           "  --version          the tool's and the product's version\n"
           "  --                 the names that follow are files, even if they start with '-'\n"
           "IN.wav or OUT.wav may be '-': standard input or output (a WAVE stream).\n"
           "OUT may end in .wav, .wave, .rf64 (written as RF64) or have no extension.\n"
           "environment: ZIQ_NOISE_SEED=N (a whole number from 0 to 4294967295) makes\n"
           "             the denormal noise and the dither repeatable: two renders with\n"
           "             one seed give the same file; unset or empty, the clock seeds\n"
           "             them (any other value is ignored with a warning)\n"
           "exit status: 0 rendered (warnings may be printed); 1 the command line was\n"
           "             wrong or the render failed, and no output was written\n";
}

// Only the last path component is searched, so 'out.d/file' has no extension. A name that starts
// with its only dot, such as '.wav', has none either. A trailing dot gives an empty string, and
// 'x.WAV' gives 'wav'.
std::string CRenderOptions::extensionOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = base.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return {};
    std::string extension = base.substr(dot + 1);
    for (char& c : extension)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

// Switches are matched before anything else, so they work even between the file names. After '--',
// every later word goes to the file names, including '-' and switch names.
std::string CRenderOptions::parse(int argc, const char* const* argv)
{
    std::vector<std::string> positional;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // '-' is kept as a file name here. It is turned into /dev/stdin or /dev/stdout only at the
        // end, depending on its position.
        if (optionsEnded || arg == "-") {
            positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // The whole word is looked up, so '--quiet=1' is not found here. Its key '--quiet' is then
        // found below as a switch and rejected as an unknown option.
        if (const OptionName* option = findOption(arg); option && option->flag) {
            this->*option->flag = true;
            continue;
        }
        // A single-dash word that is not a known short switch is an error, not a file name, so a
        // typo like '-Q' stops the parse.
        if (arg[0] == '-' && arg.compare(0, 2, "--") != 0)
            return "unknown option '" + arg + "' (a file whose name starts with '-' goes after --)";
        if (arg.compare(0, 2, "--") != 0) {
            positional.push_back(arg);
            continue;
        }
        std::string key = arg;
        std::string value;
        // Only the first '=' splits the word: '--param=mix=0.5' gives the key '--param' and the
        // value 'mix=0.5'.
        const size_t eq = arg.find('=');
        bool hasValue = false;
        if (eq != std::string::npos) {
            key = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            hasValue = true;
        }
        const OptionName* option = findOption(key);
        if (!option || option->flag)
            return "unknown option '" + key + "'";
        // Without '=', the next argument is taken as the value whatever it looks like. So '--tail
        // --quiet' tries to read '--quiet' as seconds and fails there.
        if (!hasValue) {
            if (i + 1 >= argc)
                return "option '" + key + "' needs a value";
            value = argv[++i];
        }
        // A repeated value option overwrites the earlier value; only --param collects every
        // occurrence.
        if (key == "--program") {
            if (!parseInt(value, 0, 1000000, program))
                return "--program takes a program number from 0, not '" + value + "'";
            hasProgram = true;
        } else if (key == "--state-in" || key == "--state-out" || key == "--module") {
            if (value.empty())
                return "option '" + key + "' needs a file name";
            (key == "--state-in" ? stateIn : key == "--state-out" ? stateOut : modulePath) = value;
        } else if (key == "--engine") {
            if (value != "module" && value != "framework")
                return "--engine takes module or framework, not '" + value + "'";
            engine = value;
        } else if (key == "--block") {
            // parseInt leaves `block` unchanged when it fails, and the error is returned at once.
            if (!parseInt(value, 1, MaxBlock, block))
                return "--block takes a number of frames from 1 to " + std::to_string(MaxBlock) + ", not '" + value +
                       "'";
        } else if (key == "--tail") {
            if (!parseSeconds(value, tailSeconds))
                return "--tail takes seconds from 0 to 3600, not '" + value + "'";
            hasTail = true;
        } else {
            // Every value option not handled above reaches this branch. Here the name must not be
            // empty, the value may be, and 'a=b=c' gives the name 'a' and the value 'b=c'.
            const size_t sep = value.find('=');
            if (sep == std::string::npos || sep == 0)
                return "--param takes NAME=VALUE, not '" + value + "'";
            params.emplace_back(value.substr(0, sep), value.substr(sep + 1));
        }
    }
    // With help or version asked for, missing or extra file names are not an error. An option
    // error met earlier in the loop has already been returned.
    if (wantsHelp || wantsVersion)
        return {};
    if (positional.size() != 2)
        return positional.size() < 2 ? "an input and an output file are needed" : "too many file names";
    // The device paths let later code open the standard streams like any other file, and
    // extensionOf() finds no extension in them.
    inputPath = positional[0] == "-" ? "/dev/stdin" : positional[0];
    outputPath = positional[1] == "-" ? "/dev/stdout" : positional[1];
    return {};
}

} // namespace ziq
