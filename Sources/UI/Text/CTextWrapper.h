#pragma once
// Markup paragraphs laid out into wrapped lines of glyphs and inline images,
// for five font styles, a wrap width and an alignment. Paragraphs are
// re-wrapped lazily: changes only mark what is due, `update` does the work
// and every reader calls it first.
//
// Markup: [B] [I] [C1] [C2] [SUP] with their closing forms, [BR], and
// [IMG=set#image:colour]. Anything else in brackets is plain text, and so
// is a "[" followed by another before its "]". A wrapper set to plain
// text (setIsMarkup(false)) shows every text as it stands: no tags, no
// disabled prefix, no separator line.
#include "Core/Containers/CArray.h"
#include "Core/Containers/CMap.h"
#include "Core/Text/CString.h"

namespace ziq {

class CFont;
class CFontObject;
class CImage;
class CTextOwner;

class CTextWrapper {
public:
    enum ETextAlignment : int32_t { AlignCenter = 0, AlignLeft = 1, AlignRight = 2, AlignJustify = 3 };
    enum ETextAlignmentV : int32_t { AlignVCenter = 0, AlignVTop = 1 };

    // A list item text starting with it is disabled.
    static char const* const DisabledPrefix;
    // A paragraph showing exactly this is a separator line.
    static char const* const SeparatorLine;

    class CLine {
    public:
        struct CCharacter {
            int colourSlot = 0;      // 0 text colour, 1 first accent, 2 second accent
            CImage* image = nullptr; // glyph or inline image; not owned
            int colourIndex = -1;    // into the paragraph's colourNames
            double advance = 0.0;
            bool isText = true;
            bool isSeparator = false;
            bool isSpace = false;
            int textIndex = 0; // in the display text; an image's "["
            double y = 0.0;    // glyph origin below the line's top
        };

        CArray<CCharacter, 32> characters;
        double height = 0.0;
        CLine* next = nullptr; // across paragraphs
        int textIndex = 0;     // where the line's scan began
        int paragraph = 0;
        CLine* previous = nullptr;
        double x = 0.0;
        double y = 0.0;         // whole pixels, set by update
        double topOffset = 0.0; // a tall inline image pushes the content down
        double width = 0.0;
        double spaceExtra = 0.0; // justified lines: added after each space
        // The line's key in the line index (its top before rounding and
        // centring), which is what cursors hold; set by update.
        double indexTop = 0.0;
    };

    class CParagraph {
    public:
        CStructArray<CString, 32> colourNames;
        double height = 0.0;
        bool isDisabled = false;
        CStructArray<CLine, 32> lines;
        double top = 0.0;
        CString text; // markup included, disabled prefix removed
    };

    explicit CTextWrapper(CTextOwner* owner);
    ~CTextWrapper();
    CTextWrapper(CTextWrapper const&) = delete;
    CTextWrapper& operator=(CTextWrapper const&) = delete;

    // Re-wraps what changed, restacks the lines and measures the text.
    void update();
    void getTextSize(double& width, double& height);
    // Never null: an index out of range gives the empty paragraph.
    CParagraph* getParagraph(int index);
    int getParagraphCount() const { return paragraphs.getItemCount(); }

    int addParagraph(CString const& text);
    // The caller keeps index within 0 .. count.
    void insertParagraph(int index, CString const& text);
    // Several at once, in order, with one pass over the later paragraphs;
    // the caller keeps index within 0 .. count.
    void insertParagraphs(int index, CStructArray<CString, 32> const& texts);
    // The caller keeps index within 0 .. count - 1.
    void deleteParagraph(int index);
    // False for an index out of range or an unchanged text.
    bool changeParagraph(int index, CString const& text);
    // The one path a text is stored by; the caller keeps index in range.
    void assignParagraphText(int index, CString const& text);
    void clearParagraphs();
    // -1 removes the active paragraph.
    void setActiveParagraph(int index);
    void setActiveParagraphPrefix(CString const& prefix);

    // Takes the five styles and their metrics; a null object is an error
    // and changes nothing.
    long setFontObject(CFontObject const* fontObject);
    // Raises the running maxima by one font's metrics at the UI scale.
    static void getFontParams(CFont const* font, double& ascentMax, double& descentMax, double& capHeightMax);

    static bool getItemEnabled(CString const& text);
    static CString setItemEnabled(CString const& text, int enabled);

    void setWrapWidth(double value);
    void setAvailableHeight(double value);
    void setIsWrapped(bool value);
    void setTextAlignment(ETextAlignment value);
    void setTextAlignmentV(ETextAlignmentV value);
    void setLineHeightModifier(double value);
    void setParagraphSpacing(double value);
    void setInnerBorder(double left, double top, double right, double bottom);
    void setIsPassword(bool value);
    // False shows texts that come from outside (the user's files) as plain
    // text; texts stored before keep what their prefix made of them.
    void setIsMarkup(bool value);
    void requireFullUpdate() { isFullUpdateRequired = true; }

    // Rebuilds the lines and colour names of one paragraph; an index out of
    // range does nothing. Only update calls it.
    void wrapParagraph(int index);

    // How many paragraph wraps ran; lets callers and tests see what an
    // update re-wrapped.
    long getWrapCount() const { return wrapCount; }

    // The display text: stars in password mode, the active prefix in front
    // of the active paragraph.
    CString getDisplayText(int index) const;

    double innerBorderLeft = 0.0;
    double innerBorderRight = 0.0;
    double innerBorderTop = 0.0;
    double innerBorderBottom = 0.0;
    // Every line by its top before rounding and centring, ascending.
    CMap<double, CLine*> lineIndex;
    int maxParagraphLength = 0; // 0: no limit
    CTextOwner* ownerView = nullptr;
    int activeParagraph = -1;
    CString activeParagraphPrefix;
    double availableHeight = 0.0;
    CParagraph emptyParagraph;
    CFont* fontBold = nullptr;
    CFont* fontBoldItalic = nullptr;
    CFont* fontItalic = nullptr;
    CFont* fontRegular = nullptr;
    CFont* fontSuperscript = nullptr;
    bool isLayoutChanged = false;
    bool isNoParagraphAllowed = false;
    bool isPassword = false;
    bool isMarkup = true;
    bool isWrapped = false;
    double lineHeightModifier = 0.0;
    double ascent = 0.0;
    double descent = 0.0;
    double capHeight = 0.0;
    bool isFullUpdateRequired = false;
    double paragraphSpacing = 0.0;
    CStructArray<CParagraph, 32> paragraphs;
    ETextAlignment textAlignment = AlignCenter;
    ETextAlignmentV textAlignmentV = AlignVTop;
    double textHeight = 0.0;
    double textWidth = 0.0;
    CArray<int, 32> changedParagraphs; // may repeat an index
    double wrapWidth = 0.0;

private:
    // x of a finished line by the alignment.
    double alignedX(double width) const;
    void stackLines();
    template <class T>
    void setLayoutValue(T& field, T value);

    long wrapCount = 0;
};

} // namespace ziq
