// The start-up and shutdown of a loaded module. Only modules link this file
// (the ziq_module library): it uses the module's generated tables, and its
// marker starts the framework when the module's image is loaded.
#include "Core/CApplication.h"
#include "Core/CFPUState.h"
#include "Core/CLocalSettings.h"
#include "Core/CObject.h"
#include "Core/CStaticInit.h"
#include "Core/CSystem.h"
#include "UI/CFileDialog.h"

namespace ziq {

namespace {

// The local settings (the editor's scale) are read here, once, before the
// application exists.
void readLocalSettings()
{
    LocalSettings.init();
}

} // namespace

long AppInit()
{
    CFPUState roundingGuard;
    // The signal-processing code needs no start-up on this platform.
    readLocalSettings();
    if (long err = FileDialog.init(CApplication::getTitlePrefix()))
        return ZIQ_PASS_ERROR(err);

    Application = new CApplication;
    if (long err = Application->init()) {
        Application->release();
        Application = nullptr;
        return err;
    }
    return 0;
}

void AppDeinit()
{
    CFPUState roundingGuard;
    if (Application) {
        Application->release();
        Application = nullptr;
    }
}

} // namespace ziq

CStaticInit::CStaticInit()
{
    if (long err = ziq::AppInit())
        ziq::CSystem::echoErrorCodeInfo(err);
}

CStaticInit::~CStaticInit()
{
    ziq::CFPUState roundingGuard;
    ziq::AppDeinit();
    // The shared tree goes now, while the class registry, the handler tables
    // and the notify-server table its objects use still exist.
    ziq::CObject::SharedObject.reset(nullptr);
}

// The last static object of the module: built after every placed one.
CStaticInit StaticInitObj;
