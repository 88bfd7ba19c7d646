#pragma once
// A view's colour table as the view object sets it up: the base colour name,
// the colour state, the image colour slots, the root view's table and the
// dynamic palette the names resolve against. Resolution comes with drawing.
#include "Core/CArray.h"
#include "Core/CString.h"

namespace ziq {

class CDynamicPalette;

class CViewColors {
public:
    CViewColors* rootColors = nullptr;         // not owned
    CDynamicPalette* dynamicPalette = nullptr;  // not owned
    CString baseColorName;
    CString colorState;
    CStructArray<CString, 32> slotColors;
    bool isUpdateNeeded = true;

    void setBaseColorName(CString const& name);
    void setColorState(CString const& state);
    void setDynamicPalette(CDynamicPalette* palette);
    // Slots in between are added with empty names.
    void setSlotColor(int index, CString const& name);
};

} // namespace ziq
