#pragma once
// Settings needed before any object tree exists; read once at load.
#include "Core/Text/CString.h"

namespace ziq {

class CAppData;

class CLocalSettings {
public:
    // Scales the editor's design sizes to pixels; 0 until init() ran.
    double uiScale = 0.0;

    // Scales outside this range are taken as damage: the readers multiply
    // and divide by the scale, and no screen holds a larger editor.
    static constexpr double MinUIScale = 0.25;
    static constexpr double MaxUIScale = 16.0;

    // Reads the item "ui-scale" of the local store (AppDataLocal).
    void init();
    // The same from another store.
    void init(CAppData& store);

    // The scale a stored text stands for: 1.0 for text that does not read
    // as a number or reads as a scale outside the range.
    static double readUIScale(CString const& text);
};

// The process-wide settings.
extern CLocalSettings LocalSettings;

} // namespace ziq
