#pragma once
// What a host adapter's editor view needs of the editor's windows, which
// live above the audio area: the display the editor's windows go to, the
// main window's renderer of a loaded editor tree, and the wheel steps the
// host hands it. The module that links the windows installs its
// implementation when it starts.
#include <cstdint>

namespace ziq {

class CObject;

class CAudioEditorUI {
public:
    virtual ~CAudioEditorUI() = default;

    // An editor is about to be made inside the host's window `parent` (an
    // X11 window id; 0 for none). True when that took the host's display
    // for the editor's windows; closeEditor gives it back once the tree is
    // gone. Without a display the windows stay in memory (headless).
    virtual bool openEditor(uint64_t /*parent*/) { return false; }
    virtual void closeEditor(bool /*heldDisplay*/) {}

    // The renderer "ui.main-window.window-renderer" below the editor root;
    // null when there is none or it is of another class.
    virtual CObject* findMainWindow(CObject* editorRoot) = 0;
    // One wheel step (down when isNegative) at the pointer's last place.
    virtual void handleMouseWheel(CObject* mainWindow, bool isNegative) = 0;
    // The host gave the editor a new size: the main window takes it, its
    // native window with it. 0 or the failure.
    virtual long resizeMainWindow(CObject* /*mainWindow*/, int /*width*/, int /*height*/) { return 0; }

    // Null until a module installs one; null uninstalls.
    static CAudioEditorUI* get() { return installed; }
    static void install(CAudioEditorUI* ui) { installed = ui; }

private:
    static inline CAudioEditorUI* installed = nullptr;
};

} // namespace ziq
