// libFuzzer target: the "ccmap" item's table (a count, then controller
// numbers and parameter paths) read into a controller table.
#include <cstddef>
#include <cstdint>

#include "Core/App/CErrorCodeInfo.h"
#include "Core/Streams/CMemoryReader.h"
#include "Other/Interface/CAudioCCTable.h"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size > (1u << 24))
        return 0;
    ziq::CAudioCCTable table;
    ziq::CMemoryReader in(data, static_cast<int>(size));
    (void)ziq::isError(table.readTable(in));
    return 0;
}
