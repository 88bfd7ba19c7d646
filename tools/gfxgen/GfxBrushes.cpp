// Brushes: a disc's coverage of every stamp pixel at every sub-pixel offset.
#include <cmath>

#include "Other/Graphics/CBrushSet.h"
#include "gfxgen/GfxGen.h"

namespace gfxgen {

namespace {

// Coverage 0..255 of the pixel (px, py) by the disc, from 16 x 16 samples.
int coverage(int px, int py, double cx, double cy, double radius)
{
    // Samples the disc at 256 points, one at the centre of each sixteenth-by-sixteenth cell of the
    // pixel, and counts the points that fall inside the radius.
    int hits = 0;
    for (int sy = 0; sy < 16; ++sy)
        for (int sx = 0; sx < 16; ++sx) {
            // dx and dy are the offset of one sample point from the disc centre, taking (px, py)
            // as the pixel's top-left corner.
            double dx = px + (sx + 0.5) / 16 - cx, dy = py + (sy + 0.5) / 16 - cy;
            hits += dx * dx + dy * dy <= radius * radius;
        }
    // Maps 0..256 hits onto 0..255 with rounding: 256 hits give 255, and 128 hits give 127.5,
    // which lround takes to 128.
    return static_cast<int>(std::lround(hits * 255.0 / 256.0));
}

} // namespace

// Each "brush width bits" line starts a brush, and the "scale" lines that follow add stamp sets to
// the newest brush. A scale line before any brush fails, as does any other line, and nothing is
// stored unless every line parses.
bool buildBrushes(const std::string& sourceDir, const std::string& outDir)
{
    const std::string path = sourceDir + "/Brushes/Brushes.txt";
    std::vector<Line> lines;
    if (!readLines(path, lines))
        return false;
    ziq::CBrushSet set;
    ziq::CBrush* brush = nullptr;
    for (const Line& line : lines) {
        const auto& w = line.words;
        if (w[0] == "brush" && w.size() == 3) {
            double width = 0;
            int bits = 0;
            if (!toDouble(w[1], width) || width < 0 || width > ziq::CBrush::MaxWidth || !toInt(w[2], bits) ||
                bits < 0 || bits > ziq::CBrush::MaxSubPixelBits)
                return fail(path, line.number, "bad brush");
            // brush keeps pointing at the newest brush so that the scale lines below it attach
            // there.
            brush = set.addBrush(new ziq::CBrush);
            brush->setWidth(width);
            brush->setSubPixelBits(bits);
        } else if (w[0] == "scale" && w.size() == 5 && brush) {
            double scale = 0, centre = 0, diameter = 0;
            int size = 0;
            if (!toDouble(w[1], scale) || scale <= 0 || !toInt(w[2], size) || size < 1 ||
                size > ziq::CBrush::MaxStampSize || !toDouble(w[3], centre) || !toDouble(w[4], diameter) ||
                diameter <= 0 || brush->scaledData.find(scale) != brush->scaledData.end())
                return fail(path, line.number, "bad scale variant");
            // operator[] creates the variant; the duplicate-scale check above ensures it is new.
            ziq::CBrush::CScaledData& data = brush->scaledData[scale];
            data.stampSize = size;
            data.centre = centre;
            // steps is the number of sub-pixel offsets per axis, so 2 bits give 4 steps and 16
            // stamps.
            const int bits = brush->getSubPixelBits(), steps = 1 << bits;
            data.stamps.reset(static_cast<int>(ziq::CBrush::expectedStampBytes(bits, size)));
            // The loops below write steps*steps*size*size bytes: stamps ordered by fy and then fx,
            // each stamp stored row by row.
            unsigned char* out = data.stamps.data;
            for (int fy = 0; fy < steps; ++fy)
                for (int fx = 0; fx < steps; ++fx) {
                    // Moves the disc centre right and down by fx/steps and fy/steps of a pixel:
                    // centre 1.5 with steps 4 and fx 1 gives cx 1.75.
                    const double cx = centre + double(fx) / steps, cy = centre + double(fy) / steps;
                    for (int py = 0; py < size; ++py)
                        for (int px = 0; px < size; ++px)
                            *out++ = static_cast<unsigned char>(coverage(px, py, cx, cy, diameter / 2));
                }
        } else {
            return fail(path, line.number, "cannot read the line");
        }
    }
    // Reached only after every line has parsed and every stamp has been drawn.
    return store(set, outDir + "/Brushes/brushes.bs");
}

} // namespace gfxgen
