#pragma once
// The drawing layer of the point-curve editor and the registered view
// "ui:control-surface" itself. updateControlSurface lays the model's points
// out as drawn points, segments and (in slider mode) slider bars with a
// hairline view and two rulers each; prepareDraw turns them into a queue of
// images, filled rectangles and poly-lines with every colour resolved, which
// draw replays on the render threads, reading nothing else.
#include "UI/Controls/Surface/CControlSurfaceEvents.h"

namespace ziq {

class CBrush;

class CControlSurfaceVisual : public CControlSurfaceEvents {
public:
    // Image numbers of the surface's image set.
    static constexpr int SliderBaseVertical = 100;
    static constexpr int SliderBaseHorizontal = 200;
    static constexpr int RubberBandEdgeX = 50;
    static constexpr int RubberBandEdgeY = 60;
    static constexpr double ShadowOpacity = 0.33;
    static constexpr double InactiveOpacity = 0.25;
    static constexpr double SelectedOverlayOpacity = 0.5;
    // Share of an image that hits outside and in slider mode.
    static constexpr double HitBoxShare = 0.85;
    static constexpr double SliderHitBoxShare = 0.65;
    // Design pixels: a label's offset from its point, an anchor's line above
    // the bottom.
    static constexpr double LabelOffset = 10.0;
    static constexpr double AnchorLineOffset = 15.0;
    static constexpr double InRangeSlack = 1e-5;

    struct CSliderBar {
        int32_t imageBase = 0;
        CPointInt endPosition;
        int32_t clipRegion = 0; // 0: none of its own yet
        CPointInt startPosition;
    };

    struct CDrawQueueItem {
        enum Type : int32_t { Image = 0, FilledRect = 1, PolyLine = 2 };
        int32_t type = Image;
        int32_t imageIndex = 0;
        bool isFromRange = true;
        CColorList colors;
        CPointInt position; // window pixels
        int32_t clipRegion = 0;
        double opacity = 1.0;
        bool isTiledX = false;
        bool isTiledY = false;
        bool drawFlag = false;
        CColor const* color = nullptr;
        int32_t shade = 255;
        CPointBuffer points; // window pixels
        CBrush const* brush = nullptr;
        bool isColumnSpaced = false;
    };

    CSliderBar sliderBars[MaxSliders];
    CStructArray<CDrawQueueItem, 32> drawQueue;
    // The slider table filled up once: said once in the log.
    bool isSliderLimitLogged = false;

    CControlSurfaceVisual() = default;
    ~CControlSurfaceVisual() override;

    // --- layout ---
    long handleViewAreaUpdate(CRectangle const& total, CRectangle const& clip) override;
    long updateActualArea();
    long updateControlSurface() override;
    long updateHairlines();
    void updateRulers();

    // --- drawing ---
    bool prepareDraw() override;
    void draw(CSector const& sector) const override;
    void queueDrawImage(int image, bool isFromRange, CPointInt const& position, int clip, double opacity, bool isTiledX,
                        bool isTiledY, bool drawFlag);

private:
    // The brush of the view's set whose width is nearest; null for none.
    CBrush const* findBrush(double width) const;
    CDrawQueueItem& queueItem(int type);
    void queueFilledRect(int clip, CColor const* color);
    void queuePolyLine(CPoint const& from, CPoint const& to, CBrush const* brush, CColor const* color);
    void queueNotSliderParts();
    void queuePoints();
    void queueSelection();
    bool isSweepPoint(CCSPointIndex const& index) const;
    bool isSelected(CCSPointIndex const& index) const;
    // The inset of the surface area in slider mode.
    void calcSliderInsets(double& x, double& y);
    // One drawn point (and its slider) of layer `l`, point `n`.
    long addDrawPoint(int l, int n, int next, CColorSwatch* swatch, CPoint const& origin);
};

class CControlSurface : public CControlSurfaceVisual {
public:
    static constexpr char const* Tag = "ui:control-surface";
    static CObject* create();
};

} // namespace ziq
