#pragma once
// WAVE audio files. Reads RIFF, RF64 and Wave64 files (integer PCM, IEEE
// floating point, extensible) with their cue points, labels, INFO texts and
// sampler chunk, delivering frames as doubles per channel; writes RIFF files
// (RF64 once the sizes outgrow 32 bits) from doubles, with triangular dither
// for integer formats. Users reach the format and metadata fields directly:
// they read them after loadFile and set them before saveFile.
#include <atomic>
#include <cstdint>
#include <unordered_map>

#include "Core/Containers/CArray.h"
#include "Core/Containers/CMap.h"
#include "Core/Memory/CBuffer.h"
#include "Core/Memory/CCheckedObject.h"
#include "Core/Memory/CPtrKeeper.h"
#include "Core/Streams/CFileReader.h"
#include "Core/Streams/CForwardReader.h"
#include "Core/Streams/CFileWriter.h"
#include "Core/Text/CString.h"

namespace ziq {

class COutputStream;

class CWaveFile {
public:
    struct CGUID {
        uint32_t data1;
        uint16_t data2;
        uint16_t data3;
        uint8_t data4[8];
        bool operator==(const CGUID& other) const;
    };

    static const CGUID KSDATAFORMAT_SUBTYPE_PCM;
    static const CGUID KSDATAFORMAT_SUBTYPE_IEEE_FLOAT;
    static const CGUID W64CHUNKID_RIFF;
    static const CGUID W64CHUNKID_WAVE;
    static const CGUID W64CHUNKID_FMT;
    static const CGUID W64CHUNKID_DATA;

    static constexpr int WAVEFormatTagPCM = 1;
    static constexpr int WAVEFormatTagIEEE = 3;
    static constexpr int WAVEFormatTagEXTENSIBLE = 0xFFFE;

    // Frames held by the reader's frame buffer.
    static constexpr int BufferFrames = 8192;
    // Bytes the writer hands the system at a time, at offsets of the file
    // that are multiples of it: the system then takes the data in large
    // pieces of its page cache rather than page by page.
    static constexpr int WriteBytes = 1 << 18;
    // Bytes the frame buffer holds past its frames, so that a sample of
    // fewer than four bytes can be loaded and stored four at a time.
    static constexpr int FrameBufferSlack = 8;
    static constexpr int MaxChannels = 256;

    class CCuePoint : public CCheckedObject {
    public:
        long long id = 0;
        long long position = 0; // frame
        long long chunkId = 0;  // four-character code of the chunk referred to
        long long length = 0;   // region length in frames, 0 for a marker
        CString label;
    };

    class CSampleLoop : public CCheckedObject {
    public:
        long long cuePointId = 0;
        long long type = 0;
        long long start = 0;
        long long end = 0;
        long long fraction = 0;
        long long playCount = 0;
    };

    class CSamplerInfo : public CCheckedObject {
    public:
        long long manufacturer = 0;
        long long product = 0;
        long long samplePeriod = 0;
        long long midiUnityNote = 0;
        long long midiPitchFraction = 0;
        long long smpteFormat = 0;
        long long smpteOffset = 0;
        CStructArray<CSampleLoop, 32> loops;
        // The chunk's uninterpreted tail; its size is the byte count.
        CBuffer<unsigned char, 48, CZiqMemAllocator> samplerData;
    };

    // One RANMAR generator (Marsaglia, Zaman; in the form published by
    // F. James): outputs are multiples of 2^-24 in [0, 1).
    class CDitherGenerator : public CCheckedObject {
    public:
        double u[97] = {};
        double c = 362436.0 / 16777216.0;
        double cd = 7654321.0 / 16777216.0;
        double cm = 16777213.0 / 16777216.0;
        int i97 = 97;
        int j97 = 33;

        // ij 0..31328, kl 0..30081.
        void init(int ij, int kl);
        double next();
        // The next `count` outputs times 2^24, exactly as `count` calls of
        // next() would give them, in one pass over the state.
        void fill(int32_t* out, int count);
    };

    // Seed counter shared by every object; each channel of initDither takes
    // the next value. Set at load from the clock; tests and tools that want
    // reproducible files store their own seed here first.
    static std::atomic<int32_t> rndinit;

    // Output whose RIFF size would pass this is written as RF64. Only tests
    // lower it, to reach that path without writing 4 GiB.
    static long long riffSizeLimit;

    CWaveFile();
    ~CWaveFile();
    CWaveFile(const CWaveFile&) = delete;
    CWaveFile& operator=(const CWaveFile&) = delete;

    // Reading. A failed load closes the input again. With acceptStream a
    // pipe or a FIFO is read too, once and forward: its metadata up to the
    // sample data, and its frames until the stream ends.
    long loadFile(const CString& fileName, bool acceptStream = false);
    // The same over any positioned stream (memory, for instance); the stream
    // must outlive the reading.
    long loadStream(CPosInputStream& stream);
    long readData(double* const* channels, int count, int& got);
    long skipData(int count, int& skipped);
    long setSamplePos(long long frame);
    long closeInFile();

    // Writing.
    void inheritFormat(const CWaveFile& other);
    long saveFile(const CString& fileName);
    long writeData(const double* const* channels, int count);
    long finalize();
    // Drops the file being written; an older file of that name stays.
    void discardOutFile();

    // Metadata.
    void inheritCuePoints(const CWaveFile& other);
    void inheritInfo(const CWaveFile& other);

    // Quantisation.
    void initDither();
    void writeDataToBufInterleaved(int channel, const double* src, unsigned char* dest, int count);
    // Every channel's samples from `first` on into `count` whole frames at
    // dest, as writeDataToBufInterleaved channel after channel would write
    // them; may write up to FrameBufferSlack bytes past the last frame.
    void writeFramesToBuf(const double* const* channels, int first, unsigned char* dest, int count);
    // One channel's samples as the integers of the container (not packed);
    // count at most QuantiseBatch.
    void quantiseBatch(CDitherGenerator* generator, const double* src, int32_t* out, int count);
    static constexpr int QuantiseBatch = 1024;
    // Samples quantiseBatch takes at a time: 8 with AVX-512, 4 with AVX2
    // (which also draws the dither eight steps at a time), else 2 with SSE2;
    // the widest the processor has is set at load. The results are the same,
    // and tests lower it to check each kernel.
    static int quantiseLanes;
    // Sums of two dither draws (0 to 2^25 - 2) over 2^24 - 1, as the widest
    // kernel divides them: tests hold it to the plain division.
    static void divideByDitherRange(const int32_t* sums, double* out, int count);

    // Steps of the chunk walk; `left` is what remains of the enclosing chunk.
    long readWAVE(long long& left);
    long readDataHeader(long long& left, long long& id, long long& size, long long& next);
    long checkDataLeft(long long& left, long long required) const;
    long readGUID(CGUID& guid);
    long readWAVEFormat(long long size);
    long checkFormat();
    long readWAVEDS64(long long size, long long& riffSize);
    long readWAVECuePoints(long long size);
    long readWAVELIST(long long size);
    long readWAVEListADTLltxt(long long size);
    long readWAVEListADTLlabl(long long size);
    long readWAVEsmpl(long long size);

    // Writes "fmt " and, for float data, "fact".
    long writeWAVEFormat(bool extensible);
    long writeWAVEINFOString(COutputStream& stream, const CString& id, const CString& value);

    // Format.
    bool isFloat = false;
    double sampleRate = 0.0;
    int32_t blockAlign = 0;
    int32_t channelCount = 0;
    int32_t physicalBits = 0;
    int32_t realBits = 0;
    uint64_t channelMask = 0;
    long long frameCount = 0;
    // Frames a writer will write, set before saveFile when known. A target
    // that cannot seek (a pipe) gets its sizes in the header before the
    // data: these frames, or, when negative, the largest sizes stream
    // readers take, read until the stream ends. Such a stream carries no
    // metadata.
    long long streamFrameCount = -1;
    // RF64 whatever the size (a ".rf64" file); otherwise RIFF up to 4 GB.
    bool writeRF64 = false;
    long long clipCount = 0;
    double clipPeak = 0.0;

    // Metadata.
    CString infoName;
    CString infoCopyright;
    CString infoComment;
    CMap<CString, CString> infoItems;
    CStructArray<CCuePoint, 32> cuePoints;
    CPtrKeeper<CSamplerInfo*> sampler;

    // State of the reading or writing.
    long long dataOffset = 0;
    long long dataSize = 0;
    bool isFormatValid = false;
    bool hasData = false;
    bool isRF64 = false;
    bool isWave64 = false;
    bool isStreaming = false;
    // The last read took sizes that claim more than the file holds (a stream
    // written before its length was known) and read to the file's end.
    bool isDataSizeRepaired = false;
    bool isRiffSizeRepaired = false;
    // The input cannot seek: frameCount is what the header claims (a large
    // count for a stream of unknown length) until the stream ends.
    bool isInputStream = false;
    // Metadata chunks the last read skipped as damaged, one line each; the
    // audio was still read.
    CStructArray<CString, 4> readWarnings;
    CFileReader inFile;
    long long chunkPos = 0;
    long long framePos = 0;
    CBuffer<unsigned char, 48, CZiqMemAllocator> frameBuffer;
    int32_t bufferFill = 0;
    // The reader's next frame; the writer's end of data in bytes.
    int32_t bufferPos = 0;
    // The writer's bytes before the first pending one: the buffer starts at
    // a multiple of WriteBytes in the file.
    int32_t bufferLead = 0;
    CFileWriter outFile;
    CStructArray<CDitherGenerator, 32> ditherGenerators;
    long long ditherScale = 0;
    int32_t ditherShift = 0;

private:
    // Where the reader's bytes come from: inFile, or the stream of loadStream.
    CPosInputStream* input = nullptr;
    // inFile seen through forward positions, when it cannot seek.
    CPtrKeeper<CForwardReader*> forwardInput;
    // A stream whose header gives no length (sox's 0x7FFFF000 and the like):
    // it ends where its bytes end, with no word about it.
    bool isLengthUnknown = false;
    // Where the writer's "fact" frame count lies (0: none), before any move
    // to RF64.
    long long factOffset = 0;
    // Bytes of the input, for the checks against chunks that pass its end.
    long long inputSize = 0;
    // The RF64 marker and the sizes of a "ds64" chunk seen in this walk.
    bool hasRF64Marker = false;
    bool seenDS64 = false;
    long long ds64DataSize = 0;
    // Cue id to the first cue point of that id, for cuePoints[0, cueIndexed):
    // labels find their cue in constant time however many there are.
    std::unordered_map<long long, int> cueIndex;
    int cueIndexed = 0;

    long loadInput();
    long readU16(int& value);
    long readU32(long long& value);
    long readU64(long long& value);
    long readBytes(void* dest, int count);
    // Fills the frame buffer with up to `frames` frames from a stream and
    // ends frameCount where the stream ends.
    long readStreamFrames(long long& frames);
    // A metadata chunk whose reader failed: the failure becomes a line of
    // readWarnings and the walk goes on after the chunk.
    void skipDamagedChunk(long long id, long code);
    static bool isMetaChunk(long long id);
    // Reads a stream up to byte `next` and drops what it read, in pieces;
    // `ended` tells that the stream ended first.
    long skipStreamTo(long long next, bool& ended);
    long readText(long long size, CString& text);
    void decodeBlock(double* const* channels, int delivered, int count);
    long writeMetadata();
    long checkWriteFormat();
    long switchToRF64(long long fileSize);
    long writeU32Field(long long value);
    long writeStreamHeader();
    // Bytes writeWAVEFormat writes for this format.
    int formatChunkBytes() const;
    // Whether the channel mask or the bits need WAVE_FORMAT_EXTENSIBLE.
    bool needsExtensibleFormat() const;
    CCuePoint* findCuePoint(long long id);
};

} // namespace ziq
