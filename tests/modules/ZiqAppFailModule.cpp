// A module whose class table names one tag twice: its start-up fails.
#include "AppModuleProbe.h"
#include "Core/App/CApplication.h"

namespace {
alignas(16) const unsigned char Block[] = {3, 0, 0, 0, 'a', 'b', 'c'};
}

namespace ziq {

const CApplication::CCreatorRow CApplication::Creators[] = {
    {"core:object", &CObject::create, &CObject::registerHandlers},
    {"test:twice", &CObject::create, &CObject::registerHandlers},
    {"test:twice", &CObject::create, &CObject::registerHandlers},
    {"test:unreached", &CObject::create, &CObject::registerHandlers},
    {"", nullptr, nullptr},
};

const CResourceReader::CResourceRow CApplication::Resources[] = {
    {Block, "Unreached.bin"},
    {nullptr, ""},
};

} // namespace ziq
