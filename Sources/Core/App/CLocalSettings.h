#pragma once
// Settings needed before any object tree exists; read once at load.
#include "Core/Text/CString.h"

namespace ziq {

class CAppData;

class CLocalSettings {
public:
    // Scales the editor's design sizes to pixels; 0 until init() ran.
    double uiScale = 0.0;

    // The scales the settings' selector stores. A stored scale past them
    // (edited by hand, or damaged) is held to the nearer one: a larger
    // editor leaves its windows off every screen.
    static constexpr double MinUIScale = 0.5;
    static constexpr double MaxUIScale = 3.0;

    // Reads the item "ui-scale" of the local store (AppDataLocal).
    void init();
    // The same from another store.
    void init(CAppData& store);

    // The scale a stored text stands for: held to MinUIScale..MaxUIScale;
    // 1.0 for text that does not read as a number above 0.
    static double readUIScale(CString const& text);
};

// The process-wide settings.
extern CLocalSettings LocalSettings;

} // namespace ziq
