// The start-up of the test modules: the shared application steps alone.
#include "Core/App/CApplication.h"

namespace ziq {

long AppInit()
{
    return startApplication();
}

void AppDeinit()
{
    stopApplication();
}

} // namespace ziq
