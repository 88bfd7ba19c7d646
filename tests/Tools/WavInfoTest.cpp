// ziqdata wav-info on a small WAVE file with metadata and on damaged ones.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>

namespace {

// Appends v as four bytes, lowest first; each char cast keeps only the low eight bits of its
// shifted value, so 44100 (0xAC44) becomes 44 AC 00 00.
std::string le32(uint32_t v)
{
    return std::string(
        {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)});
}

// Two bytes, lowest first, in the same way as le32; any bits above the sixteenth are dropped.
std::string le16(unsigned v)
{
    return std::string({static_cast<char>(v), static_cast<char>(v >> 8)});
}

// Builds a RIFF chunk: the four-character code, the content size, the content, and a zero pad byte
// when the size is odd. The size field leaves the pad out, so chunk("INAM", "Demo\0") is 4 + 4 + 5
// + 1 = 14 bytes.
std::string chunk(const std::string& code, const std::string& content)
{
    return code + le32(static_cast<uint32_t>(content.size())) + content +
           (content.size() % 2 ? std::string(1, '\0') : "");
}

class WavInfoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X's in place, so after the call the array holds the new folder's
        // path.
        char pattern[] = "/tmp/ziqwavinfo-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    // Removes the scratch folder and everything the run wrote into it.
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Runs "ziqdata wav-info" on the bytes; returns the exit status.
    int run(const std::string& bytes)
    {
        // The temporary stream is flushed and closed at the end of this statement, so in.wav is
        // complete before the tool reads it.
        std::ofstream(dir + "/in.wav", std::ios::binary) << bytes;
        // Every path is our own scratch folder, so the shell sees no outside text.
        std::string command =
            std::string(ZIQDATA_BIN) + " wav-info " + dir + "/in.wav >" + dir + "/out 2>" + dir + "/err";
        int status = std::system(command.c_str());
        out = slurp(dir + "/out");
        err = slurp(dir + "/err");
        // Gives the tool's exit code only when it exited normally; any other ending, such as a
        // signal, gives -1.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    static std::string slurp(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        // Reads the whole file as raw bytes, so control bytes and NULs reach the comparisons
        // unchanged.
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // The scratch folder and the stdout and stderr of the most recent run.
    std::string dir, out, err;
};

TEST_F(WavInfoTest, PrintsFormatLengthAndMetadata)
{
    // The fields are format 1, 2 channels, 44100 Hz, a byte rate of 176400 (44100 × 4) and a block
    // align of 4 (2 channels × 2 bytes) at 16 bits.
    std::string fmt = le16(1) + le16(2) + le32(44100) + le32(176400) + le16(4) + le16(16);
    // One cue point with id 7; both the position and the last field are 2, which matches "cue 7 at
    // 2".
    std::string cue = le32(1) + le32(7) + le32(2) + "data" + le32(0) + le32(0) + le32(2);
    // The label belongs to cue 7 and holds an escape byte, which the expected output shows printed
    // as the four characters \x1B.
    std::string adtl = "adtl" + chunk("labl", le32(7) + std::string("in\x1b[2Jtro", 9) + '\0');
    std::string info = "INFO" + chunk("INAM", std::string("Demo\0", 5)) + chunk("IART", std::string("Me\0", 3));
    // The 12 data bytes hold 3 frames at 4 bytes each, which comes to 0.000068 s. They start at 12
    // (RIFF header) + 4 ("WAVE") + 24 (fmt chunk) + 8 (data header) = 44.
    std::string body = "WAVE" + chunk("fmt ", fmt) + chunk("data", std::string(12, '\0')) + chunk("cue ", cue) +
                       chunk("LIST", adtl) + chunk("LIST", info);
    // The RIFF size counts everything from "WAVE" on; stderr is printed if the run fails.
    ASSERT_EQ(run("RIFF" + le32(static_cast<uint32_t>(body.size())) + body), 0) << err;
    EXPECT_EQ(out, "container: RIFF\n"
                   "format: integer, 16 bits in 16, 2 channels, 44100 Hz, block align 4\n"
                   "length: 3 frames, 0.000 s; data 12 bytes at offset 44\n"
                   "cue 7 at 2: in\\x1B[2Jtro\n"
                   "info INAM: Demo\n"
                   "info IART: Me\n");
}

TEST_F(WavInfoTest, DamagedFilesExitWithTheReadersMessage)
{
    // A file that does not start with RIFF is refused with exit 1, a message naming its first four
    // bytes and nothing on stdout.
    EXPECT_EQ(run("OggS" + std::string(40, '\0')), 1);
    EXPECT_NE(err.find("Unrecognized file type 'OggS'."), std::string::npos) << err;
    EXPECT_EQ(out, "");

    // A block align of 514 matches 257 channels × 2 bytes, so only the channel count is out of
    // range.
    std::string body = "WAVE" + chunk("fmt ", le16(1) + le16(257) + le32(8000) + le32(0) + le16(514) + le16(16));
    EXPECT_EQ(run("RIFF" + le32(static_cast<uint32_t>(body.size())) + body), 1);
    EXPECT_NE(err.find("Unsupported channel count '257'."), std::string::npos) << err;
}

} // namespace
