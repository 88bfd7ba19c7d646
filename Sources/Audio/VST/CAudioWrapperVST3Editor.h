#pragma once
// The editor view of one instance, the bridge between the host's view calls
// and the framework's editor. Attaching makes a root object of its own for
// the editor, tells it the instance's root, the host's window and the
// plug-in technology, and loads the editor document into it; the main
// window's renderer then embeds itself in the host's window and does all
// drawing and input. Removing releases the whole editor tree.
//
// On Linux the host's run loop comes with the frame: between setFrame(frame)
// and setFrame(null) it drives the process's main loop (posted work, timers
// and the watched file descriptors, the display connection's among them).
#include "Audio/VST/EditorView.h"

namespace ziq {

class CAudioWrapperVST3;
class CObject;

class CAudioWrapperVST3Editor : public vst::EditorView {
public:
    static constexpr char const* DocumentName = "UserInterface.xml";
    static constexpr char const* PluginTech = "VST3 PlugIn Technology by Steinberg";
    // Largest side a host may size the editor to, in pixels.
    static constexpr int MaxWindowSide = 16384;

    // The rectangle starts at the core's editor size.
    explicit CAudioWrapperVST3Editor(CAudioWrapperVST3* wrapper);

    char const* isA() const override { return "CAudioWrapperVST3Editor"; }
    bool isTypeOf(char const* name, bool askBaseClass = true) const override;

    // --- IPlugView ---
    // kResultFalse when already attached, for an unknown type, or when the
    // editor cannot be made (the failure is logged).
    vst::tresult attached(void* parent, vst::FIDString type) override;
    vst::tresult removed() override;
    // One wheel step: down for a negative distance, up otherwise.
    vst::tresult onWheel(float distance) override;
    vst::tresult onSize(vst::ViewRect* newSize) override;
    vst::tresult setFrame(vst::IPlugFrame* frame) override;
    vst::tresult canResize() override;
    // Grows the rectangle to the core's minimum size; kResultFalse (the
    // rectangle left alone) when the core has none.
    vst::tresult checkSizeConstraint(vst::ViewRect* rect) override;

    CObject* getEditorRoot() const { return editorRoot; }
    CObject* getWindowRenderer() const { return windowRenderer; }
    // Whether this view's frame lends the main loop a host run loop now.
    bool isRunLoopAttached() const;

protected:
    ~CAudioWrapperVST3Editor() override;

private:
    // Makes the editor tree; 0 or the failure (logged by the caller).
    long buildEditor();
    void releaseEditor();
    void setRootAttributes();

    CAudioWrapperVST3* wrapper;
    // The instance's root object; its address is what the editor's client
    // connector is handed.
    CObject* instanceRoot = nullptr;
    CObject* editorRoot = nullptr;     // owned
    CObject* windowRenderer = nullptr; // inside the editor tree
    // Between the editor UI's openEditor and closeEditor.
    bool isEditorOpen = false;
    bool isDisplayHeld = false;
};

} // namespace ziq
