#pragma once
// Processor and module facts of the running process.
#include <cstdint>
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

    // A decimal number from 0 to 2^32-1 in the environment variable `name`;
    // false, with `value` left, when it is unset or not such a number.
    static bool environmentNumber(char const* name, uint32_t& value);
};

} // namespace ziq
