// The window's sector map as the placement layer reaches it.
#include "UI/Graphics/CSectorMap.h"
#include "UI/Views/CViewBasePlacement.h"

namespace ziq {

namespace {

CSectorMap* createMap()
{
    return new CSectorMap;
}

void destroyMap(CSectorMap* map)
{
    delete map;
}

void clearMapSnapshot(CSectorMap* map, CRectangle const& area, CViewBasePlacement* view)
{
    map->clearSnapshot(area, view);
}

void deleteMapView(CSectorMap* map, CRectangle const& area, CViewBasePlacement* view)
{
    map->deleteView(view, area);
}

} // namespace

CSectorMapLink SectorMapLink = {&createMap, &destroyMap, &clearMapSnapshot, &deleteMapView};

} // namespace ziq
