/*
 * Implements the base view's host calls. The constructor and destructor balance the references
 * held on the controller and the frame. attached and removed store or clear the parent and the
 * flag, then call the subclass hooks. The size calls only read or overwrite the stored rectangle,
 * with no check of its values. Wheel, key, focus, resize and constraint calls all answer
 * kResultFalse, so a subclass that wants any of them must override it.
 */
#include "Audio/VST/EditorView.h"

#include <cstring>

namespace ziq::vst {

EditorView::EditorView(FUnknown* owner, ViewRect const* size) : controller(owner)
{
    if (controller)
        controller->addRef();
    if (size)
        rect = *size;
}

EditorView::~EditorView()
{
    if (frame)
        frame->release();
    if (controller)
        controller->release();
}

tresult EditorView::queryInterface(TUID const queryId, void** obj)
{
    // A null out pointer is refused before any reference is taken.
    if (!obj)
        return kInvalidArgument;
    if (IPlugView::iid.matches(queryId))
        return answerInterface<IPlugView>(this, obj);
    // Every other id, FUnknown included, goes to FObject, which answers FUnknown or clears *obj
    // and returns kNoInterface.
    return FObject::queryInterface(queryId, obj);
}

bool EditorView::isTypeOf(char const* name, bool askBaseClass) const
{
    if (name && std::strcmp(name, "EditorView") == 0)
        return true;
    return askBaseClass && FObject::isTypeOf(name, true);
}

tresult EditorView::isPlatformTypeSupported(FIDString type)
{
    return type && std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultTrue : kResultFalse;
}

tresult EditorView::attached(void* parentWindow, FIDString type)
{
    // An unsupported type leaves the parent, the flag and the hook untouched.
    if (isPlatformTypeSupported(type) != kResultTrue)
        return kResultFalse;
    parent = parentWindow;
    attachedFlag = true;
    attachedToParent();
    return kResultOk;
}

tresult EditorView::removed()
{
    parent = nullptr;
    attachedFlag = false;
    removedFromParent();
    return kResultOk;
}

tresult EditorView::onWheel(float /*distance*/)
{
    return kResultFalse;
}

tresult EditorView::onKeyDown(char16 /*key*/, int16 /*keyCode*/, int16 /*modifiers*/)
{
    return kResultFalse;
}

tresult EditorView::onKeyUp(char16 /*key*/, int16 /*keyCode*/, int16 /*modifiers*/)
{
    return kResultFalse;
}

tresult EditorView::getSize(ViewRect* size)
{
    if (!size)
        return kInvalidArgument;
    *size = rect;
    return kResultOk;
}

tresult EditorView::onSize(ViewRect* newSize)
{
    if (!newSize)
        return kInvalidArgument;
    rect = *newSize;
    return kResultOk;
}

tresult EditorView::onFocus(TBool /*state*/)
{
    return kResultFalse;
}

tresult EditorView::setFrame(IPlugFrame* newFrame)
{
    // Passing the held frame again returns early, so its count is neither raised nor lowered.
    if (newFrame == frame)
        return kResultOk;
    if (newFrame)
        newFrame->addRef();
    if (frame)
        frame->release();
    frame = newFrame;
    return kResultOk;
}

tresult EditorView::canResize()
{
    return kResultFalse;
}

tresult EditorView::checkSizeConstraint(ViewRect* /*rect*/)
{
    return kResultFalse;
}

} // namespace ziq::vst
