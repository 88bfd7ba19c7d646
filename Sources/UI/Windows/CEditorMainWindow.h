#pragma once
// The editor's windows as the audio area's editor views reach them: the
// main window's renderer of an editor tree and the host's wheel steps.
#include "Audio/CAudioEditorUI.h"

namespace ziq {

class CEditorMainWindow : public CAudioEditorUI {
public:
    static constexpr char const* RendererPath = "ui.main-window.window-renderer";

    CObject* findMainWindow(CObject* editorRoot) override;
    void handleMouseWheel(CObject* mainWindow, bool isNegative) override;
    // Sets the main window's root view to the size.
    long resizeMainWindow(CObject* mainWindow, int width, int height) override;

    // The one the product's module installs.
    static CEditorMainWindow& instance();
};

} // namespace ziq
