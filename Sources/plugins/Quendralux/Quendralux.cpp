// The product module's start-up: its own services first (file dialogs carry
// the product's title prefix), then the application every module shares.
#include "Core/CApplication.h"
#include "Core/CErrorCodeInfo.h"
#include "UI/Windows/CFileDialog.h"

namespace ziq {

long AppInit()
{
    if (long err = FileDialog.init(CApplication::getTitlePrefix()))
        return ZIQ_PASS_ERROR(err);
    return startApplication();
}

void AppDeinit()
{
    stopApplication();
}

} // namespace ziq
