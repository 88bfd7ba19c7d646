#pragma once
// "ui:ruler": a decorative view docked along one edge of another view, the
// ruled view, marking the value range of its axis. The calculator turns the
// range (a "ui:min-max" object, else 0 to 1) and the "ruler-stepping" items
// into tick positions by level and label titles; the ruler draws one image
// of its image set per tick at the ruled view's edge, places reusable label
// views, keeps the hairline positions for others ("hairlines-update", then
// getLineCoords), and can write a value list's names into its "hint".
// Everything changes on the main thread; draw only reads what prepareDraw
// and the update left.
#include "Core/Containers/CArray.h"
#include "Core/Containers/CMap.h"
#include "Core/Objects/CTarget.h"
#include "UI/Controls/Rulers/CRulerCalc.h"
#include "UI/Params/CMinMax.h"
#include "UI/Params/CUIParamUpdateHandler.h"
#include "UI/Params/CValueList.h"
#include "UI/Views/CView.h"

namespace ziq {

class CRuler : public CView, public CUIParamUpdateHandler {
public:
    static constexpr char const* Tag = "ui:ruler";
    static constexpr char const* SteppingParamName = ".ui-param-ruler-stepping";
    // Changes of sizes up to this much are no changes.
    static constexpr double SameValue = 2.220446049250313e-16;

    struct CDrawData {
        CMap<int, CColorList> imageColors; // by image index
    };

    CTarget<CValueList*> hintValueList;
    CDrawData drawData;
    CMap<int, CInitArray<CPointInt, 32>> tickPoints;     // level -> window pixels
    CMap<int, CInitArray<CPointInt, 32>> hairlinePoints; // the same, hairlines only
    CString hintTemplate;
    bool isCoordRangeExternal = false;
    bool isExportChannelsToHint = false;
    bool isHairlineInward = false;
    bool isShowHairlines = false;
    bool isShowLabels = false;
    bool isVertical = false;
    double labelFontHeight = 0.0;
    // Only views that were made; a failed creation adds nothing.
    CInitArray<cptr<CView*>, 32> labelViews;
    double labelShift = 0.0;
    CString labelTag;
    CStructArray<CString, 32> labelTitles; // the title last given to each view
    CTarget<CMinMax*> minMax;
    CTarget<CView*> ruledView;
    CRulerCalc calc;
    double rulerSize = 0.0;
    int rulerSteppingParamId = 0;

    CRuler();
    ~CRuler() override;
    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    long init() override;
    long initChilds() override;
    long handleViewAreaUpdate(CRectangle const& total, CRectangle const& clip) override;
    bool prepareDraw() override;
    void draw(CSector const& sector) const override;
    long handleUIParam(CUIParamChangeData const& data) override;

    // Parses "ruler-stepping" text: blank-separated items of two or three
    // numbers separated by "/". False (and items empty) for an item of any
    // other count; a number that does not read counts as 0.
    static bool parseRulerStepping(CString const& text, CArray<CRulerCalc::CRulerSteppingItem, 32>& items);
    // One number of an item; false when the text is not one.
    static bool parseSteppingNumber(CString const& text, double& value);

    // The hairline points as fractions of the coordinate range, measured
    // from the end nearer the top or left.
    void getLineCoords(CArray<double, 32>& out);
    // The next layout pass updates the ruler, once for any number of calls.
    void requestUpdate();

    // pixel(): a coordinate rounded to a tenth, then to a whole pixel.
    static int pixel(double value);
    static int nearest(double value);

    virtual long attrLabelFormat(CAttribute& value);
    virtual long attrLabelShift(CAttribute& value);
    virtual long attrLabelSize(CAttribute& value);
    virtual long attrMinMax(CAttribute& value);
    virtual long attrRulerStepping(CAttribute& value);
    virtual long onTitlesUpdate();
    virtual long onUpdateHint();
    virtual long onUpdateRuler();

    static long _attrLabelFormat(CObject* object, CAttribute& value);
    static long _attrLabelShift(CObject* object, CAttribute& value);
    static long _attrLabelSize(CObject* object, CAttribute& value);
    static long _attrMinMax(CObject* object, CAttribute& value);
    static long _attrRulerStepping(CObject* object, CAttribute& value);
    static long _onTitlesUpdate(CObject* object);
    static long _onUpdateHint(CObject* object);
    static long _onUpdateRuler(CObject* object);

private:
    long updateLabels(CRectangle const& total, CRectangle const& ruled, CRectangle const& ruledClip);
    // 0 top, 1 bottom, 2 left, 3 right; any other placement draws as top.
    int getSide() const;
    int imageIndex(int level, int side) const { return 8 * level + 2 * side + (isHairlineInward ? 0 : 1); }
    long badStepping() const;
};

} // namespace ziq
