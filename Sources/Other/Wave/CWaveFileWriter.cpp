// The writing side of CWaveFile: a RIFF file written beside its target and
// put in place by finalize, switched to RF64 when its sizes pass 32 bits.
#include <cmath>
#include <cstring>

#include "Other/Wave/CWaveFile.h"
#include "Other/Wave/CWaveFileCodes.h"

namespace ziq {

using namespace wavefile;

namespace {

// Bytes the "ds64" chunk adds in front of the "fmt " chunk (header and the
// RIFF size, data size, sample count and an empty size table).
constexpr int DS64ChunkBytes = 8 + 28;
constexpr int ShiftBlock = 1 << 20;
// The data size of a stream whose length is unknown: the exact value sox
// writes and reads as "until the end". Cut to whole frames (24-bit frames do
// not divide it) it is a length like any other, which the stream then falls
// short of, and sox warns of a premature end.
constexpr long long UnknownStreamBytes = 0x7FFFF000LL;

// A "fact" chunk's 32-bit frame count; RF64 gives a larger one in "ds64".
long long factFrames(long long frames)
{
    return frames > 0xFFFFFFFFLL ? 0xFFFFFFFFLL : frames;
}

const char* const NotOpenError = "@ziqstr_CWaveFile_writeData_NotOpen No WAVE file is open for writing.";

// The RF64 file header and its "ds64" chunk with the 64-bit sizes.
void putRF64Head(unsigned char (&head)[12 + DS64ChunkBytes], long long riffSize, long long dataBytes, long long frames)
{
    putU32(head, static_cast<uint64_t>(fourCC("RF64")));
    putU32(head + 4, 0xFFFFFFFFu);
    putU32(head + 8, static_cast<uint64_t>(fourCC("WAVE")));
    putU32(head + 12, static_cast<uint64_t>(fourCC("ds64")));
    putU32(head + 16, 28);
    putU32(head + 20, static_cast<uint64_t>(riffSize));
    putU32(head + 24, static_cast<uint64_t>(riffSize) >> 32);
    putU32(head + 28, static_cast<uint64_t>(dataBytes));
    putU32(head + 32, static_cast<uint64_t>(dataBytes) >> 32);
    putU32(head + 36, static_cast<uint64_t>(frames));
    putU32(head + 40, static_cast<uint64_t>(frames) >> 32);
    putU32(head + 44, 0);
}

} // namespace

long long CWaveFile::riffSizeLimit = 0xFFFFFFFFLL;

void CWaveFile::inheritFormat(const CWaveFile& other)
{
    isFloat = other.isFloat;
    sampleRate = other.sampleRate;
    channelCount = other.channelCount;
    physicalBits = other.physicalBits;
    realBits = other.realBits;
    blockAlign = other.blockAlign;
    channelMask = other.channelMask;
}

long CWaveFile::checkWriteFormat()
{
    if (channelCount < 1 || channelCount > MaxChannels)
        return ZIQ_WAVE_FAIL("@ziqstr_CWaveFile_saveFile_ChannelCountError Unsupported channel count '%1'.",
                             num(channelCount));
    long code = checkFormat();
    if (code)
        return ZIQ_PASS_ERROR(code);
    // A smaller block align would put the last channels past the frame.
    if (blockAlign != channelCount * physicalBits / 8)
        return ZIQ_WAVE_FAIL("@ziqstr_CWaveFile_saveFile_BlockAlignError Block align %1 does not fit %2 channels of "
                             "%3 bits.",
                             num(blockAlign), num(channelCount), num(physicalBits));
    const double rate = std::round(sampleRate);
    if (!(rate >= 1.0 && rate <= 4294967295.0))
        return ZIQ_WAVE_FAIL("@ziqstr_CWaveFile_saveFile_SampleRateError Unsupported sample rate '%1'.",
                             CString::ftos(sampleRate, 3));
    return 0;
}

long CWaveFile::saveFile(const CString& fileName)
{
    discardOutFile();
    long code = checkWriteFormat();
    if (code)
        return ZIQ_PASS_ERROR(code);
    // A WAVE file is always what someone asked to write, never stored data.
    if ((code = outFile.openReplace(fileName, CFileWriter::ESpecialTarget::Wait, CFileWriter::UserFileMode)))
        return ZIQ_PASS_ERROR(code);
    chunkPos = 0;
    isWave64 = false;
    isRF64 = false;
    isStreaming = !outFile.canSeek();
    if (isStreaming) {
        code = writeStreamHeader();
    } else if (!(code = writeU32Field(fourCC("RIFF"))) && !(code = writeU32Field(0)) &&
               !(code = writeU32Field(fourCC("WAVE")))) {
        chunkPos += 12;
        code = writeWAVEFormat(false);
    }
    if (!code && !isStreaming) {
        dataOffset = chunkPos;
        if (!(code = writeU32Field(fourCC("data"))))
            code = writeU32Field(0);
        chunkPos += 8;
    }
    framePos = 0;
    if (code) {
        discardOutFile();
        return ZIQ_PASS_ERROR(code);
    }
    clipCount = 0;
    clipPeak = 0.0;
    // Room for a frame that crosses the end of a piece.
    if (frameBuffer.size < WriteBytes + blockAlign + FrameBufferSlack)
        frameBuffer.increaseCapacity(WriteBytes + blockAlign + FrameBufferSlack);
    bufferLead = static_cast<int32_t>(chunkPos % WriteBytes);
    bufferPos = bufferLead;
    if (!isFloat)
        initDither();
    return 0;
}

long CWaveFile::writeStreamHeader()
{
    const int formatBytes = formatChunkBytes();
    const long long dataBytes = streamFrameCount >= 0 ? streamFrameCount * blockAlign : UnknownStreamBytes;
    const long long riffSize = 4 + formatBytes + 8 + dataBytes + dataBytes % 2;
    long code = 0;
    if (riffSize > riffSizeLimit || writeRF64) {
        // Sizes past 32 bits go in the "ds64" chunk, in front as always.
        unsigned char head[12 + DS64ChunkBytes];
        putRF64Head(head, riffSize + DS64ChunkBytes, dataBytes, streamFrameCount);
        code = outFile.write(head, sizeof(head));
        chunkPos += sizeof(head);
        isRF64 = true;
    } else if (!(code = writeU32Field(fourCC("RIFF"))) && !(code = writeU32Field(riffSize))) {
        code = writeU32Field(fourCC("WAVE"));
        chunkPos += 12;
    }
    if (!code)
        code = writeWAVEFormat(false);
    if (!code) {
        dataOffset = chunkPos;
        if (!(code = writeU32Field(fourCC("data"))))
            code = writeU32Field(isRF64 ? 0xFFFFFFFFLL : dataBytes);
        chunkPos += 8;
    }
    return code ? ZIQ_PASS_ERROR(code) : 0;
}

bool CWaveFile::needsExtensibleFormat() const
{
    if (channelMask == 0)
        return false;
    // Mono and stereo float in their usual places say all with the plain
    // float tag, which is what other writers give them: sox warns about
    // extensible float ("missing extended part of fmt chunk").
    const uint64_t usual = channelCount == 1 ? 0x4 : channelCount == 2 ? 0x3 : 0;
    return !(isFloat && realBits == physicalBits && usual != 0 && channelMask == usual);
}

int CWaveFile::formatChunkBytes() const
{
    // Non-PCM data carries the format's extension size (0 for plain float)
    // and a "fact" chunk with the frame count, as readers expect of it.
    const int format = needsExtensibleFormat() ? 48 : isFloat ? 26 : 24;
    return format + (isFloat ? 12 : 0);
}

long CWaveFile::writeWAVEFormat(bool extensible)
{
    const bool isExtensible = extensible || needsExtensibleFormat();
    unsigned char bytes[48 + 12] = {};
    const auto rate = static_cast<uint64_t>(std::round(sampleRate));
    putU32(bytes, static_cast<uint64_t>(fourCC("fmt ")));
    putU32(bytes + 4, isExtensible ? 40 : isFloat ? 18 : 16);
    putU16(bytes + 8, isExtensible ? WAVEFormatTagEXTENSIBLE : isFloat ? WAVEFormatTagIEEE : WAVEFormatTagPCM);
    putU16(bytes + 10, static_cast<uint32_t>(channelCount));
    putU32(bytes + 12, rate);
    putU32(bytes + 16, rate * static_cast<uint64_t>(blockAlign));
    putU16(bytes + 20, static_cast<uint32_t>(blockAlign));
    putU16(bytes + 22, static_cast<uint32_t>(realBits));
    if (isExtensible) {
        const CGUID& format = isFloat ? KSDATAFORMAT_SUBTYPE_IEEE_FLOAT : KSDATAFORMAT_SUBTYPE_PCM;
        putU16(bytes + 24, 22);
        putU16(bytes + 26, static_cast<uint32_t>(realBits));
        putU32(bytes + 28, channelMask);
        putU32(bytes + 32, format.data1);
        putU16(bytes + 36, format.data2);
        putU16(bytes + 38, format.data3);
        for (int i = 0; i < 8; ++i)
            bytes[40 + i] = format.data4[i];
    }
    int length = isExtensible ? 48 : isFloat ? 26 : 24;
    factOffset = 0;
    if (isFloat) {
        // Until finalize counts them: the frames a stream announces.
        const long long frames = !isStreaming            ? 0
                                 : streamFrameCount >= 0 ? streamFrameCount
                                                         : UnknownStreamBytes / blockAlign;
        putU32(bytes + length, static_cast<uint64_t>(fourCC("fact")));
        putU32(bytes + length + 4, 4);
        putU32(bytes + length + 8, static_cast<uint64_t>(factFrames(frames)));
        factOffset = chunkPos + length + 8;
        length += 12;
    }
    long code = outFile.write(bytes, length);
    if (code)
        return ZIQ_PASS_ERROR(code);
    chunkPos += length;
    return 0;
}

long CWaveFile::writeData(const double* const* channels, int count)
{
    if (!outFile.isOpen())
        return ZIQ_WAVE_FAIL(NotOpenError);
    int done = 0;
    while (done < count) {
        // Up to the end of the piece, the last frame perhaps across it.
        const int reach = (WriteBytes - bufferPos + blockAlign - 1) / blockAlign;
        const int n = reach < count - done ? reach : count - done;
        writeFramesToBuf(channels, done, frameBuffer.data + bufferPos, n);
        bufferPos += n * blockAlign;
        framePos += n;
        done += n;
        if (bufferPos >= WriteBytes) {
            long code = outFile.write(frameBuffer.data + bufferLead, WriteBytes - bufferLead);
            if (code) {
                discardOutFile();
                return ZIQ_PASS_ERROR(code);
            }
            bufferLead = 0;
            bufferPos -= WriteBytes;
            std::memmove(frameBuffer.data, frameBuffer.data + WriteBytes, static_cast<size_t>(bufferPos));
        }
    }
    return 0;
}

long CWaveFile::finalize()
{
    if (!outFile.isOpen())
        return ZIQ_WAVE_FAIL(NotOpenError);
    long code = 0;
    if (bufferPos > bufferLead)
        code = outFile.write(frameBuffer.data + bufferLead, bufferPos - bufferLead);
    bufferLead = bufferPos = 0;
    const long long dataBytes = framePos * blockAlign;
    if (!code && dataBytes % 2)
        code = outFile.writeByte(0);
    if (isStreaming) {
        // The header went out with the sizes; a stream that does not match
        // them is damage the reader would not see.
        if (!code && streamFrameCount >= 0 && framePos != streamFrameCount)
            code = ZIQ_WAVE_FAIL("@ziqstr_CWaveFile_finalize_StreamLength The stream's header announced %1 frames, "
                                 "but %2 were written.",
                                 num(streamFrameCount), num(framePos));
        if (!code)
            code = outFile.close();
        if (code) {
            discardOutFile();
            return ZIQ_PASS_ERROR(code);
        }
        return 0;
    }
    if (!code)
        code = writeMetadata();
    long long fileSize = 0;
    if (!code)
        code = outFile.getSize(fileSize);
    if (!code) {
        if (fileSize - 8 > riffSizeLimit || writeRF64) {
            code = switchToRF64(fileSize);
        } else if (!(code = outFile.setPosition(4)) && !(code = writeU32Field(fileSize - 8)) &&
                   !(code = outFile.setPosition(dataOffset + 4))) {
            code = writeU32Field(dataBytes);
        }
    }
    if (!code && factOffset > 0 && !(code = outFile.setPosition(factOffset + (isRF64 ? DS64ChunkBytes : 0))))
        code = writeU32Field(factFrames(framePos));
    if (!code)
        code = outFile.close();
    if (code) {
        discardOutFile();
        return ZIQ_PASS_ERROR(code);
    }
    return 0;
}

long CWaveFile::switchToRF64(long long fileSize)
{
    // The "ds64" chunk must come before "data": everything after the file
    // header moves up, copied from the end so nothing is overwritten unread.
    // The writer cannot read, so the file is read through a second descriptor.
    CFileReader back;
    long code = back.open(CString("/proc/self/fd/") + num(outFile.getDescriptor()), false);
    CBuffer<unsigned char, 48, CZiqMemAllocator> block;
    block.reset(ShiftBlock);
    for (long long end = fileSize; !code && end > 12;) {
        const long long start = end - ShiftBlock > 12 ? end - ShiftBlock : 12;
        const int n = static_cast<int>(end - start);
        if (!(code = back.setPosition(start)) && !(code = back.read(block.data, n)) &&
            !(code = outFile.setPosition(start + DS64ChunkBytes)))
            code = outFile.write(block.data, n);
        end = start;
    }
    if (!code)
        code = back.close();
    const long long riffSize = fileSize + DS64ChunkBytes - 8;
    const long long dataBytes = framePos * blockAlign;
    unsigned char head[12 + DS64ChunkBytes];
    putRF64Head(head, riffSize, dataBytes, framePos);
    if (!code && !(code = outFile.setPosition(0)) && !(code = outFile.write(head, sizeof(head))) &&
        !(code = outFile.setPosition(dataOffset + DS64ChunkBytes + 4)))
        code = writeU32Field(0xFFFFFFFFLL);
    if (code)
        return ZIQ_PASS_ERROR(code);
    dataOffset += DS64ChunkBytes;
    isRF64 = true;
    return 0;
}

void CWaveFile::discardOutFile()
{
    if (outFile.isReplacing())
        outFile.discard();
    else if (outFile.isOpen())
        isError(outFile.close());
    bufferLead = bufferPos = 0;
}

long CWaveFile::writeU32Field(long long value)
{
    long code = outFile.writeDWord32LE(value);
    return code ? ZIQ_PASS_ERROR(code) : 0;
}

} // namespace ziq
