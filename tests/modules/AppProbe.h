#pragma once
// A class of the start-up tests' module: remembers its "level" attribute
// through its own handler.
#include "Core/Objects/CObject.h"

namespace ziqtest {

class CAppProbe : public ziq::CObject {
public:
    int level = 0;

    static ziq::CObject* create() { return new CAppProbe; }
    static void registerHandlers(ziq::CObjectHandlers& handlers)
    {
        ziq::CObject::registerHandlers(handlers);
        handlers.regAttribute("level", [](ziq::CObject* o, ziq::CAttribute& value) -> long {
            static_cast<CAppProbe*>(o)->level = value.getInt(0);
            return 0;
        });
    }
};

} // namespace ziqtest
