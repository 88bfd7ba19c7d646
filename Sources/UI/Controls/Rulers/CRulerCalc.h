#pragma once
// The calculator behind a ruler: where the ticks, hairlines and labels of
// one value axis lie in pixels, and what each label says. A plain member of
// its ruler view, filled with the axis's range and pixel extent and asked
// for new positions at every layout of the ruler. Line-count mode spreads a
// fixed number of lines labelled by a parameter; linear-label mode spreads a
// list's strings; stepping mode labels the ends and zero, then puts ticks at
// the multiples of the chosen steps (fixed n x 10^k on a logarithmic axis).
#include "Core/Containers/CArray.h"
#include "Core/Containers/CMap.h"
#include "Core/Containers/CPair.h"
#include "Core/Objects/CTarget.h"
#include "Core/Text/CString.h"
#include "UI/Params/CValueList.h"

namespace ziq {

class CUIParam;

class CRulerCalc {
public:
    struct CRulerSteppingItem {
        double fineStep = 0.0;
        double labelStep = 0.0;
        double coarseStep = 0.0;
    };
    struct CHairlineItem {
        double position = 0.0;
        bool isTickOnly = false;
    };

    // Line-count mode halves its step at most this often.
    static constexpr int MaxLineCountPasses = 30;
    // No pass tries more values than this, however long the axis or many
    // its lines.
    static constexpr double MaxPassCandidates = 1 << 20;

    double coordStart = 0.0; // where the range maximum lies
    double coordEnd = 0.0;
    CMap<int, CStructArray<CHairlineItem, 32>> hairlines; // by level 0, 1, 2
    bool isLabelsLinear = false;
    bool isLogarithmic = false;
    bool isWaveform = false; // maximum at both ends, minimum in the middle
    CString labelFormat;
    double labelSize = 0.0;
    CStructArray<CPair<double, CString>, 32> labels; // (position, title)
    int lineCount = 0;
    CUIParam* lineCountParam = nullptr; // not owned
    CArray<CRulerSteppingItem, 32> steppingItems;
    double minStepSpacing = 0.0;
    double scalePower = 1.0;
    CTarget<CValueList*> valueList;
    double minValue = 0.0;
    double maxValue = 1.0;
    double visibleFrom = 0.0;
    double visibleTo = 0.0;
    double coordOrigin = 0.0;
    CArray<double, 32> labelValues; // per label of stepping mode, until the clean-up
    double axisLength = 0.0;

    // Rebuilds hairlines, labels and labelValues from the inputs.
    void updatePositions(bool isVertical);
    double convertValueToCoord(double value, bool isReversed, bool isAbsolute) const;
    CString convertValueToTitle(double value);

private:
    void addMainLabels();
    void addOtherLabels(bool isCoarse, double tickOnly, bool isVertical, int itemIndex);
    void updateLineCountMode(double start, double step, bool isFirstPass);
    void updateLinearPositions();
    void processIntegerLabels(int firstIndex);

    // Normalised position of a value, and its distance from coordOrigin.
    double normalized(double value) const;
    double offsetOf(double value) const;
    // Where a tick pass puts the value whose offset is c: the main labels'
    // direction, also on a mirrored axis that runs right to left.
    double tickPosition(double c) const;
    bool isZeroInRange() const;
    int chooseSteppingItem() const;
    void addItem(int level, double position, bool isTickOnly);
    void addLabel(double position, double value, bool hasValue);
    CString titleOf(double value) const;

    // The list resolved once per update.
    CValueList* titleList = nullptr;
    int lineCountPass = 0;
};

} // namespace ziq
