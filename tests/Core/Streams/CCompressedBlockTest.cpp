/*
 * Tests the compressed block format: a 12-byte header (identifier, size, and an Adler-32 check
 * over the four size bytes), then a zlib stream. The helpers build headers by hand, encode with
 * zlib directly, and read blocks back through a VectorInput that hands out bytes in chosen
 * portions. A guard runs code under a cap on single allocations, using sanitizer hooks or a forked
 * child with an address-space limit. The tests cover round trips, framing and check faults, a
 * destination left unchanged on failure, error line chains, write failures and read-ahead.
 */
#include "Core/Streams/CCompressedBlock.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "Core/StreamTestSupport.h"
#include "Core/Streams/CInputStream.h"
#include "Core/Streams/CMemoryReader.h"
#include "Core/Streams/COutputStream.h"
#include "Core/Basics/ZiqSanitizers.h"

#if defined(ZIQ_UNDER_ASAN)
// The sanitizer runtime's allocation hooks; g++ ships no header for them.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onAlloc)(void const volatile*, size_t),
                                                         void (*onFree)(void const volatile*));
#endif

using namespace ziq;
using namespace ziq::test;

namespace {

// The identifier most tests expect; error messages show it as 'aprs'.
int const Aprs = compressedBlockId("aprs");

// Part random, part repetitive, so blocks have both stored and coded runs.
Bytes sample(int count, unsigned seed)
{
    // A fixed seed makes each sample the same on every run, so round trips can compare exact
    // bytes.
    std::mt19937 random(seed);
    Bytes bytes(count);
    // Runs of 64 bytes alternate: even runs repeat i % 13, odd runs are random. For example, i =
    // 70 gives 70 / 64 = 1, an odd run, so its byte is random.
    for (int i = 0; i < count; ++i)
        bytes[i] = (i / 64) % 2 ? static_cast<unsigned char>(random()) : static_cast<unsigned char>(i % 13);
    return bytes;
}

// Lowest byte first: 0x01020304 becomes 04 03 02 01.
Bytes le32(unsigned value)
{
    return {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
            static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
}

// A block header with a correct check over whatever size field it is given.
Bytes header(int id, int size)
{
    Bytes h = le32(static_cast<unsigned>(id));
    Bytes s = le32(static_cast<unsigned>(size));
    // adler32(0, nullptr, 0) yields zlib's starting value. The check covers only the size bytes,
    // so a wrong identifier is not caught by it.
    Bytes c = le32(static_cast<unsigned>(adler32(adler32(0, nullptr, 0), s.data(), 4)));
    h.insert(h.end(), s.begin(), s.end());
    h.insert(h.end(), c.begin(), c.end());
    return h;
}

// zlib's own one-shot encoder, independent of the framework's filter.
Bytes zlibCompress(Bytes const& raw, int level)
{
    // compressBound is the worst case for raw.size(); after compress2, length holds the real size
    // and the vector is trimmed to it.
    uLongf length = compressBound(raw.size());
    Bytes out(length);
    EXPECT_EQ(compress2(out.data(), &length, raw.data(), raw.size(), level), Z_OK);
    out.resize(length);
    return out;
}

// a is taken by value, so chains such as header + stream + padding build a new vector and leave
// their operands unchanged.
Bytes operator+(Bytes a, Bytes const& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes writeBlock(Bytes const& raw, int id)
{
    VectorOutput out;
    // out.bytes ends up as the writer's header followed by its zlib stream.
    EXPECT_EQ(out.writeCompressedData(toBuffer(raw), id), 0);
    return out.bytes;
}

// Reads a block from bytes handed over `portion` bytes at a time; returns the
// message ("" for success).
std::string readBlock(Bytes const& bytes, ByteBuffer& data, int id = Aprs, int portion = 1 << 30)
{
    // portion caps each readStreamed handout, which drives the reader's refill loop.
    VectorInput in(bytes, portion);
    // takeMessage releases the error record; success gives "".
    return takeMessage(in.readCompressedData(data, id));
}

// Kept in step with raw_bytes() in tests/data/streams/make_fixtures.py.
Bytes rawFixtureBytes()
{
    std::string text;
    // 40 copies of the 19-character phrase make 760 bytes.
    for (int i = 0; i < 40; ++i)
        text += "Quendralux fixture ";
    Bytes raw;
    // 5040 - 760 = 4280 patterned bytes come first, so the whole fixture is 5040 bytes. For
    // example, i = 36 gives (252 + 3) % 251 = 4.
    for (size_t i = 0; i < 5040 - text.size(); ++i)
        raw.push_back(static_cast<unsigned char>((i * 7 + 3) % 251));
    raw.insert(raw.end(), text.begin(), text.end());
    return raw;
}

Bytes readDataFile(char const* name)
{
    // CTest names the data folder; a run by hand finds it beside this file.
    char const* folder = std::getenv("ZIQ_TEST_DATA");
    std::string here = __FILE__;
    std::string path =
        (folder ? std::string(folder) : here.substr(0, here.rfind('/')) + "/../../data") + "/streams/" + name;
    // Binary mode keeps every byte as stored. A missing file fails the expectation and yields an
    // empty vector.
    std::ifstream file(path, std::ios::binary);
    EXPECT_TRUE(file.good()) << path;
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

#if defined(ZIQ_UNDER_ASAN)
// Atomic, because the hook may be called from any thread that allocates.
std::atomic<size_t> largestRequest{0};

void noteRequest(void const volatile*, size_t size)
{
    // Raises the maximum without locking. A failed compare_exchange_weak reloads seen, and the
    // loop ends once size is no longer above it.
    size_t seen = largestRequest.load();
    while (size > seen && !largestRequest.compare_exchange_weak(seen, size)) {
    }
}

// Frees are ignored; only the largest single request matters.
void noteRelease(void const volatile*) {}
#endif

// Runs `body` where no single allocation of `limit` bytes or more may happen;
// returns what body returned, or a description of the breach. With the
// sanitizer every request is seen by a hook; without it a child process runs
// body under an address-space limit, where such a request ends the process.
std::string withoutLargeAllocations(size_t limit, std::string (*body)())
{
#if defined(ZIQ_UNDER_ASAN)
    // Static, so the hooks are installed once per process and later calls reuse them.
    static bool installed = __sanitizer_install_malloc_and_free_hooks(noteRequest, noteRelease) != 0;
    EXPECT_TRUE(installed);
    // Reset before each body, so requests from earlier code do not count.
    largestRequest = 0;
    std::string result = body();
    if (largestRequest >= limit)
        return "allocated " + std::to_string(largestRequest.load()) + " bytes";
    return result;
#else
    // The first field of statm is the process's total size in pages.
    long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    if (pages <= 0)
        return "no /proc/self/statm";
    int channel[2];
    if (pipe(channel) != 0)
        return "no pipe";
    // Flushed before fork, so buffered output is not written twice, once by each process.
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        // The address space may grow by just limit bytes past its current size. For example, 10000
        // pages of 4096 bytes plus 64 MiB. A single request of limit bytes then cannot be met, and
        // the child does not exit normally.
        rlim_t room = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + limit;
        struct rlimit rl = {room, room};
        setrlimit(RLIMIT_AS, &rl);
        std::string result = body();
        // The child's result reaches the parent only through the pipe, since its memory is its
        // own.
        ssize_t written = write(channel[1], result.data(), result.size());
        // _exit skips the exit handlers and test teardown the child inherited from the parent.
        _exit(written == static_cast<ssize_t>(result.size()) ? 0 : 1);
    }
    close(channel[1]);
    std::string result;
    char buffer[256];
    // Reads until the child's end of the pipe closes when it exits.
    for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;)
        result.append(buffer, n);
    close(channel[0]);
    int status = 0;
    // A failed fork (-1) is reported here, after the pipe is drained and closed.
    if (child == -1 || waitpid(child, &status, 0) != child)
        return "no child";
    // A signal or a non-zero exit code is reported; the signal number is 0 when the child exited
    // normally.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "child ended by signal " + std::to_string(WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    return result;
#endif
}

} // namespace

// The header claims 200 MiB, but only 8 stream bytes follow. The read must fail at the end of the
// data without having reserved the claimed size under the 64 MiB cap.
TEST(CompressedBlock, AForgedSizeAllocatesNothingUntilDataArrives)
{
    // 20 bytes: a header claiming 200 MiB and the start of a real stream.
    std::string message = withoutLargeAllocations(64 << 20, [] {
        Bytes stream = zlibCompress(Bytes(1000, 0), 9);
        // 200 << 20 = 209715200 bytes stated, far above the 64 MiB allowed.
        Bytes forged = header(Aprs, 200 << 20) + Bytes(stream.begin(), stream.begin() + 8);
        ByteBuffer data;
        return readBlock(forged, data);
    });
    EXPECT_EQ(message, "Premature end of file.");

    // Memory follows the data that really arrives: 3 MiB of zeros, read in
    // steps, come out whole and exact.
    message = withoutLargeAllocations(64 << 20, [] {
        // 3 << 20 = 3145728 zeros with a final 7, so a short or shifted result shows up.
        Bytes raw(3 << 20, 0);
        raw[(3 << 20) - 1] = 7;
        Bytes block = header(Aprs, 3 << 20) + zlibCompress(raw, 9);
        ByteBuffer data;
        std::string result = readBlock(block, data);
        if (result.empty() && (data.getSize() != (3 << 20) || fromBuffer(data) != raw))
            result = "wrong bytes";
        return result;
    });
    EXPECT_EQ(message, "");
}

TEST(CompressedBlock, RoundTripsAtTheBoundarySizes)
{
    // Sizes lie on either side of 48 (ByteBuffer's second template argument), of 32768 (the
    // writer's portion size) and of 65536.
    for (int size : {0, 1, 48, 49, 32768, 65536, 65537, 100000, 262147}) {
        Bytes raw = sample(size, static_cast<unsigned>(size));
        Bytes block = writeBlock(raw, Aprs);
        EXPECT_EQ(Bytes(block.begin(), block.begin() + 12), header(Aprs, size)) << size;
        // 0x78 0x9C is the standard zlib header for a 32 KiB window at the default level.
        EXPECT_EQ(block[12], 0x78) << size;
        EXPECT_EQ(block[13], 0x9C) << size;

        // A portion of 7 forces the reader through many small refills.
        for (int portion : {1 << 30, 7}) {
            ByteBuffer back;
            // back starts with 3 bytes, so the reader must replace its contents, not append to
            // them.
            back.reset(3);
            EXPECT_EQ(readBlock(block, back, Aprs, portion), "") << size << " " << portion;
            EXPECT_EQ(back.getSize(), size);
            EXPECT_EQ(fromBuffer(back), raw) << size << " " << portion;
        }
    }
}

TEST(CompressedBlock, LargeOutputReachesTheTargetIn32KPortions)
{
    // Every byte is then overwritten with random data, so the output stays above 100000 bytes and
    // needs several portions.
    Bytes raw = sample(100000, 9);
    std::mt19937 random(5);
    for (auto& b : raw)
        b = static_cast<unsigned char>(random()); // hardly compressible
    VectorOutput out;
    ASSERT_EQ(out.writeCompressedData(toBuffer(raw), Aprs), 0);
    ASSERT_GE(out.writes.size(), 5u);
    // The 12-byte header goes out in a write of its own, before any stream bytes.
    EXPECT_EQ(out.writes.front(), 12);
    for (size_t i = 1; i + 1 < out.writes.size(); ++i)
        EXPECT_EQ(out.writes[i], 32768);
    // Only the remainder after the full 32768-byte portions may be shorter.
    EXPECT_LT(out.writes.back(), 32768);
}

TEST(CompressedBlock, AgreesWithOtherZlibEncodersAndDecoders)
{
    Bytes raw = sample(20000, 77);

    // Ours, decoded by zlib's one-shot decoder.
    Bytes block = writeBlock(raw, Aprs);
    Bytes decoded(raw.size() + 16);
    uLongf length = decoded.size();
    // Skipping the 12-byte header hands zlib the bare stream.
    ASSERT_EQ(uncompress(decoded.data(), &length, block.data() + 12, block.size() - 12), Z_OK);
    decoded.resize(length);
    EXPECT_EQ(decoded, raw);

    // zlib's one-shot encoder at other levels, read by ours.
    for (int level : {0, 1, 9}) {
        ByteBuffer back;
        // Level 0 stores the data uncoded; 1 and 9 code it.
        EXPECT_EQ(readBlock(header(Aprs, 20000) + zlibCompress(raw, level), back), "") << level;
        EXPECT_EQ(fromBuffer(back), raw) << level;
    }

    // A block written by Python's zlib with a small window.
    ByteBuffer fixture;
    // The fixture carries the identifier "adat" and must decode to rawFixtureBytes.
    EXPECT_EQ(readBlock(readDataFile("python-block.bin"), fixture, compressedBlockId("adat")), "");
    EXPECT_EQ(fromBuffer(fixture), rawFixtureBytes());
}

TEST(CompressedBlock, HeaderFaultsLeaveTheDestinationUntouched)
{
    Bytes raw = sample(300, 1);
    Bytes block = writeBlock(raw, compressedBlockId("abnk"));
    // Recognizable bytes in the destination reveal any write to it made by a refused read.
    Bytes before = sample(20, 2);

    struct Case {
        char const* name;
        Bytes bytes;
        std::string message;
    };
    // -5 read as unsigned is 2^32 - 5 = 4294967291, which is how the message prints it.
    Bytes negative = header(Aprs, -5) + Bytes(block.begin() + 12, block.end());
    // One above the limit; the message names the limit as 268435456.
    Bytes huge = header(Aprs, MaxCompressedBlockSize + 1) + Bytes(block.begin() + 12, block.end());
    std::vector<Case> cases = {
        {"wrong identifier", block,
         "Invalid ID encountered when reading compressed data (expected 'aprs', read 'abnk')."},
        {"short identifier", Bytes{'a', 'p'}, "Short source."},
        {"short header", Bytes{'a', 'p', 'r', 's', 1, 0, 0, 0}, "Short source."},
        {"negative size", negative,
         "Invalid size 4294967291 encountered when reading compressed data (limit 268435456)."},
        {"size above the limit", huge,
         "Invalid size 268435457 encountered when reading compressed data (limit 268435456)."},
    };
    // Any change of one size byte is caught by the check.
    Bytes good = header(Aprs, 300) + Bytes(block.begin() + 12, block.end());
    for (int i = 4; i < 8; ++i) {
        Bytes changed = good;
        // 0x40 flips one bit in a size byte. The check was computed over the old bytes, so it no
        // longer matches.
        changed[i] ^= 0x40;
        cases.push_back({"changed size byte", changed, ""});
    }
    for (auto const& c : cases) {
        ByteBuffer data = toBuffer(before);
        std::string message = readBlock(c.bytes, data);
        if (c.message.empty())
            EXPECT_EQ(message.rfind("Invalid CRC encountered when reading compressed data (expected ", 0), 0u)
                << c.name;
        else
            EXPECT_EQ(message, c.message) << c.name;
        // Each refused header leaves the destination exactly as it was.
        EXPECT_EQ(fromBuffer(data), before) << c.name;
    }

    // The numbers of the check message: stored check first, computed second.
    Bytes badCheck = good;
    // Zeroing the stored check gives a message with the stored value (0) first and the check
    // computed over the size bytes second.
    badCheck[8] = 0;
    badCheck[9] = 0;
    badCheck[10] = 0;
    badCheck[11] = 0;
    ByteBuffer data;
    EXPECT_EQ(readBlock(badCheck, data), "Invalid CRC encountered when reading compressed data (expected 0, read " +
                                             std::to_string(static_cast<int>(adler32(1, good.data() + 4, 4))) + ").");
}

TEST(CompressedBlock, TheZlibStreamMustEndExactlyAtTheStatedSize)
{
    Bytes raw = sample(1000, 3);
    Bytes body = zlibCompress(raw, 6);
    struct Case {
        char const* name;
        Bytes bytes;
        std::string message;
    };
    Bytes badTrailer = header(Aprs, 1000) + body;
    // Flipping the last byte breaks the Adler-32 trailer of the zlib stream.
    badTrailer.back() ^= 1;
    Bytes corrupt = header(Aprs, 1000) + body;
    // Byte 14 is the first deflate byte after the 2-byte zlib header; in 0xFF its block-type bits
    // hold the reserved value.
    corrupt[12 + 2] = 0xFF; // an invalid block type
    Bytes badHeader = header(Aprs, 1000) + body;
    // 0x79 makes the zlib header fail its check, since CMF * 256 + FLG must be a multiple of 31.
    badHeader[12] = 0x79;
    std::vector<Case> cases = {
        {"exact", header(Aprs, 1000) + body, ""},
        {"exact, with bytes after it", header(Aprs, 1000) + body + Bytes(40000, 0x55), ""},
        {"more data than stated", header(Aprs, 999) + body, "Compressed data is longer than stated."},
        {"far more data than stated", header(Aprs, 1) + body, "Compressed data is longer than stated."},
        {"less data than stated", header(Aprs, 1001) + body, "Premature end of file."},
        {"less data, bytes after it", header(Aprs, 1001) + body + Bytes(100, 0), "Premature end of file."},
        {"trailer cut off", header(Aprs, 1000) + Bytes(body.begin(), body.end() - 2), "Premature end of file."},
        {"stream cut short", header(Aprs, 1000) + Bytes(body.begin(), body.begin() + 20), "Premature end of file."},
        {"no stream at all", header(Aprs, 1000), "Premature end of file."},
        {"wrong trailer", badTrailer, "zlib inflate error -3 (incorrect data check)."},
        {"corrupt deflate data", corrupt, "zlib inflate error -3 (invalid block type)."},
        {"wrong zlib header", badHeader, "zlib inflate error -3 (incorrect header check)."},
    };
    // Filled before each read, so a refused read can be told from a partial one.
    Bytes before = sample(20, 2);
    for (auto const& c : cases) {
        // A portion of 1 hands out one byte at a time, so each outcome must hold however the bytes
        // arrive.
        for (int portion : {1 << 30, 1}) {
            ByteBuffer data = toBuffer(before);
            EXPECT_EQ(readBlock(c.bytes, data, Aprs, portion), c.message) << c.name << " " << portion;
            // A refused block leaves the destination as it was.
            EXPECT_EQ(fromBuffer(data), c.message.empty() ? raw : before) << c.name << " " << portion;
        }
    }

    // Size 0 with nothing behind the header is an empty block; a zlib stream
    // that does follow is checked as any other.
    Bytes empty = zlibCompress(Bytes(), 6);
    // With a stated size of 0, a missing stream is accepted. A stream that is present is still
    // checked in full.
    std::vector<Case> emptyCases = {
        {"header only", header(Aprs, 0), ""},
        {"header and an empty stream", header(Aprs, 0) + empty, ""},
        {"header and an empty stream, bytes after it", header(Aprs, 0) + empty + Bytes(50, 0x55), ""},
        {"header and a longer stream", header(Aprs, 0) + body, "Compressed data is longer than stated."},
        {"header and a cut stream", header(Aprs, 0) + Bytes(empty.begin(), empty.begin() + 3),
         "Premature end of file."},
        {"header and no zlib stream", header(Aprs, 0) + Bytes(badHeader.begin() + 12, badHeader.end()),
         "zlib inflate error -3 (incorrect header check)."},
    };
    for (auto const& c : emptyCases) {
        for (int portion : {1 << 30, 1}) {
            ByteBuffer data = toBuffer(before);
            EXPECT_EQ(readBlock(c.bytes, data, Aprs, portion), c.message) << c.name << " " << portion;
            EXPECT_EQ(fromBuffer(data), c.message.empty() ? Bytes() : before) << c.name << " " << portion;
        }
    }
}

TEST(CompressedBlock, FilterFailuresCarryBothCallChainLines)
{
    // The header states 10 bytes, but the stream holds only 5, so the read fails with a three-line
    // chain.
    Bytes block = header(Aprs, 10) + zlibCompress(sample(5, 1), 6);
    VectorInput in(block);
    ByteBuffer data;
    auto lines = takeLines(in.readCompressedData(data, Aprs));
    // Message line, then the zip stream's line, then the input stream's line, as matched below.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Premature end of file.");
    EXPECT_EQ(lines[1].rfind("Sources/Core/Streams/CInputZipStream", 0), 0u);
    EXPECT_EQ(lines[2].rfind("Sources/Core/Streams/CInputStream", 0), 0u);
}

TEST(CompressedBlock, WriteFailuresArePassedOn)
{
    Bytes raw = sample(100000, 4);
    // failAt 0 refuses the header write; 1 and 2 refuse the first and second stream portions.
    for (int failAt : {0, 1, 2}) {
        VectorOutput out;
        out.failAt = failAt;
        auto lines = takeLines(out.writeCompressedData(toBuffer(raw), Aprs));
        ASSERT_GE(lines.size(), 2u) << failAt;
        EXPECT_EQ(lines[0], "Target refused the bytes.");
        // However deep the failure, the last line comes from COutputStream.
        EXPECT_EQ(lines.back().rfind("Sources/Core/Streams/COutputStream", 0), 0u);
    }
}

TEST(CompressedBlock, ReadsAheadFromItsSource)
{
    // Nothing may follow a block in one stream: the inflater pulls up to
    // 32768 bytes beyond its end.
    Bytes block = writeBlock(sample(100, 1), Aprs);
    Bytes stream = block + Bytes(50000, 0xEE);
    // The reader wraps the block and the 50000 bytes after it in one stream.
    CMemoryReader reader(stream.data(), static_cast<int>(stream.size()));
    ByteBuffer data;
    ASSERT_EQ(reader.readCompressedData(data, Aprs), 0);
    long long position = 0;
    ASSERT_EQ(reader.getPosition(position), 0);
    // The reader's position has passed the block, but by at most 32768 bytes.
    EXPECT_GE(position, static_cast<long long>(block.size()));
    EXPECT_LE(position, static_cast<long long>(block.size()) + 32768);
}
