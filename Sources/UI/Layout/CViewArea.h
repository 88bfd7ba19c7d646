#pragma once
// The layout node of a view. Areas form a tree that shares one expression
// system; sizes and positions are variables of that system, and every
// setting change queues the layout work it causes on the system's lists.
#include <cstdint>

#include "Core/Containers/CArray.h"
#include "Core/Memory/CCheckedObject.h"
#include "UI/Layout/CExpressionSystem.h"
#include "UI/Graphics/CRectangle.h"
#include "UI/Layout/CViewAreaUpdateHandler.h"

namespace ziq {

class CViewArea : public CCheckedObject {
public:
    using CExpression = CExpressionSystem::CExpression;

    enum EPlacement {
        PlacementNone = 0,
        PlacementInline = 1,
        PlacementFull = 2,
        PlacementTop = 3,
        PlacementBottom = 4,
        PlacementLeft = 5,
        PlacementRight = 6,
        PlacementOverlay = 7,
        PlacementWindowOverlay = 8,
        PlacementMatch = 9,
        PlacementScrollerH = 10,
        PlacementScrollerV = 11,
        PlacementScrollerP = 12,
    };

    enum ESizeMode {
        SizeModeNone = 0,
        SizeModeBalanced = 1,
        SizeModeCompact = 2,
        SizeModeFullCompact = 3,
        SizeModeManual = 4,
        SizeModePercent = 5,
    };

    // Variable slots; a scrollable area has all 31, any other the first 25.
    enum EVariable {
        posX,
        posY,
        sizeX,
        sizeY,
        innerBorderBottom,
        innerBorderLeft,
        innerBorderRight,
        innerBorderTop,
        outerBorderBottom,
        outerBorderLeft,
        outerBorderRight,
        outerBorderTop,
        childCount,
        compactSizeX,
        compactSizeY,
        minSizeX,
        minSizeY,
        maxSizeX,
        maxSizeY,
        availPosX,
        availPosY,
        availSizeX,
        availSizeY,
        refSizeX,
        refSizeY,
        virtualOffsetX,
        virtualOffsetY,
        virtualRatioX,
        virtualRatioY,
        scrollerSizeX,
        scrollerSizeY,
    };
    static constexpr int PlainVariableCount = 25;
    static constexpr int ScrollableVariableCount = 31;
    static constexpr double DefaultMinRatio = 0.0001;
    static constexpr double DefaultMaxSize = 999999;
    // Drains of one updateDelayedOperations call before it gives up: layout
    // that keeps changing itself ends with an error, not without end.
    static constexpr int MaxDrainPasses = 256;

    struct CInlineRowVars {
        int32_t firstChild = -1;
        int32_t lastChild = -1;
        int32_t lengthVar = -1;
        int32_t thicknessVar = -1;
        const float* length = nullptr;
        const float* thickness = nullptr;
    };

    int32_t alignmentX = 0;
    int32_t alignmentY = 0;
    CArray<CViewArea*, 32> childs;
    CExpression availAreaX;
    CExpression availAreaY;
    CExpression availAreaSizeX;
    CExpression availAreaSizeY;
    CExpressionSystem* expressionSystem = nullptr;
    CRectangle clipRect;
    bool isScrollable = false;
    int32_t inlineAlignmentX = 0;
    int32_t inlineAlignmentY = 0;
    CArray<CInlineRowVars, 32> inlineRowVars;
    bool isCompactSizeXAuto = true;
    bool isCompactSizeYAuto = true;
    bool isInlineChildsVertical = false;
    bool isNewInlineRow = false;
    bool isInScroller = false;
    bool isUpdateForced = false;
    bool areaUpdatePending = false;
    bool isVisible = true;
    bool isVisibleCumulative = true;
    CViewArea* matchArea = nullptr;
    double virtualMinRatioX = DefaultMinRatio;
    double virtualMinRatioY = DefaultMinRatio;
    CViewAreaUpdateHandler* handler = nullptr;
    CViewArea* parent = nullptr;
    int32_t placement = PlacementNone;
    CViewArea* root = nullptr;
    int32_t sizeModeX = SizeModeNone;
    int32_t sizeModeY = SizeModeNone;
    double spreadBottom = 0;
    double spreadLeft = 0;
    double spreadRight = 0;
    double spreadTop = 0;
    CRectangle totalRect;
    int32_t unclipLevel = 0;
    int32_t variables[ScrollableVariableCount];
    const float* values[ScrollableVariableCount];

    CViewArea(CViewAreaUpdateHandler* handler, CViewArea* parent, bool isScrollable);
    ~CViewArea() override;
    CViewArea(const CViewArea&) = delete;
    CViewArea& operator=(const CViewArea&) = delete;

    // Whether the expression system refused one of the area's variables (a
    // window of thousands of areas); such an area lays out as empty.
    bool lacksVariables() const;

    // The current value of a slot; 0 for a slot the area does not have.
    float get(EVariable slot) const { return *values[slot]; }

    // Settings that change how the parent (or the area) arranges children.
    void setAlignmentX(int alignment);
    void setAlignmentY(int alignment);
    void setInlineAlignmentX(int alignment);
    void setInlineAlignmentY(int alignment);
    void setInlineChildsVertical(bool vertical);
    void setNewInlineRow(bool newRow);
    void setPlacement(int placement);
    // The area whose box a "match" child takes over; null for none. The
    // link is dropped when that area is destroyed.
    void setMatchArea(CViewArea* area);
    void setVisibility(bool visible);
    void updateCumulativeVisibility();

    // Settings that need a new report of the area's rectangles.
    void setSpreadLeft(double spread);
    void setSpreadRight(double spread);
    void setSpreadTop(double spread);
    void setSpreadBottom(double spread);
    void setUnclipLevel(int level);

    // Permanent values of the area's variables.
    void setInnerBorderLeft(double v) { setPermanent(innerBorderLeft, v); }
    void setInnerBorderRight(double v) { setPermanent(innerBorderRight, v); }
    void setInnerBorderTop(double v) { setPermanent(innerBorderTop, v); }
    void setInnerBorderBottom(double v) { setPermanent(innerBorderBottom, v); }
    void setOuterBorderLeft(double v) { setPermanent(outerBorderLeft, v); }
    void setOuterBorderRight(double v) { setPermanent(outerBorderRight, v); }
    void setOuterBorderTop(double v) { setPermanent(outerBorderTop, v); }
    void setOuterBorderBottom(double v) { setPermanent(outerBorderBottom, v); }
    void setMinSizeXManual(double length);
    void setMinSizeYManual(double length);
    void setMaxSizeXManual(double length);
    void setMaxSizeYManual(double length);
    void setCompactSizeX(double length);
    void setCompactSizeY(double length);
    void setScrollerSizeX(double length);
    void setScrollerSizeY(double length);
    void setVirtualOffsetX(double offset);
    void setVirtualOffsetY(double offset);
    void setVirtualRatioX(double ratio);
    void setVirtualRatioY(double ratio);
    void setVirtualMinRatioX(double ratio);
    void setVirtualMinRatioY(double ratio);
    void getInnerBorder(double& left, double& top, double& right, double& bottom) const;

    // Size modes.
    void setSizeXManual(double length);
    void setSizeYManual(double length);
    void setSizeXPercent(double fraction);
    void setSizeYPercent(double fraction);
    void setSizeXCompact();
    void setSizeYCompact();
    void setSizeXFullCompact();
    void setSizeYFullCompact();
    void setSizeXBalanced();
    void setSizeYBalanced();
    void setMinSizeXPercent(double fraction);
    void setMinSizeYPercent(double fraction);
    void setMinSizeXCompact();
    void setMinSizeYCompact();
    void setMinSizeXBalanced();
    void setMinSizeYBalanced();
    void setMaxSizeXPercent(double fraction);
    void setMaxSizeYPercent(double fraction);

    // Area updates and clipping.
    long updateSingleArea(CViewArea* area);
    long clipAreaByParent(CRectangle& rect, int level, bool& restart);
    long clipAreaByScrollableOrRoot(CRectangle& rect, bool& restart);
    // Cuts by the window's clip rectangle.
    long clipAreaByRoot(CRectangle& rect, bool& restart);

    // Runs the pending layout work of the whole tree now.
    long updateDelayedOperations();
    long doUpdateDelayedOperations();

    // Arrangement of the children.
    void rearrangeChilds();
    void rearrangeClear();
    void rearrangeNonInlines();
    void rearrangeOverlays();

    // Inline rows.
    void fillInlineRowVars();
    void clearInlineRowVars();
    void fillInlineSingleRowVars(int first, int last);
    void rearrangeInlines();
    void rearrangeInlineRowOffset();
    bool calculateInlineRowMaxLength(CExpression& e) const;
    bool calculateInlineRowsSize(CExpression& e) const;

    // Available area, child count and automatic compact sizes.
    void calculateTotalAvailableArea(bool withInnerBorders);
    void assignChildCount();
    void assignCompactSizeX();
    void assignCompactSizeY();

    // Past this many terms a maximum is built as a chain of pairs, so that
    // no expression needs more of the evaluation stack than it has.
    static constexpr int MaxOfNLimit = 200;
    // Rows longer than this restart their chain of positions every
    // RowSegmentLength children (see rearrangeInlines).
    static constexpr int LongRowLimit = 150;
    static constexpr int RowSegmentLength = 100;

private:
    // The variables and fields of one axis, so that each rule is written once.
    struct CAxis {
        EVariable size, ref, compact, minSize, maxSize;
        EVariable outerStart, outerEnd, innerStart, innerEnd, scroller;
        int32_t CViewArea::*mode;
        EVariable pos, availPos, availSize, virtualOffset, virtualRatio;
        int32_t CViewArea::*alignment;
        int32_t CViewArea::*inlineAlignment;
        CExpression CViewArea::*availArea;
        CExpression CViewArea::*availAreaSize;
        bool CViewArea::*compactAuto;
    };
    static const CAxis AxisX;
    static const CAxis AxisY;

    // Areas whose matchArea is this one.
    CArray<CViewArea*, 32> matchers;

    void setPermanent(EVariable slot, double value);
    void assign(EVariable slot, const CExpression& e);
    void pushVar(CExpression& e, EVariable slot) const;
    void pushConst(CExpression& e, double value) const;

    void setSizeMode(const CAxis& axis, int mode);
    void setSizeManual(const CAxis& axis, double length);
    void setSizePercent(const CAxis& axis, double fraction);
    void setSizeCompact(const CAxis& axis);
    void setSizeFullCompact(const CAxis& axis);
    void setSizeBalanced(const CAxis& axis);
    void setMinSizePercent(const CAxis& axis, double fraction);
    void setMinSizeCompact(const CAxis& axis);
    void setMinSizeBalanced(const CAxis& axis);
    void setMaxSizePercent(const CAxis& axis, double fraction);
    void pushPercentTerm(CExpression& e, const CAxis& axis, double fraction) const;
    void pushCompactTerm(CExpression& e, const CAxis& axis) const;
    void pushBalancedTerm(CExpression& e, const CAxis& axis) const;
    void pushClampRound(CExpression& e, const CAxis& axis, bool round) const;

    void queueParentRearrange();
    // Drops the definitions that read the variable, keeping their values,
    // then frees it: readers keep their last value instead of dropping to 0.
    void releaseVariable(int index);
    void assignCompactSize(const CAxis& axis, bool alongFlow);
    void pushExtent(CExpression& e, const CAxis& axis) const;
    static bool isCounted(int placement);
    void setVirtualRatio(EVariable slot, double ratio, double minRatio);
    void cutByParent(CRectangle& rect) const;
};

} // namespace ziq
