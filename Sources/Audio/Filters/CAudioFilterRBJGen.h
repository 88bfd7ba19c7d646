#pragma once
// Cookbook biquads: one second-order stage per band, of the type the object
// fixes (pass, band-pass, notch, all-pass, peaking, shelves).
#include <cstdint>

#include "Audio/Filters/CAudioFilterGen.h"
#include "Core/App/CErrorCodeInfo.h"

namespace ziq {

// One design in the making: the inputs the cookers read and what they write.
struct CQDLAXBiquadRBJ {
    double b0 = 0, b1 = 0, b2 = 0;
    double a0 = 0, a1 = 0, a2 = 0;
    int32_t kind = 0; // run kernel: 0 general, 1 low-, 2 high-, 3 band-pass, 4 notch
    double A = 0;     // square root of the linear gain
    double bw = 0;    // "bw" as given (octaves, Q or a pole radius)
    double cs = 0;    // cos w0
    double sn = 0;    // sin w0
    double alpha = 0; // bandwidth term
    double beta = 0;  // shelf term
    bool inverted = false;
};

class CAudioFilterRBJGen : public CAudioFilterGen {
public:
    enum : int32_t {
        LowPass = 0,
        HighPass = 1,
        BandPass = 2,      // 0 dB peak
        BandPassSkirt = 3, // peak gain Q
        Notch = 4,
        AllPass = 5,
        Peaking = 6,
        LowShelf = 7,
        HighShelf = 8,
        AllPassRadius = 9, // poles at radius "bw" and angle w0
        AllPass3 = 10,
        TypeCount = 11,
    };

    int32_t type = LowPass;
    bool isQ = false;        // "bw" is a quality factor
    bool isType2 = false;    // octaves without the warping correction
    bool isInverted = false; // pass designs with opposite polarity

    using Cooker = void (*)(CQDLAXBiquadRBJ& d);
    static const Cooker FltGenFuncs[TypeCount];

    static constexpr char const* Tag = "audio:fltgen-rbj";

    ~CAudioFilterRBJGen() override;
    static CObject* create() { return new CAudioFilterRBJGen(); }

    // Reads "type", "is-q", "is-type2" and "is-inverted".
    long init() override;

    // Takes the settings of the "type", "is-q", "is-type2" and "is-inverted"
    // attributes (an empty type text: low-pass). A type text that is no
    // integer from 0 to 10 fails with InvalidType and changes nothing.
    long applyAttributes(const CString& typeText, bool q, bool type2, bool inverted,
                         const CString& context = ziq::getFullName());

    // One stage, or none when the band has no "freq", "gain" or "bw", or
    // lies at or above half the sample rate.
    void generate(CAudioFilterStack& stack, double sampleRate, const CParams& params,
                  CQDLAXContext* context) const override;

    // The unnormalised design of generate; false when there is none.
    bool design(double sampleRate, const CParams& params, CQDLAXBiquadRBJ& d) const;

    static void fltgenLPF(CQDLAXBiquadRBJ& d);
    static void fltgenHPF(CQDLAXBiquadRBJ& d);
    static void fltgenBPF(CQDLAXBiquadRBJ& d);
    static void fltgenBPF2(CQDLAXBiquadRBJ& d);
    static void fltgenNotch(CQDLAXBiquadRBJ& d);
    static void fltgenAP(CQDLAXBiquadRBJ& d);
    static void fltgenPEQ(CQDLAXBiquadRBJ& d);
    static void fltgenLSH(CQDLAXBiquadRBJ& d);
    static void fltgenHSH(CQDLAXBiquadRBJ& d);
    static void fltgenAP2(CQDLAXBiquadRBJ& d);
    static void fltgenAP3(CQDLAXBiquadRBJ& d);
};

} // namespace ziq
