// Bitmap fonts: the outline fonts rasterised by FreeType at each scale.
#include <cmath>
#include <cstdint>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "Other/Graphics/CFont.h"
#include "gfxgen/GfxGen.h"

namespace gfxgen {

namespace {

// One "font" line: the output name, the outline file under fontDir, the em size before scaling,
// and ascent, descent and leading copied into the font.
struct FontSource {
    int line = 0;
    std::string file, outline;
    double em = 0;
    int ascent = 0, descent = 0, leading = 0;
};

// Each call sets the face's size again, so successive calls for different scales can share one
// face, and each call adds one rendering to the glyph's layer.
bool drawGlyph(FT_Face face, unsigned code, double em, ziq::CImageLayer& layer, double scale, const std::string& name)
{
    // The size is in 26.6 fixed point at 72 dpi, so one point is one pixel: em 12 at scale 2 gives
    // 24 pixels, passed as 1536.
    if (FT_Set_Char_Size(face, 0, FT_F26Dot6(std::lround(em * scale * 64)), 72, 72))
        return fail(name, 0, "cannot size the outline font");
    FT_UInt index = FT_Get_Char_Index(face, code);
    // Glyph index 0 means the face has no glyph for the code.
    if (!index)
        return fail(name, 0, "the outline font has no glyph for U+%04X", code);
    // Light hinting snaps rows only: crisp baselines, true advances.
    if (FT_Load_Glyph(face, index, FT_LOAD_TARGET_LIGHT) || FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL))
        return fail(name, 0, "cannot render U+%04X", code);
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    // The mode check is skipped for empty bitmaps such as a space, which have no pixels to read.
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && bitmap.rows * bitmap.width > 0)
        return fail(name, 0, "U+%04X is not a grey bitmap", code);
    const int w = static_cast<int>(bitmap.width), h = static_cast<int>(bitmap.rows);
    // Four bytes per pixel, with bytes 1 and 2 left at zero.
    std::vector<uint8_t> raster(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &raster[(size_t(y) * w + x) * 4];
            p[0] = 255; // the glyph takes the text colour's last shade
            // Rows are stepped by pitch rather than width because FreeType rows may be padded; the
            // grey coverage becomes alpha.
            p[3] = bitmap.buffer[y * bitmap.pitch + x];
        }
    // An empty glyph passes no raster but still carries its advance. bitmap_top counts up from the
    // baseline, so it is negated, and the 26.6 advance is divided by 64 to give pixels.
    layer.compile(0, w > 0 && h > 0 ? raster.data() : nullptr, w, h, 32, face->glyph->bitmap_left,
                  -face->glyph->bitmap_top, 0, 0, face->glyph->advance.x / 64.0, 1, scale);
    return true;
}

} // namespace

// All lines are parsed before FreeType starts, so every font gets every listed code, wherever the
// codes lines sit relative to the font lines.
bool buildFonts(const std::string& sourceDir, const std::string& fontDir, const std::string& outDir)
{
    const std::string path = sourceDir + "/Fonts/Fonts.txt";
    std::vector<Line> lines;
    if (!readLines(path, lines))
        return false;
    std::vector<FontSource> fonts;
    std::vector<unsigned> codes;
    for (const Line& line : lines) {
        const auto& w = line.words;
        if (w[0] == "font" && w.size() == 7) {
            FontSource f;
            f.line = line.number;
            f.file = w[1];
            f.outline = w[2];
            if (!toDouble(w[3], f.em) || f.em < 4 || f.em > 200 || !toInt(w[4], f.ascent) || !toInt(w[5], f.descent) ||
                !toInt(w[6], f.leading))
                return fail(path, line.number, "bad font line");
            fonts.push_back(f);
        } else if (w[0] == "codes") {
            // Each word is either a single code or a "first-last" range.
            for (size_t i = 1; i < w.size(); ++i) {
                int first = 0, last = 0;
                size_t dash = w[i].find('-');
                bool ok = dash == std::string::npos
                              ? toInt(w[i], first) && toInt(w[i], last)
                              : toInt(w[i].substr(0, dash), first) && toInt(w[i].substr(dash + 1), last);
                // Codes must rise strictly across words and lines, which keeps the list sorted and
                // free of duplicates: "32-126 160" passes, while "65 40" fails.
                if (!ok || first < 32 || last < first || last > 0xFFFF ||
                    (!codes.empty() && unsigned(first) <= codes.back()))
                    return fail(path, line.number, "code points must rise from 32");
                for (int c = first; c <= last; ++c)
                    codes.push_back(unsigned(c));
            }
        } else {
            return fail(path, line.number, "cannot read the line");
        }
    }

    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library))
        return fail(path, 0, "cannot start FreeType");
    // ok records the first failure; every break leads on to FT_Done_FreeType.
    bool ok = true;
    for (const FontSource& f : fonts) {
        FT_Face face = nullptr;
        const std::string outline = fontDir + "/" + f.outline;
        if (FT_New_Face(library, outline.c_str(), 0, &face)) {
            ok = fail(path, f.line, "cannot open the outline font %s", outline.c_str());
            break;
        }
        ziq::CFont font;
        font.ascent = f.ascent;
        font.descent = f.descent;
        font.internalLeading = f.leading;
        for (unsigned code : codes) {
            auto* image = font.putImage(int(code), new ziq::CImage);
            ziq::CImageLayer& layer = image->addLayer();
            // Each scale adds its rendering to the same layer, and the first failure stops both
            // loops.
            for (double scale : Scales)
                if (!(ok = drawGlyph(face, code, f.em, layer, scale, outline)))
                    break;
            if (!ok)
                break;
        }
        // The face is released before storing, including after a failed glyph.
        FT_Done_Face(face);
        // Fonts already written stay on disk when a later font fails.
        if (!ok || !(ok = store(font, outDir + "/Fonts/" + f.file + ".fnt")))
            break;
    }
    FT_Done_FreeType(library);
    return ok;
}

} // namespace gfxgen
