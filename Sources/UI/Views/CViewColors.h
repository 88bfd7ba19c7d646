#pragma once
// A view's colour table: colour names and colour-slot names resolved, for
// every colour state the table has met, against the palette of the window's
// root view (or the dynamic palette when there is none). Changes only mark the
// table; the next reader resolves every entry again.
//
// Threads: every change and every resolution happens on the main thread. The
// render threads only read resolved entries through the const readers, by a
// colour-state index fixed on the main thread when the frame was prepared, so
// a table is never resized or re-resolved while a frame is drawn.
#include <cstdint>

#include "Core/Containers/CArray.h"
#include "Core/Containers/cptr.h"
#include "Core/Text/CString.h"

namespace ziq {

class CColor;
class CDynamicPalette;
class CPalette;

class CViewColors {
public:
    CString baseColorName;
    CInitArray<cptr<CColor const*>, 32> resolvedColors;
    CStructArray<CString, 32> colorNames;
    CStructArray<CString, 32> slotColorNames;
    CStructArray<CString, 32> colorStates;
    int32_t colorStateIndex = 0;
    CColor const* disabledColor = nullptr;
    CColor const* disabledTextColor = nullptr;
    CDynamicPalette* dynamicPalette = nullptr; // not owned
    double gradientPosition = 0.0;
    bool isUpdateNeeded = true;
    CPalette* palette = nullptr;       // not owned
    CViewColors* rootColors = nullptr; // not owned; a root view's table names itself
    CInitArray<cptr<CColor const*>, 32> resolvedSlotColors;

    CViewColors();

    void setColorState(CString const& state);
    // The index of the state, added (and the table marked) when new; the
    // current state stays.
    int addColorState(CString const& state);
    void setColor(int index, CString const& name);
    void setSlotColor(int index, CString const& name);
    void setBaseColorName(CString const& name);
    // The master values of a root view's table; a change marks it.
    void setPalette(CPalette* value);
    void setDynamicPalette(CDynamicPalette* value);
    void setGradientPosition(double position);

    CColor const* getColor(int index);
    // One name looked up unchanged in the root table's palette.
    CColor const* findColor(CString const& name) const;
    void update();

    // --- readers of resolved entries, safe on render threads ---
    // Colour name `index` under colour state `stateIndex`; outside the
    // entries the log line "WRONG COLOR INDEX %i" and the fallback colour.
    CColor const* getResolvedColor(int stateIndex, int index) const;
    // Slot `slot` likewise, with "WRONG SLOT INDEX %i".
    CColor const* getResolvedSlotColor(int stateIndex, int slot) const;
    // The palette's default colour, else the dynamic palette's, else null.
    CColor const* getFallbackColor() const;

    // The full palette name of a colour name under a colour state.
    CString getFullName(CString const& name, CString const& state) const;

private:
    CColor const* lookUp(CString const& fullName, double position) const;
};

} // namespace ziq
