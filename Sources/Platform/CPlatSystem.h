#pragma once
// Processor and module facts of the running process.
#include <string>

namespace ziq {

class CPlatSystem {
public:
    // Processors online; at least 1.
    static int processorCount();

    // Absolute path of the executable or shared object that contains
    // `address` (any function or object of that module). False, with `path`
    // emptied, when the address belongs to no loaded module.
    static bool modulePath(void const* address, std::string& path);
};

} // namespace ziq
