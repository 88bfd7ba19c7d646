#pragma once
// The stored form of one spectrum ("aspc"): a spectrum record's sample rate,
// transform length, accumulation mode and duration as they are, two names,
// and the levels reduced to 12-bit codes of 200/4095 dB from -180 dB, two
// codes packed into three bytes. Spectrum files, raw-data UI parameters and
// snapshots carry it.
//
// Record: u32 version (1), f64 sample rate, i32 transform length, i32
// accumulation mode, f64 duration, stream string group name, stream string
// channel names, i32 level count, then the packed codes (their byte count
// follows from the level count).
#include <atomic>

#include "Audio/Visualization/CAudioVizData.h"
#include "Core/Memory/CBuffer.h"
#include "Core/Memory/CMemoryBlockPoolAllocator.h"
#include "Core/Streams/CDataSet.h"
#include "Core/Streams/CInputStream.h"
#include "Core/Text/CString.h"

namespace ziq {

class CSpectrumData : public CDataSet {
public:
    static constexpr int DataSetVersion = 1;
    static constexpr double MinStorageDB = -180.0;
    static constexpr double MaxStorageDB = 20.0;
    static constexpr double ConvertCoeffI = 200.0 / 4095.0;
    static constexpr int MaxCode = 4095;
    // The most levels a stored record may declare: a transform of 2^21
    // points, far beyond what any display analyses.
    static constexpr int MaxValueCount = (1 << 20) + 1;
    // Bytes of the largest record a reader accepts: the fixed fields, two
    // names of the longest stream string and MaxValueCount packed levels.
    static constexpr int MaxRecordBytes = 4 + 8 + 4 + 4 + 8 + 2 * (4 + CInputStream::MaxStreamStringBytes) + 4 +
                                          3 * (MaxValueCount / 2) + 2 * (MaxValueCount % 2);

    using CPackedLevels = CBuffer<unsigned char, 48, CZiqMemAllocator>;

    // Whether a record of another version was logged in this process.
    static inline std::atomic<bool> HasLoggedOtherVersion{false};

    CSpectrumData() = default;
    ~CSpectrumData() override = default;

    // Replaces the whole content. isLinear: the record's levels are linear
    // magnitudes (else decibels already).
    void set(CAudioVizDataSpectrum const& spectrum, CString const& groupName, CString const& channelNames,
             bool isLinear);
    // Writes the content into the record (levels as linear magnitudes, its
    // header reset) and the two names.
    void get(CAudioVizDataSpectrum& spectrum, CString& groupName, CString& channelNames) const;

    int getDataSetId() const override;
    // All or nothing: a failure leaves the set as it was. A record of
    // another version loads as success and leaves the set as it was too;
    // the first one a process meets is logged.
    long loadSetFromStream(CInputStream* stream) override;
    long storeSetToStream(COutputStream* stream) override;

    // The code of a level: linear magnitudes go through 20 log10 first;
    // rounded half away from zero and held to 0 .. 4095.
    static int levelToCode(double level, bool isLinear);
    // The linear magnitude a code stands for.
    static double codeToLevel(int code);
    // Bytes the packed codes of `count` levels take.
    static int packedSize(int count) { return 3 * (count / 2) + 2 * (count % 2); }
    static int getCode(CPackedLevels const& packed, int index);

    double sampleRate = 0.0;
    int fftSize = 0;
    int accumulationMode = 0;
    double duration = 0.0;
    CString groupName;
    CString channelNames;
    CPackedLevels packedLevels;
    int valueCount = 0;
};

} // namespace ziq
