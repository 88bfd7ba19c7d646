#include "ProductStart.h"

#include "Core/App/CApplication.h"
#include "Core/Objects/CObjectCreate.h"

namespace ziqbench {

bool startProduct()
{
    using namespace ziq;
    static bool const started = [] {
        for (auto const* row = CApplication::Creators; row->create; ++row)
            CObject::Creators.erase(CString(row->tag));
        CObject::SharedObject.reset(nullptr);
        auto* app = new CApplication();
        Application = app;
        return app->init(CApplication::Creators, CApplication::Resources) == 0;
    }();
    return started;
}

} // namespace ziqbench
