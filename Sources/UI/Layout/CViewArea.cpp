/*
 * Builds and tears down the layout areas of one tree and holds their setters. The root area
 * creates the expression system and deletes it, and every child borrows the system from its
 * parent. Each area registers one variable per slot it has. Arrangement setters queue a rearrange
 * of the parent or of the area itself, report setters queue an update, and size setters store
 * permanent values in the area's variables.
 */
#include "UI/Layout/CViewArea.h"

#include "Core/App/CConsole.h"

namespace ziq {

namespace {

// What the slots an area does not have read.
const float MissingValue = 0.0f;

// Clamps lengths from below: -3 becomes 0, 5 stays 5.
double notNegative(double v)
{
    return v < 0 ? 0 : v;
}

} // namespace

CViewArea::CViewArea(CViewAreaUpdateHandler* handler_, CViewArea* parent_, bool isScrollable_)
    : isScrollable(isScrollable_), handler(handler_), parent(parent_)
{
    // All 31 slots are reset before registering, so the six scroll slots of a plain area keep
    // index -1 and read MissingValue through get.
    for (int i = 0; i < ScrollableVariableCount; ++i) {
        variables[i] = -1;
        values[i] = &MissingValue;
    }
    // The root owns the new system; a child joins its parent's child list and inherits its
    // scroller and visibility state.
    if (!parent) {
        placement = PlacementFull;
        root = this;
        expressionSystem = new CExpressionSystem;
        // A window scrolls nothing itself.
        isScrollable = false;
    } else {
        root = parent->root;
        expressionSystem = parent->expressionSystem;
        parent->childs.add(this);
        // Adding a child changes how the parent arranges its children.
        expressionSystem->rearrangeObject(parent);
        isInScroller = parent->isInScroller;
        isVisibleCumulative = parent->isVisibleCumulative;
    }
    // registerVariable points values[i] at the variable's value, or at a constant 0 with index -1
    // when the system refuses it.
    int const count = isScrollable ? ScrollableVariableCount : PlainVariableCount;
    for (int i = 0; i < count; ++i)
        variables[i] = expressionSystem->registerVariable(this, values[i]);
    setPermanent(maxSizeX, DefaultMaxSize);
    setPermanent(maxSizeY, DefaultMaxSize);
    if (isScrollable) {
        // virtualMinRatio starts at DefaultMinRatio (0.0001), so both ratios start at 1.0.
        setPermanent(virtualRatioX, virtualMinRatioX > 1.0 ? virtualMinRatioX : 1.0);
        setPermanent(virtualRatioY, virtualMinRatioY > 1.0 ? virtualMinRatioY : 1.0);
    }
}

bool CViewArea::lacksVariables() const
{
    int const count = isScrollable ? ScrollableVariableCount : PlainVariableCount;
    for (int i = 0; i < count; ++i)
        if (variables[i] < 0)
            return true;
    return false;
}

CViewArea::~CViewArea()
{
    CExpressionSystem* es = expressionSystem;
    // This runs first so that no work list, including a taken one that is being drained, keeps a
    // pointer to this area.
    es->removeObject(this);
    // Areas that match this one would keep a dangling link; they keep their
    // last box until they are matched again.
    for (int i = 0; i < matchers.getItemCount(); ++i)
        matchers[i]->matchArea = nullptr;
    if (matchArea) {
        int const at = matchArea->matchers.find(this);
        if (at >= 0)
            matchArea->matchers.erase(at);
    }
    if (parent) {
        int const at = parent->childs.find(this);
        if (at >= 0)
            parent->childs.erase(at);
        es->rearrangeObject(parent);
    }
    // Children outliving their parent lose the link rather than keep a dangling one.
    for (int i = 0; i < childs.getItemCount(); ++i)
        childs[i]->parent = nullptr;
    clearInlineRowVars();
    int const count = isScrollable ? ScrollableVariableCount : PlainVariableCount;
    for (int i = 0; i < count; ++i)
        releaseVariable(variables[i]);
    // es is cached because parent may be nulled by a parent destroyed earlier; such an orphan has
    // no parent but root is not this, so it does not delete the shared system.
    if (!parent && root == this)
        delete es;
}

// --- helpers ---

void CViewArea::setPermanent(EVariable slot, double value)
{
    expressionSystem->assignPermanentValue(variables[slot], value);
}

void CViewArea::assign(EVariable slot, const CExpression& e)
{
    expressionSystem->assignExpression(variables[slot], e);
}

void CViewArea::pushVar(CExpression& e, EVariable slot) const
{
    // A variable operand takes two elements: the opcode, then the index.
    e.addElement(CExpressionSystem::OpVariable);
    e.addElement(variables[slot]);
}

void CViewArea::pushConst(CExpression& e, double value) const
{
    e.addElement(CExpressionSystem::OpConstant);
    // Constants within 0.0001 of each other share one index, so repeated values do not grow the
    // table.
    e.addElement(expressionSystem->registerConstant(value));
}

void CViewArea::releaseVariable(int index)
{
    expressionSystem->detachReaders(index);
    expressionSystem->unregisterVariable(index);
}

bool CViewArea::isCounted(int p)
{
    // True for placements 1 to 6: inline, full, top, bottom, left and right.
    return p >= PlacementInline && p <= PlacementRight;
}

void CViewArea::queueParentRearrange()
{
    if (parent)
        expressionSystem->rearrangeObject(parent);
}

// --- arrangement settings ---

void CViewArea::setAlignmentX(int alignment)
{
    // An unchanged value returns early, so it queues no rearrange; the inline setters below always
    // queue.
    if (alignment == alignmentX)
        return;
    alignmentX = alignment;
    queueParentRearrange();
}

void CViewArea::setAlignmentY(int alignment)
{
    if (alignment == alignmentY)
        return;
    alignmentY = alignment;
    queueParentRearrange();
}

void CViewArea::setInlineAlignmentX(int alignment)
{
    inlineAlignmentX = alignment;
    // Inline alignment governs how this area arranges its own children, so this area is queued,
    // not its parent.
    expressionSystem->rearrangeObject(this);
}

void CViewArea::setInlineAlignmentY(int alignment)
{
    inlineAlignmentY = alignment;
    expressionSystem->rearrangeObject(this);
}

void CViewArea::setInlineChildsVertical(bool vertical)
{
    isInlineChildsVertical = vertical;
    expressionSystem->rearrangeObject(this);
}

void CViewArea::setNewInlineRow(bool newRow)
{
    isNewInlineRow = newRow;
    queueParentRearrange();
}

void CViewArea::setPlacement(int p)
{
    // The root keeps PlacementFull.
    if (!parent)
        return;
    placement = p;
    // Example: p = 11 under a non-scrollable parent is logged and stored as 1 (inline), and
    // isInScroller becomes the parent's flag alone.
    bool const scroller = p == PlacementScrollerH || p == PlacementScrollerV || p == PlacementScrollerP;
    if (scroller && !parent->isScrollable) {
        CConsole::logLine(CString::EmptyString, "Invalid placement %i, parent view does not support scrolling", p);
        placement = PlacementInline;
    }
    // Only an accepted scroller may use its parent's scroller space: an area
    // that was refused, or is no scroller any more, stays inside the parent's box.
    isInScroller = parent->isInScroller || (scroller && placement == p);
    queueParentRearrange();
}

void CViewArea::setMatchArea(CViewArea* area)
{
    // Only an area of the same tree shares the variables a match reads.
    if (area == this || (area && area->expressionSystem != expressionSystem))
        area = nullptr;
    // The old target's matchers list loses this area before the new one gains it, so the
    // destructor can clear every link that points here.
    if (matchArea) {
        int const at = matchArea->matchers.find(this);
        if (at >= 0)
            matchArea->matchers.erase(at);
    }
    matchArea = area;
    if (area)
        area->matchers.add(this);
}

void CViewArea::setVisibility(bool visible)
{
    if (!parent)
        return;
    isVisible = visible;
    updateCumulativeVisibility();
}

void CViewArea::updateCumulativeVisibility()
{
    if (!parent)
        return;
    bool const cumulative = parent->isVisibleCumulative && isVisible;
    // Returning on no change stops the walk at subtrees that already have the new state; otherwise
    // the children are updated first and the parent is queued.
    if (cumulative == isVisibleCumulative)
        return;
    isVisibleCumulative = cumulative;
    for (int i = 0; i < childs.getItemCount(); ++i)
        childs[i]->updateCumulativeVisibility();
    expressionSystem->rearrangeObject(parent);
}

// --- report settings ---

void CViewArea::setSpreadLeft(double spread)
{
    spreadLeft = spread;
    expressionSystem->updateObject(this);
}

void CViewArea::setSpreadRight(double spread)
{
    spreadRight = spread;
    expressionSystem->updateObject(this);
}

void CViewArea::setSpreadTop(double spread)
{
    spreadTop = spread;
    expressionSystem->updateObject(this);
}

void CViewArea::setSpreadBottom(double spread)
{
    spreadBottom = spread;
    expressionSystem->updateObject(this);
}

void CViewArea::setUnclipLevel(int level)
{
    unclipLevel = level;
    // The forced flag makes the next update report the area even when its values did not move.
    isUpdateForced = true;
    expressionSystem->updateObject(this);
}

// --- permanent values ---

void CViewArea::setMinSizeXManual(double length)
{
    setPermanent(minSizeX, notNegative(length));
}
void CViewArea::setMinSizeYManual(double length)
{
    setPermanent(minSizeY, notNegative(length));
}
void CViewArea::setMaxSizeXManual(double length)
{
    setPermanent(maxSizeX, notNegative(length));
}
void CViewArea::setMaxSizeYManual(double length)
{
    setPermanent(maxSizeY, notNegative(length));
}

void CViewArea::setCompactSizeX(double length)
{
    // An explicit compact size turns off the automatic one for that axis.
    isCompactSizeXAuto = false;
    setPermanent(compactSizeX, notNegative(length));
}

void CViewArea::setCompactSizeY(double length)
{
    isCompactSizeYAuto = false;
    setPermanent(compactSizeY, notNegative(length));
}

void CViewArea::setScrollerSizeX(double length)
{
    // Non-scrollable areas have no scroller variables, so these setters do nothing on them.
    if (isScrollable)
        setPermanent(scrollerSizeX, length);
}

void CViewArea::setScrollerSizeY(double length)
{
    if (isScrollable)
        setPermanent(scrollerSizeY, length);
}

void CViewArea::setVirtualOffsetX(double offset)
{
    if (isScrollable)
        setPermanent(virtualOffsetX, offset);
}

void CViewArea::setVirtualOffsetY(double offset)
{
    if (isScrollable)
        setPermanent(virtualOffsetY, offset);
}

void CViewArea::setVirtualRatio(EVariable slot, double ratio, double minRatio)
{
    // Raises the ratio to the minimum; with a minimum of 0.25, a ratio of 0.1 is stored as 0.25.
    if (isScrollable)
        setPermanent(slot, ratio < minRatio ? minRatio : ratio);
}

void CViewArea::setVirtualRatioX(double ratio)
{
    setVirtualRatio(virtualRatioX, ratio, virtualMinRatioX);
}
void CViewArea::setVirtualRatioY(double ratio)
{
    setVirtualRatio(virtualRatioY, ratio, virtualMinRatioY);
}

namespace {

double limitMinRatio(double ratio)
{
    // Written so that NaN ends at the default too.
    double r = ratio > 1.0 ? 1.0 : ratio;
    if (!(r >= CViewArea::DefaultMinRatio))
        r = CViewArea::DefaultMinRatio;
    return r;
}

} // namespace

void CViewArea::setVirtualMinRatioX(double ratio)
{
    // Only the minimum is stored; the current ratio is checked against it at the next
    // setVirtualRatio call.
    virtualMinRatioX = limitMinRatio(ratio);
}
void CViewArea::setVirtualMinRatioY(double ratio)
{
    virtualMinRatioY = limitMinRatio(ratio);
}

void CViewArea::getInnerBorder(double& left, double& top, double& right, double& bottom) const
{
    // Current values, read as floats and widened to double.
    left = get(innerBorderLeft);
    top = get(innerBorderTop);
    right = get(innerBorderRight);
    bottom = get(innerBorderBottom);
}

} // namespace ziq
