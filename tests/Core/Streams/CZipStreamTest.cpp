/*
 * Checks the zlib-backed output and input streams against in-memory targets and sources, using
 * zlib's one-shot uncompress as an independent decoder. Each stream is driven through open, write
 * or read, and close, including calls before open, after close and after a failed open, and the
 * error messages are compared. The zlib allocation hooks are checked too: each request must come
 * from the block pool, and a request whose size overflows must be refused.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <climits>

#include "Core/StreamTestSupport.h"
#include "Core/Streams/CInputZipStream.h"
#include "Core/Streams/COutputZipStream.h"

using namespace ziq;
using namespace ziq::test;

namespace {

// Decodes into a buffer one byte larger than the expected size. Output that is one byte too long
// then shows up as a length mismatch in the caller's comparison. Output that is longer still makes
// uncompress fail the Z_OK check. uncompress replaces length with the count it actually wrote, and
// the resize trims the buffer to that count.
Bytes inflateAll(Bytes const& compressed, size_t rawSize)
{
    Bytes out(rawSize + 1);
    uLongf length = out.size();
    EXPECT_EQ(uncompress(out.data(), &length, compressed.data(), compressed.size()), Z_OK);
    out.resize(length);
    return out;
}

} // namespace

TEST(COutputZipStream, OpenCloseAndUseAfterClose)
{
    Bytes text(1000, 'k');
    VectorOutput first, second;
    {
        COutputZipStream zip;
        // Closing a stream that was never opened succeeds and does nothing.
        EXPECT_EQ(zip.close(), 0); // closed: nothing to do
        EXPECT_EQ(takeMessage(zip.write(text.data(), 1)), "Output stream not specified.");
        ASSERT_EQ(zip.open(&first, 9), 0);
        ASSERT_EQ(zip.write(text.data(), 500), 0);
        // A zero-byte write is accepted and adds nothing: the first target later decodes to
        // exactly 500 + 500 bytes.
        ASSERT_EQ(zip.write(text.data(), 0), 0);
        ASSERT_EQ(zip.write(text.data(), 500), 0);
        // Opening again finishes the first stream into its target.
        ASSERT_EQ(zip.open(&second, -1), 0);
        // The first target holds a complete stream as soon as the second open returns, so open
        // finished the earlier stream before it switched targets.
        EXPECT_EQ(inflateAll(first.bytes, 1000), text);
        ASSERT_EQ(zip.write(text.data(), 10), 0);
        // The refused negative count leaves the stream open and writes nothing, because the second
        // target decodes to just the 10 bytes written before it.
        EXPECT_EQ(takeMessage(zip.write(text.data(), -1)), "Invalid byte count -1.");
    } // the destructor finishes the second stream
    EXPECT_EQ(inflateAll(second.bytes, 10), Bytes(10, 'k'));

    COutputZipStream zip;
    ASSERT_EQ(zip.open(&first, -1), 0);
    EXPECT_EQ(zip.close(), 0);
    EXPECT_EQ(zip.close(), 0);
    EXPECT_EQ(takeMessage(zip.write(text.data(), 1)), "Output stream not specified.");
    EXPECT_EQ(takeMessage(zip.open(nullptr, -1)), "Output stream not specified.");
    // rfind(prefix, 0) == 0 is a starts-with test, since the rest of the message is zlib's own
    // text. Level 42 lies outside deflate's range, so deflateInit fails.
    EXPECT_EQ(takeMessage(zip.open(&first, 42)).rfind("zlib deflateInit error -2 (", 0), 0u);
    // After the failed open the stream counts as not open again.
    EXPECT_EQ(takeMessage(zip.write(text.data(), 1)), "Output stream not specified.");
}

TEST(COutputZipStream, CloseReportsAFailedTargetAndStillEndsTheState)
{
    Bytes text(10, 'k');
    VectorOutput target;
    COutputZipStream zip;
    ASSERT_EQ(zip.open(&target, -1), 0);
    ASSERT_EQ(zip.write(text.data(), 10), 0);
    // With failAt set to 0, the target refuses the bytes that close flushes, as the first message
    // line shows.
    target.failAt = 0;
    auto lines = takeLines(zip.close());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Target refused the bytes.");
    // The last of the three lines gives the source location of the failure.
    EXPECT_EQ(lines[2].rfind("Sources/Core/Streams/COutputZipStream", 0), 0u);
    // The failed close still ended the state, so a second close has nothing to do.
    EXPECT_EQ(zip.close(), 0);
}

TEST(CInputZipStream, OpenReadCloseAndUseAfterClose)
{
    Bytes raw(3000);
    for (size_t i = 0; i < raw.size(); ++i)
        raw[i] = static_cast<unsigned char>(i % 7);
    VectorOutput compressed;
    {
        COutputZipStream zip;
        ASSERT_EQ(zip.open(&compressed, -1), 0);
        ASSERT_EQ(zip.write(raw.data(), 3000), 0);
        ASSERT_EQ(zip.close(), 0);
    }

    VectorInput source(compressed.bytes, 5);
    CInputZipStream zip;
    unsigned char out[3000];
    // Every entry point reports the missing source until open succeeds.
    EXPECT_EQ(takeMessage(zip.read(out, 1)), "Input stream not specified.");
    EXPECT_EQ(takeMessage(zip.checkEnd()), "Input stream not specified.");
    EXPECT_EQ(takeMessage(zip.fillInput()), "Input stream not specified.");
    EXPECT_EQ(takeMessage(zip.open(nullptr)), "Input stream not specified.");
    ASSERT_EQ(zip.open(&source), 0);
    EXPECT_EQ(zip.read(out, 0), 0);
    EXPECT_EQ(takeMessage(zip.read(out, -4)), "Invalid byte count -4.");
    ASSERT_EQ(zip.read(out, 1000), 0);
    // Two reads of 1000 and 2000 bytes together give back all 3000 raw bytes in order.
    ASSERT_EQ(zip.read(out + 1000, 2000), 0);
    EXPECT_EQ(Bytes(out, out + 3000), raw);
    // The compressed stream ends exactly where the raw bytes end.
    EXPECT_EQ(zip.checkEnd(), 0);
    EXPECT_EQ(zip.close(), 0);
    EXPECT_EQ(zip.close(), 0);
    EXPECT_EQ(takeMessage(zip.read(out, 1)), "Input stream not specified.");
    EXPECT_EQ(takeMessage(zip.fillInput()), "Input stream not specified.");

    // The default skip works through the filter.
    VectorInput again(compressed.bytes);
    // A closed stream can be opened again on a new source.
    ASSERT_EQ(zip.open(&again), 0);
    ASSERT_EQ(zip.skip(2999), 0);
    ASSERT_EQ(zip.read(out, 1), 0);
    EXPECT_EQ(out[0], raw[2999]);
    // The skip and the one-byte read consumed all 3000 bytes, so one more byte is past the end.
    EXPECT_EQ(takeMessage(zip.read(out, 1)), "Premature end of file.");
}

TEST(ZipStreams, AllocationGoesThroughThePoolsAndRefusesOverflow)
{
    // The hooks take a count and an item size, so this requests 3 × 100 = 300 bytes.
    void* p = CInputZipStream::zliballoc(nullptr, 3, 100);
    ASSERT_NE(p, nullptr);
    EXPECT_GE(CMemoryBlockPoolAllocator::blockCapacity(p), 300u);
    CInputZipStream::zlibfree(nullptr, p);
    // Freeing a null pointer is accepted.
    CInputZipStream::zlibfree(nullptr, nullptr);
    // 65536 × 65537 = 4295032832 exceeds the 32-bit range, so the hook returns null instead of a
    // short block.
    EXPECT_EQ(CInputZipStream::zliballoc(nullptr, 65536, 65537), nullptr);
    EXPECT_EQ(COutputZipStream::zliballoc(nullptr, UINT_MAX, 2), nullptr);
    // A request for zero items still yields a real block, and that block must be freed.
    p = COutputZipStream::zliballoc(nullptr, 0, 5);
    ASSERT_NE(p, nullptr);
    COutputZipStream::zlibfree(nullptr, p);
}
