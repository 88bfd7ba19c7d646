#pragma once
// A clip region of a view. Region 0 is the visible rectangle, region 1 the
// whole one; controls add more. The per-sector pieces come with drawing.
#include "UI/CRectangle.h"

namespace ziq {

class CViewClipRegion {
public:
    CRectangle area;
};

} // namespace ziq
