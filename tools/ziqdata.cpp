// ziqdata: inspects and builds the framework's stored data.
//
//   ziqdata COMMAND ARGUMENTS...
//
// Every command lives in tools/ziqdata/ and is listed in Commands below.
// Damaged input is reported with a message and a non-zero exit status.
#include <cstdio>
#include <cstring>

#include "ziqdata/ZiqDataTool.h"

namespace ziqdata {
// Each command's definition lives in its own source file; this file only takes their addresses for
// the table below.
extern const Command PackCommand;
extern const Command UnpackCommand;
extern const Command DocCompileCommand;
extern const Command DocDumpCommand;
extern const Command WavInfoCommand;
extern const Command PresetDumpCommand;
extern const Command BankDumpCommand;
extern const Command BankBuildCommand;
extern const Command GfxInfoCommand;
extern const Command GfxSheetCommand;
} // namespace ziqdata

namespace {

// printUsage lists the commands in this order. main searches the table by name from the front, so
// if two commands shared a name, the first one would win.
const ziqdata::Command* const Commands[] = {
    &ziqdata::PackCommand,    &ziqdata::UnpackCommand,     &ziqdata::DocCompileCommand, &ziqdata::DocDumpCommand,
    &ziqdata::WavInfoCommand, &ziqdata::PresetDumpCommand, &ziqdata::BankDumpCommand,   &ziqdata::BankBuildCommand,
    &ziqdata::GfxInfoCommand, &ziqdata::GfxSheetCommand,
};

// Prints the usage to `out`. main passes standard output when help was asked for, and standard
// error for wrong usage.
void printUsage(FILE* out)
{
    std::fprintf(out, "usage: ziqdata COMMAND [--] ARGUMENTS...\n       ziqdata --help | --version\n"
                      "'--' before the arguments lets a name start with '-'. A summary goes to standard\n"
                      "error when the output is standard output. Exit status: 0 done, 1 failed, 2 wrong usage.\n"
                      "\ncommands:\n");
    for (const auto* command : Commands)
        std::fprintf(out, "  %s %s\n      %s\n", command->name, command->arguments, command->summary);
}

} // namespace

int main(int argc, char** argv)
{
    // With no command at all, the usage goes to standard error and the exit status is 2.
    if (argc < 2) {
        printUsage(stderr);
        return 2;
    }
    if (!std::strcmp(argv[1], "help") || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
        printUsage(stdout);
        return 0;
    }
    if (!std::strcmp(argv[1], "--version")) {
        std::printf("ziqdata (Quendralux %s)\n", QUENDRALUX_VERSION);
        return 0;
    }
    // Linear search by exact, case-sensitive name. The loop returns for the first match.
    for (const auto* command : Commands) {
        if (std::strcmp(argv[1], command->name))
            continue;
        // "--" before the names lets one start with '-'.
        char** names = argv + 2;
        int count = argc - 2;
        // A leading "--" is dropped, and then no argument is checked for a dash. Without it, any
        // argument that starts with '-' and has more characters is refused, but a lone "-" passes.
        // For example, "ziqdata unpack -- -a out" gives names {"-a", "out"} and count 2.
        if (count > 0 && !std::strcmp(names[0], "--")) {
            ++names;
            --count;
        } else {
            for (int i = 0; i < count; ++i)
                if (names[i][0] == '-' && names[i][1] && std::strcmp(names[i], "-")) {
                    std::fprintf(stderr,
                                 "ziqdata %s: unknown option '%s' (a name that starts with '-' goes after --)\n",
                                 command->name, names[i]);
                    return 2;
                }
        }
        // The count must match exactly; no command has optional arguments. So run can read
        // names[0] to names[argumentCount - 1] without further checks.
        if (count != command->argumentCount) {
            std::fprintf(stderr, "usage: ziqdata %s [--] %s\n", command->name, command->arguments);
            return 2;
        }
        return command->run(names);
    }
    // Reached only when no entry of Commands matched argv[1].
    std::fprintf(stderr, "ziqdata: unknown command '%s'\n", argv[1]);
    printUsage(stderr);
    return 2;
}
