#pragma once
// Stand-in views for the sector map: plain fields for everything the map
// reads, kept in a tree whose nodes never move.
#include <deque>
#include <vector>

#include "UI/Graphics/CSectorMap.h"

namespace ziqtest {

class CStubView final : public ziq::CSectorMapView {
public:
    ziq::CRectangle clip;
    bool visible = true;
    int32_t zIndex = 0;
    bool dynamic = false;
    bool decorative = false;
    bool hint = false;
    CStubView* parent = nullptr;
    CStubView* redirect = nullptr;
    // Null entries stand for child objects that are not views.
    std::vector<ziq::CSectorMapView*> children;

    bool getIsAreaVisible() const override { return visible; }
    ziq::CRectangle getClipRect() const override { return clip; }
    int32_t getZIndex() const override { return zIndex; }
    bool getIsDynamic() const override { return dynamic; }
    bool getIsDecorative() const override { return decorative; }
    bool getHasHint() const override { return hint; }
    ziq::CSectorMapView* getParentView() const override { return parent; }
    ziq::CSectorMapView* getRedirectView() const override { return redirect; }
    int getChildCount() const override { return int(children.size()); }
    ziq::CSectorMapView* getChildView(int index) const override { return children[size_t(index)]; }
};

class CStubTree {
public:
    std::deque<CStubView> views;

    CStubView& root(ziq::CRectangle clip)
    {
        views.emplace_back();
        views.back().clip = clip;
        return views.back();
    }
    CStubView& add(CStubView& parent, ziq::CRectangle clip, int32_t zIndex = 0)
    {
        views.emplace_back();
        CStubView& v = views.back();
        v.clip = clip;
        v.zIndex = zIndex;
        v.parent = &parent;
        parent.children.push_back(&v);
        return v;
    }
};

// The sectors marked dirty, as (column, row) pairs in marking order.
inline std::vector<std::pair<int, int>> dirtyOf(ziq::CSectorMap const& map)
{
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < map.dirtySectors.getItemCount(); ++i)
        out.emplace_back(map.dirtySectors[i].x, map.dirtySectors[i].y);
    return out;
}

// The views of one layer of a sector, in entry order; empty when missing.
inline std::vector<ziq::CSectorMapView*> layerOf(ziq::CSectorMap const& map, int column, int row, int32_t z)
{
    std::vector<ziq::CSectorMapView*> out;
    ziq::CSector* s = map.getSector(column, row);
    if (ziq::CSector::CViewList* layer = s ? s->findLayer(z) : nullptr)
        for (int i = 0; i < layer->getItemCount(); ++i)
            out.push_back((*layer)[i]);
    return out;
}

} // namespace ziqtest
