#pragma once
// What a control surface's level-difference read-out reads of the object
// its "spectrum-container" names: the built curves of that object's
// spectrum views. The spectrum container provides it; a test may stand
// in with any object of the tree.
#include <cstdint>

#include "UI/Graphics/CSpectrumBuilder.h"

namespace ziq {

class CSpectrumLevelSource {
public:
    enum ERecord : int32_t {
        RecordMain = 0,
        RecordExtra = 1, // set up only with a second visualisation source
    };

    virtual ~CSpectrumLevelSource() = default;
    // The first channel's curve of the record's first (view 0) or second
    // (view 1) spectrum view; null when that view does not exist or has no
    // summed spectrum to show.
    virtual CSpectrumBuilder const* getLevelCurve(int record, int view) = 0;
};

} // namespace ziq
