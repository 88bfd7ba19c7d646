/*
 * Keeps the process-wide key-taking window as an editor serial and a full name, under one
 * recursive lock. Any editor sets it, clears it or tests it.
 */
#include "UI/Windows/CKeyboardHook.h"

#include "Core/App/CStaticInit.h"
#include "Core/Objects/CObject.h"

namespace ziq {

ZIQ_STATIC_ROW(38) CKeyboardHook KeyboardHook;

namespace {

// Root objects have serial numbers from 1; an object outside any tree has
// no editor.
uint64_t editorOf(CObject const* window)
{
    CObject const* root = window ? window->getRoot() : nullptr;
    return root ? root->getSerial() : 0;
}

} // namespace

void CKeyboardHook::setHook(CObject const* window)
{
    // The root is looked up before the lock is taken; a null window, or one outside any tree,
    // gives 0 and so clears the hook.
    uint64_t const editor = editorOf(window);
    CSyncKeeper keep(sync);
    editorSerial = editor;
    windowName = editor ? window->getFullName() : CString();
}

void CKeyboardHook::resetHook()
{
    CSyncKeeper keep(sync);
    editorSerial = 0;
    windowName = CString();
}

bool CKeyboardHook::isHook(CObject const* window) const
{
    uint64_t const editor = editorOf(window);
    if (!editor)
        return false;
    CSyncKeeper keep(sync);
    // Both must match: the same name in another editor, or another window in the same editor, is
    // not the hook.
    return editor == editorSerial && window->getFullName() == windowName;
}

bool CKeyboardHook::isEmpty() const
{
    CSyncKeeper keep(sync);
    return editorSerial == 0;
}

} // namespace ziq
