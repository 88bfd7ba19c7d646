/*
 * Reads a file line by line through one shared byte buffer. openFile installs a line reader for
 * the chosen encoding and binds it to the file stream and the buffer. Each readLine pulls bytes in
 * through refill, which slides undecoded bytes to the buffer's start before topping it up. The
 * per-encoding decodeNextChar turns bytes into characters and drops NULs, so that 0 means the end
 * of the data; the UTF-8 and 8-bit readers also copy runs of plain bytes straight into the line,
 * found by plainRun. Carriage returns are dropped, and a line feed or the end of the data ends a
 * line.
 */
#include "Core/Text/CTextReaderLine.h"

#include <bit>
#include <cstring>

#include "Core/App/CErrorCodeInfo.h"
#include "Core/Streams/CInputStream.h"
#include "Core/Text/CUTF8Decoder.h"

// Passes a callee's error code on with this source location; ZIQ_FAIL makes a new error from a
// message and its arguments instead.
#define ZIQ_PASS(code) createErrorCode((code), ZIQ_SOURCE_PATH, __LINE__, getFullName())
#define ZIQ_FAIL(...) createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(), __VA_ARGS__)

namespace ziq {

namespace {

constexpr int MaxCode = 0x10FFFF;
constexpr int ReplacementChar = 0xFFFD;
constexpr int InitialLineRoom = 80;

} // namespace

long CTextReaderLine::CCharReader::refill(int& delivered)
{
    delivered = 0;
    unsigned char* base = buffer->getData();
    int const capacity = buffer->getSize();
    // Bytes left from a cut unit or UTF-8 sequence move to the front, so the next read appends to
    // them and the decoder then sees the unit whole.
    if (undecoded > 0 && next != base)
        std::memmove(base, next, static_cast<size_t>(undecoded));
    next = base;
    int const wanted = capacity - undecoded;
    // The buffer is already full of undecoded bytes: nothing is read and delivered stays 0.
    if (wanted < 1)
        return 0;
    int count = wanted;
    if (long err = stream->readStreamed(base + undecoded, count))
        return ZIQ_PASS(err);
    // A stream never delivers more than asked; do not trust it to.
    if (count < 0)
        count = 0;
    if (count > wanted)
        count = wanted;
    undecoded += count;
    delivered = count;
    return 0;
}

long CTextReaderLine::CCharReader::ensure(int unit, bool& available)
{
    while (undecoded < unit) {
        int delivered = 0;
        if (long err = refill(delivered))
            return ZIQ_PASS(err);
        if (delivered == 0) {
            // A partial unit at the end of the data is never decoded.
            undecoded = 0;
            available = false;
            return 0;
        }
    }
    available = true;
    return 0;
}

int CTextReaderLine::CCharReader::plainRun(bool highBytes) const
{
    unsigned char const* const p = next;
    int const n = undecoded;
    int i = 0;
    // On little-endian machines the first byte in memory is the lowest one, so the lowest flag's
    // bit index divided by 8 is its byte offset; other machines use only the byte loop below.
    if constexpr (std::endian::native == std::endian::little) {
        // Eight bytes at a time: a byte that is 0, 10 or 13 (or has its top
        // bit set) flags its top bit; the lowest flag is exact.
        constexpr uint64_t ones = 0x0101010101010101ull;
        constexpr uint64_t tops = 0x8080808080808080ull;
        auto zeroBytes = [](uint64_t v) { return (v - ones) & ~v & tops; };
        for (; i + 8 <= n; i += 8) {
            uint64_t x;
            std::memcpy(&x, p + i, sizeof x);
            // Example: the bytes 'a', 'b', 10 give x^(ones*10) a zero byte at offset 2, which
            // flags bit 23; countr_zero is 23, and 23/8 = 2 ends the run just before the line
            // feed.
            uint64_t stop = zeroBytes(x) | zeroBytes(x ^ (ones * 10)) | zeroBytes(x ^ (ones * 13));
            if (!highBytes)
                stop |= x & tops;
            if (stop)
                return i + std::countr_zero(stop) / 8;
        }
    }
    for (; i < n; ++i) {
        unsigned const b = p[i];
        if (b == 0 || b == 10 || b == 13 || (!highBytes && b >= 0x80))
            break;
    }
    return i;
}

long CTextReaderLine::CCharReaderUTF8::decodeNextChar(int& ch)
{
    for (;;) {
        while (undecoded > 0) {
            int used = 0;
            // NeedMore means the bytes end inside a sequence; they stay undecoded and refill moves
            // them to the front.
            int const c = CUTF8Decoder::decode(next, undecoded, used);
            if (c == CUTF8Decoder::NeedMore)
                break;
            next += used;
            undecoded -= used;
            // Bytes that cannot start a sequence, and NUL characters, are skipped so that 0 stays
            // reserved for the end of the data.
            if (c == CUTF8Decoder::NoStart || c == 0)
                continue;
            ch = c == CUTF8Decoder::Invalid ? CUTF8Decoder::ReplacementChar : c;
            return 0;
        }
        // Out of bytes, or a sequence cut by the end of the buffer.
        int delivered = 0;
        if (long err = refill(delivered))
            return ZIQ_PASS(err);
        if (delivered == 0) {
            // A sequence cut by the end of the data is dropped.
            undecoded = 0;
            ch = 0;
            return 0;
        }
    }
}

long CTextReaderLine::CCharReaderASCII::decodeNextChar(int& ch)
{
    for (;;) {
        bool available = false;
        if (long err = ensure(1, available))
            return ZIQ_PASS(err);
        if (!available) {
            ch = 0;
            return 0;
        }
        int const c = next[0];
        ++next;
        --undecoded;
        if (c != 0) {
            ch = c;
            return 0;
        }
    }
}

long CTextReaderLine::CCharReader16::decodeNextChar(int& ch)
{
    for (;;) {
        bool available = false;
        if (long err = ensure(2, available))
            return ZIQ_PASS(err);
        if (!available) {
            ch = 0;
            return 0;
        }
        // Little-endian unit, low byte first: the bytes 0x41 0x00 give 0x41.
        int const c = next[0] | next[1] << 8;
        next += 2;
        undecoded -= 2;
        if (c != 0) {
            ch = c;
            return 0;
        }
    }
}

long CTextReaderLine::CCharReader32::decodeNextChar(int& ch)
{
    for (;;) {
        bool available = false;
        if (long err = ensure(4, available))
            return ZIQ_PASS(err);
        if (!available) {
            ch = 0;
            return 0;
        }
        uint32_t const u = static_cast<uint32_t>(next[0]) | static_cast<uint32_t>(next[1]) << 8 |
                           static_cast<uint32_t>(next[2]) << 16 | static_cast<uint32_t>(next[3]) << 24;
        next += 4;
        undecoded -= 4;
        if (u != 0) {
            // Values past the largest Unicode code point become U+FFFD.
            ch = u > static_cast<uint32_t>(MaxCode) ? ReplacementChar : static_cast<int>(u);
            return 0;
        }
    }
}

template <class Decoder>
void CTextReaderLine::CLineReader<Decoder>::setStream(CInputStream* s, ByteBuffer* b)
{
    // undecoded goes back to 0, so bytes left over from an earlier file are never decoded as part
    // of the new one.
    this->stream = s;
    this->buffer = b;
    this->next = b->getData();
    this->undecoded = 0;
}

template <class Decoder>
long CTextReaderLine::CLineReader<Decoder>::readLine(CString& line, int& terminator)
{
    // An empty 8-bit string with room for a typical line; the room grows by
    // half whenever it fills, up to the longest line allowed.
    int const limit = this->maxLineLength;
    line = CString::EmptyString;
    int room = InitialLineRoom;
    line.setLength(room, false);
    int n = 0;
    auto grow = [&] {
        // Example: 80, then 121, then 182, clipped to the limit; the 64-bit sum keeps room plus
        // half from overflowing int when the limit is large.
        int64_t const grown = static_cast<int64_t>(room) + room / 2 + 1;
        room = static_cast<int>(grown < limit ? grown : limit);
        line.setLength(room, true);
    };
    for (;;) {
        // Plain characters are copied as they stand, up to the limit; the
        // character past it takes the path below and is refused there.
        int run = this->plainBytes();
        if (run > limit - n)
            run = limit - n;
        if (run > 0) {
            while (n + run > room)
                grow();
            unsigned char const* from = this->next;
            // Once the line has turned wide, each plain byte is widened to a 32-bit character.
            if (line.isWide()) {
                uint32_t* to = line.getData32() + n;
                for (int i = 0; i < run; ++i)
                    to[i] = from[i];
            } else {
                std::memcpy(line.getData8() + n, from, static_cast<size_t>(run));
            }
            this->next += run;
            this->undecoded -= run;
            n += run;
            continue;
        }
        int c = 0;
        if (long err = this->decodeNextChar(c)) {
            line.setLength(n, true);
            return ZIQ_PASS(err);
        }
        // The terminator tells the caller which case ended the line, so a last line without a line
        // feed still comes back, with 0.
        if (c == 10 || c == 0) {
            terminator = c;
            line.setLength(n, true);
            // No line holds a NUL character; this tells the string so.
            line.findZeroAndShrink();
            return 0;
        }
        // Carriage returns are dropped wherever they appear, not only before a line feed.
        if (c == 13)
            continue;
        // A character beyond the limit fails the whole line, and the line is emptied before the
        // error is returned.
        if (n >= limit) {
            line = CString::EmptyString;
            return ZIQ_FAIL("@ziqstr_CTextReaderLine_readLine_TooLong Line too long (more than %1 characters).",
                            CString::itos(limit, 0, 10));
        }
        if (n == room)
            grow();
        // The first character above 255 switches the string to 32-bit storage; the switch is made
        // at length n, and the length then goes back to room.
        if (c > 255 && !line.isWide()) {
            line.setLength(n, true);
            line.forceWideCharNoCheck();
            line.setLength(room, true);
        }
        if (line.isWide())
            line.getData32()[n] = static_cast<uint32_t>(c);
        else
            line.getData8()[n] = static_cast<unsigned char>(c);
        ++n;
    }
}

// The template's members are defined only in this file, so these four instantiations back the
// extern declarations in the header.
template class CTextReaderLine::CLineReader<CTextReaderLine::CCharReaderUTF8>;
template class CTextReaderLine::CLineReader<CTextReaderLine::CCharReaderASCII>;
template class CTextReaderLine::CLineReader<CTextReaderLine::CCharReader16>;
template class CTextReaderLine::CLineReader<CTextReaderLine::CCharReader32>;

CTextReaderLine::~CTextReaderLine()
{
    delete lineReader;
    lineReader = nullptr;
}

long CTextReaderLine::openFile(CString const& path, int enc, int bufferSize)
{
    // encoding starts at -1, so the first call always makes a reader; later calls keep the
    // existing reader while the encoding stays the same.
    if (enc != encoding || !lineReader) {
        CLineReaderBase* made;
        switch (enc) {
        case EncodingUTF8:
            made = new CLineReaderUTF8;
            break;
        case Encoding8:
            made = new CLineReaderASCII;
            break;
        case Encoding16:
            made = new CLineReader16;
            break;
        default:
            made = new CLineReader32;
            break;
        }
        encoding = enc;
        delete lineReader;
        lineReader = made;
    }
    // The buffer must hold a whole 32-bit unit or UTF-8 sequence, or ensure and the UTF-8 decoder
    // could never collect one.
    if (bufferSize < MinBufferSize)
        bufferSize = MinBufferSize;
    if (bufferSize > buffer.getSize())
        buffer.increaseCapacity(bufferSize);
    // Bound before the open, so that the reader never holds a stale pointer
    // into a buffer that has grown, even when the open fails.
    lineReader->setStream(&file, &buffer);
    lineReader->setMaxLineLength(maxLineLength);
    if (long err = file.open(path, false))
        return ZIQ_PASS(err);
    return 0;
}

long CTextReaderLine::readLine(CString& line, int& terminator)
{
    if (!lineReader || !file.isOpen())
        return ZIQ_FAIL("@ziqstr_CTextReaderLine_readLine_NotOpen No file is open for reading lines.");
    if (long err = lineReader->readLine(line, terminator))
        return ZIQ_PASS(err);
    return 0;
}

long CTextReaderLine::getFileSize(long long& size)
{
    size = 0;
    if (!file.isOpen())
        return ZIQ_FAIL("@ziqstr_CTextReaderLine_getFileSize_NotOpen No file is open for reading lines.");
    if (long err = file.getSize(size))
        return ZIQ_PASS(err);
    return 0;
}

void CTextReaderLine::setMaxLineLength(int characters)
{
    // A negative limit becomes 0, which refuses any line holding a character; the value is also
    // kept for the readers that later openFile calls make.
    maxLineLength = characters < 0 ? 0 : characters;
    if (lineReader)
        lineReader->setMaxLineLength(maxLineLength);
}

} // namespace ziq
