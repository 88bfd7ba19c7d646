// gfxgen: the same bytes on every run, and faulty sources reported by line.
#include <gtest/gtest.h>

#include <filesystem>

#include "Support/ProcessSupport.h"
#include "ToolRunSupport.h"

namespace {

namespace fs = std::filesystem;
using ziq::test::slurp;
using ziq::test::spit;

// Runs the gfxgen binary through runProgram rather than through run, filling the same Result type.
class GfxGen : public ziq::test::ToolTest {
protected:
    // Passes the sources, the font folder and the output folder in that order. stdout and stderr
    // go to files under path() and only stderr is read back, so result.out stays empty.
    ziq::test::Result generate(const std::string& sources, const std::string& out)
    {
        fs::create_directories(out);
        auto exit = ziqtest::runProgram({GFXGEN_BIN, sources, ZIQ_GFX_FONT_DIR, out}, path("stdout.txt"),
                                        path("stderr.txt"), false);
        ziq::test::Result result;
        result.exited = exit.exited;
        result.status = exit.status;
        result.err = slurp(path("stderr.txt"));
        return result;
    }
};

TEST_F(GfxGen, WritesTheBuildsBytesAgain)
{
    // Regenerates from the checked-in sources and requires every file to match ZIQ_GFX_DIR byte
    // for byte, the data the gfx command tests read; directories are skipped, and there must be 42
    // regular files.
    ASSERT_EQ(generate(ZIQ_GFX_SOURCE_DIR, path("out")).status, 0);
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(path("out"))) {
        if (!entry.is_regular_file())
            continue;
        ++files;
        const std::string rel = fs::relative(entry.path(), path("out")).string();
        EXPECT_EQ(slurp(entry.path().string()), slurp(std::string(ZIQ_GFX_DIR) + "/" + rel)) << rel;
    }
    EXPECT_EQ(files, 5 + 26 + 10 + 1);
}

TEST_F(GfxGen, ReportsTheFaultySourceLine)
{
    struct Case {
        const char* file;
        const char* append;
        const char* message;
    };
    const Case cases[] = {
        {"Palettes/Colors.txt", "color Knob 1.0 000000 000000 000000 000000 000000\n", "defined twice"},
        {"Palettes/Colors.txt", "color Odd 1.0 00000g 000000 000000 000000 000000\n", "bad colour"},
        {"Palettes/Colors.txt", "group Knob 16 Panel Knob\n", "defined twice"},
        {"Imagesets/Imagesets.txt", "images 1\nlayer 0 8 8\ndraw star 1 2 3\n", "cannot draw 'star'"},
        {"Imagesets/Imagesets.txt", "images 0\nlayer 0 8 8\n", "image 0 is described twice"},
        {"Fonts/Fonts.txt", "codes 40\n", "code points must rise"},
        {"Brushes/Brushes.txt", "scale 1.0 99 1 1\n", "bad scale variant"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.append);
        const std::string copy = path("src");
        // Each case starts from a fresh copy, so only its own appended line is faulty; without
        // remove_all, the earlier case's files and its appended line would still be there.
        fs::remove_all(copy);
        fs::copy(ZIQ_GFX_SOURCE_DIR, copy, fs::copy_options::recursive);
        spit(copy + "/" + c.file, slurp(copy + "/" + c.file) + c.append);
        auto result = generate(copy, path("bad"));
        EXPECT_EQ(result.status, 1);
        // The error has to name the edited source file as well as the expected message.
        EXPECT_NE(result.err.find(c.file), std::string::npos) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
}

} // namespace
