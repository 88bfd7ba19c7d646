#pragma once
// The global settings window's drag body ("ui:global-settings-window"):
// the document cannot place a run-time template as a child, so the body
// makes its three precision sliders from "ui:precision-slider" when the
// window opens, each filling its frame and on its own setting of
// "ui.global-data".
#include "UI/Controls/Dialogs/CWinDrag.h"

namespace ziq {

class CGlobalSettingsWindow : public CWinDrag {
public:
    static constexpr char const* Tag = "ui:global-settings-window";
    static constexpr char const* SliderTemplate = "ui:precision-slider";

    // Where each slider goes (a frame of the body) and the setting it moves.
    struct SliderPlace {
        char const* frame;
        char const* setting;
    };
    static constexpr SliderPlace Sliders[] = {
        {".c.precision-drag-row.precision-drag", "drag-precision"},
        {".c.precision-wheel-row.precision-wheel", "mouse-wheel-precision"},
        {".c.precision-shift-row.precision-shift", "shift-key-precision"},
    };

    static CObject* create();

    long initChilds() override;
};

} // namespace ziq
