// The tools against what other programs write and read: WAVE streams of
// unknown length, RF64 by name, payloads piped out, and a program chosen
// after a restored state.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "ToolRunSupport.h"
#include "WaveTestSupport.h"

namespace {

class ToolStreams : public ziq::test::ToolTest {
protected:
    ziq::test::Result shell(std::string const& line)
    {
        return runTool("/bin/bash", {"-c", "set -o pipefail; cd \"$1\" && " + line, "bash", dir});
    }
    void writeInput(int frames = 4800)
    {
        std::vector<std::vector<double>> signal(2, std::vector<double>(size_t(frames), 0.0));
        signal[0][0] = 0.5;
        ASSERT_EQ(ziqtest::writeWave(path("in.wav"), 48000.0, 2, 24, false, signal), "");
    }
};

// Files whose header claims more than they hold are read to their end, with
// a word about it, by wav-info and by the render.
TEST_F(ToolStreams, StreamsOfUnknownLengthReadBackWhole)
{
    writeInput();
    std::string const render = std::string("\"") + QUENDRALUX_RENDER_BIN + "\"";
    struct Case {
        char const* what;
        std::string line;
    } const cases[] = {
        {"our render piped out", render + " in.wav /dev/stdout | cat > s.wav"},
        {"sox's stream of unknown length",
         "sox in.wav -t raw - | sox -t raw -r 48000 -e signed -b 24 -c 2 - -t wav - | cat > s.wav"},
        {"sizes left at 0xFFFFFFFF",
         "cp in.wav s.wav && at=$(grep -obUa data s.wav | head -n1 | cut -d: -f1) && "
         "printf '\\377\\377\\377\\377' | dd of=s.wav bs=1 seek=4 conv=notrunc status=none && "
         "printf '\\377\\377\\377\\377' | dd of=s.wav bs=1 seek=$((at + 4)) conv=notrunc status=none"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto const made = shell(c.line);
        ASSERT_EQ(made.status, 0) << made.err;
        auto const info = run({"wav-info", path("s.wav")});
        ASSERT_EQ(info.status, 0) << info.err;
        EXPECT_NE(info.out.find("read to the file's end"), std::string::npos) << info.out;
        auto const again = runTool(QUENDRALUX_RENDER_BIN, {path("s.wav"), path("o.wav"), "--tail", "0"});
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_NE(again.err.find("claims more data than it holds"), std::string::npos) << again.err;
    }
}

// "-" and a FIFO as the input: read as the stream they are, the same audio
// as the file; no word about a length that the stream never gave.
TEST_F(ToolStreams, PipesAndFifosRenderAsTheirFile)
{
    writeInput(30000);
    // Seeded: the same input renders to the same samples.
    std::string const render = std::string("ZIQ_NOISE_SEED=3 \"") + QUENDRALUX_RENDER_BIN + "\" --tail 0.5";
    ASSERT_EQ(shell(render + " in.wav file.wav").status, 0);
    struct Case {
        char const* what;
        std::string line;
    } const cases[] = {
        {"sox's stream on standard input", "sox in.wav -t wav - | " + render + " - piped.wav"},
        {"our own stream on standard input", "cat in.wav | " + render + " - piped.wav"},
        {"a FIFO",
         "rm -f in.fifo && mkfifo in.fifo && { cat in.wav > in.fifo & } && " + render + " in.fifo piped.wav && wait"},
    };
    auto const file = ziqtest::readWave(path("file.wav"));
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto const made = shell(c.line);
        ASSERT_EQ(made.status, 0) << made.err;
        EXPECT_EQ(made.err.find("quendralux-render"), std::string::npos) << made.err;
        EXPECT_EQ(ziqtest::readWave(path("piped.wav")).data, file.data);
    }
}

// dd sleeps in its open of the FIFO (of=), waiting for a reader: the kernel
// names the wait, or, where it keeps that hidden, dd sleeps in an open with
// its input (if=, standard input) already open.
bool toolStreamsWaitsInOpen(pid_t pid, std::string const& input)
{
    std::string const proc = "/proc/" + std::to_string(pid) + "/";
    if (ziq::test::slurp(proc + "wchan").find("wait_for_partner") != std::string::npos)
        return true;
    std::string const call = ziq::test::slurp(proc + "syscall");
    std::string const stat = ziq::test::slurp(proc + "stat");
    size_t const state = stat.rfind(") ");
    std::error_code error;
    return (call.rfind("257 ", 0) == 0 || call.rfind("2 ", 0) == 0) && state != std::string::npos &&
           stat.size() > state + 2 && stat[state + 2] == 'S' &&
           std::filesystem::read_symlink(proc + "fd/0", error) == input;
}

struct ToolStreamsEnd {
    bool killed = false; // still running at the bound: ended by the test
    bool exited = false;
    int status = -1;
    int signal = 0;
};

// Waits for a child up to a bound; one still running then is killed, so that
// a test that would wait for good fails instead.
ToolStreamsEnd toolStreamsWaitBounded(pid_t pid, int seconds)
{
    ToolStreamsEnd end;
    int status = 0;
    pid_t done = 0;
    for (int i = 0; i < seconds * 100 && (done = waitpid(pid, &status, WNOHANG)) == 0; ++i)
        usleep(10000);
    if (done == 0) {
        end.killed = true;
        kill(pid, SIGKILL);
        done = waitpid(pid, &status, 0);
    }
    if (done == pid) {
        end.exited = WIFEXITED(status);
        end.status = end.exited ? WEXITSTATUS(status) : -1;
        end.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    return end;
}

// A FIFO whose writer came first, with every close of a FIFO in the render
// held back: the render opens it once, reads it whole, and the writer ends
// normally. Opened, closed and opened again, the FIFO would let the waiting
// writer through to no reader (SIGPIPE) and then wait for one that is gone.
TEST_F(ToolStreams, AFifoWhoseWriterCameFirstIsReadWhole)
{
    writeInput(30000); // more than a pipe holds
    std::string const seed = "ZIQ_NOISE_SEED=3";
    std::string const bin = QUENDRALUX_RENDER_BIN;
    auto const file = runTool("/usr/bin/env", {seed, bin, path("in.wav"), path("file.wav"), "--tail", "0.5"});
    ASSERT_EQ(file.status, 0) << file.err;
    ASSERT_EQ(mkfifo(path("in.fifo").c_str(), 0600), 0);
    pid_t const writer = ziqtest::startProgram({"dd", "if=" + path("in.wav"), "of=" + path("in.fifo"), "bs=65536"},
                                               path("dd.out"), path("dd.err"), true);
    ASSERT_GT(writer, 0);
    bool waiting = false;
    for (int i = 0; i < 3000 && !(waiting = toolStreamsWaitsInOpen(writer, path("in.wav"))); ++i)
        usleep(10000);
    if (!waiting) {
        toolStreamsWaitBounded(writer, 0);
        GTEST_SKIP() << "/proc does not tell that the writer waits in its open";
    }
    pid_t const reader = ziqtest::startProgram({"/usr/bin/env", seed, std::string("LD_PRELOAD=") + ZIQ_CLOSE_DELAY_SHIM,
                                                bin, path("in.fifo"), path("fifo.wav"), "--tail", "0.5"},
                                               path("render.out"), path("render.err"), false);
    ASSERT_GT(reader, 0);
    auto const rendered = toolStreamsWaitBounded(reader, 120);
    // A writer the render never let through still waits in its open.
    auto const wrote = toolStreamsWaitBounded(writer, rendered.killed ? 0 : 30);
    EXPECT_FALSE(rendered.killed) << "the render waited for a writer that was gone";
    EXPECT_TRUE(rendered.exited && rendered.status == 0) << ziq::test::slurp(path("render.err"));
    EXPECT_TRUE(wrote.exited && wrote.status == 0)
        << "the writer ended by signal " << wrote.signal << ": " << ziq::test::slurp(path("dd.err"));
    EXPECT_EQ(ziqtest::readWave(path("fifo.wav")).data, ziqtest::readWave(path("file.wav")).data);
}

// A LIST chunk whose INFO part is cut short (other readers read the audio
// of such a file): the audio is rendered, with a warning naming the chunk.
TEST_F(ToolStreams, DamagedMetadataIsSkippedWithAWarning)
{
    writeInput();
    std::string bytes = ziq::test::slurp(path("in.wav"));
    // INFO with an item header that runs past the chunk.
    std::string const list = std::string("LIST") + std::string("\x09\0\0\0", 4) + "INFOINAM\x01" + std::string(1, '\0');
    bytes.insert(36, list);
    uint32_t const riff = uint32_t(bytes.size() - 8);
    for (int k = 0; k < 4; ++k)
        bytes[size_t(4 + k)] = char(riff >> (8 * k) & 0xFF);
    ziq::test::spit(path("listed.wav"), bytes);
    auto const r = runTool(QUENDRALUX_RENDER_BIN, {path("listed.wav"), path("o.wav"), "--tail", "0"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("warning: '" + path("listed.wav") + "': the metadata chunk 'LIST' is damaged"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("its audio was read"), std::string::npos) << r.err;
    EXPECT_EQ(ziqtest::readWave(path("o.wav")).data[0].size(), 4800u);
}

// Float renders carry what readers expect of non-PCM files: sox reads them
// without a warning, in each container the render writes.
TEST_F(ToolStreams, FloatRendersReadWithoutAWarning)
{
    std::vector<std::vector<double>> signal(2, std::vector<double>(4800, 0.0));
    signal[0][0] = 0.5;
    for (int bits : {32, 64}) {
        SCOPED_TRACE(bits);
        ASSERT_EQ(ziqtest::writeWave(path("f.wav"), 48000.0, 2, bits, true, signal), "");
        for (char const* out : {"o.wav", "o.rf64"}) {
            SCOPED_TRACE(out);
            auto const r = runTool(QUENDRALUX_RENDER_BIN, {path("f.wav"), path(out), "--tail", "0"});
            ASSERT_EQ(r.status, 0) << r.err;
            auto const info = shell(std::string("soxi ") + out + " && sox " + out + " -n stat");
            EXPECT_EQ(info.status, 0) << info.err;
            EXPECT_EQ(info.err.find("WARN"), std::string::npos) << info.err;
        }
    }
}

// A render written to a pipe promises no more than it then carries: with a
// fixed tail the header's sizes are those of the data that follows; with the
// automatic one, whose length is known only at its end, the data size is
// the mark sox writes and reads as "until the end" (0x7FFFF000), whatever
// the frame size; sox reads either without a warning.
TEST_F(ToolStreams, StreamHeadersPromiseNoMoreThanTheStreamCarries)
{
    bool const hasSox = shell("command -v sox").status == 0;
    std::string const render = std::string("ZIQ_NOISE_SEED=5 \"") + QUENDRALUX_RENDER_BIN + "\" in.wav -";
    struct Format {
        int bits;
        bool isFloat;
    } const formats[] = {{16, false}, {24, false}, {32, false}, {32, true}};
    for (auto const& f : formats) {
        ASSERT_EQ(ziqtest::writeWave(path("in.wav"), 48000.0, 2, f.bits, f.isFloat, ziqtest::impulse(2, 4800)), "");
        for (std::string const tail : {" --tail 0.25", ""}) {
            SCOPED_TRACE(std::to_string(f.bits) + (f.isFloat ? " float" : "") + tail);
            auto const made = shell(render + tail + " | cat > s.wav");
            ASSERT_EQ(made.status, 0) << made.err;
            std::string const bytes = ziq::test::slurp(path("s.wav"));
            auto const u32 = [&](size_t at) {
                uint32_t value = 0;
                for (int k = 0; k < 4; ++k)
                    value |= uint32_t(uint8_t(bytes.at(at + size_t(k)))) << (8 * k);
                return value;
            };
            ASSERT_EQ(bytes.substr(0, 4), "RIFF");
            size_t at = 12;
            while (at + 8 <= bytes.size() && bytes.substr(at, 4) != "data")
                at += 8 + u32(at + 4) + (u32(at + 4) & 1);
            ASSERT_LE(at + 8, bytes.size());
            uint32_t const dataSize = u32(at + 4);
            size_t const follows = bytes.size() - (at + 8);
            if (tail.empty()) {
                EXPECT_EQ(dataSize, 0x7FFFF000u);
                EXPECT_LT(follows, dataSize);
            } else {
                EXPECT_EQ(dataSize, (4800u + 12000u) * 2u * unsigned(f.bits / 8));
                EXPECT_EQ(dataSize + (dataSize & 1), follows);
                EXPECT_EQ(u32(4), bytes.size() - 8);
            }
            if (!hasSox)
                continue;
            auto const read = shell(render + tail + " | sox -t wav - -t wav sox.wav");
            EXPECT_EQ(read.status, 0) << read.err;
            EXPECT_EQ(read.err.find("WARN"), std::string::npos) << read.err;
        }
    }
    if (!hasSox)
        GTEST_SKIP() << "sox is not installed: the headers were checked, not read by sox";
}

TEST_F(ToolStreams, OutputsNamedRf64AreRf64)
{
    writeInput();
    auto const r = runTool(QUENDRALUX_RENDER_BIN, {path("in.wav"), path("o.rf64"), "--tail", "0"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto const info = run({"wav-info", path("o.rf64")});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("container: RF64"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("length: 4800 frames"), std::string::npos) << info.out;
}

TEST_F(ToolStreams, UnpackToAPipeWritesThePayloadAlone)
{
    ziq::test::spit(path("p.txt"), "abcdefg");
    ASSERT_EQ(run({"pack", "abcd", path("p.txt"), path("p.blk")}).status, 0);
    auto const piped = shell(std::string("\"") + ZIQDATA_BIN + "\" unpack p.blk /dev/stdout | cat > got.txt");
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(ziq::test::slurp(path("got.txt")), "abcdefg");
    EXPECT_NE(piped.err.find("abcd 7 bytes"), std::string::npos) << piped.err;
    auto const file = run({"unpack", path("p.blk"), path("q.txt")});
    EXPECT_NE(file.out.find("abcd 7 bytes"), std::string::npos) << file.out;
}

// --program with --state-in chooses that program of the restored state: the
// state's programs keep their edits, as a host finds them.
TEST_F(ToolStreams, AProgramGivenWithAStateIsChosenAfterIt)
{
    writeInput(48000);
    std::string const bin = QUENDRALUX_RENDER_BIN;
    auto const render = [&](std::string const& out, std::vector<std::string> extra) {
        std::vector<std::string> args = {path("in.wav"), path(out), "--tail", "1"};
        args.insert(args.end(), extra.begin(), extra.end());
        auto const r = runTool("/usr/bin/env", [&] {
            std::vector<std::string> all = {"ZIQ_NOISE_SEED=7", bin};
            all.insert(all.end(), args.begin(), args.end());
            return all;
        }());
        EXPECT_EQ(r.status, 0) << r.err;
        return ziq::test::slurp(path(out));
    };
    std::string const edited =
        render("b.wav", {"--program", "5", "--param", "time=9000", "--state-out", path("s.bin")});
    EXPECT_EQ(render("c.wav", {"--state-in", path("s.bin")}), edited);
    EXPECT_EQ(render("d.wav", {"--state-in", path("s.bin"), "--program", "5"}), edited);
    EXPECT_EQ(render("e.wav", {"--state-in", path("s.bin"), "--program", "4"}), render("f.wav", {"--program", "4"}));
    EXPECT_NE(render("g.wav", {"--program", "5"}), edited);
}

} // namespace
