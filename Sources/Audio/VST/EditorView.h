#pragma once
// The plain editor view a plug-in's own view builds on: one reference
// count, the rectangle the host reads and sets, the host's frame, and the
// parent window while attached. A Linux host hands the parent as an X11
// window id in the pointer value, with the platform type
// "X11EmbedWindowID"; no other type is accepted.
#include "Audio/VST/FObject.h"
#include "Audio/VST/IPlugView.h"

namespace ziq::vst {

class EditorView : public FObject, public IPlugView {
public:
    // `controller` (may be null) is kept referenced while the view lives;
    // `size` (may be null) is the first rectangle.
    EditorView(FUnknown* controller, ViewRect const* size);

    // --- FUnknown ---
    tresult queryInterface(TUID const queryId, void** obj) override;
    uint32 addRef() override { return FObject::addRef(); }
    uint32 release() override { return FObject::release(); }
    char const* isA() const override { return "EditorView"; }
    bool isTypeOf(char const* name, bool askBaseClass = true) const override;

    // --- IPlugView ---
    tresult isPlatformTypeSupported(FIDString type) override;
    // Stores the parent for a supported type; kResultFalse otherwise.
    tresult attached(void* parent, FIDString type) override;
    // Forgets the parent.
    tresult removed() override;
    tresult onWheel(float distance) override;
    tresult onKeyDown(char16 key, int16 keyCode, int16 modifiers) override;
    tresult onKeyUp(char16 key, int16 keyCode, int16 modifiers) override;
    // The stored rectangle; kInvalidArgument for a null rectangle.
    tresult getSize(ViewRect* size) override;
    // Stores the rectangle; kInvalidArgument for a null one.
    tresult onSize(ViewRect* newSize) override;
    tresult onFocus(TBool state) override;
    // Stores the frame (one reference kept); null lets go of it.
    tresult setFrame(IPlugFrame* frame) override;
    tresult canResize() override;
    tresult checkSizeConstraint(ViewRect* rect) override;

    // Called by attached and removed once the parent is stored or forgotten.
    virtual void attachedToParent() {}
    virtual void removedFromParent() {}

    FUnknown* getController() const { return controller; }
    IPlugFrame* getFrame() const { return frame; }
    ViewRect const& getRect() const { return rect; }
    void* getParent() const { return parent; }
    bool isAttached() const { return attachedFlag; }

protected:
    ~EditorView() override;

    FUnknown* controller = nullptr;
    IPlugFrame* frame = nullptr;
    ViewRect rect;
    void* parent = nullptr;
    bool attachedFlag = false;
};

} // namespace ziq::vst
