#pragma once
// The view object ("ui:view"), base of every control: its colour table and
// clip regions, its links to the parent and root views, the window and
// scroller services controls use, popups, window closing and error windows.
#include <cstdint>

#include "Core/Containers/CArray.h"
#include "Core/Containers/CMap.h"
#include "Core/Objects/CAttribute.h"
#include "Core/Objects/CTarget.h"
#include "Core/Text/CString.h"
#include "UI/Graphics/CRectangle.h"
#include "UI/Views/CViewBaseCtlEvents.h"
#include "UI/Views/CViewClipRegion.h"
#include "UI/Views/CViewColors.h"
#include "UI/Views/CViewDraw.h"
#include "UI/Windows/Renderer/CWindowRenderer.h"
#include "UI/Windows/CWindowSharedData.h"

namespace ziq {

class CBrushSet;
class CImage;
class CImageLayer;
class CImageSet;
class CPalette;
class CSector;

class CView : public CViewBase {
public:
    static constexpr char const* Tag = "ui:view";
    // "popup-result" handed on from view to view deeper than this is a loop
    // in the document; it ends there with a log line.
    static constexpr int MaxPopupResultDepth = 16;
    // The palette a root view takes when its "palette" names none.
    static constexpr char const* FallbackPaletteName = "Military";

    CView* asView() override { return this; }

    bool isDebugArea = false;
    int32_t totalClipRegionIndex = 0;
    CTarget<CWindowSharedData*> windowSharedData;
    CBrushSet* brushSet = nullptr; // not owned
    CStructArray<CViewClipRegion, 32> clipRegions;
    CViewColors* viewColors = nullptr; // owned unless isSharedColors
    double gradientStartTime = 0.0;
    CImageSet* imageSet = nullptr; // not owned
    CString imageSetRange;
    bool isAutoRatio = false;
    bool isSharedColors = false;
    bool isDrawDisabled = false;
    bool isGradientAnimated = false;
    bool isPopupOpen = false;
    bool isPrepareDraw = false;
    bool isViewAreaUpdateRequested = false;
    bool isWindowDraggable = false;
    CRectangle viewAreaClip;
    CRectangle viewAreaTotal;
    CMap<CString, CString> popupWindows;
    CView* parentView = nullptr; // not owned
    CString localPopupWindow;
    // The popup a press of this view closed last, while it is on its way
    // out; empty when none.
    CString closingPopupWindow;
    CTarget<CView*> redirectGetViewAt;
    CView* rootView = nullptr; // not owned
    CTarget<CView*> scrollerBarH;
    CTarget<CView*> scrollerBarV;
    // Pointer hides this view asked for and has not shown again; given back
    // when the view goes, so a drag cut short leaves no hidden pointer.
    int32_t cursorHides = 0;

    CView();
    ~CView() override;

    static CObject* create() { return new CView; }
    static void registerHandlers(CObjectHandlers& handlers);

    long init() override;
    long initAttrs() override;
    long initChilds() override;
    void performRelease() override;

    // --- placement layer's hook ---
    long handleVisibilityUpdate() override;

    // --- resources (image sets, brushes, palettes come with drawing) ---
    virtual long attrBrushSet(CAttribute& value);
    virtual long attrColor(CAttribute& value);
    virtual long attrImageSet(CAttribute& value);
    virtual long attrImageSetRange(CAttribute& value);
    virtual long attrIsGradientAnimated(CAttribute& value);
    virtual long attrPalette(CAttribute& value);
    long updatePalette();
    // updatePalette for a root view being loaded: a palette name that
    // resolves to nothing is logged and the fallback palette taken.
    long updatePaletteAtInit();

    // --- events ---
    virtual long onCloseWindow();
    virtual long onDynamicPaletteUpdated();
    virtual long onGradientTimer();
    virtual long onPreCloseWindow(CAttributeMap& params);
    virtual long onPopupClosed();
    virtual long onPopupCreated(CAttributeMap& params);
    virtual long onPopupToggle(CAttributeMap& params);
    virtual long onPopupResult(CAttributeMap& params);
    virtual long onRequestViewAreaUpdates();

    long confirmCloseWindow(CAttributeMap& params, bool isConfirm, bool isBridged);
    void showError(CString const& message, CString const& title, bool isCopyShown);
    bool showError(long errorCode, CString const& title, bool isCopyShown);

    // --- window and cursor services ---
    // The renderer named by the root view's "window"; null without one.
    CWindowRenderer* findWindow();
    bool getCursorCoords(CPoint& point, bool isClipArea);
    void moveCursor(CPoint const& point);
    void moveCursorInView(CPoint const& point);
    void showCursor(bool isShow);
    double getTime() override;
    CHIDInfo* getHIDInfo();
    CWindowOSData* getWindowOSData();
    uint64_t getBaseWindow();
    CView* getMainWindowRootView();
    long redrawScrollers();
    long resendWheelEventToScroller(CAttributeMap& params);
    long debugObjects(CObject* object, int level);

    // Hit tests give the view named by "redirect-get-view-at" in its place.
    CSectorMapView* getRedirectView() const override;

    // --- drawing (controls override prepareDraw and draw) ---
    virtual bool prepareDraw() { return true; }
    virtual void draw(CSector const& sector) const;
    // Whether the view draws in the frame; the first call of a frame fixes
    // the looks, colour states and everything the render threads read.
    bool getIsPrepareDraw(int frame);
    void drawAll(CSector& sector) const;

    CImage* getImageNoContext(int index, bool isInRange) const;
    void prepareDrawImage(int index, bool isInRange, CColorList& colors);
    // The layer colours of an image in the colour state of the sector's
    // pass; for draw, on any thread.
    void getImageColors(CSector const& sector, int index, bool isInRange, CColorList& colors) const;
    void getAlignedImageCoords(int index, bool isInRange, int alignH, int alignV, int clip, CPointInt& position) const;
    void getFirstLayerSize(int index, bool isInRange, double& width, double& height) const;
    void getFirstLayerColor(int index, bool isInRange, CColor const*& color, int& shade);
    void drawImage(CSector const& sector, int index, bool isInRange, CColorList const& colors,
                   CPointInt const& position, int clip, double opacity, bool tileX, bool tileY, bool opaque) const;
    void drawImageLayer(CSector const& sector, CImageLayer* layer, CPointInt const& position, int clip,
                        CColor const* colour, double opacity, bool isDisabledText, bool opaque) const;
    void drawFilledRect(CSector const& sector, int clip, CColor const* colour, int shade) const;
    void drawInvertedRect(CSector const& sector, int clip) const;
    void drawPolyLine(CSector const& sector, CPointBuffer const& points, int count, CBrush const* brush, double opacity,
                      CColor const* colour, int shade, bool isOnePointPerColumn) const;
    void drawPolyLineFast(CSector const& sector, CPointBuffer const& points, int count, double opacity,
                          CColor const* colour, int shade, bool isPerPixel, bool isFilled) const;
    // The waveform prepared for this frame, in the sector's part of the
    // view's main clip region; nothing without a brush.
    void drawWaveform(CSector const& sector, CRectangle const& rect, CWaveform const& waveform, CBrush const* brush,
                      CColor const* colour, int shade, CColor const* gridColour, int gridShade, bool isColumns) const;

    int addClipRegion();
    void changeClipRegion(int index, CRectangle const& rect);
    void clearClipRegion(int index);

    // --- layout results ---
    long handleViewAreaUpdate(CRectangle const& total, CRectangle const& clip) override;
    // The visible fraction of content of compactSize in size; above 0.99 is 1.
    static double getScrollRatio(double size, double compactSize);

    static long _onCloseWindow(CObject* object);
    static long _onDynamicPaletteUpdated(CObject* object);
    static long _onGradientTimer(CObject* object);
    static long _onPreCloseWindow(CObject* object, CAttributeMap& params);
    static long _onPopupClosed(CObject* object);
    static long _onPopupCreated(CObject* object, CAttributeMap& params);
    static long _onPopupResult(CObject* object, CAttributeMap& params);
    static long _onPopupToggle(CObject* object, CAttributeMap& params);
    static long _onRequestViewAreaUpdates(CObject* object);
    static long _attrBrushSet(CObject* object, CAttribute& value);
    static long _attrColor(CObject* object, CAttribute& value);
    static long _attrImageSet(CObject* object, CAttribute& value);
    static long _attrImageSetRange(CObject* object, CAttribute& value);
    static long _attrIsGradientAnimated(CObject* object, CAttribute& value);
    static long _attrPalette(CObject* object, CAttribute& value);

private:
    CViewDrawSource makeDrawSource() const;
    // The same into a source kept from the frame before.
    void fillDrawSource(CViewDrawSource& source) const;
    long findPalette(CString const& name, CPalette*& palette) const;

    // What drawAll and the render-thread helpers read; fixed in
    // getIsPrepareDraw on the main thread.
    CViewDrawSource drawSource;
    CViewDrawLooks drawLooks;
    // A "palette" that named nothing when the root view was loaded.
    CString missingPaletteName;
    // Runs an event on the object at `path`; a failure goes to the log.
    void runLogged(CObject* target, char const* eventName, CAttributeMap* params);

    static inline int popupResultDepth = 0; // main thread only
};

} // namespace ziq
