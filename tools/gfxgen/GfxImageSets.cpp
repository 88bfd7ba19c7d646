// Image sets: procedural placeholder art, each layer drawn anew at every
// scale from the shapes of Gfx/Imagesets/Imagesets.txt.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "Other/Graphics/CImageSet.h"
#include "gfxgen/GfxGen.h"

namespace gfxgen {

namespace {

// A number of the source: "a" or "a+bk" / "a-bk", k being the image's place
// in its group.
bool value(const std::string& text, int k, double& out)
{
    // The search starts at index 1 so that a leading sign belongs to a: "-3+2k" splits at index 2,
    // and with k 4 it gives 5.
    size_t split = text.find_first_of("+-", 1);
    if (split == std::string::npos)
        return toDouble(text, out);
    // The two-part form must end in the literal k.
    if (text.back() != 'k')
        return false;
    double a = 0, b = 0;
    // b keeps its sign and drops the trailing 'k': "10-2k" gives a 10 and b -2.
    if (!toDouble(text.substr(0, split), a) || !toDouble(text.substr(split, text.size() - split - 1), b))
        return false;
    out = a + b * k;
    return true;
}

// The words of a "draw" line, kept as text because their values depend on k and are evaluated
// separately for each image.
struct Shape {
    int line = 0;
    std::vector<std::string> words; // kind, then its numbers
};

// slot is passed to the layer's compile. The size and offset stay as value text, evaluated for
// each image.
struct LayerSource {
    int slot = 0;
    std::string w, h, ox = "0", oy = "0";
    std::vector<Shape> shapes;
};

// Image numbers first..last, inclusive, share these layers; each image's k is its number minus
// first.
struct GroupSource {
    int first = 0, last = 0;
    std::vector<LayerSource> layers;
};

// channels is 2 (a grey shade with alpha) or 4 (colour). scales defaults to Scales until a
// "scales" line replaces it.
struct SetSource {
    std::string name;
    int channels = 2;
    std::vector<double> scales{Scales[0], Scales[1], Scales[2]};
    std::vector<std::pair<std::string, std::pair<int, int>>> ranges;
    std::vector<GroupSource> groups;
};

// Premultiplied pixels: shade (or blue, green, red) times alpha, and alpha.
struct Canvas {
    int width = 0, height = 0;
    std::vector<double> c0, c1, c2, a;

    // Every buffer starts at zero, which makes the canvas fully transparent.
    Canvas(int w, int h) : width(w), height(h), c0(w * h), c1(w * h), c2(w * h), a(w * h) {}

    // Composites one sample over the pixel in premultiplied form, scaling the old values by 1 -
    // alpha: shade 0 at alpha 0.5 over opaque 255 gives c0 127.5 and a 1.
    void paint(int i, double r, double g, double b, double alpha)
    {
        c0[i] = r * alpha + c0[i] * (1 - alpha);
        c1[i] = g * alpha + c1[i] * (1 - alpha);
        c2[i] = b * alpha + c2[i] * (1 - alpha);
        a[i] = alpha + a[i] * (1 - alpha);
    }
};

// Signed distance to a rounded box, negative inside and zero on the edge. The radius is capped at
// half the shorter side, so w 10, h 4 and r 5 draw a pill with r 2.
double roundedBox(double x, double y, double x0, double y0, double w, double h, double r)
{
    r = std::min(r, std::min(w, h) / 2);
    double cx = x0 + w / 2, cy = y0 + h / 2;
    // qx and qy measure how far the point lies beyond the box shrunk inwards by r.
    double qx = std::fabs(x - cx) - w / 2 + r, qy = std::fabs(y - cy) - h / 2 + r;
    double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
    // Outside, the hypot gives the distance to the rounded corner; inside, the larger of qx and qy
    // gives a negative depth.
    return outside + std::min(std::max(qx, qy), 0.0) - r;
}

// Distance from (x, y) to the segment: t projects the point onto the line and is clamped to the
// ends, and a zero-length segment falls back to (x0, y0).
double segment(double x, double y, double x0, double y0, double x1, double y1)
{
    double dx = x1 - x0, dy = y1 - y0, len = dx * dx + dy * dy;
    double t = len > 0 ? std::clamp(((x - x0) * dx + (y - y0) * dy) / len, 0.0, 1.0) : 0.0;
    return std::hypot(x - x0 - t * dx, y - y0 - t * dy);
}

// p holds x0 y0 x1 y1 x2 y2. The result is -1 inside and 1 outside, whichever way the corners
// wind.
double triangle(double x, double y, const double* p)
{
    auto edge = [&](int i, int j) {
        return (p[2 * j] - p[2 * i]) * (y - p[2 * i + 1]) - (p[2 * j + 1] - p[2 * i + 1]) * (x - p[2 * i]);
    };
    double e0 = edge(0, 1), e1 = edge(1, 2), e2 = edge(2, 0);
    // Accepts both sign patterns so that either winding works; a point on an edge counts as
    // inside.
    bool inside = (e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0);
    return inside ? -1 : 1;
}

// Mixes the cell coordinates and the seed into one value, so the same inputs always give the same
// grain.
unsigned hashNoise(unsigned x, unsigned y, unsigned seed)
{
    unsigned h = x * 374761393u + y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

struct ShapeArgs {
    std::vector<double> n;
    std::vector<std::string> hex;
};

// "@rrggbb"
bool hexColour(std::string text, double& r, double& g, double& b)
{
    // Accepts "@" followed by exactly six hex digits and yields components from 0 to 255.
    if (text.empty() || text[0] != '@')
        return false;
    text.erase(0, 1);
    if (text.size() != 6 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return false;
    unsigned long v = std::stoul(text, nullptr, 16);
    r = v >> 16 & 255;
    g = v >> 8 & 255;
    b = v & 255;
    return true;
}

// Draws one shape; numbers are design units, multiplied by the scale.
bool drawShape(Canvas& canvas, const Shape& shape, int k, double s, bool colour, const std::string& path)
{
    const std::string& kind = shape.words[0];
    std::vector<double> n;
    std::vector<std::string> hex;
    for (size_t i = 1; i < shape.words.size(); ++i) {
        double v = 0;
        // A word starting with '@', or any word that is not a value, goes to hex; in grey layers a
        // misspelt number therefore lands in hex and need() rejects the shape.
        if (shape.words[i][0] != '@' && value(shape.words[i], k, v))
            n.push_back(v);
        else
            hex.push_back(shape.words[i]);
    }
    // Geometry numbers, then one or up to `paints` shades (or colours).
    auto need = [&](size_t geometry, size_t paints) {
        // Colour layers take exactly the geometry numbers plus 1..paints colours. Grey layers take
        // no colours and geometry plus 1..paints shade numbers, so a grey rect needs 6 or 7
        // numbers.
        if (colour)
            return n.size() == geometry && hex.size() >= 1 && hex.size() <= paints;
        return hex.empty() && n.size() >= geometry + 1 && n.size() <= geometry + paints;
    };
    // The paint of a pixel centre (x, y) at coverage c (0..1).
    double r0 = 0, g0 = 0, b0 = 0, r1 = 0, g1 = 0, b1 = 0;
    // Two colours give a top-to-bottom gradient; a single colour is copied to both ends.
    if (colour) {
        if (hex.empty() || !hexColour(hex[0], r0, g0, b0) || (hex.size() > 1 && !hexColour(hex[1], r1, g1, b1)))
            return fail(path, shape.line, "bad colour");
        if (hex.size() == 1)
            r1 = r0, g1 = g0, b1 = b0;
    }
    auto sample = [&](auto inside, double shadeTop, double shadeBottom, double y0, double y1, double opacity) {
        // Supersamples the inside test 4 by 4 per pixel. Coverage is hits/16 times opacity, and t
        // places the pixel's centre row between y0 and y1 along the gradient.
        for (int py = 0; py < canvas.height; ++py) {
            for (int px = 0; px < canvas.width; ++px) {
                int hits = 0;
                for (int sy = 0; sy < 4; ++sy)
                    for (int sx = 0; sx < 4; ++sx)
                        hits += inside(px + (sx + 0.5) / 4, py + (sy + 0.5) / 4) ? 1 : 0;
                // Pixels that no sample touches are left untouched.
                if (!hits)
                    continue;
                // When y1 is not above y0, as with the 0, 0 passed by one-paint shapes, t is 0.
                // Otherwise, with y0 10 and y1 20, row 14 has its centre at 14.5 and gets t 0.45.
                double t = y1 > y0 ? std::clamp((py + 0.5 - y0) / (y1 - y0), 0.0, 1.0) : 0.0;
                double cover = hits / 16.0 * opacity;
                int i = py * canvas.width + px;
                if (colour)
                    canvas.paint(i, r0 + (r1 - r0) * t, g0 + (g1 - g0) * t, b0 + (b1 - b0) * t, cover);
                else {
                    double shade = shadeTop + (shadeBottom - shadeTop) * t;
                    canvas.paint(i, shade, shade, shade, cover);
                }
            }
        }
    };
    // S converts a geometry number to pixels at this scale; shade numbers are not scaled, and
    // shade() gives 0 past the end.
    auto S = [&](size_t i) { return n[i] * s; };
    auto shade = [&](size_t i) { return i < n.size() ? n[i] : 0.0; };

    if (kind == "rect" && need(5, 2)) {
        // rect x y w h radius shade [shade2]: a rounded box, shaded top to bottom
        double x = S(0), y = S(1), w = S(2), h = S(3), r = S(4);
        // The gradient runs from the box's top to its bottom.
        sample([&](double px, double py) { return roundedBox(px, py, x, y, w, h, r) <= 0; }, shade(5),
               n.size() > 6 ? n[6] : shade(5), y, y + h, 1.0);
    } else if (kind == "frame" && need(6, 1)) {
        // frame x y w h radius thickness shade: the outline of a rounded box
        double x = S(0), y = S(1), w = S(2), h = S(3), r = S(4), t = std::max(S(5), 0.75);
        // A sample lies inside when its signed distance is between -t and 0, a band of thickness t
        // along the inside of the edge; t is at least 0.75 pixels.
        sample([&](double px, double py) { return std::fabs(roundedBox(px, py, x, y, w, h, r) + t / 2) <= t / 2; },
               shade(6), shade(6), 0, 0, 1.0);
    } else if (kind == "disc" && need(3, 2)) {
        // disc cx cy diameter shade [shade2]
        double cx = S(0), cy = S(1), r = S(2) / 2;
        // The gradient runs from the top of the disc to its bottom.
        sample([&](double px, double py) { return std::hypot(px - cx, py - cy) <= r; }, shade(3),
               n.size() > 4 ? n[4] : shade(3), cy - r, cy + r, 1.0);
    } else if (kind == "ring" && need(4, 1)) {
        // ring cx cy diameter thickness shade
        double cx = S(0), cy = S(1), r = S(2) / 2, t = std::max(S(3), 0.75);
        // The band lies between radius r - t and radius r.
        sample([&](double px, double py) { return std::fabs(std::hypot(px - cx, py - cy) - (r - t / 2)) <= t / 2; },
               shade(4), shade(4), 0, 0, 1.0);
    } else if (kind == "needle" && need(6, 1)) {
        // needle cx cy from to degrees thickness shade: a stroke along a
        // radius, 0 degrees pointing up, clockwise
        double cx = S(0), cy = S(1), r0 = S(2), r1 = S(3), a = n[4] * M_PI / 180, t = std::max(S(5), 0.75);
        // sin gives x and -cos gives y because y grows downwards: 0 degrees points up, and 90
        // degrees puts the stroke to the right of the centre.
        double x0 = cx + r0 * std::sin(a), y0 = cy - r0 * std::cos(a);
        double x1 = cx + r1 * std::sin(a), y1 = cy - r1 * std::cos(a);
        sample([&](double px, double py) { return segment(px, py, x0, y0, x1, y1) <= t / 2; }, shade(6), shade(6), 0, 0,
               1.0);
    } else if (kind == "line" && need(5, 1)) {
        // line x0 y0 x1 y1 thickness shade, round ends
        double x0 = S(0), y0 = S(1), x1 = S(2), y1 = S(3), t = std::max(S(4), 0.75);
        // Measuring distance to the segment rounds both ends.
        sample([&](double px, double py) { return segment(px, py, x0, y0, x1, y1) <= t / 2; }, shade(5), shade(5), 0, 0,
               1.0);
    } else if (kind == "tri" && need(6, 1)) {
        // tri x0 y0 x1 y1 x2 y2 shade
        double p[6];
        for (int i = 0; i < 6; ++i)
            p[i] = S(i);
        // triangle() returns -1 inside, so this tests for inside.
        sample([&](double px, double py) { return triangle(px, py, p) < 0; }, shade(6), shade(6), 0, 0, 1.0);
    } else if ((kind == "glow" && need(3, 1)) || (kind == "soft" && need(6, 1))) {
        // glow cx cy diameter shade: alpha falling from the centre outwards;
        // soft x y w h radius blur shade: a box with a blurred edge
        for (int py = 0; py < canvas.height; ++py) {
            for (int px = 0; px < canvas.width; ++px) {
                double x = px + 0.5, y = py + 0.5, alpha = 0, sh = 0;
                if (kind == "glow") {
                    // d is the distance as a fraction of the radius, and alpha falls off as (1 -
                    // d) squared: d 0.5 gives 0.25.
                    double d = std::hypot(x - S(0), y - S(1)) / (S(2) / 2);
                    alpha = d < 1 ? (1 - d) * (1 - d) : 0;
                    sh = n[3];
                } else {
                    double d = roundedBox(x, y, S(0), S(1), S(2), S(3), S(4)), blur = std::max(S(5), 0.5);
                    // A smoothstep across a band 2*blur wide centred on the edge: d 0 gives t 0.5
                    // and alpha 0.5, and d -blur gives t 1 and alpha 1.
                    double t = std::clamp(0.5 - d / (2 * blur), 0.0, 1.0);
                    alpha = t * t * (3 - 2 * t);
                    sh = n[6];
                }
                if (alpha > 0)
                    canvas.paint(py * canvas.width + px, colour ? r0 : sh, colour ? g0 : sh, colour ? b0 : sh, alpha);
            }
        }
    } else if (kind == "noise" && !colour && n.size() == 3) {
        // noise seed shade spread: a grain over the whole layer, in design
        // pixels so that every scale shows the same grain
        for (int py = 0; py < canvas.height; ++py)
            for (int px = 0; px < canvas.width; ++px) {
                // Dividing by the scale and truncating maps pixels to design pixels: at scale 2,
                // each 2 by 2 block shares one hash.
                unsigned h = hashNoise(unsigned(px / s), unsigned(py / s), unsigned(n[0]));
                // The low byte spreads the shade by up to spread either way, then clamps to
                // 0..255: shade 128 with spread 10 gives 118..138. Painting at alpha 1 replaces
                // the pixel.
                double sh = std::clamp(n[1] + ((h & 255) / 255.0 - 0.5) * 2 * n[2], 0.0, 255.0);
                canvas.paint(py * canvas.width + px, sh, sh, sh, 1.0);
            }
    } else {
        // Also reached for a known kind given the wrong count of numbers or colours.
        return fail(path, shape.line, "cannot draw '%s' with these values", kind.c_str());
    }
    return true;
}

// Evaluates the size and offset for k and draws the shapes in source order, later ones over
// earlier ones. It then turns the premultiplied canvas into 8-bit pixels and compiles them into
// the layer at this scale.
bool compileLayer(ziq::CImageLayer& layer, const LayerSource& src, int k, double scale, int channels,
                  const std::string& path)
{
    double w = 0, h = 0, ox = 0, oy = 0;
    if (!value(src.w, k, w) || !value(src.h, k, h) || !value(src.ox, k, ox) || !value(src.oy, k, oy) || w < 0 ||
        h < 0 || w > 4096 || h > 4096)
        return fail(path, src.shapes.empty() ? 0 : src.shapes[0].line, "bad layer size");
    // A width of 24 at scale 1.5 gives 36 pixels.
    Canvas canvas(static_cast<int>(std::lround(w * scale)), static_cast<int>(std::lround(h * scale)));
    for (const Shape& shape : src.shapes)
        if (!drawShape(canvas, shape, k, scale, channels == 4, path))
            return false;
    std::vector<uint8_t> raster(size_t(canvas.width) * canvas.height * 4);
    for (int i = 0; i < canvas.width * canvas.height; ++i) {
        double a = canvas.a[i];
        // Divides alpha back out: c0 63.75 at alpha 0.5 gives 127.5, which becomes 128;
        // transparent pixels get 0.
        auto un = [&](double c) { return uint8_t(a > 0 ? std::lround(std::clamp(c / a, 0.0, 255.0)) : 0); };
        uint8_t* p = &raster[size_t(i) * 4];
        if (channels == 4) {
            p[0] = un(canvas.c2[i]); // blue, green, red, alpha
            p[1] = un(canvas.c1[i]);
            p[2] = un(canvas.c0[i]);
        } else {
            // Two-channel layers keep the shade in byte 0, with bytes 1 and 2 left at zero and
            // alpha in byte 3.
            p[0] = un(canvas.c0[i]);
        }
        p[3] = uint8_t(std::lround(std::clamp(a, 0.0, 1.0) * 255));
    }
    // The offsets are scaled first and then rounded.
    layer.compile(src.slot, raster.data(), canvas.width, canvas.height, 32, int(std::lround(ox * scale)),
                  int(std::lround(oy * scale)), 0, 0, 0.0, channels, scale);
    return true;
}

bool numberRange(const std::string& text, int& first, int& last)
{
    // "7" gives first and last both 7; "3-9" needs the first number not to exceed the second.
    size_t dash = text.find('-');
    if (dash == std::string::npos)
        return toInt(text, first) && toInt(text, last = first);
    return toInt(text.substr(0, dash), first) && toInt(text.substr(dash + 1), last) && first <= last;
}

} // namespace

// Parses every line into SetSource records first, then builds and stores each set in turn. A
// failure stops the build but leaves the files already written.
bool buildImageSets(const std::string& sourceDir, const std::string& outDir)
{
    const std::string path = sourceDir + "/Imagesets/Imagesets.txt";
    std::vector<Line> lines;
    if (!readLines(path, lines))
        return false;

    std::vector<SetSource> sets;
    for (const Line& line : lines) {
        const auto& w = line.words;
        // set is the newest set at the start of the line; a "set" line appends another.
        SetSource* set = sets.empty() ? nullptr : &sets.back();
        if (w[0] == "set" && w.size() == 3) {
            sets.emplace_back();
            sets.back().name = w[1];
            if (!toInt(w[2], sets.back().channels) || (sets.back().channels != 2 && sets.back().channels != 4))
                return fail(path, line.number, "channels must be 2 or 4");
        } else if (!set) {
            return fail(path, line.number, "expected 'set' first");
        } else if (w[0] == "scales" && w.size() >= 2) {
            // A "scales" line replaces the defaults, and its values must rise strictly: "1 1.5 2"
            // passes, while "1 1" fails.
            set->scales.clear();
            for (size_t i = 1; i < w.size(); ++i) {
                double v = 0;
                if (!toDouble(w[i], v) || v <= 0 || (!set->scales.empty() && v <= set->scales.back()))
                    return fail(path, line.number, "scales must rise");
                set->scales.push_back(v);
            }
        } else if (w[0] == "range" && w.size() == 3) {
            int first = 0, last = 0;
            if (!numberRange(w[2], first, last))
                return fail(path, line.number, "bad range");
            set->ranges.push_back({w[1], {first, last}});
        } else if (w[0] == "images" && w.size() == 2) {
            GroupSource g;
            // Image numbers must lie between 0 and CImageSet::MaxImageNumber.
            if (!numberRange(w[1], g.first, g.last) || g.first < 0 || g.last > ziq::CImageSet::MaxImageNumber)
                return fail(path, line.number, "bad image numbers");
            set->groups.push_back(g);
        } else if (w[0] == "layer" && (w.size() == 4 || w.size() == 6) && !set->groups.empty()) {
            LayerSource l;
            if (!toInt(w[1], l.slot))
                return fail(path, line.number, "bad colour slot");
            l.w = w[2];
            l.h = w[3];
            // The offset is optional and defaults to "0" "0".
            if (w.size() == 6)
                l.ox = w[4], l.oy = w[5];
            set->groups.back().layers.push_back(l);
        } else if (w[0] == "draw" && w.size() >= 2 && !set->groups.empty() && !set->groups.back().layers.empty()) {
            // A draw line belongs to the newest layer of the newest group.
            set->groups.back().layers.back().shapes.push_back({line.number, {w.begin() + 1, w.end()}});
        } else {
            return fail(path, line.number, "cannot read the line");
        }
    }

    for (const SetSource& src : sets) {
        ziq::CImageSet set;
        // Ranges are set before any image is added.
        for (const auto& [name, range] : src.ranges)
            set.setRange(ziq::CString(name.c_str()), range.first, range.second);
        for (const GroupSource& g : src.groups) {
            for (int number = g.first; number <= g.last; ++number) {
                // Overlapping groups fail on their first shared number.
                if (set.getImage(number))
                    return fail(path, 0, "%s: image %d is described twice", src.name.c_str(), number);
                auto* image = set.putImage(number, new ziq::CImage);
                // Layers keep their source order, and each layer receives every scale of the set.
                for (const LayerSource& l : g.layers) {
                    ziq::CImageLayer& layer = image->addLayer();
                    for (double scale : src.scales)
                        if (!compileLayer(layer, l, number - g.first, scale, src.channels, path))
                            return false;
                }
            }
        }
        if (!store(set, outDir + "/Imagesets/" + src.name + ".is"))
            return false;
    }
    return true;
}

} // namespace gfxgen
