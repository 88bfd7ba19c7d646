// Size modes: the definitions of an area's width, height and their limits.
// Each is one postfix expression, so the element order below decides the
// float results.
#include "UI/Layout/CViewArea.h"

namespace ziq {

// Binds each role of CAxis to the horizontal variable or member, in the order CAxis declares its
// fields. Every generic size routine below takes this table or AxisY, so one body serves both
// axes, and the entries must follow that field order.
const CViewArea::CAxis CViewArea::AxisX = {sizeX,
                                           refSizeX,
                                           compactSizeX,
                                           minSizeX,
                                           maxSizeX,
                                           outerBorderLeft,
                                           outerBorderRight,
                                           innerBorderLeft,
                                           innerBorderRight,
                                           scrollerSizeX,
                                           &CViewArea::sizeModeX,
                                           posX,
                                           availPosX,
                                           availSizeX,
                                           virtualOffsetX,
                                           virtualRatioX,
                                           &CViewArea::alignmentX,
                                           &CViewArea::inlineAlignmentX,
                                           &CViewArea::availAreaX,
                                           &CViewArea::availAreaSizeX,
                                           &CViewArea::isCompactSizeXAuto};
// The vertical counterpart of AxisX: top borders fill the start roles and bottom borders fill the
// end roles, so a routine that subtracts outerStart and outerEnd subtracts top and bottom here.
const CViewArea::CAxis CViewArea::AxisY = {sizeY,
                                           refSizeY,
                                           compactSizeY,
                                           minSizeY,
                                           maxSizeY,
                                           outerBorderTop,
                                           outerBorderBottom,
                                           innerBorderTop,
                                           innerBorderBottom,
                                           scrollerSizeY,
                                           &CViewArea::sizeModeY,
                                           posY,
                                           availPosY,
                                           availSizeY,
                                           virtualOffsetY,
                                           virtualRatioY,
                                           &CViewArea::alignmentY,
                                           &CViewArea::inlineAlignmentY,
                                           &CViewArea::availAreaY,
                                           &CViewArea::availAreaSizeY,
                                           &CViewArea::isCompactSizeYAuto};

namespace {

using ES = CExpressionSystem;

// Clamps a fraction to 0..1, e.g. 1.5 gives 1 and -0.2 gives 0. The negated test also turns NaN
// into 0, because every comparison with NaN is false.
double limitFraction(double f)
{
    if (!(f > 0))
        return 0;
    return f > 1 ? 1 : f;
}

} // namespace

// Appends the two limits and OpLimit after whatever value the expression has left on top, then
// optionally OpNearest, so rounding acts on the already limited value.
void CViewArea::pushClampRound(CExpression& e, const CAxis& axis, bool round) const
{
    pushVar(e, axis.minSize);
    pushVar(e, axis.maxSize);
    e.addElement(ES::OpLimit);
    if (round)
        e.addElement(ES::OpNearest);
}

// reference × p − outer start − outer end
void CViewArea::pushPercentTerm(CExpression& e, const CAxis& axis, double fraction) const
{
    // The fraction is clamped before it becomes a constant, so it is fixed inside the expression.
    // E.g. reference 400, fraction 0.25 and outer borders 2 and 3 give 400 × 0.25 - 2 - 3 = 95.
    pushVar(e, axis.ref);
    pushConst(e, limitFraction(fraction));
    e.addElement(ES::OpMultiply);
    pushVar(e, axis.outerStart);
    e.addElement(ES::OpSubtract);
    pushVar(e, axis.outerEnd);
    e.addElement(ES::OpSubtract);
}

// compact + inner start + inner end [+ scroller]
void CViewArea::pushCompactTerm(CExpression& e, const CAxis& axis) const
{
    pushVar(e, axis.compact);
    pushVar(e, axis.innerStart);
    e.addElement(ES::OpAdd);
    pushVar(e, axis.innerEnd);
    e.addElement(ES::OpAdd);
    // isScrollable is read while the expression is built, so the scroller term is only added or
    // dropped when a size is set again. E.g. compact 80, inner borders 4 and 4 and scroller 12
    // give 100.
    if (isScrollable) {
        pushVar(e, axis.scroller);
        e.addElement(ES::OpAdd);
    }
}

// divide-or(reference, parent's child count) − outer start − outer end
void CViewArea::pushBalancedTerm(CExpression& e, const CAxis& axis) const
{
    // The reference is pushed a second time as the fallback operand of OpGuardedDivide. E.g.
    // reference 300 over 3 children with outer borders 1 and 1 gives 100 - 1 - 1 = 98. childCount
    // is read from the parent, so callers only come here when there is one.
    pushVar(e, axis.ref);
    parent->pushVar(e, childCount);
    pushVar(e, axis.ref);
    e.addElement(ES::OpGuardedDivide);
    pushVar(e, axis.outerStart);
    e.addElement(ES::OpSubtract);
    pushVar(e, axis.outerEnd);
    e.addElement(ES::OpSubtract);
}

void CViewArea::setSizeMode(const CAxis& axis, int mode)
{
    // The parent's arrangement reads the modes (docking runs, compact
    // candidates), so a new mode needs it again.
    if (this->*axis.mode != mode && parent)
        expressionSystem->rearrangeObject(parent);
    // Stored after the comparison above, which needs the old mode; setting the same mode again
    // queues no rearrangement.
    this->*axis.mode = mode;
}

void CViewArea::setSizeManual(const CAxis& axis, double length)
{
    // The limits stay: a later limit change re-evaluates the size.
    CExpression e;
    // Negative lengths become 0 before the limits apply; e.g. 10.6 with limits 0 and 100 ends as
    // 11 after OpNearest.
    pushConst(e, length < 0 ? 0 : length);
    pushClampRound(e, axis, true);
    setSizeMode(axis, SizeModeManual);
    assign(axis.size, e);
}

void CViewArea::setSizePercent(const CAxis& axis, double fraction)
{
    CExpression e;
    pushPercentTerm(e, axis, fraction);
    // Percent sizes are limited but not rounded, so they may keep fractions of a unit.
    pushClampRound(e, axis, false);
    setSizeMode(axis, SizeModePercent);
    assign(axis.size, e);
}

void CViewArea::setSizeCompact(const CAxis& axis)
{
    CExpression e;
    pushCompactTerm(e, axis);
    pushClampRound(e, axis, true);
    setSizeMode(axis, SizeModeCompact);
    assign(axis.size, e);
}

void CViewArea::setSizeFullCompact(const CAxis& axis)
{
    // Until the parent is arranged again its automatic compact size may still
    // count this area's size, which is about to read it: it keeps its value
    // and follows nothing until then, so the two never feed each other.
    if (parent && this->*axis.mode != SizeModeFullCompact && parent->*axis.compactAuto)
        expressionSystem->clearExpression(parent->variables[axis.compact]);
    CExpression e;
    // Without a parent there is no content to grow to: the offered space alone.
    if (parent)
        parent->pushVar(e, axis.compact);
    else
        pushConst(e, 0);
    pushVar(e, axis.ref);
    pushVar(e, axis.outerStart);
    e.addElement(ES::OpSubtract);
    pushVar(e, axis.outerEnd);
    e.addElement(ES::OpSubtract);
    // Takes the larger of the parent's compact size and the offered space, e.g. max(500, 300 - 2 -
    // 2) = 500. The scroller is added after the maximum, so it adds to whichever value wins.
    e.addElement(ES::OpMax);
    if (isScrollable) {
        pushVar(e, axis.scroller);
        e.addElement(ES::OpAdd);
    }
    pushClampRound(e, axis, true);
    setSizeMode(axis, SizeModeFullCompact);
    assign(axis.size, e);
}

void CViewArea::setSizeBalanced(const CAxis& axis)
{
    CExpression e;
    if (parent)
        pushBalancedTerm(e, axis);
    else
        pushConst(e, 0);
    pushClampRound(e, axis, true);
    setSizeMode(axis, SizeModeBalanced);
    assign(axis.size, e);
}

void CViewArea::setMinSizePercent(const CAxis& axis, double fraction)
{
    CExpression e;
    pushPercentTerm(e, axis, fraction);
    // Limit expressions are neither limited nor rounded. Setting them leaves the size mode
    // untouched, so no rearrangement is queued.
    assign(axis.minSize, e);
}

void CViewArea::setMinSizeCompact(const CAxis& axis)
{
    CExpression e;
    pushCompactTerm(e, axis);
    assign(axis.minSize, e);
}

void CViewArea::setMinSizeBalanced(const CAxis& axis)
{
    if (!parent) {
        // Keeps its value and follows nothing.
        expressionSystem->clearExpression(variables[axis.minSize]);
        return;
    }
    CExpression e;
    pushBalancedTerm(e, axis);
    assign(axis.minSize, e);
}

void CViewArea::setMaxSizePercent(const CAxis& axis, double fraction)
{
    CExpression e;
    pushPercentTerm(e, axis, fraction);
    // Takes the percent term as it stands, with no rounding and no comparison to the minimum.
    assign(axis.maxSize, e);
}

void CViewArea::setSizeXManual(double length)
{
    // The per-axis setters below only pick AxisX or AxisY; all behaviour is in the generic forms
    // above.
    setSizeManual(AxisX, length);
}
void CViewArea::setSizeYManual(double length)
{
    setSizeManual(AxisY, length);
}
void CViewArea::setSizeXPercent(double fraction)
{
    setSizePercent(AxisX, fraction);
}
void CViewArea::setSizeYPercent(double fraction)
{
    setSizePercent(AxisY, fraction);
}
void CViewArea::setSizeXCompact()
{
    setSizeCompact(AxisX);
}
void CViewArea::setSizeYCompact()
{
    setSizeCompact(AxisY);
}
void CViewArea::setSizeXFullCompact()
{
    setSizeFullCompact(AxisX);
}
void CViewArea::setSizeYFullCompact()
{
    setSizeFullCompact(AxisY);
}
void CViewArea::setSizeXBalanced()
{
    setSizeBalanced(AxisX);
}
void CViewArea::setSizeYBalanced()
{
    setSizeBalanced(AxisY);
}
void CViewArea::setMinSizeXPercent(double fraction)
{
    setMinSizePercent(AxisX, fraction);
}
void CViewArea::setMinSizeYPercent(double fraction)
{
    setMinSizePercent(AxisY, fraction);
}
void CViewArea::setMinSizeXCompact()
{
    setMinSizeCompact(AxisX);
}
void CViewArea::setMinSizeYCompact()
{
    setMinSizeCompact(AxisY);
}
void CViewArea::setMinSizeXBalanced()
{
    setMinSizeBalanced(AxisX);
}
void CViewArea::setMinSizeYBalanced()
{
    setMinSizeBalanced(AxisY);
}
void CViewArea::setMaxSizeXPercent(double fraction)
{
    setMaxSizePercent(AxisX, fraction);
}
void CViewArea::setMaxSizeYPercent(double fraction)
{
    setMaxSizePercent(AxisY, fraction);
}

} // namespace ziq
