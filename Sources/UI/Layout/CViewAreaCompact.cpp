// The space an area offers its children, the count the balanced mode divides
// by, and the automatic compact size that shows every child.
#include "Core/App/CLocalSettings.h"
#include "UI/Layout/CViewArea.h"

namespace ziq {

namespace {

using ES = CExpressionSystem;

// Positions are whole pixels only where the scale makes fractions visible.
bool roundsPositions()
{
    // A non-positive scale counts as 1. Scales from 0.9 to 1.1 inclusive leave positions
    // fractional, so 1.25 rounds and 1.05 does not.
    double const scale = LocalSettings.uiScale > 0 ? LocalSettings.uiScale : 1.0;
    return scale < 0.9 || scale > 1.1;
}

} // namespace

void CViewArea::calculateTotalAvailableArea(bool withInnerBorders)
{
    // Both axes run the same steps through the axis's member pointers, so the X and Y expressions
    // differ only in the variables they read and write.
    for (const CAxis* axis : {&AxisX, &AxisY}) {
        CExpression& pos = this->*axis->availArea;
        CExpression& size = this->*axis->availAreaSize;
        pos.clear();
        size.clear();
        // Example: size 100, scroller 10 and ratio 0.5 give a content size of 90 ÷ 0.5 = 180. An
        // offset of 0.2 then shifts the position back by 0.2 × 90 ÷ 0.5 = 36, which is 0.2 of the
        // content size.
        if (isScrollable) {
            // pos − offset × (size − scroller) ÷ ratio
            pushVar(pos, axis->pos);
            pushVar(pos, axis->virtualOffset);
            pushVar(pos, axis->size);
            pushVar(pos, axis->scroller);
            pos.addElement(ES::OpSubtract);
            pos.addElement(ES::OpMultiply);
            pushVar(pos, axis->virtualRatio);
            pos.addElement(ES::OpDivide);
            pos.addElement(ES::OpSubtract);
            // (size − scroller) ÷ ratio
            pushVar(size, axis->size);
            pushVar(size, axis->scroller);
            size.addElement(ES::OpSubtract);
            pushVar(size, axis->virtualRatio);
            size.addElement(ES::OpDivide);
        } else {
            pushVar(pos, axis->pos);
            pushVar(size, axis->size);
        }
        // Inner borders move the start inward and shrink the size by both borders; the overlay
        // pass calls this without them.
        if (withInnerBorders) {
            pushVar(pos, axis->innerStart);
            pos.addElement(ES::OpAdd);
            pushVar(size, axis->innerStart);
            size.addElement(ES::OpSubtract);
            pushVar(size, axis->innerEnd);
            size.addElement(ES::OpSubtract);
        }
        // Only the position is rounded; the size stays fractional.
        if (roundsPositions())
            pos.addElement(ES::OpNearest);
    }
}

void CViewArea::assignChildCount()
{
    // Only visible children whose placement passes isCounted are counted. The result is stored as
    // a permanent value, not as an expression over the children.
    int n = 0;
    for (int i = 0; i < childs.getItemCount(); ++i)
        if (childs[i]->isVisibleCumulative && isCounted(childs[i]->placement))
            ++n;
    setPermanent(childCount, n);
}

// A child's extent on the axis: a full-compact child by its content, so
// that it and this area's compact size do not depend on each other.
void CViewArea::pushExtent(CExpression& e, const CAxis& axis) const
{
    if (this->*axis.mode == SizeModeFullCompact) {
        pushVar(e, axis.compact);
        pushVar(e, axis.innerStart);
        e.addElement(ES::OpAdd);
        pushVar(e, axis.innerEnd);
        e.addElement(ES::OpAdd);
    } else {
        pushVar(e, axis.size);
    }
}

void CViewArea::assignCompactSize(const CAxis& axis, bool rowsAlongAxis)
{
    int const n = childs.getItemCount();
    // With no children at all, the compact size is a constant zero.
    if (n == 0) {
        setPermanent(axis.compact, 0);
        return;
    }
    bool const isX = &axis == &AxisX;
    // On X, Full, Left and Right children stand side by side and add their widths, while Top and
    // Bottom children compete for the maximum; Y swaps the roles.
    auto adds = [isX](int p) {
        return p == PlacementFull ||
               (isX ? (p == PlacementLeft || p == PlacementRight) : (p == PlacementTop || p == PlacementBottom));
    };
    auto competes = [isX](int p) {
        return isX ? (p == PlacementTop || p == PlacementBottom) : (p == PlacementLeft || p == PlacementRight);
    };

    CExpression e;
    // The inline rows open the stack: the longest row when rows run along this axis, else the
    // rows' thicknesses summed. With no rows this is a constant zero, and the last visible docked
    // child is then added to the sum whatever its placement.
    bool const hasRows = rowsAlongAxis ? calculateInlineRowMaxLength(e) : calculateInlineRowsSize(e);
    CViewArea* marked = nullptr;
    if (!hasRows)
        for (int i = 0; i < n; ++i)
            if (childs[i]->isVisibleCumulative && childs[i]->placement >= PlacementFull &&
                childs[i]->placement <= PlacementRight)
                marked = childs[i];

    for (int i = 0; i < n; ++i) {
        CViewArea* c = childs[i];
        if (!c->isVisibleCumulative || !(adds(c->placement) || c == marked))
            continue;
        c->pushExtent(e, axis);
        e.addElement(ES::OpAdd);
        c->pushVar(e, axis.outerStart);
        e.addElement(ES::OpAdd);
        c->pushVar(e, axis.outerEnd);
        e.addElement(ES::OpAdd);
    }

    // Balanced and Percent children take no part in the maximum. Example on X: a longest row of
    // 120 plus a Left child 40 wide gives a sum of 160, and a Top child 200 wide then makes the
    // compact width 200.
    int candidates = 0;
    for (int i = 0; i < n; ++i) {
        CViewArea* c = childs[i];
        int const mode = c->*axis.mode;
        if (c->isVisibleCumulative && competes(c->placement) && mode != SizeModeBalanced && mode != SizeModePercent)
            ++candidates;
    }
    // A long maximum as a chain of pairs: max of n would need n stack entries.
    bool const chain = candidates + 1 > MaxOfNLimit;
    for (int i = 0; i < n; ++i) {
        CViewArea* c = childs[i];
        int const mode = c->*axis.mode;
        if (!c->isVisibleCumulative || !competes(c->placement) || mode == SizeModeBalanced || mode == SizeModePercent)
            continue;
        c->pushExtent(e, axis);
        c->pushVar(e, axis.outerStart);
        e.addElement(ES::OpAdd);
        c->pushVar(e, axis.outerEnd);
        e.addElement(ES::OpAdd);
        if (chain)
            e.addElement(ES::OpMax);
    }
    // MaxOfN takes its count last, covering the sum plus every candidate.
    if (!chain) {
        pushConst(e, candidates + 1);
        e.addElement(ES::OpMaxOfN);
    }
    assign(axis.compact, e);
}

void CViewArea::assignCompactSizeX()
{
    // Rows run along X when inline children are horizontal, so X takes the longest row and Y the
    // summed row thicknesses; the vertical case swaps them.
    assignCompactSize(AxisX, !isInlineChildsVertical);
}
void CViewArea::assignCompactSizeY()
{
    assignCompactSize(AxisY, isInlineChildsVertical);
}

} // namespace ziq
