// File names as a user types them: any script, spaces and quotes reach the
// file system as the same bytes, in every tool and every path option.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ToolRunSupport.h"
#include "WaveTestSupport.h"

namespace {

// Every case below makes its three files in this folder, which also holds stdout.txt and
// stderr.txt from the last run.
class ToolFileNames : public ziq::test::ToolTest {};

TEST_F(ToolFileNames, NamesInAnyScriptAreOpenedAndWrittenAsTyped)
{
    // Two silent channels of 4800 frames each, a tenth of a second at 48000 Hz.
    std::vector<std::vector<double>> const signal(2, std::vector<double>(4800, 0.0));
    struct Case {
        char const* what;
        std::string name;
    } const cases[] = {
        {"Latin", "é"},
        {"German", "Straße ü"},
        {"Greek", "Ωμέγα"},
        {"CJK", "残響"},
        {"a space and quotes", "it's \"big\" hall"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        std::string const in = path(c.name + ".wav"), out = path("out " + c.name + ".wav");
        std::string const state = path(c.name + ".bin");
        ASSERT_EQ(ziqtest::writeWave(in, 48000.0, 2, 24, false, signal), "");

        auto const rendered = runTool(QUENDRALUX_RENDER_BIN, {in, out, "--tail", "0.1", "--state-out", state});
        ASSERT_EQ(rendered.status, 0) << rendered.err;
        EXPECT_TRUE(std::filesystem::is_regular_file(out));
        EXPECT_TRUE(std::filesystem::is_regular_file(state));

        // The state file is read back through the same typed name that the first render wrote it
        // under.
        auto const restored = runTool(QUENDRALUX_RENDER_BIN, {in, out, "--tail", "0.1", "--state-in", state});
        EXPECT_EQ(restored.status, 0) << restored.err;

        auto const info = run({"wav-info", out});
        EXPECT_EQ(info.status, 0) << info.err;

        // Nothing else was made: no name written with its bytes taken one by one.
        int files = 0;
        // Exactly three entries hold the name's bytes: the input, "out " plus the name, and the
        // state. A fourth would be a file written under a mangled copy of the name.
        for (auto const& entry : std::filesystem::directory_iterator(dir))
            files += entry.path().filename().string().find(c.name) != std::string::npos;
        EXPECT_EQ(files, 3);
        // Removing them keeps the next case's count to its own three files.
        for (auto const& p : {in, out, state})
            std::filesystem::remove(p);
    }
}

TEST_F(ToolFileNames, ZiqdataPacksAndUnpacksUnderNonAsciiNames)
{
    ziq::test::spit(path("données.txt"), "abcdefg");
    // Packs the text under abcd into a Cyrillic block name, then unpacks it to a CJK name; the
    // seven bytes must come back unchanged.
    auto const packed = run({"pack", "abcd", path("données.txt"), path("блок.blk")});
    ASSERT_EQ(packed.status, 0) << packed.err;
    auto const unpacked = run({"unpack", path("блок.blk"), path("出力.txt")});
    ASSERT_EQ(unpacked.status, 0) << unpacked.err;
    EXPECT_EQ(ziq::test::slurp(path("出力.txt")), "abcdefg");
}

} // namespace
