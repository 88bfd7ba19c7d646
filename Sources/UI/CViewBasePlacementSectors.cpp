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

CSectorMap* createPlaceholder()
{
    return reinterpret_cast<CSectorMap*>(new CSectorMapPlaceholder);
}

void destroyPlaceholder(CSectorMap* map)
{
    delete reinterpret_cast<CSectorMapPlaceholder*>(map);
}

void clearNoSnapshot(CSectorMap*, CRectangle const&, CViewBasePlacement*)
{
}

} // namespace

CSectorMapLink SectorMapLink = {&createPlaceholder, &destroyPlaceholder, &clearNoSnapshot};

} // namespace ziq
