// The sector map as the placement layer reaches it. Until the window's
// sector grid joins this library, a root view owns a placeholder in its
// place, so that ownership (made by a root view, freed by it alone) already
// holds; hiding a view has no stored pictures to drop yet.
#include "UI/CViewBasePlacement.h"

namespace ziq {

namespace {

struct CSectorMapPlaceholder {
    int32_t columns = 0;
    int32_t rows = 0;
};

} // namespace

CSectorMap* createSectorMap()
{
    return reinterpret_cast<CSectorMap*>(new CSectorMapPlaceholder);
}

void destroySectorMap(CSectorMap* map)
{
    delete reinterpret_cast<CSectorMapPlaceholder*>(map);
}

void clearSectorMapSnapshot(CSectorMap* /*map*/, CRectangle const& /*area*/, CViewBasePlacement* /*view*/)
{
}

} // namespace ziq
