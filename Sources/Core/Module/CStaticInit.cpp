// The start-up every module shares: the application steps and the start-up
// marker. Only modules link this file (the ziq_module library): it uses the
// module's generated tables. Each module defines ziq::AppInit and
// ziq::AppDeinit; the marker calls them at load and unload.
#include "Core/App/CApplication.h"
#include "Core/App/CLocalSettings.h"
#include "Core/App/CStaticInit.h"
#include "Core/App/CSystem.h"
#include "Core/Basics/CFPUState.h"
#include "Core/Objects/CObject.h"

namespace ziq {

long startApplication()
{
    // The local settings (the editor's scale) are read once, before the
    // application exists.
    LocalSettings.init();
    Application = new CApplication;
    if (long err = Application->init()) {
        Application->release();
        Application = nullptr;
        return err;
    }
    return 0;
}

void stopApplication()
{
    if (Application) {
        Application->release();
        Application = nullptr;
    }
}

} // namespace ziq

CStaticInit::CStaticInit()
{
    ziq::CFPUState roundingGuard;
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
