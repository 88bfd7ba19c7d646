// Inline rows: inline children flow one after another, a row ending only
// where a child asks for a new one. Each row owns a length and a thickness
// variable, and every position is an expression over them.
#include "UI/Layout/CViewArea.h"

namespace ziq {

namespace {

using ES = CExpressionSystem;

} // namespace

void CViewArea::clearInlineRowVars()
{
    // Each row's two variables are registered with the expression system, so they are released
    // before the list is emptied and rebuilt.
    for (int i = 0; i < inlineRowVars.getItemCount(); ++i) {
        releaseVariable(inlineRowVars[i].lengthVar);
        releaseVariable(inlineRowVars[i].thicknessVar);
    }
    inlineRowVars.clear();
}

void CViewArea::fillInlineRowVars()
{
    clearInlineRowVars();
    // Because pendingBreak starts true, the first visible inline child opens a row. A row is
    // emitted only when the next one opens or at the end, so it spans from its first to its last
    // visible inline child. It may contain hidden or non-inline children, which the later loops
    // skip. Example: Inline, Inline marked as a new row, Top, Inline gives rows 0..0 and 1..3.
    bool pendingBreak = true;
    int first = -1;
    int last = -1;
    for (int i = 0; i < childs.getItemCount(); ++i) {
        CViewArea* c = childs[i];
        bool const isInline = c->placement == PlacementInline;
        // A hidden child's break still counts.
        if (isInline && c->isNewInlineRow)
            pendingBreak = true;
        if (!isInline || !c->isVisibleCumulative)
            continue;
        if (pendingBreak) {
            pendingBreak = false;
            if (last != -1)
                fillInlineSingleRowVars(first, last);
            first = i;
        } else if (first == -1) {
            first = i;
        }
        last = i;
    }
    if (last != -1)
        fillInlineSingleRowVars(first, last);
}

void CViewArea::fillInlineSingleRowVars(int first, int last)
{
    const CAxis& along = isInlineChildsVertical ? AxisY : AxisX;
    const CAxis& across = isInlineChildsVertical ? AxisX : AxisY;
    int count = 0;
    for (int i = first; i <= last; ++i)
        if (childs[i]->placement == PlacementInline && childs[i]->isVisibleCumulative)
            ++count;
    // A long row's thickness is a chain of pairs: max of n would need an
    // evaluation stack entry per child.
    bool const chain = count > MaxOfNLimit;
    CExpression length, thickness;
    int placed = 0;
    for (int i = first; i <= last; ++i) {
        CViewArea* c = childs[i];
        if (c->placement != PlacementInline || !c->isVisibleCumulative)
            continue;
        // Length is a running sum: the first extent stays on the stack and each later one is added
        // to it. Thickness is the largest across extent. Example: children 50 and 70 wide with
        // outer borders 5 and 5 give a length of 60 + 80 = 140.
        c->pushVar(length, along.size);
        c->pushVar(length, along.outerStart);
        length.addElement(ES::OpAdd);
        c->pushVar(length, along.outerEnd);
        length.addElement(ES::OpAdd);
        if (placed > 0)
            length.addElement(ES::OpAdd);
        c->pushVar(thickness, across.size);
        c->pushVar(thickness, across.outerStart);
        thickness.addElement(ES::OpAdd);
        c->pushVar(thickness, across.outerEnd);
        thickness.addElement(ES::OpAdd);
        if (chain && placed > 0)
            thickness.addElement(ES::OpMax);
        ++placed;
    }
    if (!chain) {
        pushConst(thickness, count);
        thickness.addElement(ES::OpMaxOfN);
    }
    // The new entry is reset and then records its child range. Two variables are registered to
    // this area, holding the row's length and thickness, and the positions below refer to them by
    // index.
    CInlineRowVars& row = inlineRowVars.add();
    row = CInlineRowVars{};
    row.firstChild = first;
    row.lastChild = last;
    row.lengthVar = expressionSystem->registerVariable(this, row.length);
    row.thicknessVar = expressionSystem->registerVariable(this, row.thickness);
    expressionSystem->assignExpression(row.lengthVar, length);
    expressionSystem->assignExpression(row.thicknessVar, thickness);
}

void CViewArea::rearrangeInlineRowOffset()
{
    const CAxis& across = isInlineChildsVertical ? AxisX : AxisY;
    // A negative alignment leaves the rows at the start. Example: with an area 100 high and rows
    // 30 and 20 thick, end alignment shifts them by 50 and centering by 25.
    int const a = this->*across.inlineAlignment;
    if (a < 0)
        return;
    // The offset is added to the across start once, before the rows advance it one by one, so it
    // moves all rows together.
    CExpression offset(this->*across.availAreaSize);
    for (int r = 0; r < inlineRowVars.getItemCount(); ++r) {
        offset.addElement(ES::OpVariable);
        offset.addElement(inlineRowVars[r].thicknessVar);
        offset.addElement(ES::OpSubtract);
    }
    if (a == 0) {
        offset.addElement(ES::OpHalf);
        offset.addElement(ES::OpNearest);
    }
    CExpression& pos = this->*across.availArea;
    pos.addExpression(offset);
    pos.addElement(ES::OpAdd);
}

void CViewArea::rearrangeInlines()
{
    rearrangeInlineRowOffset();
    const CAxis& along = isInlineChildsVertical ? AxisY : AxisX;
    const CAxis& across = isInlineChildsVertical ? AxisX : AxisY;
    CExpression const refWidth(availAreaSizeX);
    CExpression const refHeight(availAreaSizeY);
    CExpression cursor, e, rowStart, extents;
    for (int r = 0; r < inlineRowVars.getItemCount(); ++r) {
        CInlineRowVars const row = inlineRowVars[r];
        // The cursor starts at the along start of the area the docked children left. When the row
        // is aligned, the free length (area size − row length) is added, halved for centering.
        // Example: width 200 and row length 140 shift the row by 60 at the end, or by 30 when
        // centered.
        cursor = this->*along.availArea;
        int const a = this->*along.inlineAlignment;
        if (a >= 0) {
            cursor.addExpression(this->*along.availAreaSize);
            cursor.addElement(ES::OpVariable);
            cursor.addElement(row.lengthVar);
            cursor.addElement(ES::OpSubtract);
            if (a == 0)
                cursor.addElement(ES::OpHalf);
            cursor.addElement(ES::OpAdd);
        }
        // Each child's cursor follows the one before, one propagation level
        // per child. A long row starts the chain again now and then from the
        // row's start plus the extents before, so that a change at its
        // beginning still reaches its end.
        int count = 0;
        for (int i = row.firstChild; i <= row.lastChild; ++i)
            if (childs[i]->placement == PlacementInline && childs[i]->isVisibleCumulative)
                ++count;
        bool const segmented = count > LongRowLimit;
        rowStart = cursor;
        extents.clear();
        int placed = 0;
        CViewArea* lastPlaced = nullptr;
        for (int i = row.firstChild; i <= row.lastChild; ++i) {
            CViewArea* c = childs[i];
            if (c->placement != PlacementInline || !c->isVisibleCumulative)
                continue;
            // Every inline child of a row is offered the same area, whose across start has already
            // been moved past the rows before it.
            c->assign(availPosX, availAreaX);
            c->assign(availPosY, availAreaY);
            c->assign(availSizeX, availAreaSizeX);
            c->assign(availSizeY, availAreaSizeY);
            c->assign(refSizeX, refWidth);
            c->assign(refSizeY, refHeight);

            // In a segmented row, every RowSegmentLength-th child restarts from the row's start
            // plus the summed extents of all the children before it, instead of following the
            // previous child's position.
            if (segmented && placed > 0 && placed % RowSegmentLength == 0) {
                cursor = rowStart;
                cursor.addExpression(extents);
                cursor.addElement(ES::OpAdd);
            }
            e = cursor;
            c->pushVar(e, along.outerStart);
            e.addElement(ES::OpAdd);
            e.addElement(ES::OpNearest);
            c->assign(along.pos, e);

            // Across the row, a child aligns within the row's thickness: at the end it moves by
            // (thickness − extent), centered by half of that. Example: thickness 30 and extent 20
            // give +10 or +5.
            e = this->*across.availArea;
            c->pushVar(e, across.outerStart);
            e.addElement(ES::OpAdd);
            int const align = c->*across.alignment;
            if (align >= 0) {
                e.addElement(ES::OpVariable);
                e.addElement(row.thicknessVar);
                c->pushVar(e, across.size);
                c->pushVar(e, across.outerStart);
                e.addElement(ES::OpAdd);
                c->pushVar(e, across.outerEnd);
                e.addElement(ES::OpAdd);
                e.addElement(ES::OpSubtract);
                if (align == 0)
                    e.addElement(ES::OpHalf);
                e.addElement(ES::OpAdd);
            }
            e.addElement(ES::OpNearest);
            c->assign(across.pos, e);

            // The next child follows this one's position, not the chain before it.
            cursor.clear();
            c->pushVar(cursor, along.pos);
            c->pushVar(cursor, along.size);
            cursor.addElement(ES::OpAdd);
            c->pushVar(cursor, along.outerEnd);
            cursor.addElement(ES::OpAdd);
            if (segmented) {
                c->pushVar(extents, along.size);
                c->pushVar(extents, along.outerStart);
                extents.addElement(ES::OpAdd);
                c->pushVar(extents, along.outerEnd);
                extents.addElement(ES::OpAdd);
                if (placed > 0)
                    extents.addElement(ES::OpAdd);
            }
            ++placed;
            lastPlaced = c;
        }
        // The next row starts one thickness further on, expressed over the last child's offered
        // area, so it follows this row's variables; the offered size shrinks by the same
        // thickness.
        if (lastPlaced) {
            CExpression& pos = this->*across.availArea;
            pos.clear();
            lastPlaced->pushVar(pos, across.availPos);
            pos.addElement(ES::OpVariable);
            pos.addElement(row.thicknessVar);
            pos.addElement(ES::OpAdd);
            CExpression& size = this->*across.availAreaSize;
            size.clear();
            lastPlaced->pushVar(size, across.availSize);
            size.addElement(ES::OpVariable);
            size.addElement(row.thicknessVar);
            size.addElement(ES::OpSubtract);
        }
    }
}

bool CViewArea::calculateInlineRowMaxLength(CExpression& e) const
{
    // With no rows, the result is a constant zero and false, which tells the compact size to add a
    // docked child instead.
    e.clear();
    int const n = inlineRowVars.getItemCount();
    if (n == 0) {
        pushConst(e, 0);
        return false;
    }
    // Past MaxOfNLimit rows, pairwise Max keeps the evaluation stack at two entries.
    bool const chain = n > MaxOfNLimit;
    for (int r = 0; r < n; ++r) {
        e.addElement(ES::OpVariable);
        e.addElement(inlineRowVars[r].lengthVar);
        if (chain && r > 0)
            e.addElement(ES::OpMax);
    }
    if (!chain) {
        pushConst(e, n);
        e.addElement(ES::OpMaxOfN);
    }
    return true;
}

bool CViewArea::calculateInlineRowsSize(CExpression& e) const
{
    // Rows stack across the axis, so the total is the plain running sum of their thicknesses.
    e.clear();
    int const n = inlineRowVars.getItemCount();
    if (n == 0) {
        pushConst(e, 0);
        return false;
    }
    for (int r = 0; r < n; ++r) {
        e.addElement(ES::OpVariable);
        e.addElement(inlineRowVars[r].thicknessVar);
        if (r > 0)
            e.addElement(ES::OpAdd);
    }
    return true;
}

} // namespace ziq
