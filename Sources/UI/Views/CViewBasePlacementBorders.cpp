// Border and spread texts: blank-separated tokens of side letters ("L", "T",
// "R", "B", any case; none means all four), an optional "*" that adds
// instead of replacing, and a number.
#include <cmath>

#include "Core/App/CConsole.h"
#include "UI/Views/CViewBasePlacement.h"

namespace ziq {

namespace {

// One bit per side, so a token can name several sides; AllSides is 1 | 2 | 4 | 8.
enum : unsigned { SideLeft = 1, SideTop = 2, SideRight = 4, SideBottom = 8, AllSides = 15 };

unsigned sideOf(CString::WideUnit c)
{
    switch (c) {
    case 'L':
    case 'l':
        return SideLeft;
    case 'T':
    case 't':
        return SideTop;
    case 'R':
    case 'r':
        return SideRight;
    case 'B':
    case 'b':
        return SideBottom;
    default:
        // A zero result ends the prefix scan at the first character that is neither a side letter
        // nor "*".
        return 0;
    }
}

bool isNumberChar(CString::WideUnit c)
{
    // Only digits, "." and "-" are allowed in the number, so a form such as "1e2" is rejected as
    // bad syntax.
    return (c >= '0' && c <= '9') || c == '.' || c == '-';
}

void applySide(double& side, double value, bool relative)
{
    // A relative value adds to the total parsed so far in this text, not to the view's current
    // border; "8 *LR2" gives left and right 10 and top and bottom 8.
    side = relative ? side + value : value;
}

} // namespace

void CViewBasePlacement::convertStringToBorders(CString const& text, double& left, double& top, double& right,
                                                double& bottom, bool isRounded, bool isScaled) const
{
    // Every side starts at 0 in each call. On a syntax error the function returns with the tokens
    // before it already applied: "L4 T1x" leaves left 4 and top 0.
    left = top = right = bottom = 0;
    CStructArray<CString, 32> tokens;
    text.split(tokens, ' ', true);
    for (int t = 0; t < tokens.getItemCount(); ++t) {
        CString const& token = tokens[t];
        int const length = token.getLength();
        unsigned sides = 0;
        bool relative = false;
        int i = 0;
        for (; i < length; ++i) {
            CString::WideUnit const c = token[i];
            if (c == '*')
                relative = true;
            else if (unsigned s = sideOf(c))
                sides |= s;
            else
                break;
        }
        // A token made only of side letters and stars, such as "LT", carries no number and is
        // skipped without a log line.
        if (i == length)
            continue;
        // One leading "+" is accepted and skipped; it never reaches the character check.
        if (token[i] == '+')
            ++i;
        for (int j = i; j < length; ++j) {
            if (!isNumberChar(token[j])) {
                CConsole::logLine(getFullName(), "Invalid border syntax: '%s' (2)", text.convertToASCII().c_str());
                return;
            }
        }
        double value = token.substr(i).getDouble(0.0);
        // Scaling comes before rounding, so a rounded border is a whole number in scaled units.
        if (isScaled)
            value = applyScale(value);
        if (isRounded)
            value = std::round(value);
        // No side letters means all four sides, so "*3" adds 3 to every side.
        if (!sides)
            sides = AllSides;
        if (sides & SideLeft)
            applySide(left, value, relative);
        if (sides & SideTop)
            applySide(top, value, relative);
        if (sides & SideRight)
            applySide(right, value, relative);
        if (sides & SideBottom)
            applySide(bottom, value, relative);
    }
}

bool CViewBasePlacement::isShrinking(double next, double current)
{
    // Only a drop larger than SameValue counts; a tiny decrease is treated as no change.
    return next < current && std::fabs(next - current) > SameValue;
}

long CViewBasePlacement::attrInnerBorder(CAttribute& value)
{
    double left, top, right, bottom;
    convertStringToBorders(value.getString(), left, top, right, bottom, true, true);
    double curLeft, curTop, curRight, curBottom;
    viewArea->getInnerBorder(curLeft, curTop, curRight, curBottom);
    // A shrinking side goes first, so that the two never overlap on the way.
    if (!isShrinking(right, curRight)) {
        viewArea->setInnerBorderLeft(left);
        viewArea->setInnerBorderRight(right);
    } else {
        viewArea->setInnerBorderRight(right);
        viewArea->setInnerBorderLeft(left);
    }
    if (!isShrinking(bottom, curBottom)) {
        viewArea->setInnerBorderTop(top);
        viewArea->setInnerBorderBottom(bottom);
    } else {
        viewArea->setInnerBorderBottom(bottom);
        viewArea->setInnerBorderTop(top);
    }
    return 0;
}

long CViewBasePlacement::attrOuterBorder(CAttribute& value)
{
    double left, top, right, bottom;
    convertStringToBorders(value.getString(), left, top, right, bottom, true, true);
    // The outer border is always set right, bottom, left, top, whatever the values.
    viewArea->setOuterBorderRight(right);
    viewArea->setOuterBorderBottom(bottom);
    viewArea->setOuterBorderLeft(left);
    viewArea->setOuterBorderTop(top);
    return 0;
}

long CViewBasePlacement::attrSpread(CAttribute& value)
{
    double left, top, right, bottom;
    // Spread is scaled but not rounded, so it may stay fractional, unlike both borders.
    convertStringToBorders(value.getString(), left, top, right, bottom, false, true);
    viewArea->setSpreadLeft(left);
    viewArea->setSpreadRight(right);
    viewArea->setSpreadTop(top);
    viewArea->setSpreadBottom(bottom);
    return 0;
}

} // namespace ziq
