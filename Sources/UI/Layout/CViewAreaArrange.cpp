// Arrangement of an area's children: every position, offer and reference
// size becomes an expression over the parent's and siblings' variables, so
// later size changes move what depends on them without a new arrangement.
#include "UI/Layout/CViewArea.h"

namespace ziq {

namespace {

using ES = CExpressionSystem;

} // namespace

// The order matters. Inline rows are built first because the automatic compact sizes read their
// length and thickness variables. The offered area is then computed inside the inner borders and
// used up by the docked children and then by the inline rows. Only afterwards is it rebuilt
// without the inner borders, so overlays see the full area rather than what the other children
// left.
void CViewArea::rearrangeChilds()
{
    fillInlineRowVars();
    if (isCompactSizeXAuto)
        assignCompactSizeX();
    if (isCompactSizeYAuto)
        assignCompactSizeY();
    assignChildCount();
    calculateTotalAvailableArea(true);
    rearrangeClear();
    rearrangeNonInlines();
    rearrangeInlines();
    calculateTotalAvailableArea(false);
    rearrangeOverlays();
}

void CViewArea::rearrangeClear()
{
    // Sizes are not in this list, so a child's size expression survives a rearrangement unless a
    // later step assigns it again.
    static const EVariable cleared[] = {posX, posY, availPosX, availPosY, availSizeX, availSizeY, refSizeX, refSizeY};
    for (int i = 0; i < childs.getItemCount(); ++i) {
        CViewArea* c = childs[i];
        for (EVariable slot : cleared)
            expressionSystem->clearExpression(c->variables[slot]);
        expressionSystem->updateObject(c);
    }
}

void CViewArea::rearrangeNonInlines()
{
    // The reference sizes start as copies of the whole offered area. They are replaced only when a
    // new run begins or a Full child comes, so every child of one run measures against the same
    // space even though the available area shrinks after each of them.
    CExpression refWidth(availAreaSizeX);
    CExpression refHeight(availAreaSizeY);
    bool runLeftRight = false, runTopBottom = false;
    int runModeX = 0, runModeY = 0;
    CExpression e;
    for (int i = 0; i < childs.getItemCount(); ++i) {
        CViewArea* c = childs[i];
        int const p = c->placement;
        // Only visible children with a placement from Full through Right are docked here; the
        // other placements are left to the inline and overlay passes.
        if (!c->isVisibleCumulative || p < PlacementFull || p > PlacementRight)
            continue;

        // Docked children in a row with one orientation and the same size
        // modes share the reference size of the space left before the first.
        if (p == PlacementFull) {
            refWidth = availAreaSizeX;
            refHeight = availAreaSizeY;
        } else {
            bool const leftRight = p == PlacementLeft || p == PlacementRight;
            bool const topBottom = !leftRight;
            // Both run flags start false and exactly one of a docked child's two orientation flags
            // is true, so the first docked child always starts a run. A Full child resets the
            // reference sizes but leaves the run flags and modes as they were.
            if (leftRight != runLeftRight || topBottom != runTopBottom || c->sizeModeX != runModeX ||
                c->sizeModeY != runModeY) {
                runLeftRight = leftRight;
                runTopBottom = topBottom;
                runModeX = c->sizeModeX;
                runModeY = c->sizeModeY;
                refWidth = availAreaSizeX;
                refHeight = availAreaSizeY;
            }
        }

        // Every docked child is offered the whole remaining area; its placement only decides where
        // it sits in it and how much of it the following children lose.
        c->assign(availPosX, availAreaX);
        c->assign(availPosY, availAreaY);
        c->assign(availSizeX, availAreaSizeX);
        c->assign(availSizeY, availAreaSizeY);
        c->assign(refSizeX, refWidth);
        c->assign(refSizeY, refHeight);

        // Outer extents: (size + outer start) + outer end.
        CExpression ow, oh;
        c->pushVar(ow, sizeX);
        c->pushVar(ow, outerBorderLeft);
        ow.addElement(ES::OpAdd);
        c->pushVar(ow, outerBorderRight);
        ow.addElement(ES::OpAdd);
        c->pushVar(oh, sizeY);
        c->pushVar(oh, outerBorderTop);
        oh.addElement(ES::OpAdd);
        c->pushVar(oh, outerBorderBottom);
        oh.addElement(ES::OpAdd);

        // What is left for the following children, over this child's variables.
        availAreaX.clear();
        c->pushVar(availAreaX, availPosX);
        // Example: with a remaining area at x 0 and width 300, a Left child 80 wide with outer
        // borders 5 and 5 takes 90, so the next child gets x 90 and width 210. A Right child
        // leaves x unchanged and only shrinks the width, and a Full child takes nothing away.
        if (p == PlacementLeft) {
            availAreaX.addExpression(ow);
            availAreaX.addElement(ES::OpAdd);
        }
        availAreaY.clear();
        c->pushVar(availAreaY, availPosY);
        if (p == PlacementTop) {
            availAreaY.addExpression(oh);
            availAreaY.addElement(ES::OpAdd);
        }
        availAreaSizeX.clear();
        c->pushVar(availAreaSizeX, availSizeX);
        if (p == PlacementLeft || p == PlacementRight) {
            availAreaSizeX.addExpression(ow);
            availAreaSizeX.addElement(ES::OpSubtract);
        }
        availAreaSizeY.clear();
        c->pushVar(availAreaSizeY, availSizeY);
        if (p == PlacementTop || p == PlacementBottom) {
            availAreaSizeY.addExpression(oh);
            availAreaSizeY.addElement(ES::OpSubtract);
        }

        // posX := nearest((availPosX + outer left) + DX)
        e.clear();
        c->pushVar(e, availPosX);
        c->pushVar(e, outerBorderLeft);
        e.addElement(ES::OpAdd);
        // Example with availPosX 10, outer left 2, availSizeX 100 and outer width 30: a Right
        // child gets 10 + 2 + (100 − 30) = 82. Other placements follow alignmentX: negative keeps
        // the start (12), zero adds half the free space (47), and positive adds all of it (82).
        // Left children ignore alignment, and only the Right branch rounds the outer width before
        // subtracting.
        if (p == PlacementRight) {
            c->pushVar(e, availSizeX);
            e.addExpression(ow);
            e.addElement(ES::OpNearest);
            e.addElement(ES::OpSubtract);
            e.addElement(ES::OpAdd);
        } else if (p != PlacementLeft && c->alignmentX >= 0) {
            c->pushVar(e, availSizeX);
            e.addExpression(ow);
            e.addElement(ES::OpSubtract);
            if (c->alignmentX == 0)
                e.addElement(ES::OpHalf);
            e.addElement(ES::OpAdd);
        }
        e.addElement(ES::OpNearest);
        c->assign(posX, e);

        // posY := nearest((availPosY + outer top) + DY)
        e.clear();
        c->pushVar(e, availPosY);
        c->pushVar(e, outerBorderTop);
        e.addElement(ES::OpAdd);
        // The vertical rules mirror the horizontal ones, with Top children always kept at the
        // start and Bottom children pushed to the end.
        if (p == PlacementBottom) {
            c->pushVar(e, availSizeY);
            e.addExpression(oh);
            e.addElement(ES::OpNearest);
            e.addElement(ES::OpSubtract);
            e.addElement(ES::OpAdd);
        } else if (p != PlacementTop && c->alignmentY >= 0) {
            c->pushVar(e, availSizeY);
            e.addExpression(oh);
            e.addElement(ES::OpSubtract);
            if (c->alignmentY == 0)
                e.addElement(ES::OpHalf);
            e.addElement(ES::OpAdd);
        }
        e.addElement(ES::OpNearest);
        c->assign(posY, e);
    }
}

void CViewArea::rearrangeOverlays()
{
    CExpression e;
    // The helper empties the shared scratch expression and pushes one variable. Each result is
    // consumed by the assign call it is passed to before the next helper call overwrites it.
    auto var = [&e](const CViewArea* a, EVariable slot) -> CExpression& {
        e.clear();
        a->pushVar(e, slot);
        return e;
    };
    for (int i = 0; i < childs.getItemCount(); ++i) {
        CViewArea* c = childs[i];
        if (!c->isVisibleCumulative)
            continue;
        switch (c->placement) {
        // The available area was rebuilt without inner borders just before this pass, so for a
        // scrollable parent an Overlay child is offered the scrolled content area, not the visible
        // box.
        case PlacementOverlay:
            c->assign(availPosX, availAreaX);
            c->assign(availPosY, availAreaY);
            c->assign(availSizeX, availAreaSizeX);
            c->assign(refSizeX, availAreaSizeX);
            c->assign(availSizeY, availAreaSizeY);
            c->assign(refSizeY, availAreaSizeY);
            break;
        // Window overlays and matched children are offered the root area's box, whatever their
        // parent is.
        case PlacementWindowOverlay:
        case PlacementMatch:
            c->assign(availPosX, var(root, posX));
            c->assign(availPosY, var(root, posY));
            c->assign(availSizeX, var(root, sizeX));
            c->assign(refSizeX, var(root, sizeX));
            c->assign(availSizeY, var(root, sizeY));
            c->assign(refSizeY, var(root, sizeY));
            break;
        case PlacementScrollerH:
        case PlacementScrollerV:
        case PlacementScrollerP: {
            // The parent's own box, which does not scroll.
            c->assign(availPosX, var(this, posX));
            c->assign(availPosY, var(this, posY));
            e.clear();
            pushVar(e, sizeX);
            // Only the horizontal scroller's width is reduced by the parent's scrollerSizeX, and
            // only the vertical scroller's height by scrollerSizeY; a P scroller gets the parent's
            // whole box.
            if (c->placement == PlacementScrollerH) {
                pushVar(e, scrollerSizeX);
                e.addElement(ES::OpSubtract);
            }
            c->assign(availSizeX, e);
            c->assign(refSizeX, e);
            e.clear();
            pushVar(e, sizeY);
            if (c->placement == PlacementScrollerV) {
                pushVar(e, scrollerSizeY);
                e.addElement(ES::OpSubtract);
            }
            c->assign(availSizeY, e);
            c->assign(refSizeY, e);
            break;
        }
        default:
            continue;
        }

        int const p = c->placement;
        if (p == PlacementMatch) {
            // Without a match area the child keeps its last box.
            CViewArea* m = c->matchArea;
            if (!m)
                continue;
            c->assign(posX, var(m, posX));
            c->assign(posY, var(m, posY));
            c->assign(sizeX, var(m, sizeX));
            c->assign(sizeY, var(m, sizeY));
            continue;
        }
        // V and P scrollers sit at the right end and H and P scrollers at the bottom, as availPos
        // + availSize − size. Example: a parent at x 0 and 200 wide with a vertical scroller 12
        // wide puts the scroller at x 188. The scroller test relies on the scroller placements
        // coming after the others. Scrollers ignore outer borders, while Overlay and WindowOverlay
        // children add the outer left and top borders.
        bool const endX = p == PlacementScrollerV || p == PlacementScrollerP;
        bool const endY = p == PlacementScrollerH || p == PlacementScrollerP;
        bool const scroller = p >= PlacementScrollerH;
        // X: availPosX [+ outer left] or (availPosX + availSizeX) − sizeX
        e.clear();
        c->pushVar(e, availPosX);
        if (endX) {
            c->pushVar(e, availSizeX);
            e.addElement(ES::OpAdd);
            c->pushVar(e, sizeX);
            e.addElement(ES::OpSubtract);
        } else if (!scroller) {
            c->pushVar(e, outerBorderLeft);
            e.addElement(ES::OpAdd);
        }
        c->assign(posX, e);
        e.clear();
        c->pushVar(e, availPosY);
        if (endY) {
            c->pushVar(e, availSizeY);
            e.addElement(ES::OpAdd);
            c->pushVar(e, sizeY);
            e.addElement(ES::OpSubtract);
        } else if (!scroller) {
            c->pushVar(e, outerBorderTop);
            e.addElement(ES::OpAdd);
        }
        c->assign(posY, e);
    }
}

} // namespace ziq
