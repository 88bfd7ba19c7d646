/*
 * Keeps one spectrum as a compact data set. set converts each bin level to a 12-bit code and packs
 * two codes into three bytes, and get unpacks them back into linear levels. The stream methods
 * save and restore the set behind a version number. loadSetFromStream reads every field into
 * locals and commits only after the whole record has been read, so a failing read keeps the
 * previous set.
 */
#include "Audio/Visualization/CSpectrumData.h"

#include <cmath>

#include "Core/App/CConsole.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/Streams/CInputStream.h"
#include "Core/Streams/COutputStream.h"

namespace ziq {

namespace {

// Builds an error code carrying the given source line and up to two message arguments.
long spectrumDataFail(int line, char const* message, CString const& a1 = CString::EmptyString,
                      CString const& a2 = CString::EmptyString)
{
    return createErrorCode(0, ZIQ_SOURCE_PATH, line, getFullName(), message, a1, a2);
}

} // namespace

int CSpectrumData::levelToCode(double level, bool isLinear)
{
    double t;
    if (isLinear) {
        // A level that is zero, negative or NaN fails this test and gets code 0. Otherwise 20 *
        // log10 turns the linear level into decibels.
        if (!(level > 0.0))
            return 0;
        t = (20.0 * std::log(level) / std::log(10.0) - MinStorageDB) / ConvertCoeffI;
    } else {
        t = (level - MinStorageDB) / ConvertCoeffI;
    }
    // NaN would not survive the conversion to an integer.
    if (std::isnan(t))
        return 0;
    // The code is clamped to 0 to MaxCode; adding 0.5 before truncation rounds positive values to
    // the nearest code.
    if (t >= MaxCode)
        return MaxCode;
    if (t <= 0.0)
        return 0;
    return static_cast<int>(t + 0.5);
}

double CSpectrumData::codeToLevel(int code)
{
    // Inverts the code scale back to decibels and then applies 10^(dB/20), so get always yields
    // linear levels whichever scale set was given.
    return std::exp((code * ConvertCoeffI + MinStorageDB) * (std::log(10.0) / 20.0));
}

int CSpectrumData::getCode(CPackedLevels const& packed, int index)
{
    // Each pair of codes shares three bytes. For example, codes 0x123 and 0x456 are packed as
    // 0x23, 0x61, 0x45: the even code is 0x23 plus the low nibble 1 shifted up 8 bits, and the odd
    // code is the high nibble 6 plus 0x45 shifted up 4 bits.
    unsigned char const* p = packed.getData() + 3 * (index / 2);
    if (index % 2 == 0)
        return p[0] | (p[1] & 0x0F) << 8;
    return (p[1] >> 4) | p[2] << 4;
}

void CSpectrumData::set(CAudioVizDataSpectrum const& spectrum, CString const& group, CString const& channels,
                        bool isLinear)
{
    sampleRate = spectrum.real1;
    fftSize = spectrum.int1;
    accumulationMode = spectrum.int2;
    duration = spectrum.real2;
    groupName = group;
    channelNames = channels;
    valueCount = spectrum.getBinCount();
    packedLevels.reset(packedSize(valueCount));
    unsigned char* out = packedLevels.getData();
    double const* levels = spectrum.bins.getData();
    int i = 0;
    // Whole pairs are packed three bytes at a time. Any last odd code is handled below.
    for (; i + 1 < valueCount; i += 2, out += 3) {
        int const a = levelToCode(levels[i], isLinear);
        int const b = levelToCode(levels[i + 1], isLinear);
        out[0] = static_cast<unsigned char>(a & 0xFF);
        out[1] = static_cast<unsigned char>((a >> 8) | (b & 0x0F) << 4);
        out[2] = static_cast<unsigned char>(b >> 4);
    }
    // A final unpaired code takes two bytes, its high bits in the low nibble of the second byte,
    // which is where getCode reads an even index.
    if (i < valueCount) {
        int const c = levelToCode(levels[i], isLinear);
        out[0] = static_cast<unsigned char>(c & 0xFF);
        out[1] = static_cast<unsigned char>(c >> 8);
    }
}

void CSpectrumData::get(CAudioVizDataSpectrum& spectrum, CString& group, CString& channels) const
{
    // The header is reset to fixed values rather than kept from the stored set: channel 0, no
    // export slot, time 0.
    spectrum.channel = 0;
    spectrum.group = 0;
    spectrum.index = 0;
    spectrum.time = 0.0;
    spectrum.exportSlot = -1;
    spectrum.real1 = sampleRate;
    spectrum.int1 = fftSize;
    spectrum.int2 = accumulationMode;
    spectrum.real2 = duration;
    group = groupName;
    channels = channelNames;
    spectrum.setBinCount(valueCount);
    for (int i = 0; i < valueCount; ++i)
        spectrum.bins[i] = codeToLevel(getCode(packedLevels, i));
}

int CSpectrumData::getDataSetId() const
{
    // Packs the four characters with 'a' in the lowest byte.
    return 'a' | 's' << 8 | 'p' << 16 | 'c' << 24;
}

long CSpectrumData::loadSetFromStream(CInputStream* stream)
{
    int version = 0;
    if (long code = stream->readInt32(version))
        return ZIQ_PASS_ERROR(code);
    // A mismatch returns before any field is read, so the set keeps its previous contents.
    if (version != DataSetVersion) {
        // Not an error: a record of another version loads as nothing, so one
        // foreign record among many costs only itself. Said once, since the
        // static spectra are read again at every change of their parameters.
        if (!HasLoggedOtherVersion.exchange(true))
            CConsole::logLine(getFullName(), "Spectrum data set version %u is not supported: the record is ignored.",
                              static_cast<unsigned>(version));
        return 0;
    }

    // Read aside; the set changes only once the whole record was read.
    double rate = 0.0, length = 0.0;
    int size = 0, mode = 0, count = 0;
    CString group, channels;
    long code = stream->readDouble(rate);
    if (!code)
        code = stream->readInt32(size);
    if (!code)
        code = stream->readInt32(mode);
    if (!code)
        code = stream->readDouble(length);
    if (!code)
        code = stream->readString(group);
    if (!code)
        code = stream->readString(channels);
    if (!code)
        code = stream->readInt32(count);
    if (code)
        return ZIQ_PASS_ERROR(code);
    // The count is bounded before the packed size is computed, so a damaged count cannot ask for
    // an oversized buffer.
    if (count < 0 || count > MaxValueCount)
        return spectrumDataFail(
            __LINE__,
            "@ziqstr_CSpectrumData_loadSetFromStream_ValueCount Invalid spectrum level count %1 (at most %2).",
            CString::itos(count), CString::itos(MaxValueCount));
    int const bytes = packedSize(count);
    // The stream must still hold the packed bytes before they are allocated and read.
    if (!stream->canHold(bytes, 1))
        return spectrumDataFail(
            __LINE__,
            "@ziqstr_CSpectrumData_loadSetFromStream_Truncated Spectrum level count %1 needs %2 bytes the record "
            "does not hold.",
            CString::itos(count), CString::itos(bytes));
    CPackedLevels packed;
    packed.reset(bytes);
    if (bytes > 0)
        if (long err = stream->read(packed.getData(), bytes))
            return ZIQ_PASS_ERROR(err);

    sampleRate = rate;
    fftSize = size;
    accumulationMode = mode;
    duration = length;
    groupName = group;
    channelNames = channels;
    // The levels are moved in from the local buffer, and the count is set only after them.
    packedLevels.takeOver(packed);
    valueCount = count;
    return 0;
}

long CSpectrumData::storeSetToStream(COutputStream* stream)
{
    // Each write runs only if every earlier one succeeded; the first failure is passed on.
    long code = stream->writeInt32(DataSetVersion);
    if (!code)
        code = stream->writeDouble(sampleRate);
    if (!code)
        code = stream->writeInt32(fftSize);
    if (!code)
        code = stream->writeInt32(accumulationMode);
    if (!code)
        code = stream->writeDouble(duration);
    if (!code)
        code = stream->writeString(groupName);
    if (!code)
        code = stream->writeString(channelNames);
    if (!code)
        code = stream->writeInt32(valueCount);
    int const bytes = packedSize(valueCount);
    if (!code && bytes > 0)
        code = stream->write(packedLevels.getData(), bytes);
    return code ? ZIQ_PASS_ERROR(code) : 0;
}

} // namespace ziq
