#pragma once
// The view object ("ui:view"), base of every control: its colour table and
// clip regions, its links to the parent and root views, the window and
// scroller services controls use, popups, window closing and error windows.
#include <cstdint>

#include "Core/CArray.h"
#include "Core/CAttribute.h"
#include "Core/CMap.h"
#include "Core/CString.h"
#include "Core/CTarget.h"
#include "UI/CRectangle.h"
#include "UI/CViewBaseCtlEvents.h"
#include "UI/CViewClipRegion.h"
#include "UI/CViewColors.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"

namespace ziq {

class CBrushSet;
class CImageSet;

class CView : public CViewBase {
public:
    static constexpr char const* Tag = "ui:view";
    // "popup-result" handed on from view to view deeper than this is a loop
    // in the document; it ends there with a log line.
    static constexpr int MaxPopupResultDepth = 16;

    bool isDebugArea = false;
    int32_t totalClipRegionIndex = 0;
    CTarget<CWindowSharedData*> windowSharedData;
    CBrushSet* brushSet = nullptr;  // not owned
    CStructArray<CViewClipRegion, 32> clipRegions;
    CViewColors* viewColors = nullptr;  // owned unless isSharedColors
    double gradientStartTime = 0.0;
    CImageSet* imageSet = nullptr;  // not owned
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
    CView* parentView = nullptr;  // not owned
    CString localPopupWindow;
    CTarget<CView*> redirectGetViewAt;
    CView* rootView = nullptr;  // not owned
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

    // --- drawing (controls override) ---
    virtual bool prepareDraw() { return true; }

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
    int addClipRegion();
    // Runs an event on the object at `path`; a failure goes to the log.
    void runLogged(CObject* target, char const* eventName, CAttributeMap* params);

    static inline int popupResultDepth = 0;  // main thread only
};

} // namespace ziq
