#pragma once
// What a window's sector map reads of a view. The view (through its
// placement layer) implements it; the map never needs more of a view.
#include <cstdint>

#include "UI/Graphics/CRectangle.h"

namespace ziq {

class CView;

class CSectorMapView {
public:
    // The area's cumulative visibility (hidden when any ancestor is).
    virtual bool getIsAreaVisible() const = 0;
    // The area's clip rectangle in window pixels, as last reported.
    virtual CRectangle getClipRect() const = 0;
    virtual int32_t getZIndex() const = 0;
    // A dynamic view is drawn anew each time and never kept in a snapshot.
    virtual bool getIsDynamic() const = 0;
    // A decorative view is passed over by hit tests, except hint lookups
    // when it has a hint.
    virtual bool getIsDecorative() const = 0;
    // Whether the view has a non-empty hint text.
    virtual bool getHasHint() const = 0;
    // The parent view; null for a window's root view.
    virtual CSectorMapView* getParentView() const = 0;
    // The view that hit tests answer in this view's place, when its
    // reference resolves; else null.
    virtual CSectorMapView* getRedirectView() const = 0;
    // Child objects in child order; null for a child that is not a view.
    virtual int getChildCount() const = 0;
    virtual CSectorMapView* getChildView(int index) const = 0;
    // The drawing view behind this entry, or null: the renderer asks it of
    // every entry of a dirty sector each frame, where a dynamic_cast costs
    // some 180 instructions.
    virtual CView* asView() { return nullptr; }

protected:
    ~CSectorMapView() = default;
};

} // namespace ziq
