// Runs the built ziqdata tool on good and damaged input.
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "Tools/ToolRunSupport.h"

namespace {

using ziq::test::Result;
using ziq::test::slurp;
using ziq::test::spit;

// ToolTest supplies run and path. pack overwrites raw.bin and block.bin on every call, so later
// steps in a test can unpack block.bin directly.
class ZiqDataTest : public ziq::test::ToolTest {
protected:
    // Packs the given bytes and returns the block.
    std::string pack(const std::string& raw, const std::string& tag = "adat")
    {
        spit(path("raw.bin"), raw);
        Result r = run({"pack", tag, path("raw.bin"), path("block.bin")});
        // A failed pack is recorded but does not stop the test.
        EXPECT_EQ(r.status, 0) << r.err;
        return slurp(path("block.bin"));
    }
};

TEST_F(ZiqDataTest, PackThenUnpackRestoresTheBytes)
{
    std::string raw;
    // The value i * 31 % 251 always lies in 0..250, so every byte survives the char cast; for
    // example, i = 9 gives 279 % 251 = 28.
    for (int i = 0; i < 100000; ++i)
        raw += static_cast<char>(i * 31 % 251);
    // Covers an empty input, a single byte and the large input; each pack replaces block.bin
    // before unpack reads it.
    for (const std::string& input : {std::string(), std::string("x"), raw}) {
        std::string block = pack(input, "aprs");
        // Every block has at least the 12-byte header, the same length as the hand-written header
        // in HeaderOnlyEmptyBlockUnpacksToNothing, and the tag is in its first four bytes.
        ASSERT_GE(block.size(), 12u);
        EXPECT_EQ(block.substr(0, 4), "aprs");
        Result r = run({"unpack", path("block.bin"), path("back.bin")});
        EXPECT_EQ(r.status, 0) << r.err;
        // unpack prints the tag and the unpacked size on stdout.
        EXPECT_EQ(r.out, "aprs " + std::to_string(input.size()) + " bytes\n");
        EXPECT_EQ(slurp(path("back.bin")), input);
    }
}

TEST_F(ZiqDataTest, EmptyBlockHasTheKnownBytes)
{
    const unsigned char expected[] = {0x61, 0x64, 0x61, 0x74, 0, 0, 0, 0, 1, 0, 4, 0, 0x78, 0x9C, 3, 0, 0, 0, 0, 1};
    // Pins every byte of an empty block under the default tag "adat", so any change to the block
    // format shows up here.
    EXPECT_EQ(pack(""), std::string(reinterpret_cast<const char*>(expected), sizeof expected));
}

TEST_F(ZiqDataTest, DamagedBlocksAreRefusedWithAMessage)
{
    std::string raw(5000, 'q');
    // Every seventh byte gets a varying value, so the input is not a single repeated byte.
    for (int i = 0; i < 5000; i += 7)
        raw[i] = static_cast<char>(i);
    const std::string good = pack(raw);

    std::string flippedSize = good;
    // Byte 5 lies in the size field right after the tag, where the hostile case also writes its
    // size.
    flippedSize[5] ^= 0x40;
    std::string corrupt = good;
    // Leaves the header and the next two bytes unchanged and rewrites every later byte as c × 13 +
    // 5.
    for (size_t i = 14; i < corrupt.size(); ++i)
        corrupt[i] = static_cast<char>(corrupt[i] * 13 + 5);
    // A sound header that claims 2 GB - 1 bytes.
    std::string hostile = good.substr(0, 4) + std::string("\xFF\xFF\xFF\x7F", 4);
    // Adler-32 of the four size bytes.
    unsigned s1 = 1, s2 = 0;
    // s1 starts at 1 and adds each byte, s2 adds each new s1, and both are reduced modulo 65521.
    for (unsigned char c : std::string("\xFF\xFF\xFF\x7F", 4)) {
        s1 = (s1 + c) % 65521;
        s2 = (s2 + s1) % 65521;
    }
    // The check is s2 in the high half and s1 in the low half, written lowest byte first into
    // bytes 8 to 11. The header's own check therefore passes, and the refusal has to come from the
    // claimed size.
    unsigned check = s2 << 16 | s1;
    for (int i = 0; i < 4; ++i)
        hostile += static_cast<char>(check >> (8 * i));
    hostile += good.substr(12);

    // Each damaged input and a piece of text its error message must contain.
    struct Case {
        const char* name;
        std::string bytes;
        const char* expectedText;
    } cases[] = {
        {"empty", "", "fewer than its header"},
        {"header only", good.substr(0, 12), "cannot hold"},
        {"truncated", good.substr(0, good.size() / 2), "Premature end of file."},
        {"size changed", flippedSize, "Invalid CRC encountered when reading compressed data"},
        {"corrupt data", corrupt, "zlib inflate error"},
        {"hostile size", hostile, "cannot hold"},
    };
    // Every case must end in a normal, nonzero exit with the expected text and must leave no
    // out.bin, not even a partly written one.
    for (const auto& c : cases) {
        spit(path("bad.bin"), c.bytes);
        Result r = run({"unpack", path("bad.bin"), path("out.bin")});
        EXPECT_TRUE(r.exited) << c.name;
        EXPECT_NE(r.status, 0) << c.name;
        EXPECT_NE(r.err.find(c.expectedText), std::string::npos) << c.name << ": " << r.err;
        EXPECT_FALSE(std::filesystem::exists(path("out.bin"))) << c.name;
    }
}

TEST_F(ZiqDataTest, UnpackWritesIntoAFifoAndKeepsIt)
{
    pack("through the pipe");
    ASSERT_EQ(mkfifo(path("pipe").c_str(), 0600), 0);
    // The reader opens first and without blocking, because opening a FIFO for writing waits until
    // a reader exists; without this, the tool would hang.
    int reader = open(path("pipe").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_NE(reader, -1);
    Result r = run({"unpack", path("block.bin"), path("pipe")});
    EXPECT_EQ(r.status, 0) << r.err;
    char got[64] = {};
    // The 16 bytes are exactly "through the pipe". The buffer starts zeroed and the read stops one
    // byte short of its end, so got stays terminated.
    EXPECT_EQ(read(reader, got, sizeof got - 1), 16);
    EXPECT_STREQ(got, "through the pipe");
    close(reader);
    // Unpack must write through the FIFO and must not replace it with a regular file.
    EXPECT_EQ(std::filesystem::status(path("pipe")).type(), std::filesystem::file_type::fifo);
}

// `ziqdata unpack x.blk /dev/stdout | cat`: the names lead to the pipe only
// through the kernel, never through a file name.
TEST_F(ZiqDataTest, UnpackWritesIntoAPipeNamedThroughItsDescriptor)
{
    pack("through the pipe");
    // Three names that the kernel resolves to the child's standard output.
    for (std::string const name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
        SCOPED_TRACE(name);
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        // The full binary path is passed as argv[0] and as the path to spawn, because posix_spawn
        // does not search PATH.
        std::vector<std::string> args = {ZIQDATA_BIN, "unpack", path("block.bin"), name};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // In the child, stdout becomes the pipe's write end, the read end is closed, and stderr
        // goes to a file.
        posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
        posix_spawn_file_actions_addclose(&actions, ends[0]);
        posix_spawn_file_actions_addopen(&actions, 2, path("stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        // The parent must close its own write end, or the read loop below would never see
        // end-of-file and would hang.
        close(ends[1]);
        std::string got;
        char buffer[256];
        // Reads until end-of-file or an error, draining the pipe before the wait so the child
        // cannot block on a full pipe.
        for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;)
            got.append(buffer, size_t(n));
        close(ends[0]);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << slurp(path("stderr.txt"));
        // The bytes alone; the line that names the block goes to the errors.
        EXPECT_EQ(got, "through the pipe");
        EXPECT_EQ(slurp(path("stderr.txt")), "adat 16 bytes\n");
    }
}

TEST_F(ZiqDataTest, AFolderAsInputIsNamedAsOne)
{
    // A folder passed as input to either command must give exit 1, a message saying it is a
    // folder, and no output file.
    std::filesystem::create_directory(path("folder"));
    for (auto args : {std::vector<std::string>{"unpack", path("folder"), path("out.bin")},
                      std::vector<std::string>{"pack", "adat", path("folder"), path("out.bin")}}) {
        Result r = run(args);
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_NE(r.err.find("'" + path("folder") + "' for reading - it is a folder."), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(path("out.bin")));
    }
}

// The header alone, size 0 and no zlib data, is an empty block.
TEST_F(ZiqDataTest, HeaderOnlyEmptyBlockUnpacksToNothing)
{
    // After the tag comes a size of 0, then the same four bytes that follow the size in the empty
    // "adat" block pinned by EmptyBlockHasTheKnownBytes.
    spit(path("block.bin"), std::string("aprs\0\0\0\0\x01\0\x04\0", 12));
    Result r = run({"unpack", path("block.bin"), path("out.bin")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "aprs 0 bytes\n");
    EXPECT_EQ(slurp(path("out.bin")), "");
}

TEST_F(ZiqDataTest, PackRefusesInputsNoReaderAccepts)
{
    // Sparse, so it costs no disk space; one byte above what a block may hold.
    const long long tooLarge = 256ll * 1024 * 1024 + 1;
    // 256 × 1024 × 1024 = 268435456, so the file is 268435457 bytes, the number the message must
    // print.
    int fd = open(path("huge.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_NE(fd, -1);
    ASSERT_EQ(ftruncate(fd, tooLarge), 0);
    close(fd);
    Result r = run({"pack", "adat", path("huge.bin"), path("out.bin")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ziqdata: '" + path("huge.bin") +
                         "' holds 268435457 bytes, more than a compressed block may hold (268435456)\n");
    EXPECT_FALSE(std::filesystem::exists(path("out.bin")));
}

TEST_F(ZiqDataTest, BadCommandLinesAndMissingFiles)
{
    // The exit codes are 2 for an empty, unknown or short command line, 1 for a bad tag or file,
    // and 0 for help.
    Result r = run({});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("usage"), std::string::npos);
    EXPECT_EQ(run({"frobnicate"}).status, 2);
    EXPECT_EQ(run({"pack", "adat", "only-one"}).status, 2);

    spit(path("raw.bin"), "abc");
    r = run({"pack", "toolong", path("raw.bin"), path("out.bin")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("four characters"), std::string::npos);

    r = run({"unpack", path("missing.bin"), path("out.bin")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Unable to open file '" + path("missing.bin") + "' for reading"), std::string::npos);

    EXPECT_EQ(run({"help"}).status, 0);
}

} // namespace
