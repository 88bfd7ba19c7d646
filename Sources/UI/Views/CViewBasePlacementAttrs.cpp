// The placement attributes: each turns its text into one setting of the
// view's area. Keywords compare exactly; numbers must spell the whole text.
#include <cmath>

#include "Core/App/CConsole.h"
#include "UI/Views/CViewBasePlacement.h"

namespace ziq {

namespace {

// The index of text among the words, or -1.
int keywordIndex(CString const& text, std::initializer_list<char const*> words)
{
    // Scans the words in list order and returns the position of the first exact match, so the
    // order of a caller's list sets the number it gets; "center" among {"left", "center", "right"}
    // gives 1.
    int i = 0;
    for (char const* w : words) {
        if (text == CString(w))
            return i;
        ++i;
    }
    return -1;
}

bool isPercentText(CString const& text)
{
    // The pattern matches any text whose last character is "%", so "50%" takes the percent path
    // while "50" and "%50" do not.
    return text.doPatternMatch(CString("*%"));
}

// The number before the "%", as a fraction; 0 when it does not read.
double percentFraction(CString const& text, bool* ok)
{
    // Drops the final character, which the caller has already checked to be "%", and divides the
    // rest by 100: "12.5%" reads "12.5" and gives 0.125. The ok flag reports on the part before
    // the "%" only.
    return text.substr(0, text.getLength() - 1).getDouble(0.0, ok) / 100.0;
}

long invalidWord(CObject const* view, int line, char const* message, CString const& text)
{
    // The caller passes its own __LINE__, so the error points at the handler that rejected the
    // word. The text fills the "%1" of the message.
    return createErrorCode(0, ZIQ_SOURCE_PATH, line, view->getFullName(), message, text);
}

// A number that is no finite value ("1e999") would make every rectangle of
// the layout non-finite: it gives way to the default, with a log line.
double finiteOr(CObject const* view, double number, char const* attrName, double def)
{
    // std::isfinite is false for both infinities and NaN, so any of them is replaced by def.
    if (std::isfinite(number))
        return number;
    CConsole::logLine(view->getFullName(), "Number of '%s' is not finite, using %g", attrName, def);
    return def;
}

} // namespace

// isPercent is set only when the caller allows percents and the text ends in "%". A percent is
// stored as a fraction and a plain number as read. Callers ignore the returned flag and use number
// either way, so a text that does not read still sets a size.
bool CViewBasePlacement::readSize(CAttribute& value, char const* attrName, bool allowPercent, bool& isPercent,
                                  double& number) const
{
    CString const& text = value.getString();
    bool ok = false;
    // With allowPercent false, "50%" is read as a plain number; it does not read, so it is logged
    // as unreadable.
    isPercent = allowPercent && isPercentText(text);
    number = isPercent ? percentFraction(text, &ok) : text.getDouble(0.0, &ok);
    // A misspelt keyword or a unit would silently make the view 0 wide.
    if (!ok && !text.isEmpty()) {
        CConsole::logLine(getFullName(), "Unreadable size '%s' of '%s', using 0", text.convertToASCII().c_str(),
                          attrName);
    }
    // Only a number that did read is checked here, so an unreadable text never gets a second log
    // line.
    if (ok && !std::isfinite(number)) {
        number = finiteOr(this, number, attrName, 0.0);
        // A non-finite number counts as a failed read even though its text was valid.
        ok = false;
    }
    return ok;
}

long CViewBasePlacement::attrAlignmentH(CAttribute& value)
{
    CString const& text = value.getString();
    int const k = keywordIndex(text, {"left", "center", "right"});
    if (k < 0) {
        return invalidWord(this, __LINE__,
                           "@ziqstr_CViewBasePlacement_attrAlignmentH_InvalidAlignmentH Invalid alignment-h '%1'.",
                           text);
    }
    // k - 1 maps "left", "center" and "right" to -1, 0 and 1; "right" gives k = 2 and alignment 1.
    viewArea->setAlignmentX(k - 1);
    return 0;
}

long CViewBasePlacement::attrAlignmentV(CAttribute& value)
{
    CString const& text = value.getString();
    int const k = keywordIndex(text, {"top", "center", "bottom"});
    if (k < 0) {
        return invalidWord(this, __LINE__,
                           "@ziqstr_CViewBasePlacement_attrAlignmentV_InvalidAlignmentV Invalid alignment-v '%1'.",
                           text);
    }
    // Same mapping as the horizontal alignment: "top" -1, "center" 0, "bottom" 1.
    viewArea->setAlignmentY(k - 1);
    return 0;
}

long CViewBasePlacement::attrInlineAlignmentH(CAttribute& value)
{
    CString const& text = value.getString();
    int const k = keywordIndex(text, {"left", "center", "right"});
    if (k < 0) {
        return invalidWord(
            this, __LINE__,
            "@ziqstr_CViewBasePlacement_attrInlineAlignmentH_InvalidAlignment Invalid inline-alignment-h '%1'.", text);
    }
    // "left", "center" and "right" become -1, 0 and 1, as for alignment-h.
    viewArea->setInlineAlignmentX(k - 1);
    return 0;
}

long CViewBasePlacement::attrInlineAlignmentV(CAttribute& value)
{
    CString const& text = value.getString();
    int const k = keywordIndex(text, {"top", "center", "bottom"});
    if (k < 0) {
        return invalidWord(
            this, __LINE__,
            "@ziqstr_CViewBasePlacement_attrInlineAlignmentV_InvalidAlignment Invalid inline-alignment-v '%1'.", text);
    }
    // "top", "center" and "bottom" become -1, 0 and 1.
    viewArea->setInlineAlignmentY(k - 1);
    return 0;
}

long CViewBasePlacement::attrCompactWidth(CAttribute& value)
{
    // "auto" returns without touching the area, so the compact size it already holds stays.
    if (value.getString() == CString("auto"))
        return 0;
    bool isPercent = false;
    double number = 0;
    readSize(value, "compact-width", false, isPercent, number);
    // Only plain sizes are scaled; percent fractions elsewhere are passed on unscaled.
    viewArea->setCompactSizeX(applyScale(number));
    return 0;
}

long CViewBasePlacement::attrCompactHeight(CAttribute& value)
{
    if (value.getString() == CString("auto"))
        return 0;
    bool isPercent = false;
    double number = 0;
    readSize(value, "compact-height", false, isPercent, number);
    // As for compact-width, a "%" text is unreadable here and the area still gets the scaled
    // number.
    viewArea->setCompactSizeY(applyScale(number));
    return 0;
}

long CViewBasePlacement::attrIsInlineVertical(CAttribute& value)
{
    viewArea->setInlineChildsVertical(value.getBool(false));
    return 0;
}

long CViewBasePlacement::attrIsNewInlineRow(CAttribute& value)
{
    viewArea->setNewInlineRow(value.getBool(false));
    return 0;
}

long CViewBasePlacement::attrMaxWidth(CAttribute& value)
{
    bool isPercent = false;
    double number = 0;
    readSize(value, "max-width", true, isPercent, number);
    // "80%" stores 0.8 as a percent limit; "120" stores applyScale(120) as a manual limit.
    if (isPercent)
        viewArea->setMaxSizeXPercent(number);
    else
        viewArea->setMaxSizeXManual(applyScale(number));
    return 0;
}

long CViewBasePlacement::attrMaxHeight(CAttribute& value)
{
    bool isPercent = false;
    double number = 0;
    readSize(value, "max-height", true, isPercent, number);
    if (isPercent)
        viewArea->setMaxSizeYPercent(number);
    else
        viewArea->setMaxSizeYManual(applyScale(number));
    return 0;
}

long CViewBasePlacement::attrMinWidth(CAttribute& value)
{
    CString const& text = value.getString();
    // The two keywords are tested before readSize, so they are never logged as unreadable sizes.
    if (text == CString("balanced")) {
        viewArea->setMinSizeXBalanced();
        return 0;
    }
    if (text == CString("compact")) {
        viewArea->setMinSizeXCompact();
        return 0;
    }
    bool isPercent = false;
    double number = 0;
    readSize(value, "min-width", true, isPercent, number);
    if (isPercent)
        viewArea->setMinSizeXPercent(number);
    else
        viewArea->setMinSizeXManual(applyScale(number));
    return 0;
}

long CViewBasePlacement::attrMinHeight(CAttribute& value)
{
    CString const& text = value.getString();
    if (text == CString("balanced")) {
        viewArea->setMinSizeYBalanced();
        return 0;
    }
    if (text == CString("compact")) {
        viewArea->setMinSizeYCompact();
        return 0;
    }
    bool isPercent = false;
    double number = 0;
    readSize(value, "min-height", true, isPercent, number);
    if (isPercent)
        viewArea->setMinSizeYPercent(number);
    else
        viewArea->setMinSizeYManual(applyScale(number));
    return 0;
}

long CViewBasePlacement::attrMinRatioX(CAttribute& value)
{
    // The default is used when the attribute does not give a number; unlike the offsets, this
    // value does not pass through finiteOr.
    viewArea->setVirtualMinRatioX(value.getDouble(CViewArea::DefaultMinRatio));
    return 0;
}

long CViewBasePlacement::attrMinRatioY(CAttribute& value)
{
    viewArea->setVirtualMinRatioY(value.getDouble(CViewArea::DefaultMinRatio));
    return 0;
}

long CViewBasePlacement::attrOffsetX(CAttribute& value)
{
    // Offsets are not scaled, unlike the scroller sizes below.
    viewArea->setVirtualOffsetX(finiteOr(this, value.getDouble(0.0), "offset-x", 0.0));
    return 0;
}

long CViewBasePlacement::attrOffsetY(CAttribute& value)
{
    viewArea->setVirtualOffsetY(finiteOr(this, value.getDouble(0.0), "offset-y", 0.0));
    return 0;
}

long CViewBasePlacement::attrRatioX(CAttribute& value)
{
    // A ratio that does not read falls back to 1.0, and a non-finite one is replaced by 1.0.
    viewArea->setVirtualRatioX(finiteOr(this, value.getString().getDouble(1.0), "ratio-x", 1.0));
    return 0;
}

long CViewBasePlacement::attrRatioY(CAttribute& value)
{
    viewArea->setVirtualRatioY(finiteOr(this, value.getString().getDouble(1.0), "ratio-y", 1.0));
    return 0;
}

long CViewBasePlacement::attrScrollerWidth(CAttribute& value)
{
    // The finite check comes before scaling, so applyScale never receives an infinite number.
    viewArea->setScrollerSizeX(applyScale(finiteOr(this, value.getDouble(0.0), "scroller-width", 0.0)));
    return 0;
}

long CViewBasePlacement::attrScrollerHeight(CAttribute& value)
{
    viewArea->setScrollerSizeY(applyScale(finiteOr(this, value.getDouble(0.0), "scroller-height", 0.0)));
    return 0;
}

long CViewBasePlacement::attrPlacement(CAttribute& value)
{
    // A window's root view is where the window puts it.
    if (!parentPlacement)
        return 0;
    CString const& text = value.getString();
    int const k = keywordIndex(text, {"inline", "full", "top", "bottom", "left", "right", "overlay", "window-overlay",
                                      "match", "scroller-h", "scroller-v", "scroller-p"});
    if (k < 0) {
        return invalidWord(this, __LINE__,
                           "@ziqstr_CViewBasePlacement_attrPlacement_InvalidPlacement Invalid placement '%1'.", text);
    }
    // The code is one-based in list order: "inline" is 1 and "match" is 9. setPlacement and the
    // PlacementMatch test both rely on this order agreeing with CViewArea's numbering.
    int const code = k + 1;
    if (code != CViewArea::PlacementMatch) {
        // Any placement other than match unregisters the view as matching before the new placement
        // is set.
        registerMatching(false);
        viewArea->setPlacement(code);
        return 0;
    }
    // The matched view is held by its path, not by its area: the area goes
    // with the view, and the path finds a view made again under that name.
    if (matchTarget.getTargetFullName().isEmpty())
        matchTarget.bindByAttr(this, "placement-match", CString(), nullptr);
    CViewBasePlacement* matched = matchTarget.get();
    // On a missing target, or one without an area, the error quotes the "placement-match" text and
    // the placement is left unchanged.
    if (!matched || !matched->viewArea) {
        return invalidWord(this, __LINE__, "@ziqstr_CViewBasePlacement_attrPlacement_InvalidMatch Invalid match '%1'.",
                           getStringAttribute("placement-match"));
    }
    // The area is given its match before the placement switches to match and before the view
    // registers as matching.
    viewArea->setMatchArea(matched->viewArea);
    viewArea->setPlacement(CViewArea::PlacementMatch);
    registerMatching(true);
    return 0;
}

// Keywords are tried first; any other text is read as a number or a percent by readSize.
long CViewBasePlacement::applySizeText(CAttribute& value, bool horizontal)
{
    // A matched area takes its size from the area it matches.
    if (viewArea->placement == CViewArea::PlacementMatch)
        return 0;
    CString const& text = value.getString();
    CViewArea& a = *viewArea;
    switch (keywordIndex(text, {"full", "balanced", "compact", "full-compact"})) {
    case 0:
        // "full" sets the same size as "100%".
        horizontal ? a.setSizeXPercent(1.0) : a.setSizeYPercent(1.0);
        return 0;
    case 1:
        horizontal ? a.setSizeXBalanced() : a.setSizeYBalanced();
        return 0;
    case 2:
        horizontal ? a.setSizeXCompact() : a.setSizeYCompact();
        return 0;
    case 3:
        // An inline view cannot fill a whole side: it becomes a docked one.
        if (getStringAttribute("placement") == CString("inline")) {
            // A horizontal full-compact size docks the view at the top, a vertical one at the
            // left. If that attribute change fails, its error is returned and the size is not set.
            if (long err = setAttribute("placement", horizontal ? "top" : "left", true))
                return ZIQ_PASS_OBJECT_ERROR(err);
        }
        horizontal ? a.setSizeXFullCompact() : a.setSizeYFullCompact();
        return 0;
    default:
        break;
    }
    bool isPercent = false;
    double number = 0;
    // The attribute name is passed only for the log line of an unreadable or non-finite size.
    readSize(value, horizontal ? "width" : "height", true, isPercent, number);
    if (isPercent)
        horizontal ? a.setSizeXPercent(number) : a.setSizeYPercent(number);
    else
        horizontal ? a.setSizeXManual(applyScale(number)) : a.setSizeYManual(applyScale(number));
    return 0;
}

long CViewBasePlacement::attrWidth(CAttribute& value)
{
    // Width and height differ only in the axis flag passed to applySizeText.
    if (long err = applySizeText(value, true))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CViewBasePlacement::attrHeight(CAttribute& value)
{
    if (long err = applySizeText(value, false))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

} // namespace ziq
