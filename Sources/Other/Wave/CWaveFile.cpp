// The reading side of CWaveFile: container recognition, the chunk walk with
// its size accounting, the format check and the buffered frame delivery.
#include "Other/Wave/CWaveFile.h"

#include <bit>
#include <cstring>
#include <immintrin.h>

#include "Other/Wave/CWaveFileCodes.h"

namespace ziq {

using namespace wavefile;

// The frames are decoded with the host's own loads.
static_assert(std::endian::native == std::endian::little);

namespace {

const char* const DataError =
    "@ziqstr_CWaveFile_checkDataLeft_DataError Data composition error (left %1, required %2).";
const char* const InvalidHeader = "@ziqstr_CWaveFile_readWAVE_InvalidHeader Invalid WAVE header ('%1').";
const char* const InvalidHeader64 = "@ziqstr_CWaveFile_readWAVE_InvalidHeader Invalid WAVE64 header.";
const char* const ChunkSizeError = "@ziqstr_CWaveFile_readDataHeader_ChunkSizeError Invalid chunk size '%1'.";
const char* const BeyondFileError =
    "@ziqstr_CWaveFile_readDataHeader_BeyondFileError Chunk ending at %1 passes the end of the file (%2 bytes).";

// Longest piece of a text item read at a time.
constexpr int TextPiece = 4096;
// Real cue, LIST and smpl chunks hold a few MB at most (a sampler loop is 24
// bytes): one past this is skipped as damaged, not held in memory.
constexpr long long MetaChunkBound = 16LL << 20;
// Bytes of a skipped chunk a stream reads and drops at a time.
constexpr int StreamSkipPiece = 1 << 14;

// What a stream's walk takes as its size until the stream ends: no chunk
// passes it, and a frame count below it fits every sum.
constexpr long long StreamSizeBound = 1LL << 60;
// Data sizes from here up, in a stream, stand for "until the stream ends"
// (sox writes 0x7FFFF000, others 0xFFFFFFFF).
constexpr long long UnknownStreamDataBytes = 0x7FFFF000LL;

CWaveFile::CGUID guidOf(const unsigned char* bytes)
{
    CWaveFile::CGUID guid;
    guid.data1 = getU32(bytes);
    guid.data2 = static_cast<uint16_t>(bytes[4] | bytes[5] << 8);
    guid.data3 = static_cast<uint16_t>(bytes[6] | bytes[7] << 8);
    std::memcpy(guid.data4, bytes + 8, 8);
    return guid;
}

} // namespace

const CWaveFile::CGUID CWaveFile::KSDATAFORMAT_SUBTYPE_PCM = {
    0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
const CWaveFile::CGUID CWaveFile::KSDATAFORMAT_SUBTYPE_IEEE_FLOAT = {
    0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
const CWaveFile::CGUID CWaveFile::W64CHUNKID_RIFF = {
    0x66666972, 0x912E, 0x11CF, {0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00}};
const CWaveFile::CGUID CWaveFile::W64CHUNKID_WAVE = {
    0x65766177, 0xACF3, 0x11D3, {0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A}};
const CWaveFile::CGUID CWaveFile::W64CHUNKID_FMT = {
    0x20746D66, 0xACF3, 0x11D3, {0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A}};
const CWaveFile::CGUID CWaveFile::W64CHUNKID_DATA = {
    0x61746164, 0xACF3, 0x11D3, {0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A}};

bool CWaveFile::CGUID::operator==(const CGUID& other) const
{
    return data1 == other.data1 && data2 == other.data2 && data3 == other.data3 &&
           std::memcmp(data4, other.data4, sizeof(data4)) == 0;
}

CWaveFile::CWaveFile() = default;
CWaveFile::~CWaveFile() = default;

long CWaveFile::loadFile(const CString& fileName, bool acceptStream)
{
    isFormatValid = false;
    hasData = false;
    input = nullptr;
    long code = inFile.open(fileName, false, acceptStream);
    if (code)
        return ZIQ_PASS_ERROR(code);
    if (inFile.canSeek()) {
        input = &inFile;
    } else {
        forwardInput.reset(new CForwardReader(inFile));
        input = forwardInput.get();
    }
    code = loadInput();
    if (code) {
        // Nothing is read from a file that failed, so it is not kept open.
        isError(closeInFile());
        return ZIQ_PASS_ERROR(code);
    }
    return 0;
}

long CWaveFile::loadStream(CPosInputStream& stream)
{
    isFormatValid = false;
    hasData = false;
    input = &stream;
    long code = input->setPosition(0);
    if (!code)
        code = loadInput();
    if (code) {
        input = nullptr;
        return ZIQ_PASS_ERROR(code);
    }
    return 0;
}

long CWaveFile::loadInput()
{
    hasRF64Marker = false;
    seenDS64 = false;
    isDataSizeRepaired = false;
    isRiffSizeRepaired = false;
    cueIndex.clear();
    cueIndexed = 0;
    readWarnings.clear();
    isInputStream = input == forwardInput.get();
    isLengthUnknown = false;
    long code = 0;
    // A stream's end is found by reading: until then no chunk passes it.
    if (isInputStream)
        inputSize = StreamSizeBound;
    else if ((code = input->getSize(inputSize)))
        return ZIQ_PASS_ERROR(code);
    long long tag = 0;
    if ((code = readU32(tag)))
        return ZIQ_PASS_ERROR(code);
    if (tag == fourCC("RIFF") || tag == fourCC("RF64")) {
        long long size = 0;
        if ((code = readU32(size)))
            return ZIQ_PASS_ERROR(code);
        chunkPos = 8;
        isRF64 = tag == fourCC("RF64");
        isWave64 = false;
        if ((code = readWAVE(size)))
            return ZIQ_PASS_ERROR(code);
    } else if (tag == fourCC("riff")) {
        // The rest of the GUID that starts with this tag: read on, not
        // again, so that a stream needs no going back.
        unsigned char bytes[16];
        putU32(bytes, static_cast<uint64_t>(tag));
        if ((code = readBytes(bytes + 4, 12)))
            return ZIQ_PASS_ERROR(code);
        const CGUID guid = guidOf(bytes);
        if (guid == W64CHUNKID_RIFF) {
            long long size = 0;
            if ((code = readU64(size)))
                return ZIQ_PASS_ERROR(code);
            if (size < 0)
                return ZIQ_WAVE_FAIL(ChunkSizeError, unsignedNum(static_cast<uint64_t>(size)));
            long long left = size - 24;
            chunkPos = 24;
            isRF64 = false;
            isWave64 = true;
            if ((code = readWAVE(left)))
                return ZIQ_PASS_ERROR(code);
        }
    } else {
        return ZIQ_WAVE_FAIL("@ziqstr_CWaveFile_openFile_UnrecognizedFileType Unrecognized file type '%1'.",
                             CInputStream::tagText(static_cast<uint32_t>(tag)));
    }
    if (!isFormatValid || !hasData)
        return ZIQ_WAVE_FAIL("@ziqstr_CWaveFile_openFile_InvalidFile File lacks recognized PCM sound data.");
    frameCount = dataSize / blockAlign;
    if (isInputStream && dataSize > UnknownStreamDataBytes - blockAlign) {
        isLengthUnknown = true;
        frameCount = StreamSizeBound / blockAlign;
    }
    if ((code = setSamplePos(0)))
        return ZIQ_PASS_ERROR(code);
    return 0;
}

long CWaveFile::readWAVE(long long& left)
{
    const bool marker = isRF64 && left == 0xFFFFFFFFLL;
    hasRF64Marker = marker;
    seenDS64 = false;
    // Until "ds64" gives the real size, the marker's walk ends with the file,
    // so a file without that chunk is refused for it, not for a short read.
    if (marker && left > inputSize - chunkPos)
        left = inputSize - chunkPos;
    // A container size past the file's end (a stream of unknown length, a
    // writer that could not go back): the chunks run to the end of the file.
    if (!marker && left > inputSize - chunkPos) {
        left = inputSize - chunkPos;
        isRiffSizeRepaired = true;
    }
    long code = 0;
    if (!isWave64) {
        long long form = 0;
        if ((code = checkDataLeft(left, 4)) || (code = readU32(form)))
            return ZIQ_PASS_ERROR(code);
        if (form != fourCC("WAVE"))
            return ZIQ_WAVE_FAIL(InvalidHeader, CInputStream::tagText(static_cast<uint32_t>(form)));
        chunkPos += 4;
    } else {
        CGUID guid;
        if ((code = checkDataLeft(left, 16)) || (code = readGUID(guid)))
            return ZIQ_PASS_ERROR(code);
        if (!(guid == W64CHUNKID_WAVE))
            return ZIQ_WAVE_FAIL(InvalidHeader64);
        chunkPos += 16;
    }

    while (left > 0) {
        long long id = 0, size = 0, next = 0;
        if ((code = readDataHeader(left, id, size, next)))
            return ZIQ_PASS_ERROR(code);
        if (id == fourCC("fmt ")) {
            code = readWAVEFormat(size);
        } else if (id == fourCC("data")) {
            dataOffset = chunkPos;
            dataSize = size;
            hasData = true;
            // Data that ran to the file's end ends the walk, whatever the
            // container's size still claims; so does a stream's, whose
            // frames are read next.
            if (isDataSizeRepaired || isInputStream)
                left = 0;
        } else if (id == fourCC("ds64") && marker && !seenDS64) {
            long long riff64 = 0;
            code = readWAVEDS64(size, riff64);
            if (!code) {
                seenDS64 = true;
                // From here on the walk is measured against the 64-bit size
                // (it counts the bytes after the size field at offset 4);
                // past the end it gets the 32-bit size's rule.
                left = riff64 - (next - 8);
                if (left > inputSize - next) {
                    left = inputSize - next;
                    isRiffSizeRepaired = !isInputStream;
                }
            }
        } else if (isMetaChunk(id) && size > MetaChunkBound) {
            code = ZIQ_WAVE_FAIL("@ziqstr_CWaveFile_readWAVE_MetaSizeError Size of %1 bytes passes the %2 bytes a "
                                 "metadata chunk may hold.",
                                 num(size), num(MetaChunkBound));
        } else if (id == fourCC("cue ")) {
            code = readWAVECuePoints(size);
        } else if (id == fourCC("LIST")) {
            code = readWAVELIST(size);
        } else if (id == fourCC("smpl")) {
            code = readWAVEsmpl(size);
        }
        // Metadata damaged within its chunk costs only itself: the chunk's
        // own size, checked above, still leads past it to the audio.
        if (code && isMetaChunk(id)) {
            skipDamagedChunk(id, code);
            code = 0;
            // A stream may end inside a chunk it was never asked to keep:
            // then no data follows.
            bool ended = false;
            if (isInputStream && (code = skipStreamTo(next, ended)))
                return ZIQ_PASS_ERROR(code);
            if (ended)
                break;
        }
        if (code)
            return ZIQ_PASS_ERROR(code);
        if (id == fourCC("data") && isInputStream)
            break;
        if ((code = input->setPosition(next)))
            return ZIQ_PASS_ERROR(code);
        chunkPos = next;
    }
    if (marker && !seenDS64)
        isFormatValid = false;
    return 0;
}

long CWaveFile::readDataHeader(long long& left, long long& id, long long& size, long long& next)
{
    long code = 0;
    CGUID guid;
    if (!isWave64) {
        if ((code = checkDataLeft(left, 8)) || (code = readU32(id)) || (code = readU32(size)))
            return ZIQ_PASS_ERROR(code);
        chunkPos += 8;
        if (hasRF64Marker && seenDS64 && id == fourCC("data") && size == 0xFFFFFFFFLL)
            size = ds64DataSize;
    } else {
        if ((code = checkDataLeft(left, 24)) || (code = readGUID(guid)) || (code = readU64(size)))
            return ZIQ_PASS_ERROR(code);
        chunkPos += 24;
        // A size below the header's own would move the walk backwards.
        if (size < 24)
            return ZIQ_WAVE_FAIL(ChunkSizeError, unsignedNum(static_cast<uint64_t>(size)));
        size -= 24;
        id = guid == W64CHUNKID_FMT ? fourCC("fmt ") : guid == W64CHUNKID_DATA ? fourCC("data") : 0;
    }
    // Sample data claimed past the file's end is read up to the end, in
    // whole frames; it ends the walk, so no pad byte follows it.
    // In a stream, sample data claimed past its container (sizes left at
    // 0xFFFFFFFF) runs to the container's end or the stream's.
    bool const cut = id == fourCC("data") && (size > inputSize - chunkPos || (isInputStream && size > left));
    if (cut) {
        size = isInputStream ? left : inputSize - chunkPos;
        isDataSizeRepaired = !isInputStream;
    }
    if ((code = checkDataLeft(left, size)))
        return ZIQ_PASS_ERROR(code);
    // Content that the file does not hold is refused here rather than met as
    // a short read later (a missing last pad byte is tolerated). Checked
    // before any sum, so that no 64-bit size can overflow one.
    if (size > inputSize - chunkPos)
        return ZIQ_WAVE_FAIL(BeyondFileError,
                             unsignedNum(static_cast<uint64_t>(chunkPos) + static_cast<uint64_t>(size)),
                             num(inputSize));
    next = chunkPos + size;
    // A chunk ending at the file's end needs no pad byte (writers leave the
    // last one out).
    const long long pad = cut || chunkPos + size >= inputSize ? 0 : isWave64 ? (8 - size % 8) % 8 : size & 1;
    if (pad) {
        if ((code = checkDataLeft(left, pad)))
            return ZIQ_PASS_ERROR(code);
        next += pad;
    }
    return 0;
}

long CWaveFile::checkDataLeft(long long& left, long long required) const
{
    if (required < 0 || required > left)
        return ZIQ_WAVE_FAIL(DataError, num(left), num(required));
    left -= required;
    return 0;
}

long CWaveFile::readGUID(CGUID& guid)
{
    unsigned char bytes[16];
    long code = readBytes(bytes, 16);
    if (code)
        return ZIQ_PASS_ERROR(code);
    guid = guidOf(bytes);
    return 0;
}

bool CWaveFile::isMetaChunk(long long id)
{
    return id == fourCC("cue ") || id == fourCC("LIST") || id == fourCC("smpl");
}

long CWaveFile::skipStreamTo(long long next, bool& ended)
{
    ended = false;
    long long position = 0;
    long code = input->getPosition(position);
    unsigned char piece[StreamSkipPiece];
    while (!code && position < next) {
        int count = next - position < StreamSkipPiece ? static_cast<int>(next - position) : StreamSkipPiece;
        const int wanted = count;
        if ((code = input->readStreamed(piece, count)))
            break;
        position += count;
        if (count < wanted) {
            ended = true;
            break;
        }
    }
    return code ? ZIQ_PASS_ERROR(code) : 0;
}

void CWaveFile::skipDamagedChunk(long long id, long code)
{
    CString reason;
    isError(code, reason, false);
    int end = reason.getLength();
    while (end > 0 && (reason[end - 1] == '\n' || reason[end - 1] == '\r'))
        --end;
    reason.setLength(end, true);
    CString line("the metadata chunk '");
    line += CInputStream::tagText(static_cast<uint32_t>(id));
    line += "' is damaged (";
    line += reason;
    line += "); it was skipped";
    readWarnings.add(line);
}

long CWaveFile::readWAVEFormat(long long size)
{
    long long left = size;
    int tag = 0, channels = 0, align = 0, bits = 0;
    long long rate = 0, byteRate = 0;
    long code = checkDataLeft(left, 14);
    if (code || (code = readU16(tag)) || (code = readU16(channels)))
        return ZIQ_PASS_ERROR(code);
    channelCount = channels;
    if (channels < 1 || channels > MaxChannels)
        return ZIQ_WAVE_FAIL("@ziqstr_CWaveFile_readWAVEFormat_ChannelCountError Unsupported channel count '%1'.",
                             num(channels));
    if ((code = readU32(rate)) || (code = readU32(byteRate)) || (code = readU16(align)))
        return ZIQ_PASS_ERROR(code);
    sampleRate = static_cast<double>(rate);
    blockAlign = align;
    physicalBits = align * 8 / channels;

    if (tag == WAVEFormatTagPCM || tag == WAVEFormatTagIEEE) {
        if ((code = checkDataLeft(left, 2)) || (code = readU16(bits)))
            return ZIQ_PASS_ERROR(code);
        isFloat = tag == WAVEFormatTagIEEE;
        channelMask = 0;
        realBits = bits;
    } else if (tag == WAVEFormatTagEXTENSIBLE) {
        if ((code = checkDataLeft(left, 2)) || (code = readU16(bits)))
            return ZIQ_PASS_ERROR(code);
        realBits = bits;
        if (bits == 0)
            return ZIQ_WAVE_FAIL("@ziqstr_CWaveFile_readWAVEFormat_WaveExtError Unsupported extensible WAVE format.");
        int extension = 0;
        if ((code = checkDataLeft(left, 2)) || (code = readU16(extension)))
            return ZIQ_PASS_ERROR(code);
        if (extension < 22)
            return ZIQ_WAVE_FAIL("@ziqstr_CWaveFile_readWAVEFormat_WaveExtErrorSize Unsupported extensible WAVE format "
                                 "(block size '%1').",
                                 num(extension));
        long long mask = 0;
        CGUID subFormat;
        if ((code = checkDataLeft(left, 22)) || (code = readU16(bits)) || (code = readU32(mask)) ||
            (code = readGUID(subFormat)))
            return ZIQ_PASS_ERROR(code);
        realBits = bits;
        channelMask = static_cast<uint64_t>(mask);
        if (subFormat == KSDATAFORMAT_SUBTYPE_PCM)
            isFloat = false;
        else if (subFormat == KSDATAFORMAT_SUBTYPE_IEEE_FLOAT)
            isFloat = true;
        else
            return ZIQ_WAVE_FAIL(
                "@ziqstr_CWaveFile_readWAVEFormat_WaveExtFmtError Unsupported extensible WAVE format.");
    } else {
        return ZIQ_WAVE_FAIL("@ziqstr_CWaveFile_readWAVEFormat_TagError Unsupported format tag '%1'.", num(tag));
    }
    code = checkFormat();
    return code ? ZIQ_PASS_ERROR(code) : 0;
}

long CWaveFile::checkFormat()
{
    if (!isFloat) {
        if (physicalBits != 8 && physicalBits != 16 && physicalBits != 24 && physicalBits != 32)
            return ZIQ_WAVE_FAIL("@ziqstr_CWaveFile_checkFormat_BitDepthError Unsupported physical bit depth '%1'.",
                                 num(physicalBits));
        if (realBits < 1 || realBits > 32)
            return ZIQ_WAVE_FAIL("@ziqstr_CWaveFile_checkFormat_RealBitDepthError Unsupported real bit depth '%1'.",
                                 num(realBits));
        if (realBits > physicalBits)
            return ZIQ_WAVE_FAIL("@ziqstr_CWaveFile_checkFormat_RealBitDepthError Real bit depth '%1' cannot be higher "
                                 "than physical bit depth '%2'.",
                                 num(realBits), num(physicalBits));
    } else {
        if (realBits != 32 && realBits != 64)
            return ZIQ_WAVE_FAIL(
                "@ziqstr_CWaveFile_checkFormat_BitDepthIEEEError Unsupported IEEE floating point bit depth '%1'.",
                num(realBits));
        if (realBits != physicalBits)
            return ZIQ_WAVE_FAIL("@ziqstr_CWaveFile_checkFormat_BitDepthMismatch Real bit depth '%1' is not equal to "
                                 "physical bit depth '%2'.",
                                 num(realBits), num(physicalBits));
    }
    isFormatValid = true;
    return 0;
}

long CWaveFile::readWAVEDS64(long long size, long long& riffSize)
{
    long long left = size;
    long long a = 0, b = 0, c = 0, d = 0;
    long code = checkDataLeft(left, 16);
    if (code || (code = readU32(a)) || (code = readU32(b)) || (code = readU32(c)) || (code = readU32(d)))
        return ZIQ_PASS_ERROR(code);
    // Sizes of 2^63 and above fit no signed count of bytes.
    const char* const SizeError = "@ziqstr_CWaveFile_readWAVEDS64_SizeError Invalid RF64 size '%1'.";
    if (b >= 0x80000000LL)
        return ZIQ_WAVE_FAIL(SizeError, unsignedNum(static_cast<uint64_t>(b) << 32 | static_cast<uint64_t>(a)));
    if (d >= 0x80000000LL)
        return ZIQ_WAVE_FAIL(SizeError, unsignedNum(static_cast<uint64_t>(d) << 32 | static_cast<uint64_t>(c)));
    riffSize = b << 32 | a;
    dataSize = d << 32 | c;
    ds64DataSize = dataSize;
    return 0;
}

long CWaveFile::readData(double* const* channels, int count, int& got)
{
    got = 0;
    if (!input)
        return ZIQ_WAVE_FAIL("@ziqstr_CWaveFile_readData_NotOpen No WAVE file is open for reading.");
    if (count < 0)
        count = 0;
    int delivered = 0;
    for (;;) {
        if (bufferPos == bufferFill) {
            long long n = frameCount - framePos < BufferFrames ? frameCount - framePos : BufferFrames;
            bufferPos = 0;
            bufferFill = 0;
            long code = 0;
            if (n > 0)
                code = isInputStream ? readStreamFrames(n)
                                     : input->read(frameBuffer.data, static_cast<int>(n) * blockAlign);
            if (code) {
                got = delivered;
                return ZIQ_PASS_ERROR(code);
            }
            if (n == 0) {
                got = delivered ? delivered : -1;
                return 0;
            }
            bufferFill = static_cast<int>(n);
            framePos += n;
        }
        if (delivered >= count) {
            got = delivered;
            return 0;
        }
        const int k = count - delivered < bufferFill - bufferPos ? count - delivered : bufferFill - bufferPos;
        decodeBlock(channels, delivered, k);
        bufferPos += k;
        delivered += k;
    }
}

namespace {

// One loop per width over the interleaved bytes, a single load per sample.
template <class Decode>
inline void decodeChannel(const unsigned char* p, long stride, double* out, int count, Decode decode)
{
    for (int i = 0; i < count; ++i, p += stride)
        out[i] = decode(p);
}

template <class T>
inline T load(const unsigned char* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Stereo 24-bit frames, four at a time with AVX2: a 128-bit lane holds two
// frames, each sample shuffled into the top three bytes of its lane and
// shifted back with its sign; the frames come out as the scalar loop gives
// them (the conversion and the power-of-two scale are exact). Reads up to 4
// bytes past the last frame; returns the frames done.
__attribute__((target("avx2"))) int decodeStereo24(const unsigned char* p, double* left, double* right, int count)
{
    const __m256i spread = _mm256_setr_epi8(-1, 0, 1, 2, -1, 6, 7, 8, -1, 3, 4, 5, -1, 9, 10, 11, //
                                            -1, 0, 1, 2, -1, 6, 7, 8, -1, 3, 4, 5, -1, 9, 10, 11);
    const __m256d scale = _mm256_set1_pd(1.0 / 8388608.0);
    int i = 0;
    for (; i + 4 <= count; i += 4, p += 24) {
        const __m256i bytes =
            _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(p + 12), reinterpret_cast<const __m128i*>(p));
        // Lanes: left 0 1, right 0 1 | left 2 3, right 2 3; then by channel.
        const __m256i samples =
            _mm256_permute4x64_epi64(_mm256_srai_epi32(_mm256_shuffle_epi8(bytes, spread), 8), 0xD8);
        _mm256_storeu_pd(left + i, _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(samples)), scale));
        _mm256_storeu_pd(right + i, _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(samples, 1)), scale));
    }
    return i;
}

bool hasAvx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

const bool HasAvx2 = hasAvx2();

} // namespace

void CWaveFile::decodeBlock(double* const* channels, int delivered, int count)
{
    const int bytesPerSample = physicalBits / 8;
    const long stride = blockAlign;
    int first = 0;
    if (HasAvx2 && !isFloat && bytesPerSample == 3 && channelCount == 2)
        first = decodeStereo24(frameBuffer.data + static_cast<long>(bufferPos) * blockAlign, channels[0] + delivered,
                               channels[1] + delivered, count);
    delivered += first;
    count -= first;
    for (int c = 0; c < channelCount; ++c) {
        const unsigned char* p =
            frameBuffer.data + static_cast<long>(bufferPos + first) * blockAlign + c * bytesPerSample;
        double* out = channels[c] + delivered;
        if (isFloat && bytesPerSample == 4) {
            decodeChannel(p, stride, out, count, [](const unsigned char* q) { return double(load<float>(q)); });
        } else if (isFloat) {
            decodeChannel(p, stride, out, count, [](const unsigned char* q) { return load<double>(q); });
        } else if (bytesPerSample == 1) {
            decodeChannel(p, stride, out, count, [](const unsigned char* q) { return (q[0] - 128) * (1.0 / 128.0); });
        } else if (bytesPerSample == 2) {
            decodeChannel(p, stride, out, count,
                          [](const unsigned char* q) { return load<int16_t>(q) * (1.0 / 32768.0); });
        } else if (bytesPerSample == 3) {
            // Four bytes at once (the buffer has room past its last frame):
            // the shift up drops the next sample's byte, the shift back
            // extends the sign.
            decodeChannel(p, stride, out, count, [](const unsigned char* q) {
                return (static_cast<int32_t>(load<uint32_t>(q) << 8) >> 8) * (1.0 / 8388608.0);
            });
        } else {
            decodeChannel(p, stride, out, count,
                          [](const unsigned char* q) { return load<int32_t>(q) * (1.0 / 2147483648.0); });
        }
    }
}

long CWaveFile::readStreamFrames(long long& frames)
{
    int bytes = static_cast<int>(frames) * blockAlign;
    const int wanted = bytes;
    long code = input->readStreamed(frameBuffer.data, bytes);
    if (code)
        return ZIQ_PASS_ERROR(code);
    if (bytes < wanted) {
        // The stream ended: a frame cut short by it is no frame.
        frames = bytes / blockAlign;
        frameCount = framePos + frames;
        isDataSizeRepaired = isDataSizeRepaired || !isLengthUnknown;
    }
    return 0;
}

long CWaveFile::skipData(int count, int& skipped)
{
    skipped = 0;
    if (!input)
        return ZIQ_WAVE_FAIL("@ziqstr_CWaveFile_readData_NotOpen No WAVE file is open for reading.");
    if (count < 0)
        count = 0;
    int done = 0;
    if (bufferPos < bufferFill) {
        done = count < bufferFill - bufferPos ? count : bufferFill - bufferPos;
        bufferPos += done;
        if (bufferPos < bufferFill || done >= count) {
            skipped = done;
            return 0;
        }
    }
    if (framePos >= frameCount) {
        skipped = done ? done : -1;
        return 0;
    }
    const long long rest = frameCount - framePos;
    const long long k = count - done < rest ? count - done : rest;
    bufferPos = bufferFill = 0;
    // A position rather than a relative skip: k frames may pass 2 GB.
    long code = input->setPosition(dataOffset + (framePos + k) * blockAlign);
    if (code)
        return ZIQ_PASS_ERROR(code);
    framePos += k;
    skipped = done + static_cast<int>(k);
    return 0;
}

long CWaveFile::setSamplePos(long long frame)
{
    if (frame < 0 || frame > frameCount)
        return ZIQ_WAVE_FAIL("@ziqstr_CWaveFile_setSamplePos_BeyondEndError Changing read position (%1) beyond "
                             "available sample data (%2) is not allowed.",
                             num(frame), num(frameCount));
    if (!input)
        return ZIQ_WAVE_FAIL("@ziqstr_CWaveFile_readData_NotOpen No WAVE file is open for reading.");
    if (frameBuffer.size < BufferFrames * blockAlign + FrameBufferSlack)
        frameBuffer.increaseCapacity(BufferFrames * blockAlign + FrameBufferSlack);
    bufferFill = bufferPos = 0;
    framePos = frame;
    long code = input->setPosition(dataOffset + frame * blockAlign);
    return code ? ZIQ_PASS_ERROR(code) : 0;
}

long CWaveFile::closeInFile()
{
    input = nullptr;
    forwardInput.reset();
    bufferFill = bufferPos = 0;
    if (!inFile.isOpen())
        return 0;
    long code = inFile.close();
    return code ? ZIQ_PASS_ERROR(code) : 0;
}

long CWaveFile::readU16(int& value)
{
    unsigned char bytes[2];
    long code = readBytes(bytes, 2);
    value = bytes[0] | bytes[1] << 8;
    return code ? ZIQ_PASS_ERROR(code) : 0;
}

long CWaveFile::readU32(long long& value)
{
    unsigned char bytes[4];
    long code = readBytes(bytes, 4);
    value = getU32(bytes);
    return code ? ZIQ_PASS_ERROR(code) : 0;
}

long CWaveFile::readU64(long long& value)
{
    unsigned char bytes[8];
    long code = readBytes(bytes, 8);
    value = static_cast<long long>(static_cast<uint64_t>(getU32(bytes + 4)) << 32 | getU32(bytes));
    return code ? ZIQ_PASS_ERROR(code) : 0;
}

long CWaveFile::readBytes(void* dest, int count)
{
    std::memset(dest, 0, static_cast<size_t>(count));
    if (!input)
        return ZIQ_WAVE_FAIL("@ziqstr_CWaveFile_readData_NotOpen No WAVE file is open for reading.");
    long code = input->read(dest, count);
    return code ? ZIQ_PASS_ERROR(code) : 0;
}

long CWaveFile::readText(long long size, CString& text)
{
    // Read in pieces up to the first NUL: the size is bounded by the file,
    // not by what a string should hold at once.
    text.clear();
    char piece[TextPiece];
    while (size > 0) {
        const int n = size < TextPiece ? static_cast<int>(size) : TextPiece;
        long code = readBytes(piece, n);
        if (code)
            return ZIQ_PASS_ERROR(code);
        const void* nul = std::memchr(piece, 0, static_cast<size_t>(n));
        const int used = nul ? static_cast<int>(static_cast<const char*>(nul) - piece) : n;
        CString part;
        part.assign(piece, used);
        text.append(part);
        if (nul)
            break;
        size -= n;
    }
    return 0;
}

} // namespace ziq
