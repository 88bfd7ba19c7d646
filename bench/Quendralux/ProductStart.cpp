/*
 * Starts the product's application once for the whole process, after dropping the creators its
 * table will register and the shared tree, and reads the process's resident memory from /proc.
 */
#include "ProductStart.h"

#include <unistd.h>

#include <fstream>

#include "Core/App/CApplication.h"
#include "Core/Objects/CObjectCreate.h"

namespace ziqbench {

bool startProduct()
{
    using namespace ziq;
    // The lambda runs only on the first call; every later call returns its stored result, a
    // failure included.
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

double residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    if (!(statm >> pages >> resident))
        return 0.0;
    // The second field of statm counts resident pages: 1000 pages of 4096 bytes give 4,096,000
    // bytes.
    return double(resident) * double(sysconf(_SC_PAGESIZE));
}

} // namespace ziqbench
