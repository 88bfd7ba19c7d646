#pragma once
// Visualisation records: one unit of display data the audio side produces
// for the editor (a meter pair, a text with a number, a spectrum, a colour
// triple). Every record carries a header saying which channel, group and
// source it belongs to, when it is due and through which export slot it
// came. The payload a record stores holds neither its kind code nor its
// length: the writer of the "viz-data" reply puts both in front of it.
#include <cstdint>

#include "Core/Memory/CBuffer.h"
#include "Core/Memory/CCheckedObject.h"
#include "Core/Memory/CMemoryBlockPoolAllocator.h"
#include "Core/Memory/CPtrKeeper.h"
#include "Core/Text/CString.h"

namespace ziq {

class CInputStream;
class COutputStream;

class CAudioVizData : public CCheckedObject {
public:
    enum Kind : int32_t {
        KindMeter = 0,
        KindInfo = 1,
        KindPlain = 2,
        KindSpectrum = 3,
        KindRGB = 4,
    };

    // Bytes of the header part every kind stores first.
    static constexpr int HeaderBytes = 24;

    int32_t kind = KindPlain; // set by the constructor; not stored
    int32_t channel = -1;     // -1: not tied to one channel
    int32_t group = 0;        // channel group 0 to 7 whose processing made it
    int32_t index = 0;        // a further source index, carried unchanged
    double time = 0.0;        // song time (seconds) at which it is due
    int32_t exportSlot = -1;  // -1: the instance's own data

    CAudioVizData() = default;
    ~CAudioVizData() override = default;
    CAudioVizData(CAudioVizData const&) = delete;
    CAudioVizData& operator=(CAudioVizData const&) = delete;

    // The payload: the header part, then the kind's fields.
    virtual long store(COutputStream& out) const;
    // Reads what store wrote; a failure leaves the record half read.
    virtual long load(CInputStream& in);

    // A new record of the source's kind with its channel, group, index and
    // kind fields; time 0 and export slot -1 (the caller sets both). An
    // unknown kind gives a plain record.
    static CAudioVizData* copy(CAudioVizData const& source);
    // Reads one record as the reply writes it (kind code, payload length,
    // payload). A known kind goes to `out` (replacing what it held); an
    // unknown kind's payload is skipped and `out` emptied. A known kind is
    // read within its payload length (a record needing more fails, bytes it
    // leaves are skipped). On a failure `out` is left as it was.
    static long createAndLoad(CInputStream& in, CPtrKeeper<CAudioVizData*>& out);

protected:
    explicit CAudioVizData(int32_t kindCode) : kind(kindCode) {}
    // The header fields of the source (not time, not export slot).
    void copyHeader(CAudioVizData const& source);
};

class CAudioVizDataMeter : public CAudioVizData {
public:
    double value1 = 0.0;
    double value2 = 0.0;

    CAudioVizDataMeter() : CAudioVizData(KindMeter) {}
    ~CAudioVizDataMeter() override = default;

    long store(COutputStream& out) const override;
    long load(CInputStream& in) override;
};

class CAudioVizDataInfo : public CAudioVizData {
public:
    CString text;
    int32_t value = 0;

    CAudioVizDataInfo() : CAudioVizData(KindInfo) {}
    ~CAudioVizDataInfo() override = default;

    long store(COutputStream& out) const override;
    long load(CInputStream& in) override;
};

class CAudioVizDataSpectrum : public CAudioVizData {
public:
    // Up to six bins stay inside the record.
    using CBins = CBuffer<double, 48, CZiqMemAllocator>;

    CBins bins; // its size is the bin count
    double real1 = 0.0;
    int32_t int1 = 0;
    int32_t int2 = 0;
    double real2 = 0.0;

    CAudioVizDataSpectrum() : CAudioVizData(KindSpectrum) {}
    ~CAudioVizDataSpectrum() override = default;

    int getBinCount() const { return bins.getSize(); }
    // Room for n bins (contents dropped); a negative n leaves no bins.
    void setBinCount(int n);

    long store(COutputStream& out) const override;
    long load(CInputStream& in) override;
};

class CAudioVizDataRGB : public CAudioVizData {
public:
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;

    CAudioVizDataRGB() : CAudioVizData(KindRGB) {}
    ~CAudioVizDataRGB() override = default;

    long store(COutputStream& out) const override;
    long load(CInputStream& in) override;
};

} // namespace ziq
