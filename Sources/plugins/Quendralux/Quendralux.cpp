// The product module's start-up: its own services first (file dialogs carry
// the product's title prefix, the VST3 editor view reaches the editor's
// windows), then the application every module shares.
#include "CQuendraluxEditorUI.h"
#include "Core/App/CApplication.h"
#include "Core/App/CErrorCodeInfo.h"
#include "UI/Windows/CFileDialog.h"

namespace ziq {

long AppInit()
{
    if (long err = FileDialog.init(CApplication::getTitlePrefix()))
        return ZIQ_PASS_ERROR(err);
    CAudioEditorUI::install(&CQuendraluxEditorUI::instance());
    return startApplication();
}

void AppDeinit()
{
    stopApplication();
    CAudioEditorUI::install(nullptr);
}

} // namespace ziq
