/*
 * Opening an editor succeeds only in X11 builds, for a nonzero parent and when the X11 window
 * backend is acquired; closing releases that backend only when the caller says it held it.
 */
#include "CQuendraluxEditorUI.h"

#if ZIQ_HAVE_X11
#include "Platform/X11/CPlatX11Window.h"
#endif

namespace ziq {

bool CQuendraluxEditorUI::openEditor(uint64_t parent)
{
#if ZIQ_HAVE_X11
    // The display of the DISPLAY variable, as the host's own.
    return parent && CPlatX11WindowBackend::acquire() != nullptr;
#else
    (void)parent;
    return false;
#endif
}

void CQuendraluxEditorUI::closeEditor(bool heldDisplay)
{
#if ZIQ_HAVE_X11
    if (heldDisplay)
        CPlatX11WindowBackend::release();
#else
    (void)heldDisplay;
#endif
}

CQuendraluxEditorUI& CQuendraluxEditorUI::instance()
{
    static CQuendraluxEditorUI editorUI;
    return editorUI;
}

} // namespace ziq
