#pragma once
// "ui:view-color-slot": sets one colour slot of its parent view's colour
// table once, when it is initialised.
#include "Core/Objects/CObject.h"

namespace ziq {

class CView;

class CViewColorSlot : public CObject {
public:
    static constexpr char const* Tag = "ui:view-color-slot";

    // Slot numbers beyond this are taken as 0: a document cannot make a
    // table of millions of slots.
    static constexpr int MaxSlotIndex = 255;

    CView* parentView = nullptr; // not owned

    static CObject* create();
    long init() override;
};

} // namespace ziq
