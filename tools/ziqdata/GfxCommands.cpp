// gfx-info and gfx-sheet: the graphic data sets (palettes, image sets,
// fonts, brush sets) summarised as text, or drawn on one contact sheet.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "CPngWriter.h"
#include "Core/App/CLocalSettings.h"
#include "Other/Graphics/CBrushSet.h"
#include "Other/Graphics/CFont.h"
#include "Other/Graphics/CPalette.h"
#include "UI/Graphics/CLinearBitmap.h"
#include "UI/Graphics/CRectangle.h"
#include "ziqdata/ZiqDataTool.h"

namespace ziqdata {

namespace {

// The uiScale values at which gfx-info loads image sets, fonts and brush sets. The first value
// also decides when the brush count line is printed.
const double InfoScales[] = {0.8, 1.0, 1.25};

enum class Kind { Palette, ImageSet, Font, Brushes, Unknown };

// The kind comes only from the text after the last '.', compared case-sensitively. So "a.b/c"
// yields ".b/c" and is Unknown, and so is ".PAL".
Kind kindOf(const char* path)
{
    const char* dot = std::strrchr(path, '.');
    if (!dot)
        return Kind::Unknown;
    if (!std::strcmp(dot, ".pal"))
        return Kind::Palette;
    if (!std::strcmp(dot, ".is"))
        return Kind::ImageSet;
    if (!std::strcmp(dot, ".fnt"))
        return Kind::Font;
    if (!std::strcmp(dot, ".bs"))
        return Kind::Brushes;
    return Kind::Unknown;
}

// Loads the set from the bytes with the layers' (or brushes') variant for
// the scale; the bytes must outlive the set.
long loadAt(ziq::CDataSet& set, const ByteBuffer& bytes, double scale)
{
    // loadSet picks each layer's variant from the global LocalSettings.uiScale, so the setting
    // must be changed before the call. Callers save the old value and restore it.
    ziq::LocalSettings.uiScale = scale;
    return set.loadSet(bytes);
}

// Converts to UTF-8 into `keep` and returns keep's buffer, so the pointer is valid only until keep
// is next assigned. Bytes below 0x20 become '?', which keeps a name from breaking a printed line.
const char* utf8(const ziq::CString& text, std::string& keep)
{
    auto bytes = text.convertToUTF8();
    keep.assign(reinterpret_cast<const char*>(bytes.data));
    for (char& c : keep)
        if (static_cast<unsigned char>(c) < 0x20)
            c = '?';
    return keep.c_str();
}

void paletteInfo(const ziq::CPalette& palette)
{
    std::string keep;
    // Counts the colours whose opacity is below 1.0; the comparison adds 0 or 1.
    int seeThrough = 0;
    for (const auto& entry : palette.getColors())
        seeThrough += entry.value.getOpacity() < 1.0;
    std::printf("palette: %d colours (%d see-through), %d groups\n", palette.getColors().getItemCount(), seeThrough,
                palette.getGroups().getItemCount());
    for (const auto& group : palette.getGroups())
        std::printf("group %s: %d members\n", utf8(group.key, keep), group.value);
    // Default is described only when it has a ramp. Its RGB is taken at shade 255.
    if (palette.getDefaultColor().hasRamp()) {
        int r = 0, g = 0, b = 0;
        palette.getDefaultColor().getRGB(r, g, b, 255);
        std::printf("Default at shade 255: %d %d %d, opacity %g\n", r, g, b, palette.getDefaultColor().getOpacity());
    } else {
        std::printf("no colour Default\n");
    }
}

void imageSetInfo(const ziq::CImageSet& set)
{
    std::string keep;
    // first and last stay -1 when the set holds no image. Numbers without an image count neither
    // as images nor for the range.
    int images = 0, layers = 0, first = -1, last = -1;
    int channels[5] = {};
    for (int n = 0; n < set.getImageCount(); ++n) {
        ziq::CImage* image = set.getImage(n);
        if (!image)
            continue;
        ++images;
        first = first < 0 ? n : first;
        last = n;
        layers += image->getLayerCount();
        for (int l = 0; l < image->getLayerCount(); ++l) {
            int c = image->getLayer(l)->current.channels;
            // A channel count outside 0 to 4 falls into bucket 0, and bucket 0 is never printed.
            // So the printed counts can add up to fewer than the layer total.
            ++channels[c >= 0 && c <= 4 ? c : 0];
        }
    }
    std::printf("images: %d, numbers %d to %d, %d layers", images, first, last, layers);
    for (int c = 1; c <= 4; ++c)
        if (channels[c])
            std::printf(", %d of %d channel%s", channels[c], c, c == 1 ? "" : "s");
    std::printf("\nranges: %d\n", set.getRanges().getItemCount());
    for (const auto& range : set.getRanges())
        std::printf("range \"%s\" %d-%d\n", utf8(range.key, keep), range.value.first, range.value.last);
}

// The layer geometry of the first image at each scale.
int imageScales(const ByteBuffer& bytes, bool font)
{
    // Fresh set objects are built for each scale and loaded through one reference: a CFont for
    // fonts, a CImageSet otherwise. A load failure ends the loop with the reported status.
    for (double scale : InfoScales) {
        ziq::CFont asFont;
        ziq::CImageSet asSet;
        ziq::CImageSet& set = font ? asFont : asSet;
        if (long code = loadAt(set, bytes, scale))
            return reportError(code);
        int n = 0;
        // Finds the first image that has a first layer. For a font, image 'A' (65) replaces it
        // whenever the font has an image at that number.
        while (n < set.getImageCount() && !(set.getImage(n) && set.getImage(n)->getFirstLayer()))
            ++n;
        if (font && set.getImage('A'))
            n = 'A';
        // When no image qualifies at this scale, that scale prints nothing and the status stays 0.
        if (n >= set.getImageCount())
            continue;
        const auto* layer = set.getImage(n)->getFirstLayer();
        const auto& d = layer->current;
        std::printf("at %g (variant %g): image %d is %dx%d at %d,%d, cell %dx%d, advance %g\n", scale,
                    layer->getCurrentScale(), n, d.width, d.height, d.offsetX, d.offsetY, d.imageWidth, d.imageHeight,
                    d.advance);
    }
    return 0;
}

int gfxInfo(char** args)
{
    ByteBuffer bytes;
    if (long code = readWholeFile(args[0], bytes))
        return reportError(code);
    // The scale is saved because every loadAt below changes the global setting. It is put back
    // before the function returns its status.
    const double saved = ziq::LocalSettings.uiScale;
    int status = 0;
    switch (kindOf(args[0])) {
    case Kind::Palette: {
        ziq::CPalette palette;
        if (long code = loadAt(palette, bytes, 1.0))
            return reportError(code);
        paletteInfo(palette);
        break;
    }
    case Kind::ImageSet: {
        ziq::CImageSet set;
        if (long code = loadAt(set, bytes, 1.0))
            return reportError(code);
        std::printf("image set: %d bytes\n", bytes.getSize());
        imageSetInfo(set);
        status = imageScales(bytes, false);
        break;
    }
    case Kind::Font: {
        ziq::CFont font;
        if (long code = loadAt(font, bytes, 1.0))
            return reportError(code);
        // Glyphs are the image numbers that have an image. first and last stay -1 for a font with
        // none.
        int first = -1, last = -1, glyphs = 0;
        for (int n = 0; n < font.getImageCount(); ++n)
            if (font.getImage(n)) {
                first = first < 0 ? n : first;
                last = n;
                ++glyphs;
            }
        std::printf("font: ascent %d, descent %d, internal leading %d; %d glyphs from %d to %d\n", font.ascent,
                    font.descent, font.internalLeading, glyphs, first, last);
        status = imageScales(bytes, true);
        break;
    }
    case Kind::Brushes: {
        // The brush set is loaded again at each scale, and each brush is printed once per scale.
        // The brush count line appears only on the first pass.
        for (double scale : InfoScales) {
            ziq::CBrushSet set;
            if (long code = loadAt(set, bytes, scale))
                return reportError(code);
            if (scale == InfoScales[0])
                std::printf("brush set: %d brushes\n", set.getBrushCount());
            for (int i = 0; i < set.getBrushCount(); ++i) {
                const ziq::CBrush* b = set.getBrush(i);
                // A stamp is square, so getStampSize is printed both as width and as height. The
                // byte count comes from expectedStampBytes with the brush's sub-pixel bits and
                // stamp size.
                std::printf("at %g: brush %d width %g, %d sub-pixel bits: stamp %dx%d, centre %g, %lld stamp bytes\n",
                            scale, i, b->getWidth(), b->getSubPixelBits(), b->getStampSize(), b->getStampSize(),
                            b->getCentre(), ziq::CBrush::expectedStampBytes(b->getSubPixelBits(), b->getStampSize()));
            }
        }
        break;
    }
    case Kind::Unknown:
        // An unknown kind sets a failing status, but the scale is still restored below.
        status = reportProblem("%s: name a graphic data set .pal, .is, .fnt or .bs", args[0]);
        break;
    }
    ziq::LocalSettings.uiScale = saved;
    return status;
}

// ---- contact sheet ----

// The bitmap as an 8-bit RGB PNG.
long writePng(const char* path, const ziq::CLinearBitmap& bitmap)
{
    // Copies the first three bytes of every pixel, row by row, into a tightly packed buffer of
    // w*h*3 bytes. For example, a 2x1 bitmap gives 6 bytes. That buffer is then encoded as a
    // 3-channel image.
    const int w = bitmap.getWidth(), h = bitmap.getHeight();
    std::vector<unsigned char> rgb;
    rgb.reserve(size_t(h) * size_t(w) * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = bitmap.getPixel(x, y);
            rgb.insert(rgb.end(), p, p + 3);
        }
    }
    const std::vector<uint8_t> png = ziq::CPngWriter::encode(rgb.data(), w, h, 3, 9);
    // writeWholeFile takes the length as an int.
    return writeWholeFile(path, png.data(), static_cast<int>(png.size()));
}

// Drawing state for the contact sheet: the target bitmap, the clip rectangle for text, and the
// palette that colour names are looked up in. palette must point at a loaded palette before
// colour, fill or text is called.
struct Sheet {
    ziq::CLinearBitmap bitmap;
    ziq::CRectangleInt clip;
    const ziq::CPalette* palette = nullptr;

    // Looks the name up in the current palette, so the same name can give a different colour after
    // palette is switched.
    const ziq::CColor* colour(const char* name) const { return palette->findColor(name, 0.0); }

    void fill(int x, int y, int w, int h, const char* name)
    {
        // Fills the rectangle with the named colour, passing 255 and 1.0 to drawFilledRect.
        bitmap.drawFilledRect({x, y, w, h}, colour(name), 255, 1.0);
    }

    // Returns the pen position after the text.
    int text(const ziq::CFont& font, int x, int baseline, const std::u32string& s, const char* name)
    {
        // Each code point is drawn as the glyph of that number. A glyph with no image or no first
        // layer falls back to '?'. If the font has no '?' either, the character is skipped without
        // moving the pen. The pen advances by the layer's advance, truncated to an int.
        for (char32_t c : s) {
            ziq::CImage* glyph = font.getImage(static_cast<int>(c));
            if (!glyph || !glyph->getFirstLayer())
                glyph = font.getImage('?');
            if (!glyph)
                continue;
            const ziq::CImageLayer* layer = glyph->getFirstLayer();
            bitmap.drawImageLayer(layer, x, baseline, clip, colour(name), 1.0, false);
            x += static_cast<int>(layer->current.advance);
        }
        return x;
    }
};

// The colour of each slot of a set's layers: the names its views would use.
void slotColours(const std::string& set, const char* (&names)[4])
{
    // These defaults hold for any set not named below. Index i is the colour for layers whose
    // colorSlot is i.
    names[0] = "Button";
    names[1] = "ButtonBorder_Hover";
    names[2] = "Indicator";
    names[3] = "ButtonText";
    // rfind(..., 0) == 0 is a prefix test, so "shadow", "shadowhard" and "shadowknob" all take
    // Shadow.
    if (set == "knob")
        names[0] = "Knob", names[1] = "KnobRing", names[2] = "KnobIndicator";
    else if (set == "palicon")
        names[0] = "PalIconMilitary", names[1] = "PalIconMilitaryOuter", names[2] = "PalIconMilitaryInner",
        names[3] = "PalIconMilitaryText";
    else if (set.rfind("shadow", 0) == 0)
        names[0] = "Shadow";
    else if (set == "globallight")
        names[0] = "GlobalLight";
    else if (set == "texture")
        names[0] = "Texture";
    else if (set == "frame" || set == "statusbar" || set == "groupcaption")
        names[0] = "Caption", names[1] = "PanelBorder";
    else if (set == "editbox" || set == "instancename")
        names[0] = "EditBox", names[1] = "EditBoxBorder";
}

// Loads 5 palettes, 26 image sets and 10 fonts from fixed names under GFX-DIR, all at scale 1.0.
// It lays the image sets out row by row, adds one block of font lines per palette, and writes the
// sheet as a PNG.
int gfxSheet(char** args)
{
    const std::string dir = args[0];
    const char* const palettes[] = {"Military", "Default", "Red", "Blue", "Green"};
    const char* const sets[] = {"button",    "buttonab",    "buttonreal",  "checkbox",     "close",      "csurface",
                                "editbox",   "frame",       "globallight", "groupcaption", "history",    "instancename",
                                "knob",      "listoutline", "palicon",     "popup",        "popup2",     "quarmel",
                                "ruler",     "screenshots", "scroller",    "shadow",       "shadowhard", "shadowknob",
                                "statusbar", "texture"};
    const char* const fonts[] = {"base",       "base_b", "micro",   "micro_b", "micro-sm",
                                 "micro-sm_b", "small",  "small_b", "title",   "title_b"};
    const double saved = ziq::LocalSettings.uiScale;
    ziq::LocalSettings.uiScale = 1.0;

    // Everything stays loaded while drawing: layers point into the bytes.
    std::vector<ByteBuffer> files(5 + 26 + 10);
    // The sizes here and the 5 + 26 + 10 buffers must match the name arrays above and the loop
    // bounds below. f walks the buffers in load order.
    std::vector<ziq::CPalette> pals(5);
    std::vector<ziq::CImageSet> imageSets(26);
    std::vector<ziq::CFont> fontSets(10);
    // If the file cannot be read, its code is returned and loadSet is not called.
    auto load = [&](ziq::CDataSet& set, ByteBuffer& bytes, const std::string& path) {
        long code = readWholeFile(path.c_str(), bytes);
        return code ? code : set.loadSet(bytes);
    };
    int f = 0;
    for (int i = 0; i < 5; ++i)
        if (long code = load(pals[i], files[f++], dir + "/Palettes/" + palettes[i] + ".pal"))
            return reportError(code);
    for (int i = 0; i < 26; ++i)
        if (long code = load(imageSets[i], files[f++], dir + "/Imagesets/" + sets[i] + ".is"))
            return reportError(code);
    for (int i = 0; i < 10; ++i)
        if (long code = load(fontSets[i], files[f++], dir + "/Fonts/" + fonts[i] + ".fnt"))
            return reportError(code);

    // Image sets: one row each, wrapped at the sheet's width.
    const int width = 1400, margin = 8, labelWidth = 110;
    // Stretchable images (a slider's pit runs 2048 pixels) show their
    // first corner only, so that every set still fits the sheet.
    const int64_t previewMax = 256;
    // set and image index into imageSets. w and h are the capped preview size, and isCropped tells
    // the drawing pass to clip to that box.
    struct Placed {
        int set, image, x, y;
        bool isCropped;
        int w, h;
    };
    std::vector<Placed> placed;
    // Sizes add up in 64 bits: images that state far offsets must meet the
    // bound below, not overflow on the way.
    int64_t y = margin;
    // Each set starts a new row at x = 110 with a minimum row height of 16. For images 300 pixels
    // wide (capped to 256), x runs 110, 370, 630, 890. The fifth would end at 1150 + 256 = 1406 >
    // 1392, so it wraps to the next row.
    for (int s = 0; s < 26; ++s) {
        int64_t x = labelWidth, rowHeight = 16;
        for (int n = 0; n < imageSets[s].getImageCount(); ++n) {
            ziq::CImage* image = imageSets[s].getImage(n);
            if (!image || !image->getFirstLayer())
                continue;
            int64_t w = 0, h = 0;
            // An image's extent is the largest width or height plus positive offset over all its
            // layers. Negative offsets never shrink it.
            for (int l = 0; l < image->getLayerCount(); ++l) {
                const auto& d = image->getLayer(l)->current;
                w = std::max<int64_t>(w, int64_t(d.width) + std::max(d.offsetX, 0));
                h = std::max<int64_t>(h, int64_t(d.height) + std::max(d.offsetY, 0));
            }
            bool const isCropped = w > previewMax || h > previewMax;
            w = std::min(w, previewMax);
            h = std::min(h, previewMax);
            if (x + w > width - margin) {
                x = labelWidth;
                y += rowHeight + 4;
                rowHeight = 16;
            }
            // Once y passes MaxExtent, the rest of this set's images are skipped. The height check
            // after the loop then refuses the sheet.
            if (y > ziq::CLinearBitmap::MaxExtent)
                break;
            placed.push_back({s, n, int(x), int(y), isCropped, int(w), int(h)});
            x += w + 4;
            rowHeight = std::max(rowHeight, h);
        }
        // Sets are 8 pixels apart, after their tallest row.
        y += rowHeight + 8;
    }
    // Each palette's font block is 10 lines of 24 pixels plus 16, which is 256 pixels.
    const int fontBlock = 10 * 24 + 16;
    // The check runs in 64 bits, before the height is narrowed to int below. The scale is restored
    // on this early exit.
    if (y + 5 * fontBlock > ziq::CLinearBitmap::MaxExtent) {
        ziq::LocalSettings.uiScale = saved;
        std::fprintf(stderr,
                     "ziqdata: the sheet would be more than %d pixels high: an image set states images "
                     "too large or too far out\n",
                     ziq::CLinearBitmap::MaxExtent);
        return 1;
    }
    const int setsHeight = int(y);
    const int height = setsHeight + 5 * fontBlock;

    Sheet sheet;
    if (long code = sheet.bitmap.resize(width, height)) {
        ziq::LocalSettings.uiScale = saved;
        return reportError(code);
    }
    sheet.clip = {0, 0, width, height};
    sheet.palette = &pals[0];
    // Only the image-set area gets the Background colour of the first palette. Each font block
    // fills its own area later.
    sheet.fill(0, 0, width, setsHeight, "Background");
    // Each label sits at the y of its set's first placed image, with the baseline 13 below it. A
    // set with no placed image gets no label. The names are ASCII, so widening each byte to a code
    // point is enough.
    for (int s = 0; s < 26; ++s) {
        const Placed* first = nullptr;
        for (const Placed& p : placed)
            if (p.set == s && !first)
                first = &p;
        if (first)
            sheet.text(fontSets[0], margin, first->y + 13, std::u32string(sets[s], sets[s] + std::strlen(sets[s])),
                       "PanelText");
    }
    for (const Placed& p : placed) {
        const char* names[4];
        slotColours(sets[p.set], names);
        ziq::CImage* image = imageSets[p.set].getImage(p.image);
        for (int l = 0; l < image->getLayerCount(); ++l) {
            const ziq::CImageLayer* layer = image->getLayer(l);
            // A colorSlot outside 0 to 3 uses slot 0's colour.
            int slot = layer->colorSlot >= 0 && layer->colorSlot < 4 ? layer->colorSlot : 0;
            // A cropped image is clipped to its preview box, so only its top-left corner shows.
            // Other images clip to the whole sheet.
            ziq::CRectangleInt const clip = p.isCropped ? ziq::CRectangleInt{p.x, p.y, p.w, p.h} : sheet.clip;
            sheet.bitmap.drawImageLayer(layer, p.x, p.y, clip, sheet.colour(names[slot]), 1.0, false);
        }
    }

    // A line of each font in each palette.
    const std::u32string sample = U"Quendralux 0.25 s \u2013 Pre-delay 12 ms, Damp 4.5 kHz, \u00b112 dB, 100% "
                                  U"\u00c5\u00e9\u00f1\u00fc\u00df \u2206 \u20ac \u2026 ABCDEFGHIJKLM abcdefghijklm";
    // One block per palette follows the sets. Each block has one line per font, drawn in that
    // palette's colours.
    y = setsHeight;
    for (int p = 0; p < 5; ++p) {
        sheet.palette = &pals[p];
        sheet.fill(0, y, width, fontBlock, "Panel");
        sheet.fill(0, y, width, 2, "PanelBorder");
        // The first baseline is 22 below the block's top, and each following font moves down 24.
        int baseline = y + 22;
        for (int i = 0; i < 10; ++i) {
            std::string label = std::string(palettes[p]) + " " + fonts[i] + ":";
            int x = sheet.text(fontSets[0], margin, baseline, std::u32string(label.begin(), label.end()), "Indicator");
            // The sample starts 8 pixels past the label, but never before x = 180. The "_b" fonts
            // sit at odd indexes and are drawn in TitleText.
            sheet.text(fontSets[i], std::max(x + 8, 180), baseline, sample, i % 2 ? "TitleText" : "PanelText");
            baseline += 24;
        }
        y += fontBlock;
    }

    // The scale is restored whether or not the PNG was written.
    long code = writePng(args[1], sheet.bitmap);
    ziq::LocalSettings.uiScale = saved;
    return code ? reportError(code) : 0;
}

} // namespace

extern const Command GfxInfoCommand = {"gfx-info", "FILE",
                                       "summarises a graphic data set: palette (.pal), image set (.is), font (.fnt) "
                                       "or brush set (.bs)",
                                       1, gfxInfo};
extern const Command GfxSheetCommand = {"gfx-sheet", "GFX-DIR OUT.png",
                                        "draws every image set and a line of each font in each palette of the "
                                        "generated graphic data in GFX-DIR (build/gfx) into a PNG",
                                        2, gfxSheet};

} // namespace ziqdata
