// The wrapper's one-pass scans against a plain transcription of the layout
// loop that searches for every "]" and, on every overflow, back through
// the line for its last space: random markup, random widths, the same
// lines.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Other/Graphics/CFont.h"
#include "Other/Graphics/CImage.h"
#include "UI/Resources/CImageSetObject.h"
#include "UI/Text/CTextWrapper.h"
#include "UI/Text/TextTestSupport.h"

using namespace ziq;
using namespace ziqtest;

namespace {

// One laid-out line reduced to what the wrapper and the plain layout must agree on; the defaulted
// == compares every field exactly, doubles included, so both paths must do the same arithmetic.
struct ScanTestLine {
    std::vector<int> textIndexes;
    // 0 for plain text, 1 inside [C1], 2 inside [C2]; [C2] takes precedence where both are open.
    std::vector<int> colourSlots;
    std::vector<bool> isText;
    int textIndex = 0;
    double x = 0.0, width = 0.0, height = 0.0, spaceExtra = 0.0, topOffset = 0.0;
    bool operator==(ScanTestLine const&) const = default;
};

struct ScanTestStyle {
    // The open markup flags; the scan saves and restores the whole struct when it rolls a line
    // back to its last space.
    bool bold = false, italic = false, c1 = false, c2 = false, sup = false;
};

bool scanTestStyleTag(std::string const& name, ScanTestStyle& s)
{
    // A lone "/" is not a closing tag: it is looked up bare, matches nothing, and "[/]" stays
    // text.
    bool const closing = name.size() > 1 && name[0] == '/';
    std::string const bare = closing ? name.substr(1) : name;
    bool* flag = bare == "B"     ? &s.bold
                 : bare == "I"   ? &s.italic
                 : bare == "C1"  ? &s.c1
                 : bare == "C2"  ? &s.c2
                 : bare == "SUP" ? &s.sup
                                 : nullptr;
    // Unknown names return false with the style untouched, so the caller can go on to try BR and
    // IMG=.
    if (!flag)
        return false;
    *flag = !closing;
    return true;
}

// Pieces of "IMG=set#image:colour" without the empty ones, as the wrapper
// splits them.
std::vector<std::string> scanTestSplit(std::string const& text, char at)
{
    std::vector<std::string> out;
    std::string piece;
    // Appending the separator flushes the last piece. Runs of separators give no empty pieces, so
    // "a::b" split at ':' gives {"a","b"}, and empty text gives none.
    for (char c : text + at) {
        if (c != at) {
            piece += c;
        } else if (!piece.empty()) {
            out.push_back(piece);
            piece.clear();
        }
    }
    return out;
}

// The layout loop written plainly: the tag's end searched from every "["
// (a "[" before it makes no tag), the line searched back for its last
// space on every overflow.
std::vector<ScanTestLine> plainLayout(CTextWrapper& w, std::string const& text)
{
    std::vector<ScanTestLine> lines;
    // With the fixture font this is 11 + 3 = 14.
    double const baseHeight = w.ascent + w.descent;
    double const availableWidth = w.wrapWidth - w.innerBorderLeft - w.innerBorderRight;
    auto alignedX = [&](double width) {
        switch (w.textAlignment) {
        case CTextWrapper::AlignLeft:
        case CTextWrapper::AlignJustify:
            return w.innerBorderLeft;
        case CTextWrapper::AlignRight:
            return w.wrapWidth - 2.0 - w.innerBorderRight - width;
        default:
            return (w.wrapWidth - width) * 0.5;
        }
    };
    struct Ch {
        int textIndex, colourSlot;
        bool isText, isSpace;
    };
    std::vector<Ch> chars;
    ScanTestStyle style, savedStyle;
    // lastSpace and the saved values hold the state just before the latest space, so a break can
    // roll the line back to it.
    int lastSpace = 0, spaceCount = 0, lineStart = 0;
    double savedLineHeight = baseHeight, savedTopOffset = 0.0, savedWidth = 0.0, savedPenX = 0.0;
    double lineHeight = baseHeight, topOffset = 0.0, penX = 0.0, width = 0.0;
    auto endLine = [&](int next, bool wrapped) {
        if (penX > width)
            width = penX;
        ScanTestLine line;
        for (Ch const& c : chars) {
            line.textIndexes.push_back(c.textIndex);
            line.colourSlots.push_back(c.colourSlot);
            line.isText.push_back(c.isText);
        }
        line.height = lineHeight + w.lineHeightModifier;
        line.textIndex = lineStart;
        line.topOffset = topOffset;
        line.width = width;
        line.x = alignedX(width);
        // Only a line ended by a wrap is justified; a line ended by a line feed or the end of text
        // keeps spaceExtra 0. For example, 70 available, 51 wide and one space give 19.
        if (w.textAlignment == CTextWrapper::AlignJustify && wrapped && spaceCount > 0)
            line.spaceExtra = (availableWidth - width) / spaceCount;
        lines.push_back(line);
        chars.clear();
        lineHeight = baseHeight;
        topOffset = penX = width = 0.0;
        spaceCount = 0;
        // The next line's textIndex is where the scan resumes, which is after the space it broke
        // at.
        lineStart = next;
    };
    int const length = int(text.size());
    int i = 0;
    // One step past the end reads as a line feed, so the text always ends a line and empty text
    // still gives one empty line.
    while (i <= length) {
        int c = i < length ? static_cast<unsigned char>(text[size_t(i)]) : 10;
        // The state is saved before the space is handled, so a break here restores the line as it
        // stood without the space.
        if (c == ' ' && i < length) {
            savedLineHeight = lineHeight;
            savedTopOffset = topOffset;
            savedWidth = width;
            savedPenX = penX;
            savedStyle = style;
            lastSpace = i;
            ++spaceCount;
        }
        CImage* image = nullptr;
        int next = i + 1;
        bool isText = true;
        if (c == '[') {
            size_t const close = text.find(']', size_t(i) + 1);
            size_t const open = text.find('[', size_t(i) + 1);
            // A tag needs a "]" with no "[" before it. In "[[B]x" the first "[" finds "[" at 1
            // before "]" at 3 and stays text, and "[B]" is then read from index 1.
            if (close != std::string::npos && (open == std::string::npos || open > close)) {
                std::string const name = text.substr(size_t(i) + 1, close - size_t(i) - 1);
                bool recognised = scanTestStyleTag(name, style);
                // [BR] acts as a line feed: it ends the line unwrapped, and the scan resumes after
                // its "]".
                if (!recognised && name == "BR") {
                    c = 10;
                    recognised = true;
                }
                if (!recognised && name.rfind("IMG=", 0) == 0) {
                    // "is.button#Dot:x" splits into {"is.button#Dot","x"} and then
                    // {"is.button","Dot"}. A missing image name is passed as "".
                    std::vector<std::string> const parts = scanTestSplit(name.substr(4), ':');
                    std::vector<std::string> const ref =
                        parts.empty() ? std::vector<std::string>() : scanTestSplit(parts[0], '#');
                    if (!ref.empty())
                        image = CImageSetObject::findImage(CString(ref[0].c_str()),
                                                           CString(ref.size() > 1 ? ref[1].c_str() : ""), true);
                    // If no image comes back, the tag is not recognised and its characters are
                    // laid out one by one as text.
                    if (image) {
                        recognised = true;
                        double const h = image->getFirstLayer()->current.imageHeight;
                        // Only an image taller than the line so far raises it. topOffset centres
                        // the image on the cap height: an image 20 high with cap height 9 and
                        // ascent 11 gives (9 + 20) / 2 - 11 = 3.5.
                        if (lineHeight < h) {
                            topOffset = (w.capHeight + h) * 0.5 - w.ascent;
                            lineHeight = h;
                        }
                    }
                }
                if (recognised) {
                    isText = false;
                    next = int(close) + 1;
                }
            }
        }
        if (isText) {
            // Superscript overrides bold and italic; bold and italic together pick the bold-italic
            // font.
            CFont const* font = style.sup                    ? w.fontSuperscript
                                : style.bold && style.italic ? w.fontBoldItalic
                                : style.bold                 ? w.fontBold
                                : style.italic               ? w.fontItalic
                                                             : w.fontRegular;
            // Codes under 32, the line feed among them, and codes past the font's image count get
            // no glyph.
            if (font && c >= 32 && c < font->getImageCount())
                image = font->getImage(c);
        }
        CImageLayer const* layer = image ? image->getFirstLayer() : nullptr;
        // A character without a glyph takes no room and is not recorded. It drops the +1 that the
        // last glyph left on width, and it ends the line only if it is a line feed.
        if (!layer) {
            width = penX;
            if (c == 10)
                endLine(next, false);
            i = next;
            continue;
        }
        double const advance = isText ? layer->current.advance : layer->current.imageWidth;
        double const newPenX = penX + advance;
        // The +1 survives only on a line that a wrap cuts right after this glyph.
        width = newPenX + 1.0;
        // Unwrapped text breaks only at line feeds and [BR].
        bool append = !w.isWrapped || newPenX <= availableWidth;
        if (!append) {
            int breakAt = 0;
            // An overflowing space breaks the line right before itself and is dropped.
            if (c == ' ') {
                breakAt = int(chars.size());
            } else {
                // A space at index 0 is not a break point, since breaking there would leave an
                // empty line.
                for (int k = int(chars.size()) - 1; k >= 1 && breakAt == 0; --k) {
                    if (chars[size_t(k)].isSpace)
                        breakAt = k;
                }
            }
            // With no space to break at, the glyph overflows the line, as a word wider than the
            // line does.
            if (breakAt < 1) {
                append = true;
            } else {
                chars.resize(size_t(breakAt));
                // Scanning resumes just after the space, with everything rolled back to before it,
                // style included. A tag inside the rescanned word is therefore applied again only
                // when the scan reaches it.
                next = lastSpace + 1;
                // The space the line broke at no longer counts towards justification.
                --spaceCount;
                lineHeight = savedLineHeight;
                topOffset = savedTopOffset;
                width = savedWidth;
                penX = savedPenX;
                style = savedStyle;
                endLine(next, true);
            }
        }
        if (append) {
            chars.push_back({i, style.c2 ? 2 : (style.c1 ? 1 : 0), isText, c == ' '});
            penX = newPenX;
        }
        i = next;
    }
    return lines;
}

class TextWrapperScan : public TextFixture {};

} // namespace

TEST_F(TextWrapperScan, OnePassLayoutMatchesThePlainOne)
{
    // The fixed seed makes any failing round reproducible from its printed number.
    std::mt19937 rng(101);
    // Words, spaces, tags whole and broken, images known and not.
    char const* const pieces[] = {"a",
                                  "bb",
                                  "cccc",
                                  " ",
                                  " ",
                                  "[",
                                  "]",
                                  "[B]",
                                  "[/B]",
                                  "[I]",
                                  "[C1]",
                                  "[/C1]",
                                  "[BR]",
                                  "[SUP]",
                                  "[/SUP]",
                                  "[IMG=",
                                  ":",
                                  "is.button#Dot",
                                  "[IMG=is.button#Arrow]",
                                  "[IMG=is.button#Dot:x]",
                                  "wwwwwwwwwwww"};
    CTextWrapper::ETextAlignment const aligns[] = {CTextWrapper::AlignLeft, CTextWrapper::AlignJustify,
                                                   CTextWrapper::AlignRight, CTextWrapper::AlignCenter};
    // Every fifth round is unwrapped, and the alignment cycles through all four values.
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        int const count = std::uniform_int_distribution<int>(0, 24)(rng);
        for (int k = 0; k < count; ++k)
            text += pieces[std::uniform_int_distribution<size_t>(0, std::size(pieces) - 1)(rng)];
        CTextWrapper w(&owner);
        ASSERT_EQ(w.setFontObject(fontObject), 0);
        w.setInnerBorder(2.0, 0.0, 4.0, 0.0);
        w.setWrapWidth(std::uniform_int_distribution<int>(20, 160)(rng));
        w.setIsWrapped(round % 5 != 0);
        w.setTextAlignment(aligns[round % 4]);
        w.addParagraph(CString(text.c_str()));
        CTextWrapper::CParagraph* p = w.getParagraph(0);
        std::vector<ScanTestLine> got;
        for (int l = 0; l < p->lines.getItemCount(); ++l) {
            auto const& line = p->lines[l];
            ScanTestLine out;
            for (int k = 0; k < line.characters.getItemCount(); ++k) {
                out.textIndexes.push_back(line.characters[k].textIndex);
                out.colourSlots.push_back(line.characters[k].colourSlot);
                out.isText.push_back(line.characters[k].isText);
            }
            out.textIndex = line.textIndex;
            out.x = line.x;
            out.width = line.width;
            out.height = line.height;
            out.spaceExtra = line.spaceExtra;
            out.topOffset = line.topOffset;
            got.push_back(out);
        }
        // The check stops at the first mismatch and prints the round and the text that produced
        // it.
        ASSERT_TRUE(got == plainLayout(w, text)) << "round " << round << ": \"" << text << "\"";
    }
}
