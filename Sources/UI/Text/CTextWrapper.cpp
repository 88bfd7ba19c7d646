/*
 * Lays out paragraphs into lines of glyph and image characters. getDisplayText gives the shown
 * text: stars for a password, with the active paragraph's prefix in front. wrapParagraph scans
 * that text once. When isMarkup is set it reads bracket tags for style, line breaks and inline
 * images, and it picks a font for each style. When wrapping is on and a character would pass the
 * available width, it breaks the line at its last space. alignedX places each finished line, and
 * every wrap sets isLayoutChanged and counts in wrapCount.
 */
#include "UI/Text/CTextWrapper.h"

#include "Other/Graphics/CFont.h"
#include "Other/Graphics/CImage.h"
#include "UI/Resources/CImageSetObject.h"

namespace ziq {

// updateFromTextSource puts this in front of disabled dynamic-list items.
char const* const CTextWrapper::DisabledPrefix = "[N/A]";
// A markup paragraph equal to this starts with a line height of 0, so the separator image sets the
// height.
char const* const CTextWrapper::SeparatorLine = "[IMG=is.button#HR:Action]";

CTextWrapper::CTextWrapper(CTextOwner* owner) : ownerView(owner) {}

CTextWrapper::~CTextWrapper()
{
    // Last first, as the paragraphs were built.
    for (int i = paragraphs.getItemCount() - 1; i >= 0; --i)
        paragraphs.erase(i);
}

// An index out of range gives an empty string. For example, the password "abc" with the active
// prefix "> " shows "> ***".
CString CTextWrapper::getDisplayText(int index) const
{
    if (index < 0 || index >= paragraphs.getItemCount())
        return CString();
    CString const& stored = paragraphs[index].text;
    CString shown;
    if (isPassword) {
        // Markup is hidden too: the stars stand for every stored character.
        for (int i = 0; i < stored.getLength(); ++i)
            shown += '*';
    } else {
        shown = stored;
    }
    if (index == activeParagraph && !activeParagraphPrefix.isEmpty())
        return activeParagraphPrefix + shown;
    return shown;
}

// For example, with wrapWidth 200, a right border of 4 and a width of 50, right alignment gives
// 200 − 2 − 4 − 50 = 144, and centring gives 75. Justified lines start at the left border like
// left-aligned ones.
double CTextWrapper::alignedX(double width) const
{
    switch (textAlignment) {
    case AlignLeft:
    case AlignJustify:
        return innerBorderLeft;
    case AlignRight:
        return wrapWidth - 2.0 - innerBorderRight - width;
    default:
        return (wrapWidth - width) * 0.5;
    }
}

namespace {

// Style flags of the markup, saved at each space so that a word scanned
// again after a wrap starts in the style it started in.
struct CStyleFlags {
    bool bold = false;
    bool italic = false;
    bool c1 = false;
    bool c2 = false;
    bool sup = false;
};

// Sets or clears the flag a style tag names; false for any other name.
bool applyStyleTag(CString const& name, CStyleFlags& flags)
{
    static constexpr struct {
        char const* name;
        bool CStyleFlags::*flag;
    } tags[] = {
        {"B", &CStyleFlags::bold}, {"I", &CStyleFlags::italic}, {"C1", &CStyleFlags::c1},
        {"C2", &CStyleFlags::c2},  {"SUP", &CStyleFlags::sup},
    };
    // "/B" clears bold, while a lone "/" is read as a plain name and matches no tag.
    bool const closing = name.getLength() > 1 && name[0] == '/';
    CString const bare = closing ? name.substr(1) : name;
    for (auto const& tag : tags) {
        if (bare == tag.name) {
            flags.*tag.flag = !closing;
            return true;
        }
    }
    return false;
}

// An "IMG=set#image:colour" tag: the image (null when the set is unknown),
// whether it is the separator image, and the colour name.
CImage* findInlineImage(CString const& name, CString& colourName, bool& isSeparator)
{
    CStructArray<CString, 32> parts;
    // The four-character "IMG=" is dropped. Then "set#img:red" splits into "set#img" and "red",
    // and the first part splits again at "#".
    name.substr(4).split(parts, ':', true);
    if (parts.isEmpty())
        return nullptr;
    CStructArray<CString, 32> reference;
    parts[0].split(reference, '#', true);
    if (reference.isEmpty())
        return nullptr;
    CString const imageName = reference.getItemCount() > 1 ? reference[1] : CString();
    CImage* image = CImageSetObject::findImage(reference[0], imageName, true);
    if (!image)
        return nullptr;
    colourName = parts.getItemCount() > 1 ? parts[1] : CString();
    isSeparator = reference[0] == "is.button" && imageName == "HR";
    return image;
}

} // namespace

// Clears the paragraph's lines and colour names and lays them out again. With wrapping on and less
// than one unit of width available, the paragraph is left with no lines at all.
void CTextWrapper::wrapParagraph(int index)
{
    if (index < 0 || index >= paragraphs.getItemCount())
        return;
    CParagraph& paragraph = paragraphs[index];
    paragraph.lines.clear();
    paragraph.colourNames.clear();
    isLayoutChanged = true;
    ++wrapCount;

    double const baseHeight = ascent + descent;
    double const availableWidth = wrapWidth - innerBorderLeft - innerBorderRight;
    if (isWrapped && availableWidth < 1.0)
        return;

    CString const text = getDisplayText(index);
    int const length = text.getLength();
    // Empty text still gets one line, of the base height.
    if (length == 0) {
        CLine& line = paragraph.lines.add();
        line.height = baseHeight + lineHeightModifier;
        line.paragraph = index;
        line.x = alignedX(0.0);
        return;
    }

    // The saved values record the layout state at the last space. A line break rolls back to them.
    CStyleFlags style;
    CStyleFlags savedStyle;
    int lastSpace = 0;
    double savedLineHeight = baseHeight;
    double savedTopOffset = 0.0;
    double savedWidth = 0.0;
    double savedPenX = 0.0;

    CArray<CLine::CCharacter, 32> characters;
    double lineHeight = isMarkup && text == SeparatorLine ? 0.0 : baseHeight;
    double topOffset = 0.0;
    double penX = 0.0;
    double width = 0.0;
    bool separator = false;
    int spaceCount = 0;
    int lineStart = 0;
    // The last space laid out on the line (-1: none): a word that overflows
    // breaks there without searching the line again for every character.
    int lastSpaceSlot = -1;

    // Closes the current line and resets the state for the next one. For justified wrapped lines,
    // the spare width is spread over the spaces: with 200 available, a width of 170 and 3 spaces,
    // each space gets 10 more.
    auto endLine = [&](int next, bool wrapped) {
        if (penX > width)
            width = penX;
        CLine& line = paragraph.lines.add();
        line.characters = characters;
        line.height = lineHeight + lineHeightModifier;
        line.textIndex = lineStart;
        line.paragraph = index;
        line.topOffset = topOffset;
        line.width = width;
        // Separator lines keep a zero x and get no justification.
        if (!separator) {
            line.x = alignedX(width);
            if (textAlignment == AlignJustify && wrapped && spaceCount > 0)
                line.spaceExtra = (availableWidth - width) / spaceCount;
        }
        characters.clear();
        lastSpaceSlot = -1;
        lineHeight = baseHeight;
        topOffset = 0.0;
        penX = 0.0;
        width = 0.0;
        separator = false;
        spaceCount = 0;
        lineStart = next;
    };

    int i = 0;
    // The position one past the end is treated as a newline, so the last line is always closed.
    while (i <= length) {
        int c = i < length ? static_cast<int>(text[i]) : 10;
        if (c == ' ' && i < length) {
            savedLineHeight = lineHeight;
            savedTopOffset = topOffset;
            savedWidth = width;
            savedPenX = penX;
            savedStyle = style;
            lastSpace = i;
            ++spaceCount;
        }
        int colourIndex = -1;
        CImage* image = nullptr;
        double raise = 0.0;
        int next = i + 1;
        bool isText = true;

        if (c == '[' && isMarkup) {
            // A tag holds no "[": the scan stops at the next one, so every
            // character is looked at by one tag at most and a run of "["
            // costs no more than its length.
            int close = -1;
            for (int k = i + 1; k < length && close < 0; ++k) {
                int const t = static_cast<int>(text[k]);
                if (t == '[')
                    break;
                if (t == ']')
                    close = k;
            }
            // A "[" with no "]" before the next "[" or the end stays ordinary text.
            if (close > i) {
                CString const name = text.substr(i + 1, close - i - 1);
                bool recognised = applyStyleTag(name, style);
                // [BR] becomes a newline character, which ends the line below.
                if (!recognised && name == "BR") {
                    c = 10;
                    recognised = true;
                }
                if (!recognised && name.doPatternMatch("IMG=*")) {
                    CString colourName;
                    bool isSeparatorImage = false;
                    image = findInlineImage(name, colourName, isSeparatorImage);
                    if (image) {
                        recognised = true;
                        if (!colourName.isEmpty()) {
                            int found = -1;
                            // Colour names are kept once per paragraph. Each character stores the
                            // position of its name.
                            for (int k = 0; k < paragraph.colourNames.getItemCount() && found < 0; ++k) {
                                if (paragraph.colourNames[k] == colourName)
                                    found = k;
                            }
                            if (found < 0) {
                                found = paragraph.colourNames.getItemCount();
                                paragraph.colourNames.add(colourName);
                            }
                            colourIndex = found;
                        }
                        CImageLayer const* first = image->getFirstLayer();
                        double const h = first ? first->current.imageHeight : 0.0;
                        // The image is centred on the cap height. For example, with capHeight 10
                        // and an image 20 high, raise is −15, and a shorter line grows to 20 with
                        // a top offset of 15 − ascent.
                        raise = -(capHeight + h) * 0.5;
                        if (lineHeight < h) {
                            topOffset = -raise - ascent;
                            lineHeight = h;
                        }
                        if (isSeparatorImage)
                            separator = true;
                    }
                }
                // An unrecognised tag is laid out as text, starting with its "[".
                if (recognised) {
                    isText = false;
                    next = close + 1;
                }
            }
        }

        if (isText) {
            CFont const* font = fontRegular;
            if (style.sup) {
                font = fontSuperscript;
                raise = -capHeight * 0.5;
            } else if (style.bold && style.italic) {
                font = fontBoldItalic;
            } else if (style.bold) {
                font = fontBold;
            } else if (style.italic) {
                font = fontItalic;
            }
            // Characters below 32 or past the font's images have no glyph and are skipped below.
            if (font && c >= 32 && c < font->getImageCount())
                image = font->getImage(c);
        }

        CImageLayer const* layer = image ? image->getFirstLayer() : nullptr;
        // A character with nothing to draw adds no width. Only a newline among them ends a line.
        if (!layer) {
            width = penX;
            if (c == 10)
                endLine(next, false);
            i = next;
            continue;
        }

        // Text advances by its glyph advance and images by their width. Once a separator image is
        // seen, nothing on that line advances.
        double advance = isText ? layer->current.advance : (separator ? 0.0 : layer->current.imageWidth);
        double const newPenX = penX + advance;
        width = newPenX + 1.0;

        // Without wrapping, every character fits.
        bool append = !isWrapped || newPenX <= availableWidth;
        if (!append) {
            // An overflowing space breaks at its own slot. Any other character breaks at the last
            // space laid out, and a space in slot 0 does not count.
            int breakAt = 0;
            if (c == ' ')
                breakAt = characters.getItemCount();
            else if (lastSpaceSlot >= 1)
                breakAt = lastSpaceSlot;
            if (breakAt < 1) {
                append = true; // a word wider than the line stays whole
            } else {
                // The line is cut before the space, and the scan resumes just after that space
                // with the style and sizes saved there. The space is dropped, so it leaves the
                // justify count.
                characters.setItemCount(breakAt);
                next = lastSpace + 1;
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
            CLine::CCharacter& ch = characters.add();
            // Colour slot 2 wins over slot 1 when both tags are open.
            ch.colourSlot = style.c2 ? 2 : (style.c1 ? 1 : 0);
            ch.image = image;
            ch.colourIndex = colourIndex;
            ch.advance = advance;
            ch.isText = isText;
            ch.isSeparator = separator;
            ch.isSpace = c == ' ';
            if (ch.isSpace)
                lastSpaceSlot = characters.getItemCount() - 1;
            ch.textIndex = i;
            // Characters sit on the baseline at ascent, moved up by raise for superscript and
            // images.
            ch.y = raise + ascent;
            penX = newPenX;
        }
        i = next;
    }
}

} // namespace ziq
