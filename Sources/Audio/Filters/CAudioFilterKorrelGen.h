#pragma once
// Peaking and band-pass designs that keep their analog shape near half the
// sample rate: each fixes the stage's gain there (and for some at a quarter
// of the sample rate) to that of the analog prototype, instead of pulling it
// to the low-frequency value. One stage per band, on the general kernel.
#include <cstdint>

#include "Audio/Filters/CAudioFilterGen.h"
#include "Core/App/CErrorCodeInfo.h"

namespace ziq {

struct CQDLAXBiquadKorrel {
    double b0 = 0, b1 = 0, b2 = 0;
    double a0 = 0, a1 = 0, a2 = 0;

    // Orfanidis's peaking design: reference gain G0 away from the band, peak
    // gain G at f0, gain GB at the band edges df apart (frequencies as
    // fractions of the sample rate); the gain at half the sample rate is
    // the analog prototype's. Unnormalised.
    void cookPeakingOrfanidis(double G0, double G, double GB, double f0, double df);
};

class CAudioFilterKorrelGen : public CAudioFilterGen {
public:
    enum : int32_t {
        PeakingNyquist = 0,     // matched at half the sample rate
        PeakingNyquistHalf = 1, // matched at half and a quarter of it
        PeakingOrfanidis = 2,
        BandPassGain = 3,        // as 0 for a band-pass, scaled by the gain
        BandPassNyquistHalf = 4, // as 1 for a band-pass, 0 dB peak
        BandPassOrfanidis = 5,   // 0 dB peak
        TypeCount = 6,
    };

    int32_t type = PeakingNyquist;

    static constexpr char const* Tag = "audio:fltgen-korrel";

    ~CAudioFilterKorrelGen() override;
    static CObject* create() { return new CAudioFilterKorrelGen(); }

    // Reads "type".
    long init() override;

    // Takes the "type" attribute's text (empty: 0); a text that is no
    // integer from 0 to 5 fails with InvalidType and changes nothing.
    long applyAttributes(const CString& typeText, const CString& context = ziq::getFullName());

    // One stage, or none without "freq", "gain" or "bw" or above half the
    // sample rate.
    void generate(CAudioFilterStack& stack, double sampleRate, const CParams& params,
                  CQDLAXContext* context) const override;

    // The unnormalised design of generate; false when there is none.
    bool design(double sampleRate, const CParams& params, CQDLAXBiquadKorrel& d) const;
};

} // namespace ziq
