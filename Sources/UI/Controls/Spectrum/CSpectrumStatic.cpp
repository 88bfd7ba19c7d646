/*
 * Keeps single spectra as compressed records that move between a spectrum view's first channel,
 * raw-data UI parameters and files, and builds such records by analysing WAVE files. A record goes
 * to a file through storeToFile and comes back through readSpectrumFile into a parameter, and
 * readFromUIParam decodes the parameter into the view. The WAVE path checks the settings and the
 * memory they need, windows overlapping frames of every channel, and then sums or takes the
 * maximum of their transforms. The result is stored with linear levels and the standard channel
 * names.
 */
#include "UI/Controls/Spectrum/CSpectrum.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Audio/DSP/CDSPRealFFT.h"
#include "Audio/Visualization/CSpectrumData.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/Streams/CCompressedBlock.h"
#include "Core/Streams/CFileReader.h"
#include "Core/Streams/CFileWriter.h"
#include "Core/Streams/CMemoryReader.h"
#include "Other/Wave/CWaveFile.h"
#include "UI/Controls/Dialogs/CProgressBar.h"
#include "UI/Params/CUIParam.h"

// The static side of the spectrum view: stored spectra between the view,
// raw data UI parameters, files and the analysis of WAVE files.

namespace ziq {

namespace {

// The one message for a transform length the analysis cannot take.
long spectrumBadFFTSize(int fftSize, CString const& context)
{
    // Ties the message text to the limit, so changing MaxFFTSize fails the build until the text is
    // changed too.
    static_assert(CSpectrum::MaxFFTSize == 2097152, "the message names the limit");
    char text[16];
    std::snprintf(text, sizeof text, "%d", fftSize);
    return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, context,
                           "@ziqstr_CSpectrum_readFromWaveFile_BadFFTSize Invalid FFT length %1: a power of two "
                           "from 2 to 2097152 is required.",
                           CString(text));
}

} // namespace

// --- stored spectra ---

long CSpectrum::readSpectrumFile(CString const& path, CAudioRawData& out, CString const& context)
{
    // Every failure below returns before out is touched, so the caller's buffer holds either the
    // whole checked record or what it held before.
    CFileReader file;
    if (long err = file.open(path, false))
        return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, context);
    CAudioRawData bytes;
    // The largest record is the limit: a block that claims more is refused
    // before anything is inflated.
    long err = file.readCompressedData(bytes, BlockIdSpectrum, CSpectrumData::MaxRecordBytes);
    file.close();
    if (err)
        return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, context);
    // Only a payload that is one spectrum record and nothing more: a static
    // view would refuse anything else later, with the element already
    // overwritten.
    CSpectrumData data;
    // The record reader decodes the set, and a second reader over the same bytes only peeks at the
    // leading version.
    CMemoryReader record(bytes);
    // A record of another version would load as nothing: a file of one is
    // refused for what it is.
    int version = CSpectrumData::DataSetVersion;
    CMemoryReader head(bytes);
    // If the version cannot be read, it stays at the current value and the load below reports the
    // short data instead.
    if (!isError(head.readInt32(version)) && version != CSpectrumData::DataSetVersion)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, context,
                               "@ziqstr_CSpectrum_readSpectrumFile_Version The spectrum file holds a record of data "
                               "set version %1, which this version does not read.",
                               CString::itos(static_cast<unsigned>(version)));
    if (long loadErr = data.loadSetFromStream(&record))
        return createErrorCode(loadErr, ZIQ_SOURCE_PATH, __LINE__, context);
    long long position = 0, size = 0;
    record.getPosition(position);
    record.getSize(size);
    // A record that decodes but leaves bytes unread is refused, for example 12 bytes after the
    // record.
    if (position != size)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, context,
                               "@ziqstr_CSpectrum_readSpectrumFile_TrailingBytes The spectrum file holds %1 bytes "
                               "after its record.",
                               CString::itos(size - position));
    // Handed over only after every check has passed.
    out.takeOver(bytes);
    return 0;
}

long CSpectrum::loadStoredSpectrum(CAudioRawData const& bytes, CAudioVizDataSpectrum& record, CString& group,
                                   CString& channels, CString const& context)
{
    CSpectrumData data;
    // Decodes the raw set, then splits it into the curve record and its group and channel name
    // strings.
    if (long err = data.loadSet(bytes))
        return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, context);
    data.get(record, group, channels);
    return 0;
}

long CSpectrum::readFromFile(CString const& path, CUIParam* param, int element)
{
    if (!param)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CSpectrum_NoParam No UI parameter to hold the spectrum.");
    CAudioRawData bytes;
    // The file's bytes go into the parameter unchanged; they are decoded only when the view reads
    // the parameter.
    if (long err = readSpectrumFile(path, bytes, getFullName()))
        return ZIQ_PASS_OBJECT_ERROR(err);
    param->setRawDataValue(element, 0, bytes);
    return 0;
}

long CSpectrum::storeToFile(CString const& path)
{
    CSpectrumBuilder* builder = getBuilder();
    // Only the first channel's spectrum is stored, and a view without one stores nothing.
    if (!builder || builder->channelSpectra.getItemCount() < 1)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CSpectrum_storeToFile_NoSpectrum No spectrum to store.");
    CSpectrumData data;
    data.set(builder->channelSpectra[0], groupName, channelNames, true);
    CAudioRawData bytes;
    if (long err = data.storeSet(bytes))
        return ZIQ_PASS_OBJECT_ERROR(err);
    CFileWriter file;
    if (long err = file.openReplace(path, CFileWriter::ESpecialTarget::NoWait))
        return ZIQ_PASS_OBJECT_ERROR(err);
    if (long err = file.writeCompressedData(bytes, BlockIdSpectrum)) {
        // A failed write drops the partly written file and does not replace the old one.
        file.discard();
        return ZIQ_PASS_OBJECT_ERROR(err);
    }
    // Closing puts the new file in place: a failure there is a failed store.
    if (long err = file.close())
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CSpectrum::readFromUIParam(CUIParam* param, int element)
{
    // A static view shows one stored spectrum in channel 0.
    setChannelCount(1);
    CSpectrumBuilder* builder = getBuilder();
    if (!builder)
        return 0;
    CAudioRawData const* bytes = param ? param->getRawDataValue(element, 0) : nullptr;
    // A missing parameter, or an element with no bytes, switches the channel off rather than
    // failing.
    if (bytes && bytes->getSize() > 0) {
        // Loaded aside first: a failure leaves the slot as it was.
        CAudioVizDataSpectrum record;
        CString group, channels;
        if (long err = loadStoredSpectrum(*bytes, record, group, channels, getFullName()))
            return ZIQ_PASS_OBJECT_ERROR(err);
        // The record's fields are copied one by one into the builder's existing slot.
        CAudioVizDataSpectrum& slot = builder->channelSpectra[0];
        slot.bins = record.bins;
        slot.real1 = record.real1;
        slot.int1 = record.int1;
        slot.int2 = record.int2;
        slot.real2 = record.real2;
        groupName = group;
        channelNames = channels;
        builder->channelEnabled[0] = true;
        channelDataTimes[0] = getTime();
    } else {
        builder->channelEnabled[0] = false;
    }
    isGraphDirty = true;
    queueRedraw();
    return 0;
}

long CSpectrum::storeRecordToParam(CAudioVizDataSpectrum const& record, CString const& group, CString const& channels,
                                   bool isLinear, CUIParam* param, int element)
{
    if (!param)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CSpectrum_NoParam No UI parameter to hold the spectrum.");
    CSpectrumData data;
    data.set(record, group, channels, isLinear);
    CAudioRawData bytes;
    if (long err = data.storeSet(bytes))
        return ZIQ_PASS_OBJECT_ERROR(err);
    param->setRawDataValue(element, 0, bytes);
    return 0;
}

// The sum counts only when its transform-length field (int1) is set, which an unbuilt sum does not
// have.
bool CSpectrum::hasSumToStore() const
{
    CSpectrumBuilder const* builder = getBuilder();
    return builder && builder->sum && builder->sum->int1 != 0;
}

long CSpectrum::storeToUIParam(CUIParam* param, int element)
{
    // Storing with nothing to store is a quiet success that leaves the parameter as it was.
    if (!hasSumToStore())
        return 0;
    CSpectrumBuilder* builder = getBuilder();
    // In the unit the sum holds: a build refused before its columns leaves
    // the levels linear also without smoothing.
    if (long err =
            storeRecordToParam(*builder->sum, groupName, channelNames, !builder->isSumInDecibels, param, element))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

CAudioVizDataSpectrum* CSpectrum::getStaticSpectrumData()
{
    CSpectrumBuilder* builder = getBuilder();
    // Non-static views return null even when they hold spectra.
    if (!isStatic || !builder || builder->channelSpectra.getItemCount() < 1)
        return nullptr;
    return &builder->channelSpectra[0];
}

void CSpectrum::getChannelNamesFor(int channelCount, CString& group, CString& channels)
{
    if (channelCount == 1) {
        group = "Mono";
        channels = "L";
        return;
    }
    if (channelCount == 2) {
        group = "Stereo";
        channels = "L,R";
        return;
    }
    // Three or more channels are numbered from 3 onward, so 4 channels give "Multi" and "L,R,3,4".
    group = "Multi";
    channels = "L,R";
    for (int k = 3; k <= channelCount; ++k) {
        char number[16];
        std::snprintf(number, sizeof number, ",%d", k);
        channels += number;
    }
}

// The hop is (1 - overlap) * fftSize rounded half away from zero. For example, 4096 at 0.75 gives
// 1024, and 1.0 gives 0. A non-finite value gives 0, and a value of 4e18 or more is held at 4e18
// so the cast cannot overflow.
long long CSpectrum::getHop(int fftSize, double overlap)
{
    double const hop = (1.0 - overlap) * fftSize;
    if (!std::isfinite(hop))
        return 0;
    if (hop >= 4.0e18 || hop <= -4.0e18)
        return hop > 0 ? static_cast<long long>(4.0e18) : 0;
    return static_cast<long long>(hop >= 0.0 ? hop + 0.5 : hop - 0.5);
}

long CSpectrum::checkAnalysisSettings(int fftSize, double overlap, CString const& context)
{
    // The power-of-two test clears the lowest set bit: 1024 & 1023 is 0, but 1000 & 999 is not.
    if (fftSize < MinFFTSize || fftSize > MaxFFTSize || (fftSize & (fftSize - 1)) != 0)
        return spectrumBadFFTSize(fftSize, context);
    static_assert(MaxFFTSize / 2 + 1 == CSpectrumData::MaxValueCount);
    // An overlap of 1 or more leaves a hop below one sample, so frames would never advance.
    if (getHop(fftSize, overlap) < 1) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", overlap);
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, context,
                               "@ziqstr_CSpectrum_readFromWaveFile_BadOverlap Invalid overlap %1: the step between "
                               "frames must be at least one sample.",
                               CString(text));
    }
    return 0;
}

long long CSpectrum::getAnalysisBytes(int fftSize, int channelCount)
{
    // Window, work and accumulator, the transform's tables (about 1.5 N),
    // and per channel a ring of N and a read buffer.
    long long const n = fftSize;
    long long const channels = channelCount;
    // For example, at N = 65536 with 2 channels, this is 8 * (262144 + 2 * (65536 +
    // WaveReadFrames)) bytes.
    return static_cast<long long>(sizeof(double)) * (n * 4 + channels * (n + WaveReadFrames));
}

long CSpectrum::analyseWaveFile(CWaveFile& wave, CProgressBar* progress, int mode, int fftSize, double overlap,
                                CRefCountVariable<bool> const& cancel, CAudioVizDataSpectrum& out, bool& isCancelled,
                                CString const& context)
{
    isCancelled = false;
    if (long err = checkAnalysisSettings(fftSize, overlap, context))
        return err;
    int const channelCount = wave.channelCount;
    if (channelCount < 1)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, context,
                               "@ziqstr_CSpectrum_readFromWaveFile_NoChannels The WAVE file has no channels.");
    long long const needed = getAnalysisBytes(fftSize, channelCount);
    // The request is refused before anything is allocated. The need is reported rounded up to
    // whole megabytes.
    if (needed > MaxAnalysisBytes) {
        char text[4][24];
        std::snprintf(text[0], sizeof text[0], "%d", channelCount);
        std::snprintf(text[1], sizeof text[1], "%d", fftSize);
        std::snprintf(text[2], sizeof text[2], "%lld", (needed + (1 << 20) - 1) >> 20);
        std::snprintf(text[3], sizeof text[3], "%lld", MaxAnalysisBytes >> 20);
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, context,
                               "@ziqstr_CSpectrum_readFromWaveFile_TooMuchMemory The analysis of %1 channels at FFT "
                               "length %2 would need %3 MB (at most %4 MB).",
                               CString(text[0]), CString(text[1]), CString(text[2]), CString(text[3]));
    }
    // Mode 0 runs as mode 2 and mode 3 as mode 1. Mode 1 takes each bin through DSP_specmax, and
    // every other mode sums the bins and averages them at the end.
    if (mode == 0)
        mode = 2;
    else if (mode == 3)
        mode = 1;
    int const n = fftSize;
    int const bins = n / 2 + 1;
    // A hop past the file's frames and one transform length only adds zero
    // blocks before the one frame it analyses, which then holds zeros
    // whatever the hop: held there, the result is the same.
    long long const frameLimit = (wave.frameCount > 0 ? wave.frameCount : 0) + n;
    long long const hop = std::min(getHop(n, overlap), frameLimit);
    int order = 0;
    // The smallest order with 2^order >= n; since n is a power of two, 2^order == n.
    while ((1 << order) < n)
        ++order;
    CDSPRealFFTKeeper keeper(order);
    if (!keeper.fft)
        return spectrumBadFFTSize(fftSize, context);

    using CSamples = CBuffer<double, 48, CZiqMemAllocator>;
    CSamples window, work, accumulator;
    window.reset(n);
    work.reset(n);
    accumulator.reset(bins);
    // The raised-cosine window carries the sqrt(2)/n scale, so the transform needs no separate
    // normalising pass.
    double const scale = std::sqrt(2.0) / n;
    double const pi = 3.14159265358979323846;
    for (int j = 0; j < n; ++j)
        window[j] = scale * (1.0 - std::cos(2.0 * pi * j / n));
    fillArray(accumulator.getData(), bins, 0.0, 1);
    CStructArray<CSamples, 32> reads, rings;
    CBuffer<double*, 48, CZiqMemAllocator> readPointers;
    readPointers.reset(channelCount);
    // Each channel has a read buffer and a ring of the last n frames, zeroed at the start, so the
    // first frame is padded with zeros in front.
    for (int c = 0; c < channelCount; ++c) {
        CSamples& r = reads.add();
        r.reset(WaveReadFrames);
        readPointers[c] = r.getData();
        CSamples& ring = rings.add();
        ring.reset(n);
        fillArray(ring.getData(), n, 0.0, 1);
    }

    long long const frameTotal = wave.frameCount;
    long long const step = frameTotal / 100;
    // untilNext counts the frames still to come before the next transform. For example, with n = 8
    // and hop = 2, the first frame holds 6 zeros and the first 2 samples.
    long long untilNext = hop;
    long long framesRead = 0, lastUpdate = 0, analysed = 0, added = 0;
    int position = 0;
    bool isEnd = false;
    for (;;) {
        int got = 0;
        if (long err = wave.readData(readPointers.getData(), WaveReadFrames, got))
            return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, context);
        // At the end of the file, a block of zeros is fed in, so the last samples keep moving
        // through the ring until one more frame is reached.
        if (got < 0) {
            isEnd = true;
            for (int c = 0; c < channelCount; ++c)
                fillArray(reads[c].getData(), WaveReadFrames, 0.0, 1);
            got = WaveReadFrames;
        }
        framesRead += got;
        int offset = 0;
        bool leave = false;
        while (got > 0) {
            // A block is consumed in pieces that each stop at a frame boundary, so one read block
            // can produce several transforms.
            int const take = untilNext < got ? static_cast<int>(untilNext) : got;
            for (int c = 0; c < channelCount; ++c) {
                double const* src = reads[c].getData() + offset;
                double* ring = rings[c].getData();
                int at = position;
                for (int k = 0; k < take; ++k) {
                    ring[at] = src[k];
                    if (++at == n)
                        at = 0;
                }
            }
            // position is the next write slot, so it also holds the oldest frame in the ring.
            position = static_cast<int>((position + static_cast<long long>(take)) % n);
            offset += take;
            got -= take;
            if (take == untilNext) {
                for (int c = 0; c < channelCount; ++c) {
                    double const* ring = rings[c].getData();
                    for (int j = 0; j < n; ++j) {
                        // The ring is unrolled from position onward, which lays the samples out in
                        // time order before windowing.
                        int const at = position + j < n ? position + j : position + j - n;
                        work[j] = ring[at] * window[j];
                    }
                    // The transform runs in place on the work buffer.
                    keeper.fft->forward(work.getData(), work.getData());
                    if (mode == 1) {
                        DSP_specmax(work.getData(), accumulator.getData(), bins);
                    } else {
                        DSP_specadd(work.getData(), accumulator.getData(), bins);
                        // added counts channel frames, so the average runs over channels as well
                        // as time.
                        ++added;
                    }
                }
                ++analysed;
                untilNext = hop;
                // After the end, a single transform closes the analysis.
                if (isEnd) {
                    leave = true;
                    break;
                }
            } else {
                untilNext -= take;
            }
        }
        // At the end, the loop stops once any frame has been analysed. If none has been, zero
        // blocks keep coming until the first frame completes, which the hop limit above keeps
        // short.
        if (leave || (isEnd && analysed > 0))
            break;
        // Cancellation and progress are checked about every 1% of the frames. When the file has
        // fewer than 100 frames, the step is 0 and the check runs after every read.
        if (framesRead >= lastUpdate + step) {
            bool stop = cancel.get() || (progress && progress->isCancelled);
            if (stop) {
                isCancelled = true;
                // A cancel is a success with isCancelled set, and out is left untouched.
                return 0;
            }
            lastUpdate = framesRead;
            if (progress) {
                double const done = framesRead >= frameTotal || frameTotal <= 0
                                        ? 1.0
                                        : static_cast<double>(framesRead) / static_cast<double>(frameTotal);
                if (long err = progress->setCurrentProgress(done))
                    return createErrorCode(err, ZIQ_SOURCE_PATH, __LINE__, context);
            }
        }
    }
    // Mode 1 keeps the maxima as they are, and the other modes divide by the number of frames
    // added.
    if (mode != 1 && added > 0) {
        double const inverse = 1.0 / static_cast<double>(added);
        for (int i = 0; i < bins; ++i)
            accumulator[i] *= inverse;
    }
    out.bins = accumulator;
    out.real1 = wave.sampleRate;
    out.int1 = n;
    out.int2 = mode;
    // real2 is the file's length in seconds, for example 441000 frames at 44100 Hz gives 10.
    out.real2 = wave.sampleRate > 0.0 ? static_cast<double>(frameTotal) / wave.sampleRate : 0.0;
    return 0;
}

long CSpectrum::readFromWaveFile(CWaveFile& wave, CProgressBar* progress, int mode, int fftSize, double overlap,
                                 CUIParam* param, int element, CRefCountVariable<bool> cancel)
{
    if (!param)
        return createErrorCode(0, ZIQ_SOURCE_PATH, __LINE__, getFullName(),
                               "@ziqstr_CSpectrum_NoParam No UI parameter to hold the spectrum.");
    CAudioVizDataSpectrum record;
    bool isCancelled = false;
    if (long err = analyseWaveFile(wave, progress, mode, fftSize, overlap, cancel, record, isCancelled, getFullName()))
        return ZIQ_PASS_OBJECT_ERROR(err);
    // A cancelled analysis leaves the parameter as it was.
    if (isCancelled)
        return 0;
    CString group, channels;
    getChannelNamesFor(wave.channelCount, group, channels);
    // Analysed levels are stored as linear.
    if (long err = storeRecordToParam(record, group, channels, true, param, element))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

} // namespace ziq
