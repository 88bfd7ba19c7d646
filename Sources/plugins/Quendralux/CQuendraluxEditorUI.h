#pragma once
// The product's editor windows as its VST3 editor view reaches them: an
// editor inside a host's window shows on the X display (shared by every
// open editor) when one opens, in memory otherwise.
#include "UI/Windows/CEditorMainWindow.h"

namespace ziq {

class CQuendraluxEditorUI : public CEditorMainWindow {
public:
    bool openEditor(uint64_t parent) override;
    void closeEditor(bool heldDisplay) override;

    static CQuendraluxEditorUI& instance();
};

} // namespace ziq
