/*
 * Keeps a view's colour names, slot names and colour states, and resolves every name under every
 * state into pointer tables against the root table's palettes. Setters only record a change by
 * setting isUpdateNeeded. update rebuilds both tables when that flag is set or when the root's
 * palette pointers differ from the copies held here. getColor runs update first, while the const
 * readers only index the resolved tables and fall back to the palette's default colour.
 */
#include "UI/Views/CViewColors.h"

#include "Core/App/CConsole.h"
#include "Other/Graphics/CColor.h"
#include "Other/Graphics/CPalette.h"
#include "UI/Graphics/CDynamicPalette.h"

namespace ziq {

namespace {

// Grows `names` to hold `index` and stores `name` there; true when anything
// changed.
bool storeName(CStructArray<CString, 32>& names, int index, CString const& name)
{
    bool changed = false;
    // Growing the list counts as a change on its own.
    if (index >= names.getItemCount()) {
        names.setItemCount(index + 1);
        changed = true;
    }
    if (names[index] != name) {
        names[index] = name;
        changed = true;
    }
    return changed;
}

} // namespace

CViewColors::CViewColors()
{
    // Each list starts with one default entry, so colour state 0 and name index 0 exist before any
    // setter runs.
    colorNames.add();
    slotColorNames.add();
    colorStates.add();
}

int CViewColors::addColorState(CString const& state)
{
    // A linear search: a repeated state returns its first index and does not mark the table.
    for (int i = 0; i < colorStates.getItemCount(); ++i)
        if (colorStates[i] == state)
            return i;
    colorStates.add(state);
    isUpdateNeeded = true;
    return colorStates.getItemCount() - 1;
}

void CViewColors::setColorState(CString const& state)
{
    colorStateIndex = addColorState(state);
}

void CViewColors::setColor(int index, CString const& name)
{
    if (storeName(colorNames, index, name))
        isUpdateNeeded = true;
}

void CViewColors::setSlotColor(int index, CString const& name)
{
    if (storeName(slotColorNames, index, name))
        isUpdateNeeded = true;
}

void CViewColors::setBaseColorName(CString const& name)
{
    if (baseColorName != name) {
        baseColorName = name;
        isUpdateNeeded = true;
    }
}

void CViewColors::setPalette(CPalette* value)
{
    if (palette != value) {
        palette = value;
        isUpdateNeeded = true;
    }
}

void CViewColors::setDynamicPalette(CDynamicPalette* value)
{
    if (dynamicPalette != value) {
        dynamicPalette = value;
        isUpdateNeeded = true;
    }
}

void CViewColors::setGradientPosition(double position)
{
    // Marks the table even when the position is unchanged.
    gradientPosition = position;
    isUpdateNeeded = true;
}

CString CViewColors::getFullName(CString const& name, CString const& state) const
{
    // A leading '/' drops the base name. With base "Button" and state "Hover", "Text" becomes
    // "ButtonText_Hover" and "/Text" becomes "Text_Hover".
    CString full = !name.isEmpty() && name[0] == '/' ? name.substr(1) : baseColorName + name;
    if (!state.isEmpty()) {
        full += "_";
        full += state;
    }
    return full;
}

CColor const* CViewColors::lookUp(CString const& fullName, double position) const
{
    // A set palette wins; the dynamic palette is used only when there is none.
    if (palette)
        return palette->findColor(fullName, position);
    if (dynamicPalette)
        return dynamicPalette->findColor(fullName, position);
    return nullptr;
}

void CViewColors::update()
{
    if (!rootColors) {
        CConsole::logLine(CString(), "RootColors IS NULL");
        return;
    }
    // There is nothing to do when the table is unmarked and the root's palette pointers still
    // match the copies.
    if (!isUpdateNeeded && palette == rootColors->palette && dynamicPalette == rootColors->dynamicPalette)
        return;
    palette = rootColors->palette;
    dynamicPalette = rootColors->dynamicPalette;
    // The mark is cleared before the palette check, so with no palette the tables keep their
    // previous entries until the next change.
    isUpdateNeeded = false;
    if (!palette && !dynamicPalette) {
        CConsole::logLine(CString(), "PALETTE IS NULL");
        return;
    }
    int const states = colorStates.getItemCount();
    int const names = colorNames.getItemCount();
    int const slots = slotColorNames.getItemCount();
    // The layout is state-major: with 3 colour names, state 2 and name 1 sit at 2 * 3 + 1 = 7.
    resolvedColors.setItemCount(states * names);
    for (int s = 0; s < states; ++s)
        for (int n = 0; n < names; ++n)
            resolvedColors[s * names + n] = lookUp(getFullName(colorNames[n], colorStates[s]), gradientPosition);
    resolvedSlotColors.setItemCount(states * slots);
    for (int s = 0; s < states; ++s)
        for (int n = 0; n < slots; ++n)
            resolvedSlotColors[s * slots + n] =
                lookUp(getFullName(slotColorNames[n], colorStates[s]), gradientPosition);
    // These two names get no base name or state and use gradient position 0.
    disabledColor = lookUp("Disabled", 0.0);
    disabledTextColor = lookUp("DisabledText", 0.0);
}

CColor const* CViewColors::getFallbackColor() const
{
    if (palette)
        return &palette->getDefaultColor();
    if (dynamicPalette)
        return dynamicPalette->getFallbackColor();
    return nullptr;
}

CColor const* CViewColors::getResolvedColor(int stateIndex, int index) const
{
    int const p = stateIndex * colorNames.getItemCount() + index;
    if (p >= 0 && p < resolvedColors.getItemCount())
        return resolvedColors[p];
    CConsole::logLine(CString(), "WRONG COLOR INDEX %i", index);
    return getFallbackColor();
}

CColor const* CViewColors::getResolvedSlotColor(int stateIndex, int slot) const
{
    int const p = stateIndex * slotColorNames.getItemCount() + slot;
    if (p >= 0 && p < resolvedSlotColors.getItemCount())
        return resolvedSlotColors[p];
    CConsole::logLine(CString(), "WRONG SLOT INDEX %i", slot);
    return getFallbackColor();
}

CColor const* CViewColors::getColor(int index)
{
    update();
    return getResolvedColor(colorStateIndex, index);
}

CColor const* CViewColors::findColor(CString const& name) const
{
    // Reads the root table's palettes directly, not this table's copies, so it works before update
    // has run.
    if (!rootColors)
        return nullptr;
    if (rootColors->palette)
        return rootColors->palette->findColor(name, 0.0);
    if (rootColors->dynamicPalette)
        return rootColors->dynamicPalette->findColor(name, 0.0);
    return nullptr;
}

} // namespace ziq
