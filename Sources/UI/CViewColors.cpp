/*
 * Setters of a view's colour table; a changed base name, palette or slot sets isUpdateNeeded,
 * while a new colour state does not.
 */
#include "UI/CViewColors.h"

namespace ziq {

void CViewColors::setBaseColorName(CString const& name)
{
    if (name == baseColorName)
        return;
    baseColorName = name;
    isUpdateNeeded = true;
}

void CViewColors::setColorState(CString const& state)
{
    colorState = state;
}

void CViewColors::setDynamicPalette(CDynamicPalette* palette)
{
    if (palette == dynamicPalette)
        return;
    dynamicPalette = palette;
    isUpdateNeeded = true;
}

void CViewColors::setSlotColor(int index, CString const& name)
{
    if (index < 0)
        return;
    // Index 2 on an empty table adds three empty slots, then names slot 2.
    while (slotColors.getItemCount() <= index)
        slotColors.add(CString());
    slotColors[index] = name;
    isUpdateNeeded = true;
}

} // namespace ziq
