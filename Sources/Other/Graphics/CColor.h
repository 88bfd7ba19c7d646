#pragma once
// A colour as a ramp of 256 precomputed shades of one hue, from a dark floor
// (shade 0) up to the colour itself (shade 255), plus an opacity that drawing
// multiplies into its own alpha. Drawing reads three bytes per shade and never
// converts colours; the arithmetic happens once, when the ramp is built.
//
// The ramp is either owned (a 768-byte pool block) or referenced in place in
// a stream's memory (an embedded data set, alive as long as the module). The
// owned ramp wins when both are set. A referencing colour must not outlive
// the bytes it points into; readers of buffers that go away right after
// reading ask for the copying read mode.
namespace ziq {

class CInputStream;
class COutputStream;

class CColor {
public:
    static constexpr int ShadeCount = 256;
    static constexpr int RampBytes = 3 * ShadeCount; // planar: red, green, blue
    static constexpr int RecordBytes = 8 + RampBytes;

    // How a record read from a stream whose bytes stay in memory gets its ramp.
    enum class ERampRead {
        ReferenceInMemory, // use the stream's bytes in place
        AlwaysCopy,        // copy into an owned ramp whatever the stream is
    };

    struct CColorRGB {
        double r = 0.0, g = 0.0, b = 0.0; // 0..255
    };
    struct CColorXYZ {
        double x = 0.0, y = 0.0, z = 0.0; // white point at Y = 100
    };
    struct CColorLAB {
        double l = 0.0, a = 0.0, b = 0.0; // CIE 1976 L*a*b*
    };

    CColor() = default;
    // A copy of a referencing colour references the same bytes; an owning
    // one gets its own block.
    CColor(CColor const& other);
    CColor& operator=(CColor const& other);
    ~CColor();

    // Builds the ramp from a base colour: lightness grows from a floor to the
    // colour's own (plus brightness) along a curve set by the contrast (0.5
    // linear, 1.0 flat); hue and chroma stay those of the base colour.
    void assign(int r, int g, int b, double contrast, double opacity, double brightness);
    // A linear ramp from black to the colour 0xAARRGGBB (alpha ignored); the
    // opacity stays.
    void assignARGBIntLinear(int argb);

    // The shade's channels; an index outside 0..255, or a colour with no
    // ramp, gives white.
    void getRGB(int& r, int& g, int& b, int index) const;
    void getRGB(unsigned char& r, unsigned char& g, unsigned char& b, int index) const;

    double getOpacity() const { return opacity; }
    void setOpacity(double value) { opacity = value; }
    bool hasRamp() const { return getRamp() != nullptr; }
    // The current ramp (768 bytes, planar), or null before the first assign
    // or read.
    unsigned char const* getRamp() const { return rampOwned ? rampOwned : rampRef; }
    bool ownsRamp() const { return rampOwned != nullptr; }

    // One 776-byte record: the opacity (a little-endian double, 0 to 1), then
    // the red, green and blue shades. A failure leaves the colour as it was.
    long readFromStream(CInputStream& stream, ERampRead mode = ERampRead::ReferenceInMemory);
    long writeToStream(COutputStream& stream) const;

    static void convertRGBtoXYZ(CColorRGB const& in, CColorXYZ& out);
    static void convertXYZtoRGB(CColorXYZ const& in, CColorRGB& out);
    static void convertXYZtoLAB(CColorXYZ const& in, CColorLAB& out);
    static void convertLABtoXYZ(CColorLAB const& in, CColorXYZ& out);

private:
    // The owned block, made when missing; the reference is dropped.
    unsigned char* takeOwnedRamp();
    void freeOwnedRamp();

    double opacity = 1.0;
    unsigned char const* rampRef = nullptr; // not owned
    unsigned char* rampOwned = nullptr;     // pool block of RampBytes
};

} // namespace ziq
