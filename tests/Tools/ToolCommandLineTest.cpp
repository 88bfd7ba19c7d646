// What every tool says to --help and --version, how it takes "--" before a
// name that starts with '-', and that it refuses options it does not know.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ToolRunSupport.h"

namespace {

class ToolCommandLine : public ziq::test::ToolTest {};

TEST_F(ToolCommandLine, HelpVersionAndUnknownOptions)
{
    std::string const version = std::string("(Quendralux ") + QUENDRALUX_VERSION + ")";
    struct Tool {
        char const* name;
        std::string bin;
    } const tools[] = {
        {"quendralux-render", QUENDRALUX_RENDER_BIN},
        {"quendralux-demo-signal", QUENDRALUX_DEMO_SIGNAL_BIN},
        {"ziqdata", ZIQDATA_BIN},
        {"quendralux-vst3-host", QUENDRALUX_VST3_HOST_BIN},
        {"gfxgen", GFXGEN_BIN},
        {"ziqembed", ZIQEMBED_BIN},
#ifdef QUENDRALUX_EDITOR_HOST_BIN
        {"quendralux-editor-host", QUENDRALUX_EDITOR_HOST_BIN},
#endif
    };
    for (auto const& t : tools) {
        SCOPED_TRACE(t.name);
        auto const help = runTool(t.bin, {"--help"});
        EXPECT_EQ(help.status, 0) << help.err;
        EXPECT_NE(help.out.find("usage: " + std::string(t.name)), std::string::npos) << help.out;
        EXPECT_NE(help.out.find("--version"), std::string::npos) << help.out;
        auto const shown = runTool(t.bin, {"--version"});
        EXPECT_EQ(shown.status, 0) << shown.err;
        EXPECT_EQ(shown.out, std::string(t.name) + " " + version + "\n");
    }
    // The demo signal: "--help" was once taken as the output's name.
    auto const bogus = runTool(QUENDRALUX_DEMO_SIGNAL_BIN, {"--bogus"});
    EXPECT_EQ(bogus.status, 1);
    EXPECT_NE(bogus.err.find("unknown option '--bogus'"), std::string::npos) << bogus.err;
    EXPECT_NE(runTool(QUENDRALUX_DEMO_SIGNAL_BIN, {path("d.flac")}).status, 0);
    EXPECT_FALSE(std::filesystem::exists(path("d.flac")));
    EXPECT_EQ(runTool(QUENDRALUX_DEMO_SIGNAL_BIN, {"--help"}).status, 0);
    EXPECT_FALSE(std::filesystem::exists(path("--help")));

    // A name that starts with '-' after "--".
    auto const dashed =
        runTool("/bin/bash", {"-c",
                              "cd \"$1\" && \"$2\" -- -d.wav && \"$3\" --tail 0 -- -d.wav -o.wav && "
                              "\"$4\" wav-info -- -o.wav",
                              "bash", dir, QUENDRALUX_DEMO_SIGNAL_BIN, QUENDRALUX_RENDER_BIN, ZIQDATA_BIN});
    EXPECT_EQ(dashed.status, 0) << dashed.err;
    EXPECT_NE(dashed.out.find("container: RIFF"), std::string::npos) << dashed.out;
    auto const unknown = run({"wav-info", "-o.wav"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("unknown option '-o.wav'"), std::string::npos) << unknown.err;

    // The hosts: "--help" was once loaded as a module. After "--" a dashed
    // name is the bundle (absent here: status 1, not a usage error).
    struct Host {
        std::string bin;
        char const* refused;
    } const hosts[] = {
        {QUENDRALUX_VST3_HOST_BIN, "unknown option '--bogus'"},
#ifdef QUENDRALUX_EDITOR_HOST_BIN
        {QUENDRALUX_EDITOR_HOST_BIN, "'--bogus' is no option or lacks its value"},
#endif
    };
    for (auto const& h : hosts) {
        SCOPED_TRACE(h.bin);
        auto const refused = runTool(h.bin, {"--bogus", QUENDRALUX_BUNDLE});
        EXPECT_EQ(refused.status, 2);
        EXPECT_NE(refused.err.find(h.refused), std::string::npos) << refused.err;
        auto const named = runTool(h.bin, {"--", "-x.vst3"});
        EXPECT_EQ(named.status, 1) << named.err;
        EXPECT_NE((named.out + named.err).find("'-x.vst3'"), std::string::npos) << named.out << named.err;
        EXPECT_EQ(runTool(h.bin, {"-x.vst3"}).status, 2);
    }
}

// The demo input is one file on every build: its dither is seeded, not
// taken from the clock, whatever ZIQ_NOISE_SEED says.
TEST_F(ToolCommandLine, TheDemoSignalIsTheSameEveryRun)
{
    auto const first = runTool(QUENDRALUX_DEMO_SIGNAL_BIN, {path("a.wav")});
    ASSERT_EQ(first.status, 0) << first.err;
    auto const second = runTool("/usr/bin/env", {"ZIQ_NOISE_SEED=77", QUENDRALUX_DEMO_SIGNAL_BIN, path("b.wav")});
    ASSERT_EQ(second.status, 0) << second.err;
    std::string const a = ziq::test::slurp(path("a.wav"));
    EXPECT_GT(a.size(), 192000u * 6);
    EXPECT_TRUE(a == ziq::test::slurp(path("b.wav")));
}

} // namespace
